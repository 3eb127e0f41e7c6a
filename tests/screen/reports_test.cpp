// The printed reports, driven through the whole program: the bookkeeping
// report for all units and for a viewed unit, the entries report, and the
// printer-error handler. Printer bytes are compared with pages written out.
#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/harness.h"
#include "records/records.h"
#include "reports/reports.h"

namespace {

using records::RENTREC;
using testing_support::Harness;
constexpr auto unit = testing_support::named_unit;

// Lines joined with the printer's line end.
std::string page(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}


// Three units: a negative expense, a tax too large for the field, and many
// amounts that are zero in every record.
std::vector<RENTREC> three_units() {
  RENTREC elm = unit("ELM STREET 12");
  for (int m = 1; m <= 12; ++m) elm.MONTHRENT(m) = 1000;
  elm.RENTINCOME() = 12000;
  elm.OTHERINCOME() = 150.25;
  elm.amount[records::kAdvertising] = 100;
  elm.amount[records::kInsurance] = 250;
  elm.amount[records::kRepairs] = -1234.5;
  elm.MONTHLYRENT() = 1000;

  RENTREC oak = unit("OAK AVENUE 3");
  oak.RENTINCOME() = 9000;
  oak.amount[records::kTaxes] = 10000000;
  oak.amount[records::kUtilities] = 333.33;

  RENTREC pine = unit("PINE COURT");
  pine.amount[records::kAdvertising] = 25.5;
  pine.MISC() = 0.1;
  pine.PRINTTAG = 'y';
  return {elm, oak, pine};
}

const std::string kAllUnitsPage = page({
    "\x12",
    "                             RENTAL INCOME AND EXPENSES",
    "",
    "",
    "RENTAL INCOME                                       21,000.00",
    "OTHER INCOME                                           150.25",
    "",
    "TOTAL INCOME                                                       21,150.25",
    "",
    "EXPENSES",
    "",
    "ADVERTISING                                            125.50",
    "INSURANCE                                              250.00",
    "REPAIRS                                             -1,234.50",
    "TAXES/LICENSES                                   %10,000,000.00",
    "UTILITIES                                              333.33",
    "MISCELLANEOUS/OTHER                                      0.10",
    "",
    "TOTAL EXPENSES                                                  9,999,474.43",
    "",
    "CASH FLOW                                                       %-9,978,324.18",
    "\f",
});

const std::string kEmptyPage = page({
    "\x12",
    "                             RENTAL INCOME AND EXPENSES",
    "",
    "",
    "",
    "TOTAL INCOME                                                            0.00",
    "",
    "EXPENSES",
    "",
    "",
    "TOTAL EXPENSES                                                          0.00",
    "",
    "CASH FLOW                                                               0.00",
    "\f",
});

const std::string kElmPage = page({
    "\x12",
    "                             RENTAL INCOME AND EXPENSES",
    "",
    "ELM STREET 12            ",
    "",
    "RENTAL INCOME                                       12,000.00",
    "OTHER INCOME                                           150.25",
    "",
    "TOTAL INCOME                                                       12,150.25",
    "",
    "EXPENSES",
    "",
    "ADVERTISING                                            100.00",
    "INSURANCE                                              250.00",
    "REPAIRS                                             -1,234.50",
    "",
    "TOTAL EXPENSES                                                       -884.50",
    "",
    "CASH FLOW                                                          13,034.75",
    "\f",
});

bool at_main_menu(Harness& h) { return h.text(20, 15, 26) == "Please Enter Your Choice: "; }

TEST(BookkeepingReport, AllUnitsSumsTheRecords) {
  Harness h;
  h.put_database(three_units());
  h.past_title().choose(2).keys.type("1").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.printer.bytes(), kAllUnitsPage);
  EXPECT_EQ(h.printer.jobs(), 1);
  EXPECT_TRUE(at_main_menu(h));
  EXPECT_EQ(h.fs.open_count(), 0u);
}

