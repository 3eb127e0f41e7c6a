// Recovery: a start cut short while it settles, and what the start says it
// settled.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/records_rig.h"

namespace records {
namespace {

using namespace records::testing;

// A crash while the next start settles what an earlier crash left: the start after that settles it.
TEST(Journal, ACrashWhileSettlingIsSettledNextTime) {
  for (const auto& op : kOperations) {
    const auto [before, after] = baseline(op);
    pc::MemoryFileSystem left;
    fixture(left);
    cut_short(left, op.run);
    ASSERT_TRUE(journal_left(left)) << op.name;
    SCOPED_TRACE(op.name);
    settle_cut_anywhere(left, before, after);
  }
}

// What a start did is said on the title screen, in the user's words.
TEST(Journal, TheStartSaysWhatItSettled) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> leave;
    const char* what;
  } cases[] = {
      {"an add cut short", [](pc::MemoryFileSystem& fs) { cut_short(fs, kOperations[0].run); },
       "AN UPDATE OF YOUR FILES WAS CUT SHORT AND UNDONE"},
      {"a delete cut short in mid-move",
       [](pc::MemoryFileSystem& fs) {
         kill_when(fs, [](Rig& r) { RENTREC c; DELREC(r.con, c, 1, 2); },
                   [](const pc::MemoryFileSystem& d) {
                     return journal_left(d) && d.contents(kRentFile).substr(0, 2 * kRecordLength) == rent_of({2, 3});
                   });
       },
       "A DELETE THAT WAS CUT SHORT WAS FINISHED"},
      {"an erase cut short before it changed anything",
       [](pc::MemoryFileSystem& fs) { kill_when(fs, kOperations[4].run, journal_left); },
       "AN ERASE WAS CUT SHORT BEFORE IT CHANGED ANYTHING"},
      {"an import cut short once it had begun to change the books",
       [](pc::MemoryFileSystem& fs) {
         kill_when(fs, [](Rig& r) { import_units(r.con.pc.fs(), 3, 12); },
                   [](const pc::MemoryFileSystem& d) { return journal_left(d) && d.contents(kRentFile) == rent_of({12, 13, 14}); });
       },
       "AN IMPORT THAT WAS CUT SHORT WAS FINISHED"},
      {"an import cut short before it changed anything",
       [](pc::MemoryFileSystem& fs) { kill_when(fs, [](Rig& r) { import_units(r.con.pc.fs(), 3, 12); }, journal_left); },
       "AN IMPORT WAS CUT SHORT BEFORE IT CHANGED ANYTHING"},
      {"nothing to settle", [](pc::MemoryFileSystem&) {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    c.leave(fs);
    Rig rig(fs);
    const journal::Recovery r = recover_data_files(rig.con);
    EXPECT_EQ(recovery_lines(r).what, c.what);
    rig.con.cls();
    recovery_notice(rig.con, r);
    EXPECT_EQ(rig.chars(15, 22, static_cast<int>(std::strlen(c.what))), c.what);
    EXPECT_FALSE(journal_left(fs));
  }
  // An erase finished names the folder of its copy.
  journal::Recovery erased{journal::Settled::kErased, "/home/me/.local/share/proplex/erased/2024-05-01-120000"};
  EXPECT_EQ(recovery_lines(erased).then, "THE COPY IS IN /home/me/.local/share/proplex/erased/2024-05-01-120000");
}

}  // namespace
}  // namespace records
