// The CSV export: the books' lock (it reads while no copy of the program
// holds the books, and refuses, saying where they are open, while one does),
// text a spreadsheet would take for a formula, amounts of any size, and the
// rows written out in pieces as they are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/export.h"
#include "entry/entry.h"
#include "pc/filesystem.h"
#include "records/records.h"
#include "support/books.h"

namespace app {
namespace {

using testing_support::named_unit;
using testing_support::put_database;

TEST(ExportCsv, ReadsWhileNoCopyHoldsTheBooksAndRefusesWhileOneDoes) {
  pc::MemoryFileSystem fs;
  put_database(fs, {named_unit("MAPLE 1"), named_unit("OAK 2")});
  std::string csv, error;

  ASSERT_TRUE(export_csv(fs, csv, error)) << error;  // no lock file: no copy has run here
  EXPECT_NE(csv.find("MAPLE 1"), std::string::npos);
  EXPECT_FALSE(fs.has(records::kLockFile));

  fs.set_lock_note("process 41 of ann on office");
  std::string holder;
  int program = fs.lock(records::kLockFile, holder);
  ASSERT_GE(program, 0);
  csv.clear();
  EXPECT_FALSE(export_csv(fs, csv, error));
  EXPECT_EQ(csv, "");
  EXPECT_NE(error.find("open in another copy of the program (process 41 of ann on office)"), std::string::npos)
      << error;

  fs.unlock(program);
  ASSERT_TRUE(export_csv(fs, csv, error)) << error;
  EXPECT_NE(csv.find("OAK 2"), std::string::npos);
  // The export let go of its lock: the program may take the books again.
  EXPECT_GE(fs.lock(records::kLockFile, holder), 0);
}

// The 30 amount cells of each row of the export of these records, whose
// texts hold no comma.
std::vector<std::vector<std::string>> amount_cells(const std::vector<records::RENTREC>& recs) {
  pc::MemoryFileSystem fs;
  put_database(fs, recs);
  std::string csv, error;
  EXPECT_TRUE(export_csv(fs, csv, error)) << error;
  std::istringstream rows(csv);
  std::string row;
  std::getline(rows, row);  // the labels
  std::vector<std::vector<std::string>> out;
  while (std::getline(rows, row)) {
    std::istringstream fields(row);
    std::string field;
    for (int i = 0; i < 6; ++i) std::getline(fields, field, ',');
    out.emplace_back();
    for (int k = 0; k < records::kAmounts && std::getline(fields, field, ','); ++k) out.back().push_back(field);
  }
  return out;
}

// The amounts of the rows: two decimals, a minus only where one shows in
// them, so that no amount that rounds to nothing reads "-0.00".
TEST(ExportCsv, AmountsAndTheirSigns) {
  struct Case {
    const char* label;
    double amount;
    const char* want;
  };
  const Case cases[] = {
      {"zero", 0.0, "0.00"},
      {"minus zero", -0.0, "0.00"},
      {"the smallest negative double", -std::numeric_limits<double>::denorm_min(), "0.00"},
      {"the smallest negative normal double", -std::numeric_limits<double>::min(), "0.00"},
      {"a tenth of a cent below zero", -0.001, "0.00"},
      {"just short of half a cent below zero", -0.0049, "0.00"},
      {"half a cent below zero, held a little beyond", -0.005, "-0.01"},
      {"a cent below zero", -0.01, "-0.01"},
      {"a rent", 1234.5, "1234.50"},
      {"a refund", -1234.5, "-1234.50"},
      {"an expense taken back", -12.5, "-12.50"},
      {"the largest that fits a report", 9999999.99, "9999999.99"},
      {"far too large for any report, in full", 1e100,
       "10000000000000000159028911097599180468360808563945281389781327557747838772170381060813469985856815104.00"},
  };
  std::vector<records::RENTREC> recs;
  for (const Case& c : cases) {
    records::RENTREC r = named_unit("UNIT");
    r.amount[0] = c.amount;
    recs.push_back(r);
  }
  const auto cells = amount_cells(recs);
  ASSERT_EQ(cells.size(), recs.size());
  for (size_t i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(cells[i][0], cases[i].want);
  }
}

// The second line of the CSV: the first record's row.
std::string first_row(const std::string& csv) {
  size_t from = csv.find("\r\n") + 2;
  return csv.substr(from, csv.find("\r\n", from) - from);
}

TEST(ExportCsv, TextThatASpreadsheetWouldTakeForAFormulaShowsAsText) {
  struct Case {
    const char* label;
    const char* tenant;
    const char* cell;  // as written
  };
  const Case cases[] = {
      {"equals", "=SUM(A1:A9)", "'=SUM(A1:A9)"},
      {"plus", "+1 555 0100", "'+1 555 0100"},
      {"minus", "-12", "'-12"},
      {"at", "@HOME", "'@HOME"},
      {"quoted as well", "=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
      {"a comma as well", "-A, B", "\"'-A, B\""},
      {"a formula sign later is text already", "A=B", "A=B"},
      {"a blank first", " =X", " =X"},
      // A ' of the text's own before a formula sign: one more before it, so
      // that taking the first ' off always gives the text back.
      {"a ' and then a formula sign", "'=X", "''=X"},
      {"'s and then a formula sign", "''-1", "'''-1"},
      {"a ' before text", "'TIS", "'TIS"},
      {"a ' alone", "'", "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    records::RENTREC r = named_unit("ELM");
    records::set_field(r.TENANTNAME, c.tenant);
    put_database(fs, {r});
    std::string csv, error;
    ASSERT_TRUE(export_csv(fs, csv, error)) << error;
    EXPECT_EQ(first_row(csv).substr(0, 4 + std::string(c.cell).size() + 1), std::string("ELM,") + c.cell + ",");
  }
}

TEST(ExportCsv, AmountsStayNumbersInFullWhateverTheirSize) {
  pc::MemoryFileSystem fs;
  records::RENTREC r = named_unit("ELM");
  r.OTHERINCOME() = 1.7976931348623157e308;  // the largest double
  put_database(fs, {r});
  std::string csv, error;
  ASSERT_TRUE(export_csv(fs, csv, error)) << error;
  std::string row = first_row(csv);
  // UNIT NAME, five empty texts, RENT INCOME, then OTHER INCOME.
  size_t from = std::string("ELM,,,,,,0.00,").size();
  std::string cell = row.substr(from, row.find(',', from) - from);
  EXPECT_EQ(cell.size(), 309u + 3);  // every digit of the integer part, then .00
  EXPECT_EQ(std::strtod(cell.c_str(), nullptr), r.OTHERINCOME());

  // Not a number at all: refused, nothing written.
  r.OTHERINCOME() = 0;
  r.MISC() = std::nan("");
  put_database(fs, {named_unit("OAK"), r});
  csv = "untouched";
  EXPECT_FALSE(export_csv(fs, csv, error));
  EXPECT_EQ(csv, "untouched");
  EXPECT_EQ(error, "record 2: MISCELLANIOUS is not an amount");
}

// Every amount is its exact value rounded to cents as printf rounds (half
// to even), checked against the standard library's formatting for values
// of every size and the halves and near-halves where rounding goes wrong.
TEST(ExportCsv, AmountsAreTheirExactValueRoundedToCents) {
  std::vector<double> values;
  for (int k = -2000; k <= 2000; ++k) {
    values.push_back(k / 8.0);     // exact halves of a cent and more: ties
    values.push_back(k / 1000.0);  // tenths of a cent, near halves
    values.push_back(k * 0.005);
    values.push_back(k * 1234.565);
  }
  for (double big : {4.4e13, 4.6e13, 9.007199254740991e15, 9.007199254740993e15, 1e16, 123456789012345.675}) {
    values.push_back(big);
    values.push_back(-big);
    values.push_back(std::nextafter(big, 0.0));
  }
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Finite doubles of every exponent below 2^60.
    uint64_t bits = state & ~(uint64_t{0x7FF} << 52);
    bits |= (state % 1084) << 52;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  std::vector<records::RENTREC> recs;
  for (size_t i = 0; i < values.size(); i += records::kAmounts) {
    records::RENTREC r = named_unit("U");
    for (size_t k = 0; k < records::kAmounts; ++k) r.amount[k] = i + k < values.size() ? values[i + k] : 0.0;
    recs.push_back(r);
  }
  ASSERT_LE(recs.size(), 32767u);
  const auto cells = amount_cells(recs);
  ASSERT_EQ(cells.size(), recs.size());
  size_t checked = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    char want[400];
    auto [end, ec] = std::to_chars(want, want + sizeof want, values[i], std::chars_format::fixed, 2);
    ASSERT_EQ(ec, std::errc());
    std::string w(want, end);
    if (w == "-0.00") w = "0.00";
    ASSERT_EQ(cells[i / records::kAmounts][i % records::kAmounts], w) << "the amount " << values[i];
    ++checked;
  }
  EXPECT_EQ(checked, values.size());
}

TEST(ExportCsv, RowsGoOutInPiecesAsTheyAreRead) {
  pc::MemoryFileSystem fs;
  std::vector<records::RENTREC> units;
  for (int i = 1; i <= 2000; ++i) units.push_back(named_unit("UNIT " + std::to_string(i)));
  put_database(fs, units);
  std::string whole, error;
  ASSERT_TRUE(export_csv(fs, whole, error)) << error;

  BooksReader books(fs);
  ASSERT_TRUE(books.open("export", error)) << error;
  EXPECT_EQ(books.count(), 2000);
  std::vector<std::string> pieces;
  ASSERT_TRUE(write_rows(
      books,
      [&pieces](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
      },
      nullptr, error))
      << error;
  std::string joined = csv_header(false);
  size_t largest = 0;
  for (const std::string& p : pieces) {
    joined += p;
    largest = std::max(largest, p.size());
  }
  EXPECT_EQ(joined, whole);
  EXPECT_GT(pieces.size(), 2u);
  EXPECT_LT(largest, 70u * 1024);

  // A sink that fails stops the export at once.
  int calls = 0;
  EXPECT_FALSE(write_rows(
      books,
      [&calls](std::string_view) {
        ++calls;
        return false;
      },
      nullptr, error));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(error, "the CSV could not be written");
}

TEST(ExportCsv, RowsOfSeveralBooksBeginWithTheBooksTheyComeFrom) {
  EXPECT_EQ(csv_header(true).rfind("BOOKS,UNIT NAME,TENENTS NAME,", 0), 0u);
  EXPECT_EQ(csv_header(false).rfind("UNIT NAME,TENENTS NAME,", 0), 0u);
  struct Case {
    const char* books;
    const char* cell;
  };
  const Case cases[] = {{"maple", "maple"}, {"../oak, 2026", "\"../oak, 2026\""}, {"\tX", "'\tX"}, {"\rX", "\"'\rX\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.books);
    pc::MemoryFileSystem fs;
    put_database(fs, {named_unit("ELM")});
    BooksReader books(fs);
    std::string error, out;
    ASSERT_TRUE(books.open("export", error)) << error;
    const std::string cell = c.books;
    ASSERT_TRUE(write_rows(
        books,
        [&out](std::string_view piece) {
          out += piece;
          return true;
        },
        &cell, error));
    EXPECT_EQ(out.rfind(std::string(c.cell) + ",ELM,", 0), 0u) << out;
  }
}

}  // namespace
}  // namespace app
