// The import's pass over its file: the dry run's figures over small books
// that differ, taken both ways round, its totals against the bookkeeping
// report's own, a dry run that changes nothing, and the records handed on.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "app/export.h"
#include "app/import.h"
#include "app/print_books.h"
#include "pc/clock.h"
#include "pc/filesystem.h"
#include "pc/printer.h"
#include "records/records.h"
#include "support/books.h"
#include "support/csv_files.h"

namespace app {
namespace {

using testing_support::named_unit;
using testing_support::export_of;
using testing_support::put_database;
using testing_support::source_of;

// Sets a single amount and leaves the twelve months alone. With records::kRentIncome it therefore
// gives a unit whose yearly figure its months do not support, which the test of the twenty-row cap
// relies on.
records::RENTREC unit(const std::string& name, records::Amount what, double amount) {
  records::RENTREC r = named_unit(name);
  r.amount[what] = amount;
  return r;
}

// Keeps RENT INCOME equal to the sum of the months, so that the import has nothing to correct: 100
// a month gives 1200 for the year. A test that wants a mismatch overwrites RENTINCOME()
// afterwards.
records::RENTREC rented(const std::string& name, double each_month) {
  records::RENTREC r = named_unit(name);
  for (int m = 1; m <= 12; ++m) r.MONTHRENT(m) = each_month;
  r.RENTINCOME() = 12 * each_month;
  return r;
}

// TOTAL INCOME, TOTAL EXPENSES and CASH FLOW as the bookkeeping report prints
// them for books, as the export writes amounts ("1,960.00" as "1960.00").
std::vector<std::string> report_totals(const std::vector<records::RENTREC>& recs) {
  pc::MemoryFileSystem fs;
  put_database(fs, recs);
  pc::VirtualClock clock;
  pc::MemoryPrinter printer;
  std::string error;
  EXPECT_TRUE(print_report(clock, fs, printer, "bookkeeping", 1, error)) << error;
  std::vector<std::string> out;
  for (const char* label : {"TOTAL INCOME", "TOTAL EXPENSES", "CASH FLOW"}) {
    const std::string& page = printer.bytes();
    // The first place where the label is followed by a space is taken as the totals line, which
    // runs to the carriage return. A label absent from the page makes at npos, and substr then
    // throws, failing the test rather than giving an empty figure.
    const size_t at = page.find(std::string(label) + " ");
    std::string line = page.substr(at, page.find('\r', at) - at), figure;
    for (char c : line.substr(std::string(label).size())) {
      if (c != ' ' && c != ',') figure += c;
    }
    out.push_back(std::string(label) + " " + figure);
  }
  return out;
}

// Three units, then the same with the second changed and two added.
const std::vector<records::RENTREC> kThree = {
    [] {
      // ELM brings 12 * 100 + 50 = 1250 of income and 200 of expenses. With OAK's 30 and PINE's
      // 700 and 120, the three units come to 1950 of income and 350 of expenses.
      records::RENTREC r = rented("ELM", 100);
      r.OTHERINCOME() = 50;
      r.REPAIRS() = 200;
      return r;
    }(),
    unit("OAK", records::kAdvertising, 30),
    [] {
      records::RENTREC r = unit("PINE", records::kTaxes, 120);
      // One month alone is rented, so RENT INCOME has to be 700 as well; otherwise the import
      // would store another sum and count this unit as changed.
      r.MONTHRENT(3) = 700;
      r.RENTINCOME() = 700;
      return r;
    }(),
};
// Built from elements of kThree, so it must stay below it: globals of one source file are
// initialized in the order they are defined.
const std::vector<records::RENTREC> kFive = {
    kThree[0],
    unit("OAK", records::kAdvertising, 45.5),
    kThree[2],
    unit("BIRCH", records::kOtherIncome, 10),
    [] {
      records::RENTREC r = unit("ASH", records::kMisc, 5.25);
      r.MORTGAGEINT() = 1000;
      return r;
    }(),
};

// Weighs csv against books_now, with an empty sink so that no record is handed on. The file system
// and the reader live only for this call; the summary returned is all that the tests look at.
ImportSummary dry_run_of(const std::vector<records::RENTREC>& books_now, const std::string& csv) {
  pc::MemoryFileSystem fs;
  put_database(fs, books_now);
  BooksReader books(fs);
  std::string error;
  EXPECT_TRUE(books.open("import", error)) << error;
  return read_import(source_of(csv), &books, {});
}

TEST(Import, DryRunWeighsTheFileAgainstTheBooksEitherWayRound) {
  struct Case {
    const char* label;
    std::vector<records::RENTREC> now, file;
    std::vector<std::string> want;  // the lines before the totals
  };
  // Differs from PINE in its name alone, so that a change of text and not of an amount is counted
  // too.
  records::RENTREC changed_name = kThree[2];
  records::set_field(changed_name.UNITNAME, "PINE 2");
  // Units are paired by record number, not by name. In "changes in runs" records 2, 3 and 5
  // differ, and neighbours join into a range: "2 to 3, 5". Row 1 of the file is the header, so
  // record n stands in row n + 1 and five units fill rows 2 to 6.
  const Case cases[] = {
      {"two added, one changed", kThree, kFive,
       {"5 units read (rows 2 to 6 of the file)",
        "Against the 3 units of the books now, record by record: 2 added (4 to 5), 0 removed, 1 changed (2), "
        "2 as they are"}},
      {"two removed, one changed", kFive, kThree,
       {"3 units read (rows 2 to 4 of the file)",
        "Against the 5 units of the books now, record by record: 0 added, 2 removed (4 to 5), 1 changed (2), "
        "2 as they are"}},
      {"the same", kThree, kThree,
       {"3 units read (rows 2 to 4 of the file)",
        "Against the 3 units of the books now, record by record: 0 added, 0 removed, 0 changed, 3 as they are"}},
      {"into empty books", {}, kThree,
       {"3 units read (rows 2 to 4 of the file)",
        "Against the 0 units of the books now, record by record: 3 added (1 to 3), 0 removed, 0 changed, "
        "0 as they are"}},
      {"a file of no units", kThree, {},
       {"0 units read",
        "Against the 3 units of the books now, record by record: 0 added, 3 removed (1 to 3), 0 changed, "
        "0 as they are"}},
      {"changes in runs", {kFive[0], kFive[1], kFive[2], kFive[3], kFive[4]},
       {kFive[0], kThree[1], changed_name, kFive[3], kThree[0]},
       {"5 units read (rows 2 to 6 of the file)",
        "Against the 5 units of the books now, record by record: 0 added, 0 removed, 3 changed (2 to 3, 5), "
        "2 as they are"}},
      {"one unit in books of one", {kThree[1]}, {kFive[1]},
       {"1 unit read (row 2 of the file)",
        "Against the 1 unit of the books now, record by record: 0 added, 0 removed, 1 changed (1), 0 as they are"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ImportSummary s = dry_run_of(c.now, export_of(c.file));
    ASSERT_TRUE(s.ok()) << (s.errors.lines.empty() ? s.failure : s.errors.lines[0]);
    std::vector<std::string> want = c.want;
    const std::vector<std::string> after = report_totals(c.file), now = report_totals(c.now);
    // A figure holds no space, so what follows the last space of a line is the figure even though
    // the labels have spaces themselves. The first case gives "TOTAL INCOME 1960.00 (now
    // 1950.00)".
    for (size_t i = 0; i < after.size(); ++i) want.push_back(after[i] + " (now " + now[i].substr(now[i].rfind(' ') + 1) + ")");
    EXPECT_EQ(summary_lines(s), want);
  }
  // The figures of the first case by hand, so that the report's own are
  // known to be read right.
  EXPECT_EQ(report_totals(kFive), (std::vector<std::string>{"TOTAL INCOME 1960.00", "TOTAL EXPENSES 1370.75",
                                                            "CASH FLOW 589.25"}));
  EXPECT_EQ(report_totals(kThree),
            (std::vector<std::string>{"TOTAL INCOME 1950.00", "TOTAL EXPENSES 350.00", "CASH FLOW 1600.00"}));
}

TEST(Import, AUnitWhosePaddingWouldChangeCountsAsChanged) {
  // The books and the file come from the same records, yet record 1 must count as changed: a field
  // filled with NULs does not come back from the CSV as the same bytes. OAK, padded as usual,
  // stays as it is.
  records::RENTREC nul_padded = named_unit("ELM");
  nul_padded.TENANTNAME.fill('\0');
  const ImportSummary s = dry_run_of({nul_padded, named_unit("OAK")}, export_of({nul_padded, named_unit("OAK")}));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.changed, 1);
  EXPECT_EQ(s.changed_records.text(), "1");
}

TEST(Import, ADryRunChangesNothing) {
  pc::MemoryFileSystem fs;
  put_database(fs, kThree);
  const std::vector<std::string> names = fs.names();
  // The inodes are kept besides the contents because a file replaced by an identical one would
  // pass a comparison of contents alone.
  const uint64_t rent_inode = fs.stat(records::kRentFile).inode, count_inode = fs.stat(records::kCountFile).inode;
  const std::string rent = fs.contents(records::kRentFile), count = fs.contents(records::kCountFile);
  std::vector<std::string> out, err;
  {
    // The reader lives in a block of its own so that it is gone before the checks below, among
    // them that no file is left open.
    BooksReader books(fs);
    std::string error;
    ASSERT_TRUE(books.open("import", error)) << error;
    EXPECT_EQ(import_dry_run(source_of(export_of(kFive)), &books, out, err), 0);
  }
  EXPECT_EQ(err, std::vector<std::string>{});
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "Nothing has been changed: --apply brings the units in.");
  EXPECT_EQ(fs.names(), names);
  EXPECT_EQ(fs.contents(records::kRentFile), rent);
  EXPECT_EQ(fs.contents(records::kCountFile), count);
  EXPECT_EQ(fs.stat(records::kRentFile).inode, rent_inode);
  EXPECT_EQ(fs.stat(records::kCountFile).inode, count_inode);
  EXPECT_EQ(fs.open_count(), 0u);

  // With errors: status 1, the errors for standard error, nothing else.
  out.clear();
  std::string bad = export_of(kFive);
  // The quotes keep the comma inside one field, so the row has its usual number of columns and the
  // error is about the amount. OAK is the second unit, hence row 3 in the message.
  bad.replace(bad.find("45.50"), 5, "\"45,50\"");  // as a spreadsheet of a decimal comma writes it
  BooksReader books(fs);
  std::string error;
  ASSERT_TRUE(books.open("import", error)) << error;
  EXPECT_EQ(import_dry_run(source_of(bad), &books, out, err), 1);
  EXPECT_EQ(out, std::vector<std::string>{});
  EXPECT_EQ(err, (std::vector<std::string>{
                     "row 3, column I (ADVERTISING): \"45,50\" has a comma: the export writes a point before the"
                     " decimals and nothing between the thousands (1234.50)"}));
}

TEST(Import, BooksThatCannotBeReadFailTheDryRun) {
  pc::MemoryFileSystem fs;
  put_database(fs, kFive);
  BooksReader books(fs);
  std::string error;
  ASSERT_TRUE(books.open("import", error)) << error;
  // Set after open, which must succeed, so that the failure comes during the pass. The spot lies
  // three record lengths into the file although the CSV brings only three units: the books are
  // read beyond the units that have a row.
  fs.bad_spot(records::kRentFile, 3 * records::kRecordLength, EIO);
  std::vector<std::string> out, err;
  EXPECT_EQ(import_dry_run(source_of(export_of(kThree)), &books, out, err), 1);
  EXPECT_EQ(err, std::vector<std::string>{"RENT.XD: Input/output error"});
}

TEST(Import, RowsWhoseRentIncomeIsNotTheMonthsAreNamedTheFirstTwentyListed) {
  std::vector<records::RENTREC> units;
  for (int i = 0; i < 25; ++i) {
    records::RENTREC r = rented("U" + std::to_string(i), 10);
    // Even i from 0 to 24 makes 13 units, and none of these values equals the 120 that twelve
    // months of 10 add up to, so each of the 13 is a mismatch.
    if (i % 2 == 0) r.RENTINCOME() = i;  // rows 2, 4, ... of the file say otherwise
    units.push_back(r);
  }
  const ImportSummary s = dry_run_of(units, export_of(units));
  // A RENT INCOME that disagrees with its months is a note, not an error: the import goes on and
  // stores the sum.
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.changed, 13);  // their RENT INCOME comes in as the sum
  const std::vector<std::string> lines = summary_lines(s);
  // Five lines come before the notes: the units read, the comparison with the books and the three
  // totals.
  std::vector<std::string> notes(lines.begin() + 5, lines.end());
  ASSERT_EQ(notes.size(), 1u + 13u);
  EXPECT_EQ(notes[0], "RENT INCOME is stored as the months add up, as every edit stores it, in 13 rows:");
  EXPECT_EQ(notes[1], "  row 2: RENT INCOME reads 0.00, the months add up to 120.00");
  // The thirteenth mismatch is i = 24, which is record 25 and so row 26.
  EXPECT_EQ(notes[13], "  row 26: RENT INCOME reads 24.00, the months add up to 120.00");

