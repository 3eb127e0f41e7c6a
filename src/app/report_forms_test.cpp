// Tests of the arrears and the tax summary as the command line gives them:
// gathered from books read as the export reads them, their CSV rows (cells
// the export's own, a BOOKS column with several books, in both orders of
// the books), their paper run on a PC without a screen, and the bookkeeping
// report of one folder's books.
#include "app/report_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/filesystem.h"
#include "pc/printer.h"
#include "records/records.h"
#include "support/books.h"

namespace app {
namespace {

using records::RENTREC;
using testing_support::named_unit;

// The cells of each row of a CSV (RFC 4180, CR LF), quotes taken off.
std::vector<std::vector<std::string>> rows_of(const std::string& csv) {
  // Starts with one row holding one empty cell, so rows.back().back() exists before the first
  // character is read; a comma adds a cell to it and a line end adds a row of the same shape.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character, and the extra step of i
      // keeps its second half from being taken as the closing quote. The pair has to be tested
      // before the single quote below.
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      rows.emplace_back(1);
      ++i;
    } else {
      rows.back().back() += c;
    }
  }
  // A CSV that ends in CR LF leaves one fresh row with a single empty cell, which is checked here
  // and then dropped. Without that line end the last real row would be the one dropped, hence the
  // message.
  EXPECT_EQ(rows.back(), std::vector<std::string>(1)) << "the CSV does not end with a line end";
  rows.pop_back();
  return rows;
}

// Months 1 to months_paid receive paid and the later ones stay as named_unit leaves them. A paid
// below rent makes a unit that falls short in every month it paid.
RENTREC rented(const std::string& name, const std::string& tenant, double rent, double paid, int months_paid) {
  RENTREC r = named_unit(name);
  records::set_field(r.TENANTNAME, tenant);
  r.MONTHLYRENT() = rent;
  for (int m = 1; m <= months_paid; ++m) r.MONTHRENT(m) = paid;
  return r;
}

struct Folder {
  std::string name;
  std::vector<RENTREC> units;
};

// Two folders of books: names and tenants a spreadsheet would misread, a
// character of code page 437, a unit without a rent.
std::vector<Folder> two_folders() {
  return {
      {"north, 2024",
       {rented("ELM 1, FRONT", "=HYPERLINK(\"x\")", 500, 500, 12), rented("ELM 2", "Ren\x82 \"Bo\" Lee", 500, 250, 3),
        named_unit("ELM SHED")}},
      {"south", {rented("OAK 1", "-Ann", 700.5, 700.5, 2), rented("OAK 2", "Bob", 100, 0, 0)}},
  };
}

// Each folder on a disk of its own, read as the export reads it, into the answer.
template <class Answer>
void gather(const std::vector<Folder>& folders, Answer& answer) {
  // The disk and its reader last for one folder, while the answer collects across them all. A
  // failed ASSERT here leaves gather but not the test that called it, so the caller goes on with
  // what was gathered so far.
  for (const Folder& f : folders) {
    pc::MemoryFileSystem disk;
    testing_support::put_database(disk, f.units);
    BooksReader books(disk);
    std::string error;
    ASSERT_TRUE(books.open("print", error)) << error;
    ASSERT_TRUE(add_books(books, f.name, answer, error)) << error;
  }
}

// Joins the pieces, so callers compare the whole text and do not depend on where the writer cuts
// it. The sink accepts everything, which makes a false from write a failure of the test.
std::string csv_of(const std::function<bool(const CsvSink&)>& write) {
  std::string out;
  EXPECT_TRUE(write([&out](std::string_view piece) {
    out += piece;
    return true;
  }));
  return out;
}

// The row the export writes for a unit.
std::vector<std::string> exported_row(const RENTREC& unit) {
  pc::MemoryFileSystem disk;
  testing_support::put_database(disk, {unit});
  std::string csv, error;
  EXPECT_TRUE(export_csv(disk, csv, error)) << error;
  const auto rows = rows_of(csv);
  EXPECT_EQ(rows.size(), 2u);
  // With any other row count the answer is an empty row, so the caller must check its size before
  // taking cells from it.
  return rows.size() == 2 ? rows[1] : std::vector<std::string>{};
}

