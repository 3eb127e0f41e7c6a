// The yes/no box and the lock-key indicator on a bare machine.
#include <gtest/gtest.h>

#include "support/widget_rig.h"
#include "widgets/widgets.h"

namespace widgets {
namespace {

using namespace widgets::testing;

constexpr int kRow = 20;
constexpr int kCol = 22;
constexpr int kAttr = 0x70;

// returned is false when the keys ran out while YESNOB still waited for an answer or an exit key.
struct Result {
  bool returned;
  std::string answer;
  int exit_code;
};

// answer is a copy that YESNOB changes in place; exit_code starts at -1, outside the three codes,
// so one left unset shows.
Result yesnob(Rig& rig, std::string answer, const Keys& keys) {
  rig.keys.keys(keys);
  rig.con.locate(kRow, kCol);
  int exit_code = -1;
  bool returned = rig.run([&] { YESNOB(rig.con, rig.locks, answer, exit_code, kAttr); });
  return {returned, answer, exit_code};
}

TEST(Yesnob, AnswersAndExits) {
  struct Case {
    const char* label;
    const char* answer;
    Keys keys;
    const char* want_answer;
    int want_exit;
    char want_cell;
  };
  // An empty answer shows as a blank cell yet comes back empty. The last case sends eight keys
  // that must change nothing, then n, which proves that the box was still reading.
  const Case cases[] = {
      {"n gives N", "", {ch('n')}, "N", kExitNext, 'N'},
      {"y gives Y", "", {ch('y')}, "Y", kExitNext, 'Y'},
      {"N stays N", "", {ch('N')}, "N", kExitNext, 'N'},
      {"Y over an earlier answer", "N", {ch('Y')}, "Y", kExitNext, 'Y'},
      {"Enter leaves it empty", "", {kEnterKey}, "", kExitNext, ' '},
      {"Tab leaves it empty", "", {kTabKey}, "", kExitNext, ' '},
      {"Down is next", "", {kDown}, "", kExitNext, ' '},
      {"Right is next", "", {kRight}, "", kExitNext, ' '},
      {"Esc keeps the answer", "Y", {kEscKey}, "Y", kExitEscape, 'Y'},
      {"Up is previous", "", {kUp}, "", kExitPrevious, ' '},
      {"Left is previous", "", {kLeft}, "", kExitPrevious, ' '},
      {"Shift-Tab is previous", "", {kShiftTab}, "", kExitPrevious, ' '},
      {"other keys do nothing", "", {ch('x'), ch('5'), ch('Q'), kF7, kHome, kDel, ch('\x01'), kBack, ch('n')}, "N",
       kExitNext, 'N'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    // YESNOB shows and hides the cursor but, unlike TEXTIN, leaves its shape alone, so 1 to 6 must
    // still be set afterwards.
    rig.con.cursor_shape(1, 6);
    Result r = yesnob(rig, c.answer, c.keys);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.answer, c.want_answer);
    EXPECT_EQ(r.exit_code, c.want_exit);
    EXPECT_EQ(rig.cells(kRow, kCol, 1), std::string(1, c.want_cell));
    EXPECT_EQ(rig.attr(kRow, kCol), kAttr);
    EXPECT_EQ(rig.attr(kRow, kCol + 1), console::kNormalAttr);
    EXPECT_TRUE(rig.keys.done());
    EXPECT_FALSE(rig.machine.cursor_visible());
    EXPECT_EQ(rig.cursor_row(), kRow);
    EXPECT_EQ(rig.cursor_col(), kCol);
    EXPECT_EQ(rig.machine.cursor_start(), 1);
    EXPECT_EQ(rig.machine.cursor_end(), 6);
  }
}

// The keys by the codes the keyboard delivers: an extended key is a NUL and its scan code.
TEST(Yesnob, ReadsTheKeysByTheirCodes) {
  struct Case {
    const char* label;
    pc::PcKey key;
    int want_exit;
  };
  // Scan codes are given as the character of that value: 'P' is 80, 'K' is 75. Each key must end
  // the box by itself, as nothing follows it.
  const Case cases[] = {
      {"Down is 80", pc::ext_key('P'), kExitNext},
      {"Right is 77", pc::ext_key('M'), kExitNext},
      {"Up is 72", pc::ext_key('H'), kExitPrevious},
      {"Left is 75", pc::ext_key('K'), kExitPrevious},
      {"Shift-Tab is 15", pc::ext_key(15), kExitPrevious},
      {"Tab is 9", pc::char_key(9), kExitNext},
      {"Enter is 13", pc::char_key(13), kExitNext},
      {"Esc is 27", pc::char_key(27), kExitEscape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    Result r = yesnob(rig, "", {c.key});
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.answer, "");
    EXPECT_EQ(r.exit_code, c.want_exit);
  }
}

TEST(Yesnob, WaitsWithTheCursorShown) {
  Rig rig;
  rig.con.show_cursor(false);
  // Neither key answers or leaves, so the run stops inside the wait, where the cursor hidden
  // beforehand must be visible.
  EXPECT_FALSE(yesnob(rig, "", {ch('z'), kHome}).returned);
  EXPECT_TRUE(rig.machine.cursor_visible());
  EXPECT_EQ(rig.cells(kRow, kCol, 1), " ");
  EXPECT_EQ(rig.attr(kRow, kCol), kAttr);
  EXPECT_EQ(rig.cursor_col(), kCol);
}

TEST(Yesnob, FollowsTheLocksWhileWaiting) {
  Rig rig;
  // The pause keeps the box waiting with Caps Lock on and no key to read, so the indicator can
  // only come from the CAPNUM call inside the wait.
  rig.keys.flags(pc::kCapsLockBit).pause_ms(100);
  EXPECT_FALSE(yesnob(rig, "", {}).returned);
  EXPECT_EQ(rig.cells(25, 69, 5), " CAP ");
  EXPECT_EQ(rig.cursor_row(), kRow);
  EXPECT_EQ(rig.cursor_col(), kCol);
}

struct Indicator {
  std::string caps_cells, num_cells, caps_attrs, num_attrs;
};

// CAP takes columns 69 to 73 and NUM 75 to 79; column 74 between them belongs to neither.
Indicator indicator(Rig& rig) {
  return {rig.cells(25, 69, 5), rig.cells(25, 75, 5), rig.attrs(25, 69, 5, 0x70), rig.attrs(25, 75, 5, 0x70)};
}

TEST(Capnum, DrawsOnlyAChange) {
  struct Step {
    const char* label;
    uint8_t flags;
    const char* caps_cells;
    const char* caps_attrs;  // A lit (0x70), p not written, ? other (attribute 7 here)
    const char* num_cells;
    const char* num_attrs;
  };
  // One run through the steps: the indicator row is marked before each call.
  const Step steps[] = {
      {"both off at the first call: nothing", 0x00, "     ", "ppppp", "     ", "ppppp"},
      {"Caps Lock on", pc::kCapsLockBit, " CAP ", "AAAAA", "     ", "ppppp"},
      {"no change: nothing", pc::kCapsLockBit, " CAP ", "ppppp", "     ", "ppppp"},
      {"Num Lock on too", pc::kCapsLockBit | pc::kNumLockBit, " CAP ", "ppppp", " NUM ", "AAAAA"},
      {"Caps Lock off", pc::kNumLockBit, "     ", "?????", " NUM ", "ppppp"},
      {"other bits do not count", pc::kNumLockBit | 0x13, "     ", "ppppp", " NUM ", "ppppp"},
      {"Num Lock off", 0x00, "     ", "ppppp", "     ", "?????"},
  };
  // One rig serves all steps, since each builds on the lock states the step before left in
  // rig.locks; another order would need other expectations. The third step wants " CAP " with
  // "ppppp": the text still stands from the second step and nothing was written anew.
  Rig rig;
  // A place off row 25, so a cursor that is not put back shows.
  rig.con.locate(9, 33);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    rig.poison_now(25, 69, 11);
    rig.machine.set_keyboard_flags(s.flags);
    CAPNUM(rig.con, rig.locks);
    Indicator got = indicator(rig);
    EXPECT_EQ(got.caps_cells, s.caps_cells);
    EXPECT_EQ(got.caps_attrs, s.caps_attrs);
    EXPECT_EQ(got.num_cells, s.num_cells);
    EXPECT_EQ(got.num_attrs, s.num_attrs);
    EXPECT_EQ(rig.attr(25, 74), kPoison);  // the column between is never written
    EXPECT_EQ(rig.cursor_row(), 9);
    EXPECT_EQ(rig.cursor_col(), 33);
  }
}

TEST(Capnum, UnlitIsBlankInTheNormalAttribute) {
  Rig rig;
  // Claims that both indicators were last drawn lit while the fresh machine has both locks off, so
  // one call must blank the two.
  rig.locks = {pc::kCapsLockBit, pc::kNumLockBit};
  rig.poison_now(25, 69, 11);
  CAPNUM(rig.con, rig.locks);
  EXPECT_EQ(rig.attrs(25, 69, 5, console::kNormalAttr), "AAAAA");
  EXPECT_EQ(rig.attrs(25, 75, 5, console::kNormalAttr), "AAAAA");
  EXPECT_EQ(rig.locks.last_caps, 0);
  EXPECT_EQ(rig.locks.last_num, 0);
}

TEST(Capnum, ClearedScreenIsNotRedrawnUntilAChange) {
  Rig rig;
  rig.machine.set_keyboard_flags(pc::kCapsLockBit);
  CAPNUM(rig.con, rig.locks);
  ASSERT_EQ(rig.cells(25, 69, 5), " CAP ");
  // Wipes the indicator but not locks.last_caps, which is still 0x40, so the next call sees no
  // change and draws nothing.
  rig.con.cls();
  CAPNUM(rig.con, rig.locks);
  EXPECT_EQ(rig.cells(25, 69, 5), "     ");
  // Caps Lock has to go off first: that call sets last_caps to 0, and only then does 0x40 count as
  // a change and get drawn.
  rig.machine.set_keyboard_flags(0);
  CAPNUM(rig.con, rig.locks);
  rig.machine.set_keyboard_flags(pc::kCapsLockBit);
  CAPNUM(rig.con, rig.locks);
  EXPECT_EQ(rig.cells(25, 69, 5), " CAP ");
}

}  // namespace
}  // namespace widgets