  // More than twenty: the rest counted.
  std::vector<records::RENTREC> many;
  // RENT INCOME is 1 while the months are all 0, so all 23 rows are mismatches. They share one
  // name, which the import accepts.
  for (int i = 0; i < 23; ++i) many.push_back(unit("U", records::kRentIncome, 1));
  const std::vector<std::string> capped = summary_lines(dry_run_of({}, export_of(many)));
  // Five summary lines, the heading, twenty rows and the line that counts the other three make 27,
  // so that last line has index 26.
  ASSERT_EQ(capped.size(), 5u + 1 + 20 + 1);
  EXPECT_EQ(capped[26], "  and 3 more rows");
}

TEST(Import, ErrorLinesListTheFirstTwentyAndCountTheRest) {
  // An export of no units is the header alone; each "X" row added below it has one column and so
  // gives one error.
  std::string csv = export_of({});
  for (int i = 0; i < 23; ++i) csv += "X\r\n";
  const ImportSummary s = read_import(source_of(csv), nullptr, {});
  EXPECT_FALSE(s.ok());
  const std::vector<std::string> lines = error_lines(s);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "row 2: 1 column, where the export writes 37");
  // Errors begin in row 2, so the twentieth and last one listed is that of row 21.
  EXPECT_EQ(lines[19], "row 21: 1 column, where the export writes 37");
  EXPECT_EQ(lines[20], "and 3 more errors");
}

