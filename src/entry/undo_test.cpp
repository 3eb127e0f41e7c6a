// The undo's file work on the in-memory disk: what each kind of step puts
// back, and faults at every file call of an undo (errors, a full disk, a
// short write, a kill, a power cut with and without a torn last write), after
// which the next start leaves the books as before the undo or as after it.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>

#include "support/books.h"
#include "support/test_console.h"
#include "entry/form.h"

namespace entry {
namespace {

using records::RENTREC;
using Files = std::map<std::string, std::string>;

struct Rig : console::testing::TestConsole {
  explicit Rig(pc::MemoryFileSystem& disk) : TestConsole(pc::testing::TestPcOptions{.disk = &disk}) {}
};

RENTREC unit(int k) {
  RENTREC r = testing_support::named_unit("UNIT " + std::to_string(k));
  r.MONTHRENT(1) = 100.0 * k;
  return r;
}

// Seven records, then what RENT.XD holds past the count: the record an
// earlier delete left, nothing, or part of a record.
enum class Past { kRecord, kNothing, kPart };
void fixture(pc::MemoryFileSystem& fs, Past past = Past::kRecord) {
  std::vector<RENTREC> recs;
  for (int k = 1; k <= 8; ++k) recs.push_back(unit(k));
  std::string rent = testing_support::bytes_of(recs);
  const size_t seven = 7 * records::kRecordLength;
  rent.resize(past == Past::kRecord ? rent.size() : past == Past::kNothing ? seven : seven + 150);
  fs.put(records::kRentFile, rent);
  fs.put(records::kCountFile, testing_support::count_line(7));
}

Files files_of(const pc::MemoryFileSystem& fs) {
  Files out;
  for (const auto& name : fs.names()) out[name] = fs.contents(name);
  return out;
}

void put_files(pc::MemoryFileSystem& fs, const Files& files) {
  for (const auto& [name, bytes] : files) fs.put(name, bytes);
}

// An update as data entry makes it, with the step that takes it back.
struct Update {
  const char* label;
  std::function<UndoStep(console::Console&)> run;
  Past past = Past::kRecord;
};

UndoStep add_of(console::Console& con) {
  UndoStep s = undo_of_add(con, unit(20));
  records::add_record(con, unit(20));
  return s;
}

// The delete of record n, two records moved under each journal.
UndoStep delete_of(console::Console& con, int n) {
  UndoStep s = undo_of_delete(con, n);
  RENTREC transfer;
  records::DELREC(con, transfer, n, 2);
  return s;
}

const Update kUpdates[] = {
    {"add over what a delete left", add_of},
    {"add at the end of RENT.XD", add_of, Past::kNothing},
    {"add over part of a record", add_of, Past::kPart},
    {"change of record 4",
     [](console::Console& con) {
       UndoStep s = undo_of_change(con, 4, unit(40));
       records::WRITEREC(con, unit(40), 4);
       return s;
     }},
    {"delete of the first", [](console::Console& con) { return delete_of(con, 1); }},
    {"delete of a middle one", [](console::Console& con) { return delete_of(con, 4); }},
    {"delete of the last", [](console::Console& con) { return delete_of(con, 7); }},
};

// Each update taken back: the books are byte for byte as before it, and the
// step applies only to the books the update left.
TEST(UndoStep, PutsTheBooksBackAsTheyWere) {
  for (const Update& u : kUpdates) {
    SCOPED_TRACE(u.label);
    pc::MemoryFileSystem fs;
    fixture(fs, u.past);
    const Files before = files_of(fs);
    Rig rig(fs);
    const UndoStep step = u.run(rig.con);
    ASSERT_NE(files_of(fs), before);
    EXPECT_TRUE(undo_applies(rig.con, step));
    apply_undo(rig.con, step);
    EXPECT_EQ(files_of(fs), before);
    EXPECT_FALSE(undo_applies(rig.con, step)) << "once taken back, the books are no longer as it left them";
    EXPECT_EQ(rig.con.open_files(), 0u);
  }
}

TEST(UndoStep, FaultsAtEveryFileCallLeaveBeforeOrAfter) {
  enum Fault { kEio, kEnospc, kShortWrite, kKilled, kPowerCut, kPowerCutTorn };
  const std::pair<Fault, const char*> faults[] = {{kEio, "EIO"},         {kEnospc, "ENOSPC"},
                                                  {kShortWrite, "short"}, {kKilled, "killed"},
                                                  {kPowerCut, "power cut"}, {kPowerCutTorn, "power cut, torn"}};
  long runs = 0;
  for (const Update& u : kUpdates) {
    // The books the update left (before the undo), and as the undo leaves them.
    pc::MemoryFileSystem clean;
    fixture(clean, u.past);
    UndoStep step;
    {
      Rig rig(clean);
      step = u.run(rig.con);
    }
    const Files before = files_of(clean);
    {
      Rig rig(clean);
      apply_undo(rig.con, step);
    }
    const Files after = files_of(clean);
    for (const auto& [fault, name] : faults) {
      for (long n = 1;; ++n) {
        SCOPED_TRACE(std::string(u.label) + ", " + name + " at file call " + std::to_string(n));
        pc::MemoryFileSystem fs;
        put_files(fs, before);
        Rig rig(fs);
        const long start = fs.operations();
        switch (fault) {
          case kEio: fs.fail_at(start + n, EIO); break;
          case kEnospc: fs.fail_at(start + n, ENOSPC); break;
          case kShortWrite: fs.short_write_at(start + n); break;
          default: fs.fail_from(start + n, EIO); break;
        }
        bool failed = false;
        try {
          apply_undo(rig.con, step);
        } catch (const console::Failure&) {
          failed = true;
        }
        const bool met = fs.operations() - start >= n;
        if (fault == kPowerCut || fault == kPowerCutTorn) fs.power_cut(true, fault == kPowerCutTorn);
        else fs.clear_faults();
        Rig next(fs);
        records::recover_data_files(next.con);
        const Files now = files_of(fs);
        ++runs;
        if (failed) EXPECT_TRUE(now == before || now == after);
        else EXPECT_EQ(now, after) << "told it succeeded";
        if (!met) break;
      }
    }
  }
  RecordProperty("runs", static_cast<int>(runs));
}

}  // namespace
}  // namespace entry
