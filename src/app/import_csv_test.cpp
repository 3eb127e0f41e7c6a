// Reading the export's CSV back: the round trip of every kind of field,
// what happens to records the screen cannot write, the forms of the file
// (byte order mark, LF, pieces of any size, the real disk), and each kind
// of bad cell, row and header with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/export.h"
#include "app/import_csv.h"
#include "entry/form.h"
#include "pc/filesystem.h"
#include "records/records.h"
#include "support/books.h"
#include "support/csv_files.h"
#include "support/temp_folder.h"

namespace app {
namespace {

using testing_support::count_line;
using testing_support::export_of;
using testing_support::put_database;
using testing_support::source_of;

// What one read of a file to its end gives, copied out of the reader so that a test can compare
// each part on its own. errors and notes hold the listed lines, at most CappedLines::kListed of
// each; errors beyond those are a number in more_errors.
struct Read {
  std::string rent;  // the records' bytes, one after the other, as RENT.XD holds them
  int units = 0;
  std::vector<std::string> errors;
  int more_errors = 0;
  std::vector<std::string> notes;
  std::string failure;
};

// Calls next() until it returns false and takes the counts and messages after that, since the last
// row or the end of the file can still add some. A row with errors gives a record too, so rent may
// hold records even where errors is not empty.
Read read_csv(const CsvSource& source) {
  CsvImportReader reader(source);
  Read out;
  records::RENTREC rec;
  while (reader.next(rec)) {
    // Kept as stored bytes, so that a comparison also sees the padding and the sign of a zero,
    // which comparing trimmed texts or numbers would miss.
    const records::RecordBytes b = records::serialize(rec);
    out.rent.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  out.units = reader.units();
  out.errors = reader.errors().lines;
  out.more_errors = reader.errors().more;
  out.notes = reader.rent_income_notes().lines;
  out.failure = reader.failure();
  return out;
}

// The same read from a text in memory. The piece size decides where the text is split between two
// reads; 4096 serves the tests to which the split does not matter.
Read read_csv(const std::string& csv, size_t piece = 4096) { return read_csv(source_of(csv, piece)); }

// A unit as the screen leaves it: texts padded with blanks, the amounts as
// typed, RENT INCOME the months' sum.
records::RENTREC screen_unit(const std::vector<std::string>& texts, const std::vector<double>& amounts,
                             char tag = 'Y') {
  // A text or an amount that the caller leaves out stays as the cleared record has it, so {"U"}
  // sets the unit name alone.
  records::RENTREC r = records::cleared_record();
  for (size_t i = 0; i < texts.size(); ++i) {
    std::span<char> f = entry::text_field(r, static_cast<int>(i));
    // Fills the field to its full width: "ELM" in the 25 places of the unit name is followed by 22
    // blanks. A text longer than its field is cut, so a test of a text too wide has to put it into
    // the CSV instead.
    for (size_t k = 0; k < f.size(); ++k) f[k] = k < texts[i].size() ? texts[i][k] : ' ';
  }
  // Shifted by one because amount[0] is RENT INCOME, which is not given but summed below. So
  // amounts[0] is OTHER INCOME, amounts[16] is MONTHLY RENT and amounts[17] to amounts[28] are
  // January to December.
  for (size_t i = 0; i < amounts.size(); ++i) r.amount[i + 1] = amounts[i];  // from OTHER INCOME on
  r.PRINTTAG = tag;
  // Has to follow the loop above, as it adds up the months stored there: twelve months of 950 make
  // a RENT INCOME of 11400. A test that changes a month afterwards leaves the old sum in place.
  entry::rent_total(r);
  return r;
}

// Code page 437 bytes of the screen's texts: box and accented letters,
// Greek, the blank of 0xFF.
const std::string kBox = "\xC9\xCD\xBB\xBA\xC8\xBC";         // a double frame
const std::string kAccents = "\x80\x82\x90\xA4\xA5\x9A\x8E";  // Ç é É ñ Ñ Ü Ä
// 0xFF stands last on purpose: it looks like a blank but is a character of the text, so it must
// come back and not be cut with the padding after it.
const std::string kSigns = "\xE0\xE1\xE3\xAB\x9C\x9E\xF8\xFF";  // α ß π ½ £ ₧ ° and the blank 0xFF

// One unit for each thing the CSV has to carry unharmed: letters beyond ASCII, quotes and commas
// inside a text, texts that begin like a formula or already with a ', leading and inner blanks,
// amounts at the limits, and texts that fill their fields with no padding. The tags '-', '=' and
// ',' put the same trouble into the last column.
std::vector<records::RENTREC> units_of_every_kind() {
  return {
      screen_unit({"MAPLE 1", "ANN " + kAccents, "1 " + kBox + " ST", "ZURICH", "ZH", "8001"},
                  {12.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 950, 950, 950, 950, 950, 950, 950, 950,
                   950, 950, 950, 950, 950}),
      screen_unit({"", "", "", "", "", ""}, {}, ' '),  // blank texts, every amount 0, a blank tag
      screen_unit({"SAY \"HI\"", "DOE, JOHN", "\"\"", ",", "A,\"B\",C", kSigns}, {0.01, -0.01, 0.1}),
      screen_unit({"=1+1", "+5", "-X, \"Y\"", "@A", "'=X", "''@"}, {-1234.5, 1234.56}, '-'),
      screen_unit({"'TIS", "'", " =X", "A=B", "   LEADING", "X   Y"}, {}, '='),
      // The largest and smallest amounts the screen's 8 places and 2 decimals take.
      screen_unit({"BIG", "", "", "", "", ""},
                  {99999999.99, -9999999.99, 0.01, -0.01, 99999999.99, 99999999.99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   99999999.99, 99999999.99, 99999999.99, 99999999.99, 99999999.99, 99999999.99, 99999999.99,
                   99999999.99, 99999999.99, 99999999.99, 99999999.99, 99999999.99, 99999999.99},
                  'Y'),
      screen_unit({std::string(25, 'N'), std::string(40, 'T'), std::string(40, '\xB1'), std::string(20, 'C'),
                   std::string(20, 'S'), std::string(15, '9')},
                  {}, ','),
  };
}

// The whole circle: the units go into a database, export_csv turns it into CSV, and the reader's
// records must equal the rent file's bytes. It holds for these units because screen_unit gives
// them blank padding, whole cents and a RENT INCOME that is the sum; the next test shows what
// changes without that.
TEST(ImportCsv, ExportThenImportGivesTheBooksBackByteForByte) {
  const std::vector<records::RENTREC> units = units_of_every_kind();
  pc::MemoryFileSystem fs;
  put_database(fs, units);
  std::string csv, error;
  ASSERT_TRUE(export_csv(fs, csv, error)) << error;
  const Read back = read_csv(csv);
  // Compared with an empty list, not by its size, so that a failure prints the messages
  // themselves.
  EXPECT_EQ(back.errors, std::vector<std::string>{});
  EXPECT_EQ(back.notes, std::vector<std::string>{});
  EXPECT_EQ(back.failure, "");
  EXPECT_EQ(back.rent, fs.contents(records::kRentFile));
  // The count of units is checked in the form the count file has, so the reader's units() must
  // agree with what the database recorded.
  EXPECT_EQ(count_line(back.units), fs.contents(records::kCountFile));
}

// Records the screen does not write: what the import makes of their export.
TEST(ImportCsv, WhatComesBackOfRecordsTheScreenDoesNotWrite) {
  struct Case {
    const char* label;
    records::RENTREC before;
    records::RENTREC after;  // what the import gives back
  };
  // Sets OTHER INCOME after the record is made. It is no month, so RENT INCOME stays right and the
  // one amount is all that differs.
  auto with_other = [](double v) {
    records::RENTREC r = screen_unit({"U"}, {});
    r.OTHERINCOME() = v;
    return r;
  };
  records::RENTREC nul_padded = screen_unit({"U"}, {});
  nul_padded.TENANTNAME.fill('\0');
  // The length 3 is needed: without it the string would end at the NUL and hold "A" alone. The NUL
  // inside the text comes back as a blank, "A B", just as the padding and the print tag do.
  records::set_field(nul_padded.UNITADDR, std::string("A\0B", 3));
  nul_padded.PRINTTAG = '\0';
  records::RENTREC blank_padded = screen_unit({"U", "", "A B"}, {}, ' ');
  records::RENTREC stale_rent = screen_unit({"U"}, {});
  // screen_unit has already summed the months, so changing January here leaves RENT INCOME at 0
  // against a sum of 100.
  stale_rent.MONTHRENT(1) = 100;  // RENT INCOME left at 0
  records::RENTREC summed_rent = screen_unit({"U"}, {});
  summed_rent.MONTHRENT(1) = 100;
  summed_rent.RENTINCOME() = 100;
  const double largest = std::numeric_limits<double>::max();
  // Each amount passes through the text the export writes, which has two decimals: -0.001 becomes
  // a zero, 12.345 becomes 12.35 and 1/3 becomes 0.33. Large whole amounts lose nothing, as all
  // their digits are written out.
  const Case cases[] = {
      {"minus zero comes back as zero", with_other(-0.0), with_other(0.0)},
      {"an amount below half a cent comes back as zero", with_other(-0.001), with_other(0.0)},
      {"more decimals come back rounded to cents", with_other(12.345), with_other(12.35)},
      {"a third comes back as its cents", with_other(1.0 / 3), with_other(0.33)},
      {"the largest double comes back whole", with_other(largest), with_other(largest)},
      {"a large whole amount comes back whole", with_other(-1e20), with_other(-1e20)},
      {"NUL padding comes back as blanks", nul_padded, blank_padded},
      {"RENT INCOME comes back as the months add up", stale_rent, summed_rent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Read back = read_csv(export_of({c.before}));
    ASSERT_EQ(back.errors, std::vector<std::string>{});
    // Bytes are compared because -0.0 == 0.0 holds for doubles; only the stored sign tells whether
    // the minus was dropped.
    EXPECT_EQ(back.rent, testing_support::bytes_of({c.after}));
  }
  // A control code in a text, which the export writes as its picture: the
  // import refuses the picture, as it would reach a printer as the code.
  records::RENTREC form_feed = screen_unit({"U"}, {});
  form_feed.TENANTNAME[3] = '\x0C';
  EXPECT_EQ(read_csv(export_of({form_feed})).errors,
            std::vector<std::string>{
                "row 2, column B (TENENTS NAME): holds U+2640, the picture of a control code, which no field holds"});
  // A NaN the export refuses: there is nothing to bring back.
  pc::MemoryFileSystem fs;
  // The refusal comes from the export, before any CSV exists for the reader, so this case checks
  // export_csv and not read_csv.
  put_database(fs, {with_other(std::nan(""))});
  std::string csv, error;
  EXPECT_FALSE(export_csv(fs, csv, error));
}

// The forms a file of the export's may take on its way: the same units from each.
TEST(ImportCsv, ByteOrderMarkLineEndsAndPiecesOfAnySize) {
  const std::string csv = export_of(units_of_every_kind());
  auto lf = [](std::string s) {
    // Removes the CR and keeps the LF, searching again until no pair is left. It would change a CR
    // LF inside a quoted cell as well, but none of these units holds one.
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
    return s;
  };
  // The header line with its CR LF, so that the rest of the text begins exactly at the first row.
  const std::string header_end = csv.substr(0, csv.find("\r\n") + 2);
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"as exported", csv},
      {"a byte order mark first", "\xEF\xBB\xBF" + csv},
      {"LF line ends", lf(csv)},
      {"a byte order mark and LF", "\xEF\xBB\xBF" + lf(csv)},
      {"the last line without its line end", csv.substr(0, csv.size() - 2)},
      {"the header in CR LF, the rows in LF", header_end + lf(csv.substr(header_end.size()))},
  };
  // The plain export read in the default pieces is the measure for every other form and piece
  // size. Its length is checked first: if it were empty, forms that read as nothing would pass as
  // equal.
  const std::string want = read_csv(csv).rent;
  ASSERT_EQ(want.size(), units_of_every_kind().size() * records::kRecordLength);
  for (const Case& c : cases) {
    // Pieces of 1, 2 and 3 bytes split the byte order mark, a CR from its LF, a doubled quote and
    // the bytes of one UTF-8 character between two reads; 64 KB is more than this whole file. The
    // result must not depend on where a read ends.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64 * 1024}}) {
      SCOPED_TRACE(std::string(c.label) + ", in pieces of " + std::to_string(piece));
      const Read back = read_csv(c.bytes, piece);
      EXPECT_EQ(back.errors, std::vector<std::string>{});
      EXPECT_EQ(back.rent, want);
    }
  }
}

// Rewrites a plain export with every cell in quotes, the header's too. A comma becomes "," with
// its quotes, a CR becomes the closing quote, and an LF is followed by the next opening quote, so
// ELM,ANN turns into "ELM","ANN" and the lines end in LF alone. This works because no cell here
// holds a comma or a quote of its own.
TEST(ImportCsv, CellsQuotedThatNeedNoQuotesReadAsTheirText) {
  const std::string csv = export_of({screen_unit({"ELM", "ANN"}, {12.5}), screen_unit({"OAK"}, {})});
  std::string quoted = "\"";
  for (char c : csv) {
    if (c == ',') {
      quoted += "\",\"";
    } else if (c == '\r') {
      quoted += "\"";
    } else if (c == '\n') {
      quoted += "\n\"";
    } else {
      quoted += c;
    }
  }
  quoted.pop_back();  // the quote opened after the last line end
  const Read back = read_csv(quoted);
  EXPECT_EQ(back.errors, std::vector<std::string>{});
  EXPECT_EQ(back.rent, read_csv(csv).rent);
}

// Reads through stream_source instead of a text in memory, then checks how a source's negative
// return is told. Binary mode matters on both sides, or a platform that translates line ends could
// change the CR LF.
TEST(ImportCsv, ReadsAFileOnTheRealDisk) {
  const std::string csv = export_of(units_of_every_kind());
  testing_support::TempFolder folder;
  { std::ofstream(folder.path / "books.csv", std::ios::binary) << "\xEF\xBB\xBF" << csv; }
  // The writing stream above ends with its statement, so the file is closed and complete before it
  // is opened here.
  std::ifstream in(folder.path / "books.csv", std::ios::binary);
  ASSERT_TRUE(in);
  const Read back = read_csv(stream_source(in));
  EXPECT_EQ(back.errors, std::vector<std::string>{});
  EXPECT_EQ(back.failure, "");
  EXPECT_EQ(back.rent, read_csv(csv).rent);

  // A file that fails to be read says so.
  const Read failed = read_csv([](char*, size_t) -> long { return -EIO; });
  EXPECT_EQ(failed.failure, "the file could not be read: Input/output error");
  EXPECT_EQ(failed.units, 0);
  // One that fails after its first piece: the units whole before it, no error of a row cut off.
  CsvSource first = source_of(csv, 1000);
  bool read_once = false;
  // Gives one piece of at most 1000 bytes and fails from then on. That is enough for the header
  // and some rows, but it ends before the last one.
  const Read cut = read_csv([&](char* into, size_t room) -> long {
    if (read_once) return -EIO;
    read_once = true;
    return first(into, room);
  });
  EXPECT_EQ(cut.failure, "the file could not be read: Input/output error");
  EXPECT_EQ(cut.errors, std::vector<std::string>{});
  // The records must be the beginning of what the whole file gives. The length compared is that of
  // cut.rent itself, so an empty result would pass here; the checks on units below rule that out
  // and make sure that rows were in fact lost.
  EXPECT_EQ(cut.rent, read_csv(csv).rent.substr(0, cut.rent.size()));
  EXPECT_EQ(cut.units, static_cast<int>(cut.rent.size() / records::kRecordLength));
  EXPECT_GT(cut.units, 0);
  EXPECT_LT(cut.units, static_cast<int>(units_of_every_kind().size()));
}

// The export's header, then one row of a cleared unit named ELM with the
// cells of some columns replaced (as the file holds them).
std::string with_cells(const std::vector<std::pair<int, std::string>>& changes) {
  const std::string csv = export_of({screen_unit({"ELM"}, {})});
  const size_t row = csv.find("\r\n") + 2;
  std::vector<std::string> cells;
  // Leaves out the CR LF, 2 characters, which would otherwise become part of the last cell; it is
  // put back at the end.
  const std::string line = csv.substr(row, csv.size() - row - 2);
  // Splitting at every comma is enough because the cells of this unit have none inside them. For
  // the last cell comma is npos, and substr then takes all that is left.
  for (size_t at = 0;;) {
    const size_t comma = line.find(',', at);
    cells.push_back(line.substr(at, comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  for (const auto& [column, cell] : changes) cells[static_cast<size_t>(column)] = cell;
  std::string out = csv.substr(0, row);
  for (size_t i = 0; i < cells.size(); ++i) out += (i > 0 ? "," : "") + cells[i];
  return out + "\r\n";
}

std::string with_cell(int column, const std::string& cell) { return with_cells({{column, cell}}); }

// Each case spoils one cell of an otherwise good row and expects exactly one message, so one fault
// must not be told twice. The column names run A to Z and then AA, which makes column 36 AK. A
// long cell is quoted by its first 24 characters and "...", and a control character in it as
// U+001B, so that the message itself is fit to print.
TEST(ImportCsv, EachKindOfBadCellIsToldWithItsRowAndColumn) {
  struct Case {
    int column;
    std::string cell;  // as the file holds it
    std::string want;
  };
  // 400 digits are more than the 309 of the largest double, yet still short enough to be read as a
  // number, so this is told as too large. The 1100 digits of the last case are told as too long
  // instead.
  const std::string wide_amount(400, '9');
  const Case cases[] = {
      {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
       "row 2, column A (UNIT NAME): \"ABCDEFGHIJKLMNOPQRSTUVWX...\" is 26 characters wide; the field holds 25"},
      {5, "1234567890123456  ", "row 2, column F (UNIT ZIP): \"1234567890123456  \" is 16 characters wide; the field holds 15"},
      {1, "EURO \xE2\x82\xAC", "row 2, column B (TENENTS NAME): holds U+20AC, which code page 437 lacks"},
      {2, "\xE2\x99\xAA", "row 2, column C (UNIT ADDRESS): holds U+266A, the picture of a control code, which no field holds"},
      {3, "\"A\tB\"", "row 2, column D (UNIT CITY): holds a control character (U+0009), which no field holds"},
      {4, "\"A\r\nB\"", "row 2, column E (UNIT STATE): holds a control character (U+000D), which no field holds"},
      {1, "CAF\xE9", "row 2, column B (TENENTS NAME): is not UTF-8 (at the byte 0xE9): save the file as UTF-8"},
      {1, "CAF\xC3 AU LAIT", "row 2, column B (TENENTS NAME): is not UTF-8 (at the byte 0xC3): save the file as UTF-8"},
      {0, "AB\"C", "row 2, column A (UNIT NAME): holds a quote that is not doubled in a quoted cell"},
      {0, "\"AB\"C", "row 2, column A (UNIT NAME): holds a quote that is not doubled in a quoted cell"},
      {36, "YES", "row 2, column AK (PRINT TAG): \"YES\" is 3 characters wide; the field holds 1"},
      {7, "\"12,50\"",
       "row 2, column H (OTHER INCOME): \"12,50\" has a comma: the export writes a point before the decimals and nothing"
       " between the thousands (1234.50)"},
      {8, "\"1,234.50\"",
       "row 2, column I (ADVERTISING): \"1,234.50\" has a comma: the export writes a point before the decimals and"
       " nothing between the thousands (1234.50)"},
      {9, "1e3", "row 2, column J (CLEANING): \"1e3\" has an exponent: write the number in full, as the export does"},
      {10, "1.5E+2", "row 2, column K (COMMISIONS): \"1.5E+2\" has an exponent: write the number in full, as the export does"},
      {11, "0x10", "row 2, column L (GARDENING): \"0x10\" is hexadecimal: write it in decimal"},
      {12, " 12", "row 2, column M (INSURANCE): \" 12\" has blanks around it: write the number alone"},
      {13, "12 ", "row 2, column N (MORTGAGE INTEREST): \"12 \" has blanks around it: write the number alone"},
      {14, "12.", "row 2, column O (JANITOR/HEATING): \"12.\" ends in a point: write 12 or 12.00"},
      {15, "-12.", "row 2, column P (LEGAL ACCOUNTING): \"-12.\" ends in a point: write -12 or -12.00"},
      {16, ".5", "row 2, column Q (REPAIRS): \".5\" has no digit before its point: write 0.5"},
      {17, "-.5", "row 2, column R (SUPPLIES): \"-.5\" has no digit before its point: write -0.5"},
      {18, "+5", "row 2, column S (TAXES/LICENSES): \"+5\" has a plus: write the number without it"},
      {19, "inf", "row 2, column T (TELEPHONE): \"inf\" is not a number that an amount can be"},
      {20, "-Infinity", "row 2, column U (TRAVEL/TRANS.): \"-Infinity\" is not a number that an amount can be"},
      {21, "NaN", "row 2, column V (UTILITIES): \"NaN\" is not a number that an amount can be"},
      {22, "", "row 2, column W (MISCELLANIOUS): is empty: write 0 for no amount"},
      {23, "'12", "row 2, column X (MONTHLY RENT): \"'12\" is not a plain decimal number such as 1234.50 or -12"},
      {24, "1.2.3", "row 2, column Y (JAN RENT): \"1.2.3\" is not a plain decimal number such as 1234.50 or -12"},
      {25, "--5", "row 2, column Z (FEB RENT): \"--5\" is not a plain decimal number such as 1234.50 or -12"},
      {26, "-", "row 2, column AA (MAR RENT): \"-\" is not a plain decimal number such as 1234.50 or -12"},
      {27, "\"\x1B[2J\"", "row 2, column AB (APR RENT): \"U+001B[2J\" is not a plain decimal number such as 1234.50 or -12"},
      {28, wide_amount, "row 2, column AC (MAY RENT): \"999999999999999999999999...\" is too large for an amount"},
      {29, std::string(1100, '1'), "row 2, column AD (JUN RENT): \"111111111111111111111111...\" is too long to be an amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const Read back = read_csv(with_cell(c.column, c.cell));
    EXPECT_EQ(back.errors, std::vector<std::string>{c.want});
    // The bad row still counts as a unit, which keeps the k-th record the file's unit k.
    EXPECT_EQ(back.units, 1);
  }
}

// Blanks after a text are the padding the screen puts there: they fit
// however many there are. Blanks before it are its own.
TEST(ImportCsv, BlanksAfterATextArePaddingThoseBeforeItText) {
  // 43 characters go into a field of 25 and 4 into the print tag of 1, both without an error,
  // since the blanks at the end are cut before the width is measured. The two blanks before 12345
  // must come back.
  const Read back = read_csv(with_cells({{0, "ELM" + std::string(40, ' ')}, {5, "  12345"}, {36, "Y   "}}));
  ASSERT_EQ(back.errors, std::vector<std::string>{});
  EXPECT_EQ(back.rent, testing_support::bytes_of({screen_unit({"ELM", "", "", "", "", "  12345"}, {})}));
}

// What the export writes and a spreadsheet saves: each read as its value.
TEST(ImportCsv, AmountsThatPass) {
  struct Case {
    const char* cell;
    double value;
  };
  const Case cases[] = {
      {"1234.50", 1234.5}, {"-1234.50", -1234.5}, {"1200", 1200},   {"0.125", 0.125}, {"-0", 0.0},
      {"-0.00", 0.0},      {"007", 7},            {"0.1", 0.1},     {"\"12.50\"", 12.5},
      {"179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953"
       "514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236"
       "903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.00",
       std::numeric_limits<double>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    const Read back = read_csv(with_cell(7, c.cell));
    ASSERT_EQ(back.errors, std::vector<std::string>{});
    // An ASSERT, as deserialize below reads a full record from these bytes.
    ASSERT_EQ(back.rent.size(), size_t{records::kRecordLength});
    records::RENTREC r = records::deserialize(reinterpret_cast<const uint8_t*>(back.rent.data()));
    // Compared exactly, with no tolerance: the reader has to give the same double as the literal,
    // for 0.1 as for the largest one.
    EXPECT_EQ(r.OTHERINCOME(), c.value);
    // The check above cannot see a minus zero, because -0.0 equals 0.0. "-0" and "-0.00" must both
    // lose their sign.
    EXPECT_FALSE(std::signbit(r.OTHERINCOME()) && c.value == 0) << "no minus zero";
  }
}

// Faults of a whole line or of the file, each with the full list of messages it must give. A row
// of the wrong width gets the one message about its width: after "maple," every cell of the row
// stands one column too far right, and messages about those cells would mislead.
TEST(ImportCsv, RowsHeadersAndFilesThatAreNotTheExports) {
  const std::string csv = export_of({screen_unit({"ELM"}, {}), screen_unit({"OAK"}, {})});
  // row2 and row3 are where the lines of ELM and OAK begin, each just past a CR LF. The pieces cut
  // from them keep their line ends, so the cases can join them in any order.
  const size_t row2 = csv.find("\r\n") + 2, row3 = csv.find("\r\n", row2) + 2;
  const std::string header = csv.substr(0, row2), elm = csv.substr(row2, row3 - row2), oak = csv.substr(row3);
  // Drops everything from the last comma on, the line end included, and puts the CR LF back: 37
  // columns become 36.
  auto cut_last_cell = [](const std::string& line) { return line.substr(0, line.rfind(',')) + "\r\n"; };
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a row a column short", header + cut_last_cell(elm) + oak, {"row 2: 36 columns, where the export writes 37"}},
      {"a row a column long", header + elm.substr(0, elm.size() - 2) + ",X\r\n" + oak,
       {"row 2: 38 columns, where the export writes 37"}},
      {"an empty line", header + elm + "\r\n" + oak, {"row 3: an empty line, where the export writes a unit's row"}},
      {"an empty line at the end", csv + "\r\n", {"row 4: an empty line, where the export writes a unit's row"}},
      {"a quote left open", header + elm + "OAK,\"ANN" + oak.substr(4),
       {"row 3, column B (TENENTS NAME): a quote opened here is not closed before the file ends"}},
      {"a line ending in CR alone", header + elm.substr(0, elm.size() - 1) + oak,
       {"row 2: its line ends in a CR alone, not in CR LF or LF"}},
      {"a label of the header changed", "UNIT NAME,TENENTS NAME,ADDRESS" + header.substr(std::string("UNIT NAME,TENENTS NAME,UNIT ADDRESS").size()) + elm,
       {"row 1, column C (UNIT ADDRESS): the header reads \"ADDRESS\" here"}},
      {"the header of several folders", csv_header(true) + "maple," + elm,
       {"row 1: the CSV of several folders (BOOKS first): export the one folder alone to bring it in",
        "row 2: 38 columns, where the export writes 37"}},
      {"a header a column short", cut_last_cell(header) + elm, {"row 1: 36 columns, where the export writes 37"}},
      {"no header", elm + oak,
       {"row 1, column A (UNIT NAME): the header reads \"ELM\" here",
        "row 1, column B (TENENTS NAME): the header reads \"\" here",
        "row 1, column C (UNIT ADDRESS): the header reads \"\" here",
        "row 1, column D (UNIT CITY): the header reads \"\" here",
        "row 1, column E (UNIT STATE): the header reads \"\" here",
        "row 1, column F (UNIT ZIP): the header reads \"\" here",
        "row 1, column G (RENT INCOME *CALC*): the header reads \"0.00\" here",
        "row 1, column H (OTHER INCOME): the header reads \"0.00\" here",
        "row 1, column I (ADVERTISING): the header reads \"0.00\" here",
        "row 1, column J (CLEANING): the header reads \"0.00\" here",
        "row 1, column K (COMMISIONS): the header reads \"0.00\" here",
        "row 1, column L (GARDENING): the header reads \"0.00\" here",
        "row 1, column M (INSURANCE): the header reads \"0.00\" here",
        "row 1, column N (MORTGAGE INTEREST): the header reads \"0.00\" here",
        "row 1, column O (JANITOR/HEATING): the header reads \"0.00\" here",
        "row 1, column P (LEGAL ACCOUNTING): the header reads \"0.00\" here",
        "row 1, column Q (REPAIRS): the header reads \"0.00\" here",
        "row 1, column R (SUPPLIES): the header reads \"0.00\" here",
        "row 1, column S (TAXES/LICENSES): the header reads \"0.00\" here",
        "row 1, column T (TELEPHONE): the header reads \"0.00\" here"}},
      {"an empty file", "", {"row 1: the file is empty: the export's header is missing"}},
      {"a byte order mark alone", "\xEF\xBB\xBF", {"row 1: the file is empty: the export's header is missing"}},
      {"UTF-16", std::string("\xFF\xFEU\0N\0", 6), {"row 1: the file is UTF-16: save it as UTF-8, as the export writes it"}},
  };
  for (const Case& c : cases) {
    // Single bytes make the reader recognise the byte order mark, the UTF-16 mark and a CR without
    // its LF across several reads. In the case with no header, the list ends at column T because
    // 20 lines are kept of the 37 columns.
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      SCOPED_TRACE(std::string(c.label) + ", in pieces of " + std::to_string(piece));
      EXPECT_EQ(read_csv(c.bytes, piece).errors, c.want);
    }
  }
}

// All of a file's errors at once, in the file's order, the first twenty
// listed and the rest counted.
TEST(ImportCsv, EveryErrorAtOnceTheFirstListedTheRestCounted) {
  std::string csv = csv_header(false);
  // Cutting off csv.size() characters leaves the row alone, as the export's header is the same
  // text as csv_header(false). It must be done before the loop below makes csv longer.
  const std::string good = export_of({screen_unit({"ELM"}, {})}).substr(csv.size());
  const std::string bad = with_cell(7, "x").substr(csv.size());
  // Rows 2 to 31 are 30 units, numbered as the messages number them. The 10 rows divisible by 3
  // are good and the other 20 bad, which fills the list exactly and leaves nothing to count beyond
  // it.
  for (int row = 2; row <= 31; ++row) csv += row % 3 == 0 ? good : bad;
  const Read back = read_csv(csv);
  EXPECT_EQ(back.units, 30);
  ASSERT_EQ(back.errors.size(), 20u);
  EXPECT_EQ(back.more_errors, 0);  // 20 bad rows of 30, all listed
  std::vector<std::string> want;
  for (int row = 2; row <= 31; ++row) {
    if (row % 3 != 0)
      want.push_back("row " + std::to_string(row) +
                     ", column H (OTHER INCOME): \"x\" is not a plain decimal number such as 1234.50 or -12");
  }
  EXPECT_EQ(back.errors, want);

  // Two bad cells in each of 15 rows: 30 errors, 20 of them listed.
  std::string worse = csv_header(false);
  const std::string two_bad = with_cell(7, "x").substr(worse.size());
  std::string row = two_bad;
  // The first 3 characters of the row are the unit name ELM. 30 letters in their place are too
  // wide for its 25, which adds an error in column A before the one in column H.
  row.replace(0, 3, std::string(30, 'W'));  // the unit name too wide as well
  for (int i = 0; i < 15; ++i) worse += row;
  const Read many = read_csv(worse);
  EXPECT_EQ(many.errors.size(), 20u);
  EXPECT_EQ(many.more_errors, 10);
  EXPECT_EQ(many.errors[0].rfind("row 2, column A (UNIT NAME): ", 0), 0u) << many.errors[0];
  EXPECT_EQ(many.errors[1].rfind("row 2, column H (OTHER INCOME): ", 0), 0u) << many.errors[1];
  // With two errors a row, the error at index 19 is the second one of the tenth unit, and that
  // unit is row 11 because the header is row 1.
  EXPECT_EQ(many.errors[19].rfind("row 11, column H (OTHER INCOME): ", 0), 0u) << many.errors[19];
}

// Reads exactly the largest number of units, then two more. The limit is told once, at the first
// row beyond it: unit 32768 stands in row 32769. The second extra row adds no message, but units()
// goes on counting both.
TEST(ImportCsv, NoMoreUnitsThanTheBooksHold) {
  std::string csv = csv_header(false);
  const std::string row = export_of({screen_unit({"ELM"}, {})}).substr(csv.size());
  for (int i = 0; i < records::kMaxRecords; ++i) csv += row;
  const Read full = read_csv(csv, 64 * 1024);
  EXPECT_EQ(full.units, records::kMaxRecords);
  EXPECT_EQ(full.errors, std::vector<std::string>{});
  csv += row;
  csv += row;
  const Read over = read_csv(csv, 64 * 1024);
  EXPECT_EQ(over.units, records::kMaxRecords + 2);
  EXPECT_EQ(over.errors, std::vector<std::string>{"row 32769: more than 32767 units, the most that books hold"});
}

TEST(ImportCsv, RentIncomeNotTheSumOfTheMonthsIsNamedAndTheSumStored) {
  records::RENTREC wrong = screen_unit({"ELM"}, {});
  for (int m = 1; m <= 12; ++m) wrong.MONTHRENT(m) = 100;
  wrong.RENTINCOME() = 999;  // not what the months add up to
  records::RENTREC right = wrong;
  entry::rent_total(right);
  // The 100 of OAK is OTHER INCOME, so its months and its RENT INCOME are both 0 and it gives no
  // note. The wrong unit is the second, hence row 3.
  const std::string csv = export_of({screen_unit({"OAK"}, {100}), wrong});
  const Read back = read_csv(csv);
  EXPECT_EQ(back.errors, std::vector<std::string>{});
  EXPECT_EQ(back.notes, std::vector<std::string>{"row 3: RENT INCOME reads 999.00, the months add up to 1200.00"});
  // Skips OAK's record and compares the second unit, which must hold the sum 1200 and not the 999
  // of the file.
  EXPECT_EQ(back.rent.substr(records::kRecordLength), testing_support::bytes_of({right}));

  // Compared as the export prints them: a whole number, or a sum a tenth
  // of a cent away, is the sum.
  for (const char* cell : {"1200", "1200.001", "1200.00"}) {
    SCOPED_TRACE(cell);
    std::vector<std::pair<int, std::string>> changes = {{6, cell}};
    // The months follow one another in the amounts, which begin at column 6, so January is column
    // 24 and December column 35. Twelve times 100.00 gives the 1200 that each of the three
    // spellings of RENT INCOME has to match.
    for (int month = 1; month <= 12; ++month) changes.emplace_back(6 + records::kMonthRent1 + month - 1, "100.00");
    const Read summed = read_csv(with_cells(changes));
    EXPECT_EQ(summed.errors, std::vector<std::string>{});
    EXPECT_EQ(summed.notes, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace app
