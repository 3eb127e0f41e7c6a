// The CSV export and the books' lock: it reads while no copy of the program
// holds the books, and refuses, saying where they are open, while one does.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace app