// The cash flow is other income less the expenses plus the rent, in that
// order: with amounts far apart in size the order shows in the result.
TEST(BookkeepingReport, CashFlowIsOtherIncomeLessExpensesPlusRent) {
  RENTREC big = unit("BIG 1");
  big.RENTINCOME() = 1;
  big.OTHERINCOME() = 1e16;
  big.amount[records::kAdvertising] = 1e16;
  Harness h;
  h.put_database({big});
  h.past_title().choose(2).keys.type("1").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.printer.bytes(), page({
                                   "\x12",
                                   "                             RENTAL INCOME AND EXPENSES",
                                   "",
                                   "",
                                   "RENTAL INCOME                                            1.00",
                                   "OTHER INCOME                                     %1D+16",
                                   "",
                                   "TOTAL INCOME                                                    %1D+16",
                                   "",
                                   "EXPENSES",
                                   "",
                                   "ADVERTISING                                      %1D+16",
                                   "",
                                   "TOTAL EXPENSES                                                  %1D+16",
                                   "",
                                   "CASH FLOW                                                               1.00",
                                   "\f",
                               }));
}

TEST(BookkeepingReport, NoRecordsPrintsTheTotalLinesOnly) {
  Harness h;
  h.put_database({});
  h.past_title().choose(2).keys.type("1").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.printer.bytes(), kEmptyPage);
}

TEST(BookkeepingReport, CopiesAreWholePagesSummedAfresh) {
  Harness h;
  h.put_database(three_units());
  // Two copies, then the same report again in the same run.
  h.past_title().choose(2).keys.type("2").enter();
  h.choose(2).keys.type("1").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.printer.bytes(), kAllUnitsPage + kAllUnitsPage + kAllUnitsPage);
  EXPECT_EQ(h.printer.jobs(), 3);
  // Each copy is a job of its own, named for what it is.
  EXPECT_EQ(h.printer.job_names(), std::vector<pc::PrintJob>(3, pc::PrintJob::kBookkeepingReport));
}

TEST(BookkeepingReport, NoCopiesPrintNothing) {
  for (const char* typed : {"0", "-3", ""}) {
    SCOPED_TRACE(std::string("copies typed: \"") + typed + "\"");
    Harness h;
    h.put_database(three_units());
    h.past_title().choose(2).keys.type(typed).enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.printer.bytes(), "");
    EXPECT_TRUE(at_main_menu(h));
  }
}