TEST(ArrearsCsv, AUnitARowInTheExportsCellsThenTheSummaryRows) {
  const std::vector<Folder> folders = two_folders();
  // Running both orders shows that the rows follow the order in which the books were added; with
  // north first alone, a sort by name would pass as well.
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "south first" : "north first");
    std::vector<Folder> order = folders;
    if (reversed) std::reverse(order.begin(), order.end());
    reports::Arrears a(3);
    gather(order, a);
    const std::string csv = csv_of([&](const CsvSink& sink) { return write_arrears_csv(a, 2024, sink); });
    const auto rows = rows_of(csv);
    // Twelve months of 500 were paid, but the answer runs through month 3, so 1500.00 is both due
    // and received and no month is short. The leading apostrophe is expected because the tenant's
    // text begins with "=".
    const std::vector<std::string> north_1 = {"north, 2024", "ELM 1, FRONT", "'=HYPERLINK(\"x\")", "500.00", "1500.00",
                                              "1500.00", "0.00", ""};
    const std::vector<std::string> north_2 = {"north, 2024", "ELM 2", "Ren\xC3\xA9 \"Bo\" Lee", "500.00", "1500.00",
                                              "750.00", "750.00", "JAN FEB MAR"};
    // Three months at 700.50 make 2101.50 due; two were paid, 1401.00, which leaves 700.50 owed
    // and March as the short month.
    const std::vector<std::string> south_1 = {"south", "OAK 1", "'-Ann", "700.50", "2101.50", "1401.00", "700.50", "MAR"};
    const std::vector<std::string> south_2 = {"south", "OAK 2", "Bob", "100.00", "300.00", "0.00", "300.00",
                                              "JAN FEB MAR"};
    std::vector<std::vector<std::string>> want = {
        {"BOOKS", "UNIT NAME", "TENENTS NAME", "MONTHLY RENT", "RENT DUE", "RENT RECEIVED", "OWED", "MONTHS SHORT"}};
    if (reversed) want.insert(want.end(), {south_1, south_2, north_1, north_2});
    else want.insert(want.end(), {north_1, north_2, south_1, south_2});
    // Behind are ELM 2, OAK 1 and OAK 2, owing 750.00 + 700.50 + 300.00 = 1750.50. ELM SHED has no
    // rent, so it gets no row of its own and appears just in the count of units left out. These
    // rows are the same in either order of the books.
    want.push_back({"", "UNITS BEHIND THROUGH MARCH 2024", "", "", "", "", "3", ""});
    want.push_back({"", "TOTAL OWED THROUGH MARCH 2024", "", "", "", "", "1750.50", ""});
    want.push_back({"", "UNITS WITHOUT A MONTHLY RENT, LEFT OUT", "", "1", "", "", "", ""});
    EXPECT_EQ(rows, want) << csv;
  }
  // The texts and the rent exactly as the export writes them.
  for (const RENTREC& u : {folders[0].units[0], folders[0].units[1], folders[1].units[0]}) {
    // One unit in one book, so the BOOKS column is gone and the cells sit one place further left
    // than in the rows above. The units picked have a tenant beginning with "=", one with quotes
    // and an accented letter, and one beginning with "-".
    reports::Arrears one(1);
    gather({{"x", {u}}}, one);
    const auto rows = rows_of(csv_of([&](const CsvSink& sink) { return write_arrears_csv(one, 2024, sink); }));
    const std::vector<std::string> exported = exported_row(u);
    ASSERT_GE(rows.size(), 2u);
    ASSERT_GE(exported.size(), 2u + records::kMonthlyRent + 1);
    EXPECT_EQ(rows[0][0], "UNIT NAME") << "one book: no BOOKS column";
    EXPECT_EQ(rows[1][0], exported[0]);
    EXPECT_EQ(rows[1][1], exported[1]);
    EXPECT_EQ(rows[1][2], exported[6 + records::kMonthlyRent]);
  }
}

