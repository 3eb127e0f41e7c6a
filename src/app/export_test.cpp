// The CSV export and the books' lock: it reads while no copy of the program
// holds the books, and refuses, saying where they are open, while one does.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/export.h"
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
  };
  std::vector<records::RENTREC> recs;
  for (const Case& c : cases) {
    records::RENTREC r = named_unit("UNIT");
    r.amount[0] = c.amount;
    recs.push_back(r);
  }
  pc::MemoryFileSystem fs;
  put_database(fs, recs);
  std::string csv, error;
  ASSERT_TRUE(export_csv(fs, csv, error)) << error;
  std::istringstream rows(csv);
  std::string row;
  std::getline(rows, row);  // the labels
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(std::getline(rows, row));
    // Six texts without commas, then the first amount.
    std::istringstream fields(row);
    std::string field;
    for (int i = 0; i < 7; ++i) std::getline(fields, field, ',');
    EXPECT_EQ(field, c.want);
  }
}

}  // namespace
}  // namespace app