TEST(BookkeepingReport, LeavesTotalsInTheCurrentRecord) {
  Harness h;
  h.put_database(three_units());
  app::Program& p = h.program;
  p.report.REPORTALL = 1;
  h.keys.type("1").enter();
  EXPECT_TRUE(reports::bookkeeping_report(p.con, p.rec, p.report, 0));
  // The screen is left as the report wrote it: the prompt, then the notice over it.
  EXPECT_EQ(h.text(15, 25, 28), "PRINTING REPORT.............");
  const RENTREC& cur = p.rec.current;
  EXPECT_EQ(records::field_text(cur.UNITNAME), "PINE COURT               ");
  EXPECT_EQ(cur.PRINTTAG, 'y');
  EXPECT_EQ(cur.amount[records::kRentIncome], 21000);
  EXPECT_EQ(cur.amount[records::kRepairs], -1234.5);
  EXPECT_EQ(cur.amount[records::kMonthlyRent], 0);  // PINE COURT's own, not a total
  for (int i = 0; i < records::kReportAmounts; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.report.REPTOTAL[static_cast<size_t>(i)], cur.amount[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(p.con.open_files(), 0u);
}

TEST(BookkeepingReport, OneUnitThroughTheViewCommand) {
  Harness h;
  h.put_database(three_units());
  // First the all-units report, which leaves its sums in the totals.
  h.past_title().choose(2).keys.type("1").enter();
  // View, the unit name, Enter; Y to the record found, Y to print it; one copy.
  h.choose(1).keys.type("V").type("ELM STREET 12").enter().type("Y").type("Y").type("1").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.printer.bytes(), kAllUnitsPage + kElmPage);
  EXPECT_TRUE(at_main_menu(h));
  for (double t : h.program.report.REPTOTAL) EXPECT_EQ(t, 0);
}

TEST(BookkeepingReport, CopiesPromptOnACleanScreen) {
  Harness h;
  h.put_database(three_units());
  h.past_title().choose(2).keys.type("3");
  EXPECT_EQ(h.run(), std::nullopt);  // still typing the number
  EXPECT_EQ(h.row(15), std::string(29, ' ') + "HOW MANY COPIES? 3" + std::string(33, ' '));
  for (int r : {1, 14, 16, 20, 25}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(h.row(r), std::string(80, ' '));
  }
  EXPECT_EQ(h.attr(15, 30), 7);
  EXPECT_EQ(h.printer.bytes(), "");
}

TEST(BookkeepingReport, OneUnitWithNoAmountsPrintsItsNameAndTheTotals) {
  Harness h;
  std::vector<RENTREC> recs = three_units();
  recs.push_back(unit("EMPTY LOT"));
  h.put_database(recs);
  app::Program& p = h.program;
  p.report.REPORTALL = 0;
  p.rec.current = recs[3];
  h.keys.type("2").enter();
  EXPECT_TRUE(reports::bookkeeping_report(p.con, p.rec, p.report, 4));
  const std::string want = page({
      "\x12",
      "                             RENTAL INCOME AND EXPENSES",
      "",
      "EMPTY LOT                ",
      "",
      "",
      "TOTAL INCOME                                                            0.00",
      "",
      "EXPENSES",
      "",
      "",
      "TOTAL EXPENSES                                                          0.00",
      "",
      "CASH FLOW                                                               0.00",
      "\f",
  });
  // Each copy reads the unit again and prints the whole page.
  EXPECT_EQ(h.printer.bytes(), want + want);
  EXPECT_EQ(h.printer.jobs(), 2);
  EXPECT_EQ(p.con.open_files(), 0u);
}

TEST(BookkeepingReport, OneUnitWhoseNameChangedPrintsNothing) {
  Harness h;
  h.put_database(three_units());
  app::Program& p = h.program;
  p.report.REPORTALL = 0;
  p.rec.current = unit("ELM STREET 1");  // record 1 now holds another name
  h.keys.type("1").enter().type("x");
  EXPECT_FALSE(reports::bookkeeping_report(p.con, p.rec, p.report, 1));
  EXPECT_EQ(h.printer.bytes(), "");
  EXPECT_EQ(records::field_text(p.rec.current.UNITNAME), "ELM STREET 1             ");
}

TEST(BookkeepingReport, MissingCountFileShowsNotFoundThenMenu) {
  Harness h;
  h.put_database(three_units());
  h.fs.remove(records::kCountFile);
  h.past_title().choose(2).keys.type("1").enter().type("x");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.printer.bytes(), "");
  EXPECT_TRUE(at_main_menu(h));
  EXPECT_EQ(h.program.con.open_files(), 0u);
  EXPECT_EQ(h.fs.open_count(), 0u);
}

int notes_of(Harness& h, int freq_hz) {
  const auto& log = h.machine.speaker_log();
  return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const pc::SpeakerEvent& e) { return e.freq_hz == freq_hz; }));
}

TEST(BookkeepingReport, PrinterFailureMidPageShowsTheErrorOnce) {
  Harness h;
  h.put_database(three_units());
  h.printer.fail_after(200);
  h.past_title().choose(2).keys.type("2").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(15, 35, 25), "PRINTER ERROR HAS OCCURED");
  EXPECT_EQ(h.text(16, 35, 14), "HIT ANY KEY...");
  EXPECT_EQ(h.printer.bytes(), kAllUnitsPage.substr(0, 200));
  // Sound effect 6 (659, 523, 659, 523 Hz) plays once while the key is awaited.
  EXPECT_EQ(notes_of(h, 659), 2);
  EXPECT_EQ(notes_of(h, 523), 2);
}

