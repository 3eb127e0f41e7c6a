// The CSV export on an in-memory disk: the rows it writes, and the books it
// refuses, each with its reason. (tests/e2e/export_test.sh reads the real
// program's CSV with Python's csv module.)
#include "app/export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/records.h"
#include "support/books.h"

namespace app {
namespace {

using records::RENTREC;

using testing_support::bytes_of;

const std::string kHeader =
    "UNIT NAME,TENENTS NAME,UNIT ADDRESS,UNIT CITY,UNIT STATE,UNIT ZIP,RENT INCOME *CALC*,OTHER INCOME,"
    "ADVERTISING,CLEANING,COMMISIONS,GARDENING,INSURANCE,MORTGAGE INTEREST,JANITOR/HEATING,LEGAL ACCOUNTING,"
    "REPAIRS,SUPPLIES,TAXES/LICENSES,TELEPHONE,TRAVEL/TRANS.,UTILITIES,MISCELLANIOUS,MONTHLY RENT,"
    "JAN RENT,FEB RENT,MAR RENT,APR RENT,MAY RENT,JUN RENT,JUL RENT,AUG RENT,SEPT. RENT,OCT. RENT,NOV RENT,"
    "DEC RENT,PRINT TAG\r\n";

std::string zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "0.00,";
  return s;
}

TEST(Export, OneRowPerRecordUnderTheScreensLabels) {
  RENTREC a = records::cleared_record();
  records::set_field(a.UNITNAME, "ELM 12, UPPER");
  records::set_field(a.TENANTNAME, "JO \"JJ\" M\x81LLER");  // 0x81 is u with diaeresis
  records::set_field(a.UNITADDR, "  2 LEADING BLANKS");
  a.OTHERINCOME() = 1234567.5;
  a.ADVERTISING() = -0.0;
  a.CLEANING() = -12.5;
  a.MONTHRENT(12) = 0.1;
  a.RENTINCOME() = 0.1;
  RENTREC never_written{};  // zero bytes: NUL text, NUL tag
  pc::MemoryFileSystem fs;
  fs.put(records::kRentFile, bytes_of({a, never_written}) + std::string(401, 'z'));  // past the count: not exported
  fs.put(records::kCountFile, " 2 \r\n");
  std::string csv, error;
  ASSERT_TRUE(export_csv(fs, csv, error)) << error;
  const std::string row1 = "\"ELM 12, UPPER\",\"JO \"\"JJ\"\" M\xC3\xBCLLER\",  2 LEADING BLANKS,,,,0.10,1234567.50,0.00,-12.50," +
                           zeros(25) + "0.10,Y\r\n";
  const std::string row2 = ",,,,,," + zeros(30) + "\r\n";
  EXPECT_EQ(csv, kHeader + row1 + row2);
  EXPECT_EQ(fs.names().size(), 2u);  // nothing written
}

TEST(Export, AnEmptyDatabaseIsTheHeaderAlone) {
  for (bool rent_there : {true, false}) {
    SCOPED_TRACE(rent_there ? "RENT.XD empty" : "RENT.XD missing");
    pc::MemoryFileSystem fs;
    fs.put(records::kCountFile, " 0 \r\n");
    if (rent_there) fs.put(records::kRentFile, "");
    std::string csv, error;
    ASSERT_TRUE(export_csv(fs, csv, error)) << error;
    EXPECT_EQ(csv, kHeader);
    EXPECT_FALSE(!rent_there && fs.has(records::kRentFile));
  }
}

TEST(Export, RefusesWhatCannotBeTheBooks) {
  RENTREC bad = records::cleared_record();
  bad.TAXES() = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    const char* count;  // nullptr: no count file
    std::string rent;
    const char* extra;  // a file of a half-done update, or nullptr
    const char* error;
  };
  const std::string one = bytes_of({records::cleared_record()});
  const Case cases[] = {
      {"no count file", nullptr, one, nullptr, "no books here: PXMAXREC.XD is missing"},
      {"an empty count file", "", one, nullptr, "PXMAXREC.XD does not hold a record count"},
      {"a count that is text", "ABC\r\n", one, nullptr, "PXMAXREC.XD does not hold a record count"},
      {"a negative count", "-1 \r\n", one, nullptr, "PXMAXREC.XD does not hold a record count"},
      {"a count past 16 bits", " 40000 \r\n", one, nullptr, "PXMAXREC.XD does not hold a record count"},
      {"records cut short", " 2 \r\n", one + "abc", nullptr, "RENT.XD holds 1 records, but PXMAXREC.XD counts 2"},
      {"no records file", " 1 \r\n", "", nullptr, "RENT.XD: No such file or directory"},
      {"an update cut short", " 1 \r\n", one, "PROPLEX.JN2",
       "an update of the books is under way or was cut short (PROPLEX.JN2 is there): start proplex once in this "
       "folder to settle it, then export"},
      {"an amount that is no number", " 1 \r\n", bytes_of({bad}), nullptr, "record 1: TAXES/LICENSES is not an amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    if (c.count) fs.put(records::kCountFile, c.count);
    if (!c.rent.empty()) fs.put(records::kRentFile, c.rent);
    if (c.extra) fs.put(c.extra, "");
    std::string csv = "untouched", error;
    EXPECT_FALSE(export_csv(fs, csv, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(csv, "untouched");
  }
}

}  // namespace
}  // namespace app
