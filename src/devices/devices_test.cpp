// Sound effects and tick waits on the virtual clock, the key wait, NumLock,
// attribute arithmetic, memory reads and the printer test.
#include "devices/devices.h"

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "support/test_console.h"

namespace devices {
namespace {

using pc::char_key;
using pc::ext_key;
using pc::Machine;

using Pc = console::testing::TestConsole;

// ---- Attributes ----

TEST(Attributes, MakeAttr) {
  // Bit 4 of the foreground moves to bit 7, the blink bit: 31 on 1 is 15 + 128 + 16 = 159. Higher
  // bits are dropped, so background 10 counts as 2 and foreground 39 as 7.
  struct Case {
    int fg, bg, want;
  } cases[] = {
      {7, 0, 7},    {0, 7, 112},  {14, 4, 78}, {31, 1, 159}, {23, 1, 151},
      {10, 0, 10},  {0, 10, 32},  {7, 9, 23},  {32 + 7, 8, 7}, {15, 7, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fg) + " on " + std::to_string(c.bg));
    EXPECT_EQ(MAKEATTR(c.fg, c.bg), c.want);
  }
}

// 151 is 128 + 16 + 7: the blink bit comes back as 16, giving foreground 23, and the middle bits
// give background 1. The round trip holds just for foregrounds 0 to 31 and backgrounds 0 to 7, as
// MAKEATTR masks off the rest.
TEST(Attributes, SplitAtrUndoesMakeAttr) {
  int fg = -1, bg = -1;
  SPLITATR(151, fg, bg);
  EXPECT_EQ(fg, 23);
  EXPECT_EQ(bg, 1);
  for (int f = 0; f <= 31; ++f) {
    for (int b = 0; b <= 7; ++b) {
      SCOPED_TRACE(std::to_string(f) + " on " + std::to_string(b));
      SPLITATR(MAKEATTR(f, b), fg, bg);
      EXPECT_EQ(fg, f);
      EXPECT_EQ(bg, b);
    }
  }
}

// ---- Ticks and sounds ----

TEST(TickWait, CountsWholeTicks) {
  // A wait ends on a tick boundary, so the first tick counted is only the remainder of the current
  // one: from inside tick 3, one tick ends at the start of tick 4 and three at the start of tick
  // 6.
  struct Case {
    int ticks;
    int64_t ends_at_tick;  // -1: returns at once
  } cases[] = {{0, -1}, {-1, -1}, {-32768, -1}, {1, 4}, {3, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    Pc p;
    int64_t start = Machine::tick_start_ns(3) + 1000;  // inside tick 3
    p.clock.advance_to(start);
    TICKWAIT(p.con, c.ticks);
    EXPECT_EQ(p.clock.now_ns(), c.ends_at_tick < 0 ? start : Machine::tick_start_ns(c.ends_at_tick));
  }
}

TEST(SoundFx, EachEffectPlaysItsNotesOneAfterAnother) {
  struct Case {
    int effect;
    std::vector<int> hz;
    int ticks;  // each note's length
  } cases[] = {
      {1, {100}, 5},
      {2, {200}, 5},
      {3, {400}, 5},
      {4, {800}, 5},
      {5, {1600}, 5},
      {6, {659, 523, 659, 523}, 1},
      {7, {300, 350, 400, 450, 500, 550, 600, 650, 700, 750}, 1},
      {8, {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700}, 1},
      {9, {200, 400, 800, 1600, 3200, 6400}, 1},
      {10, {220, 330, 440, 660, 880, 1319, 1760}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    Pc p;
    p.clock.advance_to(Machine::tick_start_ns(9) + 12345);  // inside tick 9
    SOUNDFX(p.con, c.effect);
    const auto& log = p.machine.speaker_log();
    // One entry for each note and one for the final switch-off; a switch-off between notes would
    // add more. The loop below indexes the log, so a wrong size has to stop the test here.
    ASSERT_EQ(log.size(), c.hz.size() + 1);
    // The first note starts just after the next tick; the speaker goes off only at the end.
    for (size_t i = 0; i < c.hz.size(); ++i) {
      SCOPED_TRACE(i);
      // SOUNDFX first waits out tick 9, so note 0 starts at tick 10. Effect 6 has four notes of
      // one tick, at 10, 11, 12 and 13, and ends at 14; effect 1 holds its single note from 10 to
      // 15.
      uint32_t tick = 10 + static_cast<uint32_t>(i) * static_cast<uint32_t>(c.ticks);
      EXPECT_EQ(log[i].freq_hz, c.hz[i]);
      EXPECT_EQ(log[i].tick, tick);
      EXPECT_EQ(log[i].time_ns, Machine::tick_start_ns(tick));
    }
    uint32_t end = 10 + static_cast<uint32_t>(c.hz.size()) * static_cast<uint32_t>(c.ticks);
    EXPECT_EQ(log.back().freq_hz, 0);
    EXPECT_EQ(log.back().tick, end);
    EXPECT_EQ(p.clock.now_ns(), Machine::tick_start_ns(end));
    EXPECT_FALSE(p.machine.speaker_on());
  }
}

// The number is taken as an unsigned 16-bit value, so -6 becomes 65530 and fails the range check
// instead of matching effect 6. The tick wait comes before that check and still happens.
TEST(SoundFx, AnUnknownEffectWaitsOneTickAndPlaysNothing) {
  for (int effect : {0, 11, -1, -6, 100}) {
    SCOPED_TRACE(effect);
    Pc p;
    p.clock.advance_to(Machine::tick_start_ns(2) + 5);
    SOUNDFX(p.con, effect);
    EXPECT_TRUE(p.machine.speaker_log().empty());
    EXPECT_EQ(p.clock.now_ns(), Machine::tick_start_ns(3));
  }
}

// SOUNDFX finds an effect by searching for its negative marker, so counts, frequencies and
// durations must stay positive. This walk also checks the counts, since a wrong one would land the
// next step off its marker.
TEST(SoundFx, TheTableHoldsEachEffectAfterItsMarker) {
  int i = 0;
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(i + 1, 100);
    EXPECT_EQ(kSoundTable[i], -n);
    // Skips the marker, the count and two words for each note: 4 words for effect 1, 10 for effect
    // 6. The ten effects fill the 100 words exactly.
    i += 2 + 2 * kSoundTable[i + 1];
  }
  EXPECT_LE(i, 100);
}

// ---- Keys ----

TEST(WaitKey, DiscardsKeysTypedAheadAndReturnsTheNextOne) {
  // A key without a character comes back as minus its scan code, so F7 gives -65. Character 255
  // must stay positive; read as a signed byte it would be -1 and pass for a scan code.
  struct Case {
    const char* label;
    pc::PcKey key;
    int want;
  } cases[] = {
      {"F7", ext_key(pc::kScanF7), -65},
      {"Enter", char_key(13), 13},
      {"a", char_key('a'), 97},
      {"character 255", char_key(255), 255},
      {"Alt+C", ext_key(pc::kScanAltC), -46},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Pc p;
    p.keys.ahead({char_key('x'), char_key('y'), ext_key(pc::kScanUp)}).key(c.key);
    EXPECT_EQ(WAITKEY(p.con), c.want);
    EXPECT_EQ(p.machine.queued_keys(), 0u);
    EXPECT_TRUE(p.keys.done());
  }
}

TEST(WaitKey, KeysAlreadyInTheBufferAreDiscardedToo) {
  Pc p;
  for (char ch : std::string("abc")) p.machine.push_key(char_key(static_cast<uint8_t>(ch)));
  p.keys.key(char_key('d'));
  EXPECT_EQ(WAITKEY(p.con), 'd');
}

// Each start value checks that the other seven bits survive both calls: 0xDF becomes 0xFF and then
// 0xDF again, while 0x40 becomes 0x60 and then 0x40.
TEST(NumLock, OnlyBitFiveChanges) {
  for (int flags : {0x00, 0xFF, 0x40, 0x20, 0xDF, 0x03}) {
    SCOPED_TRACE(flags);
    Pc p;
    p.machine.set_keyboard_flags(static_cast<uint8_t>(flags));
    NUMLKON(p.con);
    EXPECT_EQ(p.machine.keyboard_flags(), flags | 0x20);
    NUMLKOFF(p.con);
    EXPECT_EQ(p.machine.keyboard_flags(), flags & ~0x20);
    // The BIOS keyboard flag byte lies at 0x417, so a read through memory must agree with the
    // flags just set.
    EXPECT_EQ(PEEKB(p.con, 0, 0x417), flags & ~0x20);
  }
}

// ---- Memory ----

TEST(PeekB, ReadsBiosDataFromSegmentZero) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "monochrome" : "colour");
    Pc p(mono);
    EXPECT_EQ(PEEKB(p.con, 0, 0x463), mono ? 180 : 0xD4);
    // The same byte by another segment: 0x40 * 16 + 0x63 = 0x463. It is the low byte of the video
    // controller's port, 0x3B4 for monochrome and 0x3D4 for colour.
    EXPECT_EQ(PEEKB(p.con, 0x40, 0x63), mono ? 180 : 0xD4);
    p.machine.set_keyboard_flags(0x60);
    EXPECT_EQ(PEEKB(p.con, 0, 0x417), 0x60);
    // A text cell is stored with its character first and its attribute second, so 0x07C9 reads as
    // 0xC9 at offset 0 and 7 at offset 1.
    p.machine.set_cell(0, 0, 0, 0x07C9);
    EXPECT_EQ(PEEKB(p.con, mono ? 0xB000 : 0xB800, 0), 0xC9);
    EXPECT_EQ(PEEKB(p.con, mono ? 0xB000 : 0xB800, 1), 7);
  }
}