TEST(BookkeepingReport, PrinterFailureEndsAllCopiesThenTheMenu) {
  Harness h;
  h.put_database(three_units());
  h.printer.fail_after(200);
  // Two copies asked; the first fails; a key; the main menu.
  h.past_title().choose(2).keys.type("2").enter().type("x");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_TRUE(at_main_menu(h));
  EXPECT_EQ(h.program.con.open_files(), 0u);
  EXPECT_EQ(h.fs.open_count(), 0u);
  EXPECT_EQ(h.printer.bytes(), kAllUnitsPage.substr(0, 200));
}

TEST(BookkeepingReport, AfterAPrinterFailureTheNextReportStartsAfresh) {
  Harness h;
  h.put_database(three_units());
  app::Program& p = h.program;
  p.report.REPORTALL = 1;
  h.printer.fail_after(200);
  h.keys.type("2").enter().type("x").type("1").enter();
  EXPECT_THROW(reports::bookkeeping_report(p.con, p.rec, p.report, 0), console::Failure);
  EXPECT_EQ(p.con.handler(), console::Handler::kPrinterError);
  reports::printer_error_handler(p.con);
  EXPECT_EQ(p.con.open_files(), 0u);
  h.printer.fail_after(-1);  // paper put back in
  EXPECT_TRUE(reports::bookkeeping_report(p.con, p.rec, p.report, 0));
  EXPECT_EQ(h.printer.bytes(), kAllUnitsPage.substr(0, 200) + kAllUnitsPage);
}

// ---- The entries report ----

const char* const kEntriesHeading[] = {
    "                             RENTAL DATABASE ENTRIES",
    "",
    "UNIT NAME                                                  PRINT TAG OPTION",
    "========================                                   =================",
    "",
};

std::string heading() {
  std::string out;
  for (const char* l : kEntriesHeading) out += std::string(l) + "\r\n";
  return out;
}

TEST(EntriesReport, ListsEveryUnitWithItsTag) {
  Harness h;
  std::vector<RENTREC> recs = three_units();
  recs.push_back(unit(""));
  h.put_database(recs);
  h.past_title().choose(3).keys.type("Y").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.printer.bytes(), heading() + page({
      "ELM STREET 12             ................................ YES",
      "OAK AVENUE 3              ................................ YES",
      "PINE COURT                ................................ NO",
      "                          ................................ YES",
      "\f",
  }));
  EXPECT_EQ(h.printer.jobs(), 1);
  EXPECT_EQ(h.printer.job_names(), std::vector<pc::PrintJob>{pc::PrintJob::kEntriesReport});
  EXPECT_TRUE(at_main_menu(h));
  EXPECT_EQ(h.fs.open_count(), 0u);
}

TEST(EntriesReport, PagesHoldFortySixEntries) {
  struct Case {
    const char* label;
    int records;
    int first_page;   // entries before the first page break
    int second_page;  // entries on the page after it; -1 when there is none
  };
  const Case cases[] = {
      {"no records: heading and form feed", 0, 0, -1},
      {"one full page, then a heading alone", 46, 46, 0},
      {"one entry on the second page", 47, 46, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    std::vector<RENTREC> recs;
    auto line = [](int k) {
      std::string name = "UNIT " + std::to_string(k);
      return name + std::string(26 - name.size(), ' ') + "................................ YES\r\n";
    };
    for (int k = 1; k <= c.records; ++k) recs.push_back(unit("UNIT " + std::to_string(k)));
    h.put_database(recs);
    h.past_title().choose(3).keys.type("y").enter();
    EXPECT_EQ(h.run(), std::nullopt);
    std::string want = heading();
    for (int k = 1; k <= c.first_page; ++k) want += line(k);
    if (c.second_page >= 0) {
      want += "\f\r\n" + heading();
      for (int k = 1; k <= c.second_page; ++k) want += line(c.first_page + k);
    }
    want += "\f\r\n";
    EXPECT_EQ(h.printer.bytes(), want);
  }
}

TEST(EntriesReport, OnlyYPrints) {
  for (const char* typed : {"N", "", "YES", "n"}) {
    SCOPED_TRACE(std::string("answer: \"") + typed + "\"");
    Harness h;
    h.put_database(three_units());
    h.past_title().choose(3).keys.type(typed).enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.printer.bytes(), "");
    EXPECT_TRUE(at_main_menu(h));
  }
}

