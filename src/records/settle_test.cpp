// Settling at start: each kind of journal asked in turn, the year's close
// first, then the journal of the data files; and why the books are left
// alone, asked of each kind in the same order.
#include "records/settle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "console/failure.h"
#include "records/close_year.h"
#include "records/records.h"
#include "support/books.h"
#include "support/records_rig.h"

namespace records {
namespace {

using testing::kill_when;
using testing_support::count_line;

// Checks the order in which settle_books and standoff ask the two kinds of journal. Each case
// starts from a fresh in-memory disk filled by books(), then runs its leave steps in turn to plant
// cut-short operations or foreign files. The first test settles the disk and compares the reported
// year, the journal's result, the data files and the journals left. The second only asks why the
// books must be left alone.
constexpr const char* kCopyRent = "2026/RENT.XD";

// Three units with amounts, kept in 2026/ as the close finds them.
void books(pc::MemoryFileSystem& fs) {
  std::vector<RENTREC> units;
  for (const char* name : {"A", "B", "C"}) {
    units.push_back(testing_support::named_unit(name));
    // The amounts run from 100 to 129, none of them zero, so a close that zeroes them must change
    // RENT.XD.
    for (int k = 0; k < kAmounts; ++k) units.back().amount[static_cast<size_t>(k)] = 100 + k;
  }
  testing_support::put_database(fs, units);
  fs.put(kCopyRent, fs.contents(kRentFile));
  fs.put("2026/PXMAXREC.XD", fs.contents(kCountFile));
}

// A close, and a count, killed once their journal is there.
void close_cut_short(pc::MemoryFileSystem& fs) {
  kill_when(fs, [](testing::Rig& r) { close_year::close_books(r.con.pc.fs(), 2026); },
            [](const pc::MemoryFileSystem& d) { return d.has(close_year::kJournalName); });
}
void count_cut_short(pc::MemoryFileSystem& fs) {
  // The update would write 2 where books() left 3, so a count of 3 after settling tells an undone
  // update from a finished one.
  kill_when(fs, [](testing::Rig& r) { journal::update(r.con.pc.fs(), {{journal::kCountData, 0, count_line(2)}}, 5); },
            [](const pc::MemoryFileSystem& d) { return d.has(journal::kJournalNames[0]); });
}

TEST(SettleBooks, TheCloseFirstThenTheJournalOfTheDataFiles) {
  struct Case {
    const char* label;
    // Run in list order on the same disk, so a later step finds what the earlier ones left.
    std::vector<std::function<void(pc::MemoryFileSystem&)>> leave;
    bool fails;
    int year;                 // the close it says it finished
    journal::Settled what;    // what the journal's recovery did
    bool closed;              // RENT.XD's amounts zeroed
    std::vector<std::string> left;  // the journals still there
  } cases[] = {
      {"nothing left", {}, false, 0, journal::Settled::kNothing, false, {}},
      {"a close cut short", {close_cut_short}, false, 2026, journal::Settled::kNothing, true, {}},
      {"a count cut short", {count_cut_short}, false, 0, journal::Settled::kUndone, false, {}},
      {"both", {close_cut_short, count_cut_short}, false, 2026, journal::Settled::kUndone, true, {}},
      {"someone's file at the close's name, then a count cut short",
       {[](pc::MemoryFileSystem& fs) { fs.put(close_year::kJournalName, "notes\n"); }, count_cut_short},
       true, 0, journal::Settled::kNothing, false, {close_year::kJournalName, journal::kJournalNames[0]}},
      {"a close cut short, then someone's file at the journal's name",
       {close_cut_short, [](pc::MemoryFileSystem& fs) { fs.put(journal::kJournalNames[1], "notes\n"); }},
       true, 2026, journal::Settled::kNothing, true, {journal::kJournalNames[1]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    books(fs);
    const std::string rent = fs.contents(kRentFile);
    for (const auto& leave : c.leave) leave(fs);
    // settle_books sets the year to 0 before it asks anything, so a -1 that survives means it was
    // never written.
    int year = -1;
    // Stays at its default when settle_books throws, which is why both failing cases expect
    // kNothing.
    journal::Recovery r;
    try {
      r = settle_books(fs, &year);
      EXPECT_FALSE(c.fails) << "settled";
    } catch (const console::Failure&) {
      EXPECT_TRUE(c.fails) << "failed";
    }
    // Checked after a throw too: in the last case the close is finished and 2026 stored before the
    // journal's recovery fails.
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(r.what, c.what);
    // rent was taken before the leave steps, so this compares with the untouched books, not with
    // the state after the kill.
    EXPECT_EQ(fs.contents(kRentFile) != rent, c.closed);
    EXPECT_EQ(fs.contents(kCountFile), count_line(3));
    std::vector<std::string> left;
    // Gathered with the close's name first, and vectors compare in order, so each case must list
    // its journals in this order.
    for (const char* name : {close_year::kJournalName, journal::kJournalNames[0], journal::kJournalNames[1]})
      if (fs.has(name)) left.push_back(name);
    EXPECT_EQ(left, c.left);
  }
}

TEST(SettleBooks, WhyTheBooksAreLeftAloneAskedInTurn) {
  auto foreign_journal = [](pc::MemoryFileSystem& fs) { fs.put(journal::kJournalNames[0], "notes\n"); };
  // The copy goes only after the close has left its journal, which makes it a close begun that can
  // no longer be finished.
  auto close_without_copy = [](pc::MemoryFileSystem& fs) {
    close_cut_short(fs);
    fs.remove(kCopyRent);
  };
  struct Case {
    const char* label;
    std::vector<std::function<void(pc::MemoryFileSystem&)>> leave;
    journal::Refusal journal;
    bool close;  // a line on the close
  } cases[] = {
      {"nothing left", {}, journal::Refusal::kNone, false},
      {"someone's file at the journal's name", {foreign_journal}, journal::Refusal::kForeign, false},
      {"a close whose copy is gone", {close_without_copy}, journal::Refusal::kNone, true},
      {"both: the journal's is told", {close_without_copy, foreign_journal}, journal::Refusal::kForeign, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    books(fs);
    for (const auto& leave : c.leave) leave(fs);
    const Standoff s = standoff(fs);
    // standoff asks about the close only when the journal gives no refusal, so the case with both
    // expects kForeign and no line on the close.
    EXPECT_EQ(s.journal.why, c.journal);
    // rfind from position 0 matches only at the start of the text; an empty close gives npos and
    // so counts as false.
    EXPECT_EQ(s.close.rfind("the close of 2026 cannot be finished", 0) == 0, c.close) << s.close;
  }
}

}  // namespace
}  // namespace records