TEST(ArrearsCsv, RowsGoOutInPiecesAndAFailedSinkStopsThem) {
  reports::Arrears a(12);
  a.add_book("north");
  // Enough units that the text has to leave in more than one piece. Every unit is behind, paying
  // 50 of 100, and the 3004 rows expected are the header, 3000 units and three summary rows.
  for (int k = 0; k < 3000; ++k) a.add_unit(rented("UNIT " + std::to_string(k), "T", 100, 50, 12));
  std::string whole;
  int pieces = 0;
  EXPECT_TRUE(write_arrears_csv(a, 2024, [&](std::string_view piece) {
    whole += piece;
    ++pieces;
    return true;
  }));
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(rows_of(whole).size(), 3004u);
  int calls = 0;
  // The sink refuses the first piece and would accept later ones. A writer that carried on after
  // the refusal would therefore raise calls above 1, and one that returned just the last answer
  // would report success.
  EXPECT_FALSE(write_arrears_csv(a, 2024, [&](std::string_view) { return ++calls > 1 ? true : false; }));
  EXPECT_EQ(calls, 1);
}

TEST(TaxSummaryCsv, ALineARowAColumnForEachBookAndTheTotal) {
  std::vector<Folder> folders = two_folders();
  folders[0].units[0].RENTINCOME() = 6000;
  folders[0].units[0].amount[records::kCleaning] = 10.25;
  folders[0].units[1].amount[records::kGardening] = 4.75;
  folders[1].units[0].OTHERINCOME() = 0.1;
  folders[1].units[1].OTHERINCOME() = 0.2;
  folders[1].units[1].amount[records::kJanitor] = 100;
  folders[1].units[1].amount[records::kTelephone] = 1e15 + 0.01;
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "south first" : "north first");
    std::vector<Folder> order = folders;
    if (reversed) std::reverse(order.begin(), order.end());
    reports::TaxSummary t;
    gather(order, t);
    const auto rows = rows_of(csv_of([&](const CsvSink& sink) { return write_tax_summary_csv(t, sink); }));
    ASSERT_EQ(rows.size(), 20u);
    const std::vector<std::string> head = {"line", "description", order[0].name, order[1].name, "total"};
    EXPECT_EQ(rows[0], head);
    // Builds the expected row with its amounts swapped to match the order of the books. The
    // description is copied from the output itself, so this table does not test it; two
    // descriptions are checked separately at the end. A line that is not found gives an empty row.
    auto row = [&](const std::string& line, const std::string& north, const std::string& south,
                   const std::string& total) {
      const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[0] == line; });
      EXPECT_NE(it, rows.end()) << "no line " << line;
      if (it == rows.end()) return std::vector<std::string>{};
      const std::vector<std::string> cells = reversed ? std::vector<std::string>{south, north}
                                                      : std::vector<std::string>{north, south};
      return std::vector<std::string>{line, (*it)[1], cells[0], cells[1], total};
    };
    for (const auto& want : {
             row("3", "6000.00", "0.30", "6000.30"),
             row("4", "not kept", "not kept", "not kept"),
             row("7", "15.00", "100.00", "115.00"),
             row("17", "0.00", "1000000000000000.00", "1000000000000000.00"),
             row("18", "not kept", "not kept", "not kept"),
             row("20", "15.00", "1000000000000100.00", "1000000000000115.00"),
             row("21", "5985.00", "-1000000000000099.75", "-999999999994114.75"),
         }) {
      // Stops on the empty row that the lambda gives for a missing line, before want[0] is read
      // from it.
      ASSERT_EQ(want.size(), 5u);
      const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[0] == want[0]; });
      ASSERT_NE(it, rows.end());
      EXPECT_EQ(*it, want);
    }
    EXPECT_EQ(rows[1][1], "Rents received");
    EXPECT_EQ(rows[8][1], "Legal and other professional fees");
  }
}