TEST(EntriesReport, FileFailureMidListEndsTheJob) {
  Harness clean;
  clean.put_database(three_units());
  clean.keys.type("Y").enter();
  reports::entries_report(clean.program.con, clean.program.rec);
  const std::string full = clean.printer.bytes();

  Harness h;
  app::Program& p = h.program;
  h.put_database(three_units());
  h.fs.bad_spot(records::kRentFile, 2 * records::kRecordLength + 100, EIO);  // in record 3
  h.keys.type("Y").enter().type("x");
  EXPECT_THROW(reports::entries_report(p.con, p.rec), console::Failure);
  EXPECT_EQ(p.con.handler(), console::Handler::kPrinterError);
  reports::printer_error_handler(p.con);
  const std::string partial = heading() + page({
      "ELM STREET 12             ................................ YES",
      "OAK AVENUE 3              ................................ YES",
  });
  EXPECT_EQ(h.printer.bytes(), partial);
  EXPECT_EQ(h.fs.open_count(), 0u);
  h.fs.clear_faults();  // the disk is back: the report again
  h.keys.type("Y").enter();
  reports::entries_report(p.con, p.rec);
  EXPECT_EQ(h.printer.bytes(), partial + full);
  EXPECT_EQ(h.printer.jobs(), 2);
  EXPECT_EQ(h.fs.open_count(), 0u);
}

TEST(EntriesReport, AJobAfterAFailedOneStartsAtTheLeft) {
  Harness h;
  h.put_database(three_units());
  app::Program& p = h.program;
  p.report.REPORTALL = 1;
  // The bookkeeping report fails at print column 40 of its title line.
  h.printer.fail_after(3 + 29 + 10);
  h.keys.type("1").enter().type("Y").enter();
  EXPECT_THROW(reports::bookkeeping_report(p.con, p.rec, p.report, 0), console::Failure);
  p.con.close_all();
  h.printer.fail_after(-1);
  reports::entries_report(p.con, p.rec);
  const std::string& out = h.printer.bytes();
  ASSERT_GE(out.size(), 42u);
  EXPECT_EQ(out.substr(42, heading().size()), heading());
}

TEST(EntriesReport, ConfirmationPromptOnACleanScreen) {
  Harness h;
  h.put_database(three_units());
  h.past_title().choose(3).keys.type("y");
  EXPECT_EQ(h.run(), std::nullopt);  // still typing the answer
  EXPECT_EQ(h.row(15), std::string(29, ' ') + "READY TO PRINT? (Y/N)y" + std::string(29, ' '));
  for (int r : {1, 14, 16, 20, 25}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(h.row(r), std::string(80, ' '));
  }
  EXPECT_EQ(h.printer.bytes(), "");
}

TEST(PrinterErrorHandler, ScreenHoldsOnlyItsTwoTexts) {
  Harness h;
  h.put_database(three_units());
  h.printer.fail_after(10);
  h.past_title().choose(2).keys.type("1").enter();
  EXPECT_EQ(h.run(), std::nullopt);  // waiting for the key
  EXPECT_EQ(h.row(15), std::string(34, ' ') + "PRINTER ERROR HAS OCCURED" + std::string(21, ' '));
  EXPECT_EQ(h.row(16), std::string(34, ' ') + "HIT ANY KEY..." + std::string(32, ' '));
  for (int r = 1; r <= 25; ++r) {
    if (r == 15 || r == 16) continue;
    SCOPED_TRACE(r);
    EXPECT_EQ(h.row(r), std::string(80, ' '));
  }
  EXPECT_EQ(h.attr(15, 35), 7);
}

TEST(EntriesReport, ScreenWhilePrinting) {
  Harness h;
  h.put_database(three_units());
  h.keys.type("Y").enter();
  reports::entries_report(h.program.con, h.program.rec);
  EXPECT_EQ(h.text(15, 30, 20), "PRINTING............");
  EXPECT_EQ(h.row(16), std::string(80, ' '));
  EXPECT_EQ(h.program.con.open_files(), 0u);
  EXPECT_EQ(h.program.con.handler(), console::Handler::kPrinterError);
}

