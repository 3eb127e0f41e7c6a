// Main menu item 4: the calculator over the menu, NumLock on while it is
// open and off after, then a cleared screen and the main menu again.
#include <vector>

#include "support/harness.h"

#include "pc/bios.h"

namespace {

using testing_support::Harness;

TEST(CalcItem, OpensOverTheMenuWithNumLockOn) {
  Harness h;
  h.past_title().choose(4);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(7, 57, 22), "╔═══╡ Calculator ╞═══╗");
  EXPECT_EQ(h.text(24, 57, 22), "╚═╡ F7 for Printer ╞═╝");
  EXPECT_EQ(h.attr(7, 57), 7);
  EXPECT_EQ(h.attr(9, 62), 112);
  EXPECT_EQ(h.attr(9, 61), 7);
  EXPECT_NE(h.machine.keyboard_flags() & pc::kNumLockBit, 0);
  // The menu around the window stays as it was.
  EXPECT_EQ(h.text(5, 13, 1), "╔");
  EXPECT_EQ(h.attr(13, 14), 32);
}

TEST(CalcItem, CalculationThenBackToAFreshMainMenu) {
  struct Case {
    const char* label;
    uint8_t flags_before;
    const char* keys;  // in the calculator
  };
  const Case cases[] = {
      {"Esc on the first entry, NumLock was off", 0, "\x1b"},
      {"Esc on the first entry, NumLock was on", pc::kNumLockBit | pc::kCapsLockBit, "\x1b"},
      {"a calculation, then Q", 0, "12+30\rq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.keys.flags(c.flags_before);
    h.past_title().choose(4);
    h.keys.type(c.keys);
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.machine.keyboard_flags() & pc::kNumLockBit, 0);
    EXPECT_EQ(h.machine.keyboard_flags() & pc::kCapsLockBit, c.flags_before & pc::kCapsLockBit);
    // Built afresh: the bar is back on item 1, item 4 is plain again.
    EXPECT_EQ(h.text(13, 14, 14), " 4) CALCULATOR");
    EXPECT_EQ(h.attr(7, 14), 32);
    EXPECT_EQ(h.attr(13, 14), 10);
    for (int r = 20; r <= 25; ++r) EXPECT_EQ(h.text(r, 57, 22), std::string(22, ' ')) << r;
    EXPECT_EQ(h.text(7, 70, 9), std::string(9, ' '));
  }
}

TEST(CalcItem, AfterAnotherTheNextF7SwitchesTheTapeOff) {
  // The border offers the printer again after "A", but the tape is still on.
  Harness h;
  h.past_title().choose(4);
  h.keys.ext(pc::kScanF7).type("1+2\ra").ext(pc::kScanF7).type("3+4\r");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(11, 60, 15), "=          7.00");
  const std::string& out = h.printer.bytes();
  EXPECT_NE(out.find("= " + std::string(9, ' ') + " 3.00 *\r\n"), std::string::npos);
  // Nothing of the second calculation went to paper.
  EXPECT_EQ(out.find("4.00"), std::string::npos);
  EXPECT_EQ(out.find("7.00"), std::string::npos);
  EXPECT_EQ(h.printer.jobs(), 1);
  EXPECT_EQ(h.printer.job_names(), std::vector<pc::PrintJob>{pc::PrintJob::kCalculatorTape});
}

TEST(CalcItem, ResultOnTheWindowInTheMenusColours) {
  Harness h;
  h.past_title().choose(4);
  h.keys.type("2+3*4\r");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(13, 60, 15), "=         20.00");
  EXPECT_EQ(h.text(24, 58, 20), "╡(A)nother / (Q)uit╞");
  for (int c = 59; c <= 76; ++c) EXPECT_EQ(h.attr(13, c), 7) << c;
}

}  // namespace