TEST(Import, RecordsGoToTheSinkInFileOrderWhileNothingIsWrong) {
  std::vector<std::pair<int, records::RecordBytes>> got;
  auto keep = [&got](int n, const records::RecordBytes& bytes) {
    got.emplace_back(n, bytes);
    return true;
  };
  // With no books to compare against, the pass still reads, checks and hands on the records.
  ImportSummary s = read_import(source_of(export_of(kFive)), nullptr, keep);
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(s.units, 5);
  ASSERT_EQ(got.size(), kFive.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // The sink is given record numbers that count from 1, not row numbers: the first unit is 1
    // though it stands in row 2.
    EXPECT_EQ(got[i].first, static_cast<int>(i) + 1);
    EXPECT_EQ(got[i].second, records::serialize(kFive[i])) << "record " << i + 1;
  }

  // An error in row 4: the records of rows 2 and 3 went, no more, and the
  // file was still read to its end for every error.
  got.clear();
  std::string bad = export_of(kFive);
  // Thirty characters are more than a unit name may have. PINE is in row 4 and ASH in row 6, so
  // the second error shows that reading went on after the first.
  bad.replace(bad.find("PINE"), 4, std::string(30, 'P'));
  bad.replace(bad.find("ASH"), 3, std::string(30, 'A'));
  s = read_import(source_of(bad), nullptr, keep);
  EXPECT_FALSE(s.ok());
  // Rows with an error count as units read too: all five here, though only two records reached the
  // sink.
  EXPECT_EQ(s.units, 5);
  EXPECT_EQ(s.errors.count(), 2);
  EXPECT_EQ(got.size(), 2u);

  // A sink that fails stops the pass at once.
  int calls = 0;
  s = read_import(source_of(export_of(kFive)), nullptr, [&calls](int, const records::RecordBytes&) {
    // True for the first record and false for the second, which ends the pass with three units
    // unread.
    return ++calls < 2;
  });
  EXPECT_EQ(calls, 2);
  // The unit whose record the sink refused is already counted.
  EXPECT_EQ(s.units, 2);
  EXPECT_EQ(s.failure, "the units could not be written");
  EXPECT_FALSE(s.ok());
}

}  // namespace
}  // namespace app