TEST(EntriesReport, FailuresAreShownAsPrinterErrors) {
  struct Case {
    const char* label;
    bool no_count_file;
    long printer_bytes;  // -1: the printer takes everything
    size_t printed;
  };
  const Case cases[] = {
      {"printer fails mid-list", false, 300, 300},
      {"count file missing", true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database(three_units());
    if (c.no_count_file) h.fs.remove(records::kCountFile);
    if (c.printer_bytes >= 0) h.printer.fail_after(c.printer_bytes);
    h.past_title().choose(3).keys.type("Y").enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.text(15, 35, 25), "PRINTER ERROR HAS OCCURED");
    EXPECT_EQ(h.printer.bytes().size(), c.printed);

    Harness k;
    k.put_database(three_units());
    if (c.no_count_file) k.fs.remove(records::kCountFile);
    if (c.printer_bytes >= 0) k.printer.fail_after(c.printer_bytes);
    k.past_title().choose(3).keys.type("Y").enter().type("x");
    EXPECT_EQ(k.run(), std::nullopt);
    EXPECT_TRUE(at_main_menu(k));
    EXPECT_EQ(k.program.con.open_files(), 0u);
    EXPECT_EQ(k.fs.open_count(), 0u);
  }
}


// ---- Passes over many records ----

// Units "UNIT 1" to "UNIT n", tagged, each with a rent income of k.
std::vector<RENTREC> numbered_units(int n) {
  std::vector<RENTREC> out;
  for (int k = 1; k <= n; ++k) {
    RENTREC r = unit("UNIT " + std::to_string(k));
    r.RENTINCOME() = k;
    out.push_back(r);
  }
  return out;
}

std::string entry_line(int k) {
  std::string name = "UNIT " + std::to_string(k);
  return name + std::string(26 - name.size(), ' ') + "................................ YES\r\n";
}
// The entry of a record of zero bytes: 25 NULs for the name (they move no
// print column), and untagged.
const std::string kZeroEntry = std::string(25, '\0') + std::string(26, ' ') + "................................ NO\r\n";

// The entries printed, by line, headings and form feeds left out.
std::vector<std::string> entries_in(const std::string& printed) {
  std::vector<std::string> out;
  for (size_t at = 0; at < printed.size();) {
    size_t end = printed.find("\r\n", at);
    if (end == std::string::npos) end = printed.size();
    std::string line = printed.substr(at, end + 2 - at);
    if (line.find("................................") != std::string::npos) out.push_back(line);
    at = end + 2;
  }
  return out;
}

constexpr int kMany = 700;
int64_t inside_record(int k) { return (k - 1) * int64_t{records::kRecordLength} + 200; }

// The report of menu item `item` over kMany units, `answer` typed at its
// question, record `bad` unreadable; with `key`, a key once it has stopped.
void run_with_bad_record(Harness& h, int item, const char* answer, int bad, bool key) {
  h.put_database(numbered_units(kMany));
  h.fs.bad_spot(records::kRentFile, inside_record(bad), EIO);
  h.past_title().choose(item).keys.type(answer).enter();
  if (key) h.keys.type("x");
  EXPECT_EQ(h.run(), std::nullopt);
}

// The report of menu item `item` over kMany units, `answer` typed at its
// question, while another program cuts RENT.XD to kKeep records just after
// the report has read record 100; it ends at the main menu.
constexpr int kKeep = 120;
void run_with_cut(Harness& h, int item, const char* answer) {
  h.put_database(numbered_units(kMany));
  h.fs.cut_after_read(records::kRentFile, inside_record(100), kKeep * int64_t{records::kRecordLength});
  h.past_title().choose(item).keys.type(answer).enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_TRUE(at_main_menu(h));
}

