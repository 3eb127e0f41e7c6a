// The headless front end: when script keys reach the keyboard queue, how
// time passes on the virtual clock, and the screen dumps.
#include "pc/headless.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_pc.h"

namespace pc {
namespace {

using Pc = testing::TestPc;

TEST(Headless, AScriptKeyIsTypedAtAKeyWaitWithAnEmptyQueue) {
  Pc pc;
  pc.keys.type("ab").ext(kScanF7);
  // The first poll finds nothing; its wait types the first key at once.
  EXPECT_FALSE(pc.machine.read_key());
  EXPECT_EQ(pc.machine.ticks(), 0u);
  EXPECT_EQ(pc.machine.queued_keys(), 1u);
  EXPECT_EQ(pc.machine.read_key(), char_key('a'));
  EXPECT_EQ(pc.machine.wait_key(), char_key('b'));
  EXPECT_EQ(pc.machine.wait_key(), ext_key(kScanF7));
  EXPECT_EQ(pc.keys.key_waits(), 3);
  EXPECT_TRUE(pc.keys.done());
  EXPECT_THROW(pc.machine.wait_key(), ScriptEnd);
}

TEST(Headless, KeysTypedAheadArriveWhileTheProgramIsBusy) {
  Pc pc;
  pc.keys.ahead_text("xy").key(char_key('z'));
  // A wait for time (a sound, a tick) lets the typed-ahead keys in, not the next key.
  pc.machine.wait_until(pc.machine.next_tick_ns());
  EXPECT_EQ(pc.machine.queued_keys(), 2u);
  EXPECT_EQ(pc.machine.ticks(), 1u);
  pc.machine.flush_keys();
  EXPECT_EQ(pc.machine.wait_key(), char_key('z'));
}

TEST(Headless, KeysTypedAheadAfterAKeyWaitForThatKey) {
  Pc pc;
  pc.keys.key(char_key('1')).ahead_text("2");
  pc.machine.wait_until(pc.machine.next_tick_ns());
  EXPECT_EQ(pc.machine.queued_keys(), 0u);
  EXPECT_EQ(pc.machine.wait_key(), char_key('1'));
  EXPECT_TRUE(pc.machine.key_waiting());
  EXPECT_EQ(pc.machine.read_key(), char_key('2'));
}

// The pause passes in as many sleeps as what the loop reads between its
// looks needs: one for a loop that reads no time, one a tick for a loop
// that reads the ticks, one a second for a loop that shows the time.
TEST(Headless, APauseLetsTimePassWhileTheProgramPollsForKeys) {
  struct Case {
    const char* loop_reads;
    std::function<void(Machine&)> read;
    int min_polls, max_polls;
  } cases[] = {
      {"nothing", [](Machine&) {}, 1, 4},
      {"the tick count", [](Machine& m) { m.ticks(); }, 36, 80},
      {"the time of day", [](Machine& m) { m.local_time(); }, 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop_reads);
    Pc pc;
    pc.keys.pause_ms(2000).enter();
    int polls = 0;
    for (c.read(pc.machine); !pc.machine.read_key(); c.read(pc.machine)) ++polls;
    // The key comes as the pause ends.
    EXPECT_EQ(pc.clock.now_ns(), 2000000000);
    EXPECT_GE(polls, c.min_polls);
    EXPECT_LE(polls, c.max_polls);
  }
}

TEST(Headless, AFlagStepSetsTheKeyboardFlagsWhenReached) {
  Pc pc;
  pc.keys.key(char_key('a')).flags(kNumLockBit | kCapsLockBit).key(char_key('b'));
  EXPECT_EQ(pc.machine.wait_key(), char_key('a'));
  EXPECT_EQ(pc.machine.keyboard_flags(), 0);
  EXPECT_EQ(pc.machine.wait_key(), char_key('b'));
  EXPECT_EQ(pc.machine.keyboard_flags(), kNumLockBit | kCapsLockBit);
}

TEST(Headless, ScreenDumpsReadCellsOfTheActivePage) {
  Pc pc;
  pc.machine.set_cell(0, 2, 78, 0x1F00 | 'A');
  pc.machine.set_cell(0, 2, 79, 0x1FC9);  // ╔
  pc.machine.set_cell(0, 3, 0, 0x0742);
  EXPECT_EQ(screen_chars(pc.machine, 3, 79, 3), "A\xC9" "B");
  EXPECT_EQ(screen_attr(pc.machine, 3, 80), 0x1F);
  std::string row = screen_row(pc.machine, 3);
  EXPECT_EQ(row.substr(row.size() - 4), "A╔");
  EXPECT_EQ(screen_text(pc.machine).substr(0, 81), std::string(80, ' ') + "\n");
}

}  // namespace
}  // namespace pc
