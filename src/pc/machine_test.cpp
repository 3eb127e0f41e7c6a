// The emulated PC: the timer tick arithmetic, video pages and cursor bytes,
// the keyboard queue and the speaker log.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/test_pc.h"

namespace pc {
namespace {

// No front end: waits only move the virtual clock.
struct Pc : testing::TestPc {
  explicit Pc(bool mono = false) : TestPc({.mono = mono, .headless = false}) {}
};

TEST(Machine, TickStartsAndTickCountsAreExactInverses) {
  Pc pc;
  // Around the start, around a whole cycle of the reduced fraction, and a day in.
  for (int64_t base : {int64_t{0}, int64_t{59659} - 3, int64_t{1573040} - 3}) {
    for (int64_t k = base; k < base + 6; ++k) {
      SCOPED_TRACE(k);
      int64_t t = Machine::tick_start_ns(k);
      pc.clock.advance_to(t);
      EXPECT_EQ(pc.machine.ticks(), static_cast<uint32_t>(k));
      EXPECT_EQ(pc.machine.next_tick_ns(), Machine::tick_start_ns(k + 1));
      if (k > 0) {
        Pc before;  // the clock only runs forward
        before.clock.advance_to(t - 1);
        EXPECT_EQ(before.machine.ticks(), static_cast<uint32_t>(k - 1));
      }
    }
  }
  // About 18.2 ticks a second: tick 182 begins just under ten seconds in.
  EXPECT_EQ(Machine::tick_start_ns(182) / 1000000, 9996);
}

TEST(Machine, TheTickCountInMemoryFollowsTheClock) {
  Pc pc;
  pc.clock.advance_to(Machine::tick_start_ns(0x1234));
  EXPECT_EQ(pc.machine.peek16(kBiosTickCount), 0x1234);
  pc.clock.advance_to(Machine::tick_start_ns(0x1235) - 1);
  EXPECT_EQ(pc.machine.peek(kBiosTickCount), 0x34);
  pc.clock.advance_to(Machine::tick_start_ns(0x1235));
  EXPECT_EQ(pc.machine.peek(kBiosTickCount), 0x35);
}

TEST(Machine, WaitingWithoutAFrontEndMovesTheVirtualClock) {
  Pc pc;
  pc.machine.wait_until(pc.machine.next_tick_ns());
  EXPECT_EQ(pc.machine.ticks(), 1u);
  pc.machine.sleep_ms(1000);
  EXPECT_EQ(pc.clock.now_ns(), Machine::tick_start_ns(1) + 1000000000);
}

// A front end that never has a key and sleeps as long as it is asked to;
// a wait without a deadline ends at once, as if a key had come.
struct Sleeper final : FrontEnd {
  std::vector<int64_t> slept_ns;  // how long each wait for a key lasted; kNoDeadline: until a key
  void poll(Machine& m) override { m.now_ns(); }  // what a front end reads sets no wake-up
  void wait(Machine& m, Wait why, int64_t until_ns) override {
    int64_t now = m.now_ns();
    if (why == Wait::kKey) slept_ns.push_back(until_ns == kNoDeadline ? kNoDeadline : until_ns - now);
    if (until_ns != kNoDeadline) m.clock().advance_to(until_ns);
  }
};

TEST(Machine, AnEmptyLookSleepsOnlyWhenItComesAgainWithinATick) {
  Pc pc;
  Sleeper sleeper;
  pc.machine.set_front_end(&sleeper);
  const int64_t start = Machine::tick_start_ns(3) + 1000;
  pc.clock.advance_to(start);
  EXPECT_FALSE(pc.machine.read_key());  // the first look in tick 3: at once
  pc.machine.ticks();
  EXPECT_FALSE(pc.machine.read_key());  // again in tick 3, the ticks read: to the start of tick 4
  EXPECT_FALSE(pc.machine.read_key());  // the first look in tick 4
  pc.clock.advance_to(Machine::tick_start_ns(9) + 7);  // a sound played meanwhile
  EXPECT_FALSE(pc.machine.read_key());
  pc.machine.push_key(char_key('k'));
  EXPECT_EQ(pc.machine.read_key(), char_key('k'));
  EXPECT_FALSE(pc.machine.read_key());  // a key came: the next empty look is a first one
  pc.machine.ticks();
  EXPECT_FALSE(pc.machine.read_key());
  const std::vector<int64_t> want = {0, Machine::tick_start_ns(4) - start, 0, 0, 0,
                                     Machine::tick_start_ns(10) - (Machine::tick_start_ns(9) + 7)};
  EXPECT_EQ(sleeper.slept_ns, want);
  pc.machine.set_front_end(nullptr);
}

// The second look within a tick sleeps until what the loop read between
// its looks would change, and without end when it read no time.
TEST(Machine, ARepeatedLookSleepsUntilWhatTheLoopReadChanges) {
  const int64_t at = 2'000'000'000 + Machine::tick_start_ns(1) / 2;  // mid-tick, 2.027 s in
  const int64_t to_next_tick = Machine::tick_start_ns(37) - at;
  const int64_t to_next_second = 3'000'000'000 - at;
  struct Case {
    const char* loop_reads;
    std::function<void(Machine&)> read;
    int64_t slept_ns;
  } cases[] = {
      {"nothing", [](Machine&) {}, kNoDeadline},
      {"the keyboard flags", [](Machine& m) { m.peek(kBiosKeyboardFlags); }, kNoDeadline},
      {"the tick count", [](Machine& m) { m.ticks(); }, to_next_tick},
      {"the tick count's low byte", [](Machine& m) { m.peek(kBiosTickCount); }, to_next_tick},
      {"the clock's nanoseconds", [](Machine& m) { m.now_ns(); }, to_next_tick},
      {"the time of day", [](Machine& m) { m.local_time(); }, to_next_second},
      {"the time of day and ticks", [](Machine& m) {
         m.local_time();
         m.ticks();
       }, to_next_tick},
  };
  ASSERT_TRUE(Machine::tick_start_ns(36) < at && at < Machine::tick_start_ns(37));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop_reads);
    Pc pc;
    Sleeper sleeper;
    pc.machine.set_front_end(&sleeper);
    pc.clock.advance_to(at);
    pc.machine.local_time();  // read before the first look: that look does not sleep
    EXPECT_FALSE(pc.machine.read_key());
    c.read(pc.machine);
    EXPECT_FALSE(pc.machine.read_key());
    EXPECT_EQ(sleeper.slept_ns, (std::vector<int64_t>{0, c.slept_ns}));
    pc.machine.set_front_end(nullptr);
  }
}