// A record that cannot be read stops the list there: the entries before it
// are printed, then the printer error; a key, the main menu.
TEST(EntriesReport, AnUnreadableRecordEndsTheListWhereItIs) {
  for (int bad : {1, 2, 150, 161, 400, kMany}) {
    for (bool key : {false, true}) {
      SCOPED_TRACE("record " + std::to_string(bad) + (key ? ", then a key" : ""));
      Harness h;
      run_with_bad_record(h, 3, "Y", bad, key);
      std::vector<std::string> printed = entries_in(h.printer.bytes());
      ASSERT_EQ(printed.size(), static_cast<size_t>(bad - 1));
      for (int k = 1; k < bad; ++k) ASSERT_EQ(printed[static_cast<size_t>(k - 1)], entry_line(k)) << k;
      const std::string& out = h.printer.bytes();
      EXPECT_FALSE(out.size() >= 3 && out.compare(out.size() - 3, 3, "\f\r\n") == 0) << "no closing form feed";
      if (!key) {
        EXPECT_EQ(h.text(15, 35, 25), "PRINTER ERROR HAS OCCURED");
        continue;
      }
      EXPECT_TRUE(at_main_menu(h));
      EXPECT_EQ(h.printer.jobs(), 1);
      EXPECT_EQ(h.fs.open_count(), 0u);
    }
  }
}

// Another program cuts RENT.XD short while the list is printed: the list
// goes on to RECCOUNT, every record it reads past the new end a zero record.
TEST(EntriesReport, AFileCutShortDuringTheListReadsZerosPastItsEnd) {
  Harness h;
  run_with_cut(h, 3, "Y");
  EXPECT_EQ(h.fs.contents(records::kRentFile).size(), kKeep * size_t{records::kRecordLength});
  std::vector<std::string> printed = entries_in(h.printer.bytes());
  ASSERT_EQ(printed.size(), static_cast<size_t>(kMany));
  int zeros_from = kMany + 1;
  for (int k = 1; k <= kMany; ++k) {
    const std::string& line = printed[static_cast<size_t>(k - 1)];
    if (line == kZeroEntry && zeros_from > kMany) zeros_from = k;
    ASSERT_EQ(line, k < zeros_from ? entry_line(k) : kZeroEntry) << k;
  }
  EXPECT_GT(zeros_from, kKeep) << "a record still in the file read as zeros";
  EXPECT_LE(zeros_from, kMany) << "the cut was never seen";
  EXPECT_EQ(h.fs.open_count(), 0u);
}

// A record that cannot be read while the totals are summed: the not-found
// notice, nothing printed; a key, the main menu.
TEST(BookkeepingReport, AnUnreadableRecordShowsTheNoticeAndPrintsNothing) {
  for (int bad : {1, 161, kMany}) {
    for (bool key : {false, true}) {
      SCOPED_TRACE("record " + std::to_string(bad) + (key ? ", then a key" : ""));
      Harness h;
      run_with_bad_record(h, 2, "1", bad, key);
      EXPECT_EQ(h.printer.bytes(), "");
      if (!key) {
        EXPECT_EQ(h.text(15, 33, 16), "RECORD NOT FOUND");
        continue;
      }
      EXPECT_TRUE(at_main_menu(h));
      EXPECT_EQ(h.fs.open_count(), 0u);
    }
  }
}

// The totals of a file cut short during the pass: every record read past the new end adds nothing.
TEST(BookkeepingReport, AFileCutShortDuringThePassAddsNothingPastItsEnd) {
  Harness h;
  run_with_cut(h, 2, "1");
  // The records read before the cut: 1 to m for some m from kKeep to kMany; the income is their sum.
  const double income = h.program.report.REPTOTAL[records::kRentIncome];
  int m = kKeep;
  while (m < kMany && m * (m + 1) / 2.0 < income) ++m;
  EXPECT_EQ(income, m * (m + 1) / 2.0);
  EXPECT_LT(m, kMany) << "the cut was never seen";
  EXPECT_EQ(h.printer.jobs(), 1);
  EXPECT_EQ(h.fs.open_count(), 0u);
}

}  // namespace
