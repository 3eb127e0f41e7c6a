// The repair of the count: made anew from RENT.XD's units only when the
// count file is missing or holds no count, never from a RENT.XD read in
// part, and never wrong whatever file call fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "records/records.h"
#include "records/settle.h"
#include "support/records_rig.h"

namespace records {
namespace {

using namespace records::testing;

// --repair: the count made anew from RENT.XD's units, under the journal, only
// when the count file is missing or holds no count.
TEST(Repair, CountsTheUnitsOfRentXdIntoADamagedCountFile) {
  struct Case {
    const char* label;
    const char* count;  // null: none
    std::vector<int> rent;
    bool changed;
    const char* want;
  } cases[] = {
      {"letters after the digits", "12abc", {1, 2, 3}, true, " 3 \r\n"},
      {"a fraction", "3.7", {1, 2, 3}, true, " 3 \r\n"},
      {"negative", "-5", {1, 2}, true, " 2 \r\n"},
      {"beyond 16 bits", "40000", {1}, true, " 1 \r\n"},
      {"an exponent", "1e3", {1, 2, 3, 4}, true, " 4 \r\n"},
      {"missing", nullptr, {1, 2, 0, 0}, true, " 2 \r\n"},
      {"a zero record between units counts", "x", {1, 0, 2, 0}, true, " 3 \r\n"},
      {"no units at all", "x", {0, 0}, true, " 0 \r\n"},
      {"a count that is a count stays", " 1 \r\n", {1, 2, 3}, false, " 1 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fs.put(kRentFile, rent_of(c.rent));
    if (c.count) fs.put(kCountFile, c.count);
    const std::string rent = fs.contents(kRentFile);
    Rig rig(fs);
    EXPECT_EQ(units_in_rent(fs), static_cast<int>(c.rent.size()) -
                                     static_cast<int>(std::find_if(c.rent.rbegin(), c.rent.rend(),
                                                                   [](int id) { return id != 0; }) -
                                                      c.rent.rbegin()));
    bool changed = !c.changed;
    const std::string said = repair_count(rig.con, changed);
    EXPECT_EQ(changed, c.changed) << said;
    EXPECT_EQ(fs.contents(kCountFile), c.want);
    EXPECT_EQ(fs.contents(kRentFile), rent);
    EXPECT_FALSE(journal_left(fs));
  }
}

// A RENT.XD that is there but cannot be read whole is no count of units:
// the repair fails, naming it, and the count file stays as it was.
TEST(Repair, ARentXdThatCannotBeReadWholeIsNeverCounted) {
  // 600 units: RENT.XD is read in three pieces.
  std::vector<int> ids;
  for (int i = 0; i < 600; ++i) ids.push_back(i % 20 + 1);
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> harm;
    int err;
  } cases[] = {
      {"a bad spot in the first unit", [](pc::MemoryFileSystem& fs) { fs.bad_spot(kRentFile, 10, EIO); }, EIO},
      {"a bad spot in the second piece",
       [](pc::MemoryFileSystem& fs) { fs.bad_spot(kRentFile, 300 * kRecordLength, EIO); }, EIO},
      {"a bad spot in the last unit",
       [](pc::MemoryFileSystem& fs) { fs.bad_spot(kRentFile, 600 * kRecordLength - 1, EIO); }, EIO},
      {"may not be read", [](pc::MemoryFileSystem& fs) { fs.set_unreadable(kRentFile, true); }, EACCES},
      {"a folder",
       [](pc::MemoryFileSystem& fs) {
         fs.remove(kRentFile);
         fs.make_dir(kRentFile);
       },
       EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    put_db(fs, ids, "12abc");
    c.harm(fs);
    Rig rig(fs);
    bool changed = true;
    try {
      const std::string said = repair_count(rig.con, changed);
      ADD_FAILURE() << "repaired: " << said;
    } catch (const Failure& f) {
      EXPECT_EQ(f.detail, kRentFile);
      EXPECT_EQ(f.err, c.err);
    }
    EXPECT_EQ(fs.contents(kCountFile), "12abc");
    EXPECT_FALSE(journal_left(fs));
    EXPECT_EQ(fs.open_count(), 0u);
    EXPECT_THROW(units_in_rent(fs), Failure);
  }
  // No RENT.XD at all holds no unit: that count is known.
  pc::MemoryFileSystem none;
  EXPECT_EQ(units_in_rent(none), 0);
}

// A failure at any file call of the repair leaves the count as it was or
// the true count of units, once the next start has settled the journal:
// never a count read from part of RENT.XD.
TEST(Repair, AFailureAtAnyFileCallNeverLeavesAWrongCount) {
  std::vector<int> ids;
  for (int i = 0; i < 520; ++i) ids.push_back(i % 20 + 1);
  ids.push_back(0);  // a delete's zero record behind the last unit
  for (long n = 1;; ++n) {
    SCOPED_TRACE("failed file call " + std::to_string(n));
    pc::MemoryFileSystem fs;
    put_db(fs, ids, "-3");
    const long start = fs.operations();
    fs.fail_at(n, EIO);
    bool failed = false;
    {
      Rig rig(fs);
      bool changed = false;
      try {
        repair_count(rig.con, changed);
      } catch (const Failure&) {
        failed = true;
      }
    }
    const bool met = fs.operations() - start >= n;
    fs.clear_faults();
    settle_books(fs);
    const std::string count = fs.contents(kCountFile);
    if (failed) EXPECT_TRUE(count == "-3" || count == " 520 \r\n") << count;
    else EXPECT_EQ(count, " 520 \r\n");
    EXPECT_EQ(fs.contents(kRentFile), rent_of(ids));
    if (!met) {
      EXPECT_FALSE(failed) << "a failure without a fault";
      break;
    }
  }
}

}  // namespace
}  // namespace records