TEST(ReportPaper, EachReportAJobOfItsOwnOnAPcWithoutAScreen) {
  const std::vector<Folder> folders = two_folders();
  reports::Arrears a(2);
  gather(folders, a);
  reports::TaxSummary t;
  gather(folders, t);
  pc::VirtualClock clock;
  // One printer takes all three reports, so the job names below check their order as well as that
  // the two copies of the bookkeeping report are two jobs.
  pc::MemoryPrinter printer;
  std::string error;
  ASSERT_TRUE(print_arrears(clock, printer, a, 2026, error)) << error;
  ASSERT_TRUE(print_tax_summary(clock, printer, t, 2026, error)) << error;
  pc::MemoryFileSystem south;
  testing_support::put_database(south, folders[1].units);
  ASSERT_TRUE(print_books_report(clock, south, printer, "south", 2, error)) << error;
  EXPECT_EQ(printer.job_names(), (std::vector<pc::PrintJob>{pc::PrintJob::kArrearsReport, pc::PrintJob::kTaxSummary,
                                                             pc::PrintJob::kBookkeepingReport,
                                                             pc::PrintJob::kBookkeepingReport}));
  const std::string& bytes = printer.bytes();
  // The arrears name the books in one line, joined by commas, so the comma within "north, 2024"
  // stands beside the one that separates it from south. The tax summary lists them under letters
  // instead.
  EXPECT_NE(bytes.find("THROUGH FEBRUARY 2026\r\nBOOKS: north, 2024, south\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("A      north, 2024\r\nB      south\r\n"), std::string::npos);
  const std::string page_head = "\x12\r\n                             RENTAL INCOME AND EXPENSES\r\n\r\nBOOKS: south\r\n\r\n";
  const size_t first = bytes.find(page_head);
  ASSERT_NE(first, std::string::npos);
  // Searching from one past the first match finds a later page head, which a report naming its
  // books on the first copy alone would not have.
  EXPECT_NE(bytes.find(page_head, first + 1), std::string::npos) << "the second copy names the books too";
}

TEST(ReportPaper, APrinterThatFailsIsOneLine) {
  reports::Arrears a(1);
  gather(two_folders(), a);
  reports::TaxSummary t;
  gather(two_folders(), t);
  pc::MemoryFileSystem no_books;
  // Each case has its own print call and the exact one-line error expected, so the same loop
  // covers a failing printer and a disk without books.
  struct Case {
    const char* label;
    std::function<bool(pc::Clock&, pc::Printer&, std::string&)> print;
    const char* error;
  } cases[] = {
      {"arrears", [&](pc::Clock& c, pc::Printer& p, std::string& e) { return print_arrears(c, p, a, 2024, e); },
       "Out of paper: LPT1"},
      {"tax summary", [&](pc::Clock& c, pc::Printer& p, std::string& e) { return print_tax_summary(c, p, t, 2024, e); },
       "Out of paper: LPT1"},
      {"a folder without books",
       [&](pc::Clock& c, pc::Printer& p, std::string& e) { return print_books_report(c, no_books, p, "x", 1, e); },
       "File not found: PXMAXREC.XD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::VirtualClock clock;
    pc::MemoryPrinter printer;
    // The limit has to be smaller than the arrears and the tax summary, or they would finish
    // without an error. The folder without books expects the disk's error although its printer has
    // the same limit, so the missing file must be met before the paper runs out.
    printer.fail_after(100);
    std::string error;
    EXPECT_FALSE(c.print(clock, printer, error));
    EXPECT_EQ(error, c.error);
    // What went out before the failure may remain, but nothing may be added past the limit.
    EXPECT_LE(printer.bytes().size(), 100u);
  }
}

}  // namespace
}  // namespace app