TEST(Machine, VideoPagesLieOnePageSizeApartInTheAdaptersSegment) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "monochrome" : "colour");
    Pc pc(mono);
    uint32_t base = mono ? 0xB0000 : 0xB8000;
    EXPECT_EQ(pc.machine.peek(kBiosCrtcPort), mono ? 0xB4 : 0xD4);
    EXPECT_EQ(pc.machine.page_base(0), base);
    EXPECT_EQ(pc.machine.page_base(3), base + 3 * 4096);
    pc.machine.set_cell(2, 1, 3, 0x1E41);
    uint32_t addr = base + 2 * 4096 + (1 * 80 + 3) * 2;
    EXPECT_EQ(pc.machine.peek(addr), 0x41);
    EXPECT_EQ(pc.machine.peek(addr + 1), 0x1E);
    // A fresh machine shows blanks in the normal attribute.
    EXPECT_EQ(pc.machine.cell(0, 24, 79), 0x0720);
  }
}

// A page read in one go is the page cell by cell, also where its rows run
// past the top of memory and wrap to address 0.
TEST(Machine, APageReadWholeIsThePageCellByCell) {
  struct Case {
    const char* label;
    uint16_t page_size;
    int page;
  };
  const Case cases[] = {{"page 0", 4096, 0}, {"page 3", 4096, 3}, {"a page that wraps", 0x7FF0, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pc pc;
    pc.machine.poke16(kBiosPageSize, c.page_size);
    for (int r = 0; r < kRows; ++r)
      for (int col = 0; col < kColumns; ++col)
        pc.machine.set_cell(c.page, r, col, static_cast<uint16_t>(0x0100 * (r + 1) + col));
    std::vector<uint16_t> whole(kRows * kColumns);
    pc.machine.read_cells(c.page, kRows, kColumns, whole.data());
    for (int r = 0; r < kRows; ++r)
      for (int col = 0; col < kColumns; ++col)
        ASSERT_EQ(whole[static_cast<size_t>(r * kColumns + col)], pc.machine.cell(c.page, r, col)) << r << "," << col;
    EXPECT_EQ(whole[0], 0x0100);
    EXPECT_EQ(whole.back(), 0x0100 * kRows + kColumns - 1);
  }
}

TEST(Machine, CursorsLiveInTheBiosDataArea) {
  Pc pc;
  pc.machine.set_cursor(1, 12, 40);
  EXPECT_EQ(pc.machine.peek(kBiosCursorPos + 2), 40);
  EXPECT_EQ(pc.machine.peek(kBiosCursorPos + 3), 12);
  EXPECT_EQ(pc.machine.cursor_row(1), 12);
  EXPECT_EQ(pc.machine.cursor_col(0), 0);
  pc.machine.set_cursor_shape(0, 7);
  EXPECT_EQ(pc.machine.peek16(kBiosCursorType), 0x0007);
  EXPECT_EQ(Pc(true).machine.cursor_start(), 12);
}

// The front end skips a frame when the count has not moved, so every write
// that can change the screen must move it, and a look must not.
TEST(Machine, EveryWriteTheScreenCanShowIsCounted) {
  const std::vector<std::pair<const char*, std::function<void(Machine&)>>> writes = {
      {"poke", [](Machine& m) { m.poke(kColourVideo + 10, 'x'); }},
      {"poke16", [](Machine& m) { m.poke16(kBiosActivePage, 1); }},
      {"set_cell", [](Machine& m) { m.set_cell(0, 24, 79, 0x0741); }},
      {"set_cursor", [](Machine& m) { m.set_cursor(0, 3, 4); }},
      {"set_cursor_shape", [](Machine& m) { m.set_cursor_shape(0, 7); }},
      {"set_cursor_visible", [](Machine& m) { m.set_cursor_visible(false); }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    Pc pc;
    uint64_t before = pc.machine.screen_writes();
    write(pc.machine);
    EXPECT_GT(pc.machine.screen_writes(), before);
  }
  Pc pc;
  uint64_t before = pc.machine.screen_writes();
  std::vector<uint16_t> page(kRows * kColumns);
  pc.machine.read_cells(0, kRows, kColumns, page.data());
  (void)pc.machine.cell(0, 0, 0);
  (void)pc.machine.peek(kBiosTickCount);
  (void)pc.machine.ticks();
  (void)pc.machine.local_time();
  pc.machine.push_key(char_key('a'));
  (void)pc.machine.read_key();
  EXPECT_EQ(pc.machine.screen_writes(), before);
}

// The front end reads again only the rows a write may have changed, so a
// row a write lands in must be marked, and a write that may move or change
// the whole screen marks every row.
TEST(Machine, WritesMarkTheRowsOfTheActivePageTheyChange) {
  constexpr uint32_t kEvery = Machine::kEveryRow;
  const uint32_t row_bytes = pc::kColumns * 2;
  struct Case {
    const char* what;
    bool mono;
    std::function<void(Machine&)> write;
    uint32_t rows;
    std::function<void(Machine&)> before = nullptr;  // a write whose rows are taken first
  } cases[] = {
      {"a cell of row 3", false, [](Machine& m) { m.set_cell(0, 3, 79, 0x0741); }, 1u << 3},
      {"a poke into row 24", false, [&](Machine& m) { m.poke(kColourVideo + 24 * row_bytes + 1, 0x70); }, 1u << 24},
      {"a word at the start of row 0 and the end of row 1", false,
       [&](Machine& m) {
         m.poke16(kColourVideo, 0x0741);
         m.poke16(kColourVideo + 2 * row_bytes - 2, 0x0741);
       },
       0b11},
      {"a cell of page 1, out of sight", false, [](Machine& m) { m.set_cell(1, 3, 0, 0x0741); }, 0},
      {"a poke past row 25 of the page", false, [](Machine& m) { m.poke(kColourVideo + 4000, 'x'); }, 0},
      {"a poke into row 2 of a monochrome page", true, [&](Machine& m) { m.poke(kMonoVideo + 2 * row_bytes, 'x'); },
       1u << 2},
      {"the cursor moved, reshaped, hidden", false,
       [](Machine& m) {
         m.set_cursor(0, 5, 5);
         m.set_cursor_shape(0, 7);
         m.set_cursor_visible(false);
       },
       0},
      {"the page switched", false, [](Machine& m) { m.poke(kBiosActivePage, 1); }, kEvery},
      {"a cell of the page switched to", false, [](Machine& m) { m.set_cell(1, 7, 0, 0x0741); }, 1u << 7,
       [](Machine& m) { m.poke(kBiosActivePage, 1); }},
      {"the row length poked", false, [](Machine& m) { m.poke(kBiosColumns, 40); }, kEvery},
      {"a cell while rows are not 80 cells", false, [](Machine& m) { m.set_cell(0, 0, 0, 0x0741); }, kEvery,
       [](Machine& m) { m.poke(kBiosColumns, 40); }},
      {"memory of no page", false, [](Machine& m) { m.poke(0x10000, 1); }, kEvery},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pc pc(c.mono);
    EXPECT_EQ(pc.machine.take_written_rows(), kEvery) << "at the start";
    if (c.before) {
      c.before(pc.machine);
      (void)pc.machine.take_written_rows();
    }
    c.write(pc.machine);
    EXPECT_EQ(pc.machine.take_written_rows(), c.rows);
    EXPECT_EQ(pc.machine.take_written_rows(), 0u) << "taken";
  }
}

TEST(Machine, KeysComeOutInTheOrderTheyWentIn) {
  Pc pc;
  EXPECT_FALSE(pc.machine.read_key());
  pc.machine.push_key(char_key('a'));
  pc.machine.push_key(ext_key(kScanUp));
  EXPECT_TRUE(pc.machine.key_waiting());
  EXPECT_EQ(pc.machine.read_key(), char_key('a'));
  EXPECT_EQ(pc.machine.wait_key(), ext_key(kScanUp));
  pc.machine.push_key(char_key('b'));
  pc.machine.flush_keys();
  EXPECT_FALSE(pc.machine.key_waiting());
}

TEST(Machine, TheSpeakerLogRecordsEachChangeWithItsTick) {
  Pc pc;
  pc.clock.advance_to(Machine::tick_start_ns(5));
  pc.machine.speaker_tone(440);
  pc.clock.advance_to(Machine::tick_start_ns(6));
  pc.machine.speaker_tone(880);
  pc.machine.speaker_off();
  pc.machine.speaker_off();  // already off: no change
  pc.machine.speaker_tone(0);
  std::vector<SpeakerEvent> want = {
      {Machine::tick_start_ns(5), 5, 440},
      {Machine::tick_start_ns(6), 6, 880},
      {Machine::tick_start_ns(6), 6, 0},
  };
  EXPECT_EQ(pc.machine.speaker_log(), want);
  EXPECT_FALSE(pc.machine.speaker_on());
}

}  // namespace
}  // namespace pc