// ---- Printer ----

TEST(PrnReady, SendsABlankAndABackspaceToAReadyPrinter) {
  // Status 0x38 includes the selected bit but also paper out and error, so it fails; 0x01 is a
  // time-out without selected. A failed blank ends the test before the backspace is sent, which
  // the bytes in the last column show.
  struct Case {
    const char* label;
    long accept;  // bytes the printer takes before failing; -1 all
    uint8_t status;
    int want;
    const char* sent;
  } cases[] = {
      {"ready", -1, 0, -1, " \b"},
      {"out of paper", 0, 0x38, 0, ""},
      {"off line (time-out)", 0, 0x01, 0, ""},
      {"fails after the blank", 1, 0x38, 0, " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Pc p;
    if (c.accept >= 0) p.printer.fail_after(c.accept, c.status);
    EXPECT_EQ(PRNREADY(p.con, 1), c.want);
    EXPECT_EQ(p.printer.bytes(), c.sent);
  }
}

// Any number but 1 is turned down before a byte goes out, so the printer that does exist receives
// nothing.
TEST(PrnReady, OnlyTheFirstPrinterIsThere) {
  Pc p;
  EXPECT_EQ(PRNREADY(p.con, 2), 0);
  EXPECT_EQ(p.printer.bytes(), "");
}

}  // namespace
}  // namespace devices
