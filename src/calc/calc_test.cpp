// The calculator driven by key scripts on a fresh emulated PC: the window's
// cells, the entry field, the sounds, the printed tape and the screen under
// the window afterwards.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calc/calc.h"
#include "support/test_console.h"
#include "pc/bios.h"

namespace calc {
namespace {

// A printer that takes every byte but cannot deliver the job at its end (a
// print command that fails).
class UndeliveredPrinter final : public pc::Printer {
 public:
  // Takes every byte and answers ready, so no send to it fails while the tape is running. The
  // error comes only from end_job, which is the path where end_tape returns false and the border
  // asks for the printer.
  uint8_t send(uint8_t byte) override {
    bytes += static_cast<char>(byte);
    return pc::kPrnReady;
  }
  uint8_t status() override { return pc::kPrnReady; }
  uint8_t end_job() override { return pc::MemoryPrinter::kDefaultError; }
  std::string bytes;
};

// Keys in a compact form: characters as typed (\r Enter, \x1b Esc, \b
// Backspace) and extended keys by name in angle brackets.
void type_keys(pc::Headless& h, std::string_view s) {
  // Names are looked up with at(), which throws on one that is not in this table, so a misspelt
  // key in a script stops the test instead of passing as no key at all.
  static const std::map<std::string, uint8_t> kNames = {
      {"F7", pc::kScanF7},     {"Home", pc::kScanHome}, {"End", pc::kScanEnd},
      {"Ins", pc::kScanIns},   {"Del", pc::kScanDel},   {"Left", pc::kScanLeft},
      {"Right", pc::kScanRight}, {"Up", pc::kScanUp},
  };
  for (size_t i = 0; i < s.size(); ++i) {
    // A "<" opens a key name wherever it stands, so a script cannot type that character itself.
    if (s[i] == '<') {
      size_t close = s.find('>', i);
      h.ext(kNames.at(std::string(s.substr(i + 1, close - i - 1))));
      // Leaves i on the ">"; the loop's own ++i then steps past it to the next key.
      i = close;
    } else {
      // The cast keeps a character above 127 from turning into a negative number where char is
      // signed.
      h.key(pc::char_key(static_cast<uint8_t>(s[i])));
    }
  }
}

// Comes first among the rig's bases, so that the printer exists before the machine.
struct WithUndeliveredPrinter {
  UndeliveredPrinter undelivered_printer;
};

struct Rig : WithUndeliveredPrinter, console::testing::TestConsole {
  explicit Rig(bool undelivered = false)
      : TestConsole({.printer = undelivered ? &undelivered_printer : nullptr}) {
    // A pattern in every cell, so that a restore that misses a cell shows.
    for (int r = 0; r < pc::kRows; ++r)
      for (int c = 0; c < pc::kColumns; ++c)
        machine.set_cell(0, r, c, static_cast<uint16_t>((0x21 + (r * 80 + c) % 90) | (((r * 13 + c) % 255) << 8)));
    // Parks the cursor outside the window's default place, at a position the tests can recognise
    // when CALC puts it back.
    con.locate(3, 4);
  }

  // Only queues the keys; nothing reads them until run() or edit(). Returning the rig lets a test
  // chain a common start and a varying end.
  Rig& script(std::string_view s) {
    type_keys(keys, s);
    return *this;
  }

  // True when CALC returned; false when it was still waiting for a key.
  bool run(int top = 7, int left = 57, int fg = 14, int bg = 1) {
    // When the script runs out, the exception leaves CALC before its VIDREST. The window therefore
    // stays on the emulated screen, and that is what lets a test look at its cells after run()
    // returned false.
    try {
      CALC(con, top, left, fg, bg);
      return true;
    } catch (const pc::ScriptEnd&) {
      return false;
    }
  }

  // How many times the refusal notes (622 Hz, then 494 Hz) have sounded.
  int refusals() {
    const auto& log = machine.speaker_log();
    int n = 0;
    // Written as i + 2 < size, since size - 2 would wrap round on a log of fewer than two entries.
    // A log of 622, 0, 494, 0, 622, 0, 494 matches at 0 and at 4 and so counts 2.
    for (size_t i = 0; i + 2 < log.size(); ++i)
      if (log[i].freq_hz == 622 && log[i + 1].freq_hz == 0 && log[i + 2].freq_hz == 494) ++n;
    return n;
  }
};

// Follows from run()'s default colours: background 1 * 16 + foreground 14 = 30. The two have to
// change together.
constexpr int kW = 0x1E;  // yellow on blue, the colours the rig opens with

// Window at top 7, left 57: bottom 24, first tape row 9, operator column 60,
// entry field 62 to 74, totals 61 to 74, border texts from 58 and 59.
constexpr int kT = 7, kL = 57, kB = 24, kF = 9;

TEST(Calc, OpensFramedWithTheEntryFieldReady) {
  Rig rig;
  EXPECT_FALSE(rig.run());
  EXPECT_EQ(rig.text(kT, kL, 22), "╔═══╡ Calculator ╞═══╗");
  EXPECT_EQ(rig.text(kB, kL, 22), "╚═╡ F7 for Printer ╞═╝");
  EXPECT_EQ(rig.text(kT + 5, kL, 22), "║                    ║");
  for (int r = kT; r <= kB; ++r)
    for (int c = kL; c <= kL + 21; ++c) {
      bool field = r == kF && c >= 62 && c <= 74;
      ASSERT_EQ(rig.attr(r, c), field ? 112 : kW) << r << "," << c;
    }
  EXPECT_TRUE(rig.machine.cursor_visible());
  EXPECT_EQ(rig.con.csrlin(), kF);
  EXPECT_EQ(rig.con.pos(), 62);
  // Start and end line both 7 give the thin line of overwrite mode, in which each new EntryField
  // begins.
  EXPECT_EQ(rig.machine.cursor_start(), 7);
  EXPECT_EQ(rig.machine.cursor_end(), 7);
}

TEST(Calc, FirstEntryStandsAsTotalThenEntryAndTotalRows) {
  struct Where {
    const char* label;
    int top, left;
  };
  // Two places show that each position is counted from the window's corner; at (1, 1) the frame
  // lies on the screen's very first row and column.
  for (const Where& w : {Where{"main menu's place", 7, 57}, Where{"top left corner", 1, 1}}) {
    SCOPED_TRACE(w.label);
    Rig rig;
    rig.script("12+30\r");
    EXPECT_FALSE(rig.run(w.top, w.left));
    int f = w.top + 2, l = w.left;
    // Columns left+1 to left+20 of the three tape rows.
    EXPECT_EQ(rig.text(f, l + 1, 20), "            12.00   ");
    EXPECT_EQ(rig.text(f + 1, l + 1, 20), "  +         30.00   ");
    EXPECT_EQ(rig.text(f + 2, l + 1, 20), "  =         42.00   ");
    // Enter returns from calculation() before advance() is called, so no operator row is begun
    // under the last total.
    EXPECT_EQ(rig.text(f + 3, l + 1, 20), std::string(20, ' '));
    // The entry cells were 112 while being typed in. show_entry and show_total recolour them, so
    // no trace of the field may be left on the finished tape.
    for (int r = f; r <= f + 2; ++r)
      for (int c = l + 1; c <= l + 20; ++c) ASSERT_EQ(rig.attr(r, c), kW) << r << "," << c;
    EXPECT_EQ(rig.text(w.top + 17, l, 22), "╚╡(A)nother / (Q)uit╞╝");
    EXPECT_FALSE(rig.machine.cursor_visible());
  }
}

TEST(Calc, Calculations) {
  struct Case {
    const char* label;
    const char* keys;
    int row;            // of the last total
    const char* total;  // from the operator column; the rest of the row up to the frame is blank
    int refusals;
  };
  // The first total overwrites the first entry on row 9, and each later entry takes two rows, so n
  // entries end on row 9 + 2 * (n - 1): 11 for two, 13 for three, 15 for four. For the negative
  // figures the room is 17 characters: "%-999999999999.99" has exactly 17 and is shown, while
  // -1000000000000.00 with its "%" needs 18 and becomes overflow.
  const Case cases[] = {
      {"strictly left to right", "2+3*4\r", 13, "=         20.00", 0},
      {"minus below zero", "3-5\r", 11, "=         -2.00", 0},
      {"division", "10/4\r", 11, "=          2.50", 0},
      {"division by zero", "5/0\r", 11, "=             \xEC", 0},
      {"after a division by zero it goes on from 0", "5/0+7\r", 13, "=          7.00", 0},
      {"overflow", "99999*9999999\r", 11, "=%%%%%%%%%%%%%%", 1},
      {"an overflowed total keeps its value", "10000000000*10/10\r", 13, "=10000000000.00", 1},
      {"the limit itself is shown", "9989999820*10+8\r", 13, "=99899998208.00", 0},
      {"one above the limit", "9989999820*10+9\r", 13, "=%%%%%%%%%%%%%%", 1},
      {"negative overflow in full, inside the frame", "0-10000000000\r", 11, "=%-10000000000.00", 0},
      {"a negative total below the positive limit's mirror", "0-10000000000*10\r", 13, "=%-100000000000.00", 0},
      {"the most negative figure that fits before the frame", "0-999999999*1000-999.99\r", 15,
       "=%-999999999999.99", 0},
      {"a negative figure that would reach the frame", "0-999999999*1000-1000\r", 15, "=%%%%%%%%%%%%%%", 1},
      {"equals after the second entry", "7+5=9\r", 13, "=         12.00", 0},
      {"Enter on the first entry acts as equals", "7\r5\r", 11, "=          7.00", 0},
      {"equals on the first entry, the next ended by an operator", "7=5+", 11, "=          7.00", 0},
      {"a point in the entry", "1.5*2\r", 11, "=          3.00", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.script(c.keys);
    EXPECT_FALSE(rig.run());
    // Columns 60 to 77 reach right up to the frame, so padding to 18 also catches a figure that
    // spills past its place or leftovers behind it.
    std::string want = c.total;
    want.resize(18, ' ');
    // Compared as raw code page bytes, because the sign for a division by zero is the single byte
    // EC in the table.
    EXPECT_EQ(rig.chars(c.row, 60, 18), want);
    EXPECT_EQ(rig.text(c.row + 1, 58, 20), std::string(20, ' '));
    EXPECT_EQ(rig.text(kB, 58, 20), "╡(A)nother / (Q)uit╞");
    EXPECT_EQ(rig.refusals(), c.refusals);
  }
}

// The arithmetic of one step on its own, for the signs an entry typed in the
// field never has (it holds digits and a point only) but a step must still
// get right.
TEST(Calc, OneStepOfTheTape) {
  struct Case {
    const char* label;
    double total;
    char op;
    double entry, want;
    bool by_zero;
  };
  const Case cases[] = {
      {"plus", 2, '+', 3, 5, false},
      {"minus below zero", 3, '-', 5, -2, false},
      {"times a negative", 4, '*', -2.5, -10, false},
      {"divide", 10, '/', 4, 2.5, false},
      {"divide by a negative", 10, '/', -2, -5, false},
      {"a negative total divided", -10, '/', 4, -2.5, false},
      {"a tiny divisor is no zero", 1, '/', 1e-300, 1e300, false},
      {"a tiny negative divisor is no zero", 1, '/', -1e-300, -1e300, false},
      {"divide by zero", 5, '/', 0, 0, true},
      {"divide by minus zero", 5, '/', -0.0, 0, true},
      {"equals keeps the total", 7, '=', 9, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // combine() only ever sets the flag and never clears it, so it must start false for each step.
    // calculation() does the same with division_failed before each entry.
    bool by_zero = false;
    // The comparison allows a few units in the last place, since 1 / 1e-300 need not round to
    // exactly 1e300. The minus zero case counts as a division by zero because -0.0 compares equal
    // to 0.
    EXPECT_DOUBLE_EQ(combine(c.total, c.op, c.entry, by_zero), c.want);
    EXPECT_EQ(by_zero, c.by_zero);
  }
}

// The "=" becomes the pending operator, and the entry after it is shown but not combined. The rows
// read 7, + 5, = 12, = 9, = 12, and the calculation then ends whichever operator closed that last
// entry.
TEST(Calc, EqualsAsksForOneMoreEntryThatIsNotUsed) {
  Rig rig;
  rig.script("7+5=9\r");
  EXPECT_FALSE(rig.run());
  EXPECT_EQ(rig.text(11, 60, 15), "=         12.00");
  EXPECT_EQ(rig.text(12, 60, 15), "=          9.00");
  EXPECT_EQ(rig.text(13, 60, 15), "=         12.00");
}

TEST(Calc, TotalsBeyondEveryNumberShowOverflow) {
  // Thirty-two factors of 10^10 pass the largest double.
  std::string factors;
  // Each factor is exactly kEntryLimit, the largest entry the field lets go. Together with the
  // first entry they make 10^330, past the double's limit of about 1.8 * 10^308, so the total
  // becomes infinite on the way.
  for (int i = 0; i < 32; ++i) factors += "*10000000000";
  struct Case {
    const char* label;
    std::string keys;
  } cases[] = {
      {"not a number: infinity times 0", "10000000000" + factors + "*0\r"},
      {"minus infinity", "0-10000000000" + factors + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.script(c.keys);
    EXPECT_FALSE(rig.run());
    // Infinity times 0 is no number, and fails the test total <= kTotalLimit. Minus infinity
    // passes that test and is caught by the isfinite check instead. The tape has long been
    // scrolling by then, so the last total stands on the row just above the border.
    EXPECT_EQ(rig.text(kB - 1, 60, 15), "=%%%%%%%%%%%%%%");
    EXPECT_EQ(rig.text(kB - 1, 75, 3), "   ");
    EXPECT_EQ(rig.text(kB - 1, kL + 21, 1), "║");
  }
}

TEST(Calc, EntryAboveTheLimitCannotLeaveTheField) {
  Rig rig;
  rig.script("99999999999\r\x1b");
  EXPECT_FALSE(rig.run());
  // One refusal for Enter and one for Esc: even Esc cannot close the calculator while the field
  // holds too large an entry.
  EXPECT_EQ(rig.refusals(), 2);
  EXPECT_EQ(rig.text(kF, 62, 13), "99999999999  ");
  EXPECT_EQ(rig.attr(kF, 62), 112);
  EXPECT_EQ(rig.text(kF, 61, 1), " ");
  EXPECT_EQ(rig.text(kB, 58, 20), "═╡ F7 for Printer ╞═");

  // One digit less is taken; 10,000,000,000 itself is not above the limit.
  Rig shorter;
  // Backspace leaves ten nines, 9,999,999,999, which is just below the limit of 10,000,000,000.
  shorter.script("99999999999\b\r");
  EXPECT_FALSE(shorter.run());
  EXPECT_EQ(shorter.text(kF, 60, 15), "  9999999999.00");
  Rig limit;
  limit.script("10000000000+");
  EXPECT_FALSE(limit.run());
  EXPECT_EQ(limit.refusals(), 0);
  EXPECT_EQ(limit.text(kF, 60, 15), " 10000000000.00");
}

TEST(Calc, TapeScrollsTwoRowsFromTheNinthEntry) {
  struct Case {
    int entries;
    const char* first_row;  // row 9 after the last total
    const char* last_total;
  };
  // From the second on, entry n goes to row 2n + 6. The eighth lands on 22, the last row that
  // leaves room for its total above the border. The ninth would land on 24, so the tape moves up
  // two rows and row 9 then shows what stood on row 11, the total 2.00.
  const Case cases[] = {
      {8, "           1.00", "=          8.00"},
      {9, "=          2.00", "=          9.00"},
      {10, "=          3.00", "=         10.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    std::string keys;
    for (int i = 1; i < c.entries; ++i) keys += "1+";
    keys += "1\r";
    Rig rig;
    rig.script(keys);
    EXPECT_FALSE(rig.run());
    EXPECT_EQ(rig.text(kF, 60, 15), c.first_row);
    EXPECT_EQ(rig.text(kB - 2, 60, 15), "+          1.00");
    EXPECT_EQ(rig.text(kB - 1, 60, 15), c.last_total);
    // The scrolled area begins two rows below the top border, so the row between them must stay
    // blank.
    EXPECT_EQ(rig.text(kT + 1, kL, 22), "║                    ║");
    EXPECT_EQ(rig.text(kB, kL, 1), "╚");
    for (int r = kT + 1; r < kB; ++r) ASSERT_EQ(rig.attr(r, 58), kW) << r;
  }
}

TEST(Calc, EndPromptKeys) {
  struct Case {
    const char* label;
    const char* keys;  // after the end of a calculation
    bool closed;
    bool another;
  };
  const Case cases[] = {
      {"Q closes", "Q", true, false},
      {"q closes", "q", true, false},
      {"Esc closes", "\x1b", true, false},
      {"other keys are ignored", "x<F7>\r", false, false},
      {"A starts another", "A", false, true},
      {"a starts another", "a", false, true},
      {"ignored keys, then q", "z<Up>q", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.script("12+30\r").script(c.keys);
    // run() is true only when CALC returned by itself, so an ignored key shows as false: the
    // prompt was still asking when the script ended.
    EXPECT_EQ(rig.run(), c.closed);
    if (c.closed) continue;
    if (c.another) {
      EXPECT_EQ(rig.text(kB, kL, 22), "╚═╡ F7 for Printer ╞═╝");
      for (int r = kT + 1; r < kB; ++r)
        EXPECT_EQ(rig.text(r, kL, 22), "║                    ║") << r;
      EXPECT_EQ(rig.attr(kF, 62), 112);
      // Only the new entry field has its own colour; the row below must be back in the window's,
      // as VIDFILL left it.
      EXPECT_EQ(rig.attr(kF + 1, 62), kW);
      EXPECT_TRUE(rig.machine.cursor_visible());
    } else {
      EXPECT_EQ(rig.text(kB, 58, 20), "╡(A)nother / (Q)uit╞");
    }
  }
}

TEST(Calc, AnotherCalculationStartsFromZero) {
  Rig rig;
  rig.script("12+30\ra5+5\r");
  EXPECT_FALSE(rig.run());
  // The first entry replaces the total and starts again on row 9, so nothing of the earlier 42.00
  // enters the 10.00 below.
  EXPECT_EQ(rig.text(kF, 60, 15), "           5.00");
  EXPECT_EQ(rig.text(kF + 2, 60, 15), "=         10.00");
}

TEST(Calc, KeyTypedAheadClosesAtTheEndPrompt) {
  Rig rig;
  rig.script("12+30\r");
  // The same "a" would start another calculation if pressed at the prompt. Here it is already
  // waiting when another() makes its first check, and any key found there closes.
  rig.keys.ahead({pc::char_key('a')});
  EXPECT_TRUE(rig.run());
  // The key was taken by that check, so it does not remain for whoever called CALC.
  EXPECT_EQ(rig.machine.queued_keys(), 0u);
}

TEST(Calc, ScreenUnderTheWindowAndCursorComeBack) {
  struct Case {
    const char* label;
    const char* keys;
  };
  const Case cases[] = {
      {"Esc on the first entry", "\x1b"},
      {"Esc with an entry typed", "123\x1b"},
      {"Q after a calculation", "12+30\rq"},
      {"after scrolling and another calculation", "1+1+1+1+1+1+1+1+1+1\ra2/0\rq"},
      {"after the printer tape", "<F7>4*4\rQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    std::vector<uint16_t> before;
    // The whole screen is kept, characters and colours, so a write outside the window shows as
    // well as a cell that was not restored.
    for (int r = 0; r < pc::kRows; ++r)
      for (int col = 0; col < pc::kColumns; ++col) before.push_back(rig.machine.cell(0, r, col));
    rig.script(c.keys);
    EXPECT_TRUE(rig.run());
    size_t i = 0;
    for (int r = 0; r < pc::kRows; ++r)
      for (int col = 0; col < pc::kColumns; ++col, ++i) ASSERT_EQ(rig.machine.cell(0, r, col), before[i]) << r << "," << col;
    EXPECT_EQ(rig.con.csrlin(), 3);
    EXPECT_EQ(rig.con.pos(), 4);
  }
}

// ---- The entry field ----

struct EditRun {
  int code = 0;
  std::string line;
  int col = 0;
  // Tells a field ended by a key from one still waiting. CALCEDIT sets code and line only on
  // ending, so they keep their initial values when the script runs out first.
  bool ended = false;
};

constexpr int kFieldRow = 5, kFieldCol = 10;

EditRun edit(Rig& rig, std::string_view keys) {
  rig.script(keys);
  EditRun out;
  // Goes in as the field's first column and comes back as the cursor's column.
  out.col = kFieldCol;
  try {
    CALCEDIT(rig.con, 112, out.code, out.line, kFieldRow, out.col);
    out.ended = true;
  } catch (const pc::ScriptEnd&) {
  }
  return out;
}

TEST(CalcEdit, Keys) {
  struct Case {
    const char* label;
    const char* keys;
    const char* line;
    int col;  // cursor column at the end, counted from the field's first cell
    double value;
  };
  // Home and two Rights put the cursor on the third cell. Inserting there moves the rest right and
  // loses the thirteenth character; in the last cell nothing is moved. Typing in the last cell
  // steps beyond it, but show_cursor brings the cursor back, so a further digit overwrites the
  // same cell.
  const Case cases[] = {
      {"digits and a point", "1.5\r", "1.5          ", 3, 1.5},
      {"insert on the 3 of 12345", "12345<Home><Right><Right><Ins>9\r", "129345       ", 3, 129345},
      {"Delete on the 3 of 12345", "12345<Home><Right><Right><Del>\r", "1245         ", 2, 1245},
      {"Backspace on the 3 of 12345", "12345<Home><Right><Right>\b\r", "1 345        ", 1, 1345},
      {"overwrite on the 3 of 12345", "12345<Home><Right><Right>9\r", "12945        ", 3, 12945},
      {"insert drops the last cell", "0000000000012<Home><Ins>0\r", "0000000000001", 1, 1},
      {"insert in the last cell only writes it", "000000000001<Ins>5\r", "0000000000015", 12, 15},
      {"typing past the last cell overwrites it", "00000000000123\r", "0000000000013", 12, 13},
      {"End goes after the last character", "12<Home><End>3\r", "123          ", 3, 123},
      {"End on a blank field", "<End>5\r", "5            ", 1, 5},
      {"End on a full field stays in it", "0000000000012<Home><End>9\r", "0000000000019", 12, 19},
      {"Left stops at the first cell", "<Left><Left>7\r", "7            ", 1, 7},
      {"Right over blanks; blanks are skipped in the value", "<Right><Right>7\r", "  7          ", 3, 7},
      {"other characters do nothing", "1a 2\r", "12           ", 2, 12},
      {"other extended keys do nothing", "1<Up>2\r", "12           ", 2, 12},
      {"Backspace on the first cell does nothing", "\b1\r", "1            ", 1, 1},
      {"Backspace on a blank last cell takes the one before", "000000000001\b7\r", "000000000007 ", 12, 7},
      {"Backspace on a full last cell blanks it", "0000000000012\b5\r", "0000000000015", 12, 15},
      {"Delete in the last cell", "0000000000012<End><Del>\r", "000000000001 ", 12, 1},
      {"a second point ends the value", "1.2.3\r", "1.2.3        ", 5, 1.2},
      {"a blank field is 0", "\r", "             ", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    EditRun e = edit(rig, c.keys);
    ASSERT_TRUE(e.ended);
    EXPECT_EQ(e.code, kEditEnter);
    EXPECT_EQ(e.line, c.line);
    // The line is read back from the screen after an edit, so what is returned and what is seen
    // must agree.
    EXPECT_EQ(rig.text(kFieldRow, kFieldCol, kEntryCells), c.line);
    EXPECT_EQ(e.col, kFieldCol + c.col);
    EXPECT_DOUBLE_EQ(console::val(e.line), c.value);
  }
}

TEST(CalcEdit, EndingKeys) {
  struct Case {
    const char* keys;
    int code;
  };
  const Case cases[] = {
      {"+", kEditPlus}, {"-", kEditMinus}, {"*", kEditTimes}, {"/", kEditDivide}, {"=", kEditEquals},
      {"<F7>", kEditF7}, {"\r", kEditEnter}, {"\x1b", kEditEsc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Rig rig;
    EditRun e = edit(rig, std::string("42") + c.keys);
    ASSERT_TRUE(e.ended);
    EXPECT_EQ(e.code, c.code);
    // The ending key is reported by its code alone and leaves no character in the field.
    EXPECT_EQ(e.line, "42           ");
  }
}

TEST(CalcEdit, StartsBlankInItsAttributeAndShowsTheModeInTheCursor) {
  Rig rig;
  EditRun e = edit(rig, "5<Ins>");
  EXPECT_FALSE(e.ended);
  EXPECT_EQ(rig.text(kFieldRow, kFieldCol, kEntryCells), "5            ");
  for (int c = kFieldCol; c < kFieldCol + kEntryCells; ++c) EXPECT_EQ(rig.attr(kFieldRow, c), 112) << c;
  // The cell after the field keeps the rig's pattern colour, 4 * 13 + 22 = 74 for row 5, column
  // 23.
  EXPECT_NE(rig.attr(kFieldRow, kFieldCol + kEntryCells), 112);
  EXPECT_EQ(rig.machine.cursor_start(), 0);
  EXPECT_EQ(rig.machine.cursor_end(), 7);
  EXPECT_TRUE(rig.machine.cursor_visible());
  EXPECT_EQ(rig.con.pos(), kFieldCol + 1);

  Rig back;
  EXPECT_FALSE(edit(back, "<Ins><Ins>").ended);
  EXPECT_EQ(back.machine.cursor_start(), 7);
}

TEST(CalcEdit, RefusedEntryKeepsEditing) {
  Rig rig;
  // The operator, F7 and Esc are each refused while eleven nines stand in the field. Home and
  // Delete take one away, and the minus is then accepted.
  EditRun e = edit(rig, "99999999999+<F7>\x1b<Home><Del>-");
  ASSERT_TRUE(e.ended);
  EXPECT_EQ(rig.refusals(), 3);
  EXPECT_EQ(e.code, kEditMinus);
  EXPECT_EQ(e.line, "9999999999   ");
}

// ---- The printed tape ----

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

TEST(CalcTape, PrintedLinesByteForByte) {
  Rig rig;
  rig.script("<F7>12+30\rq");
  EXPECT_TRUE(rig.run());
  std::string expected = " \b";  // the printer test
  expected += blanks(11) + "        12.00\r\n";
  expected += blanks(8) + "  " + "         12.00 *\r\n";
  // The operator is printed in column 9 with no line end. The entry that follows tabs to column 12
  // on the same line, which gives the two blanks between them.
  expected += blanks(8) + "+" + blanks(2) + "        30.00\r\n";
  expected += blanks(8) + "= " + "         42.00 *\r\n";
  EXPECT_EQ(rig.printer.bytes(), expected);
  EXPECT_EQ(rig.printer.jobs(), 1);
}

TEST(CalcTape, DivisionByZeroAndOverflowOnPaper) {
  Rig rig;
  rig.script("<F7>5/0\r");
  EXPECT_FALSE(rig.run());
  EXPECT_EQ(rig.text(kB, 58, 20), "╡(A)nother / (Q)uit╞");
  const std::string& out = rig.printer.bytes();
  // The search starts before the closing line end, so it finds the end of the line before; two
  // characters further on the last line begins.
  EXPECT_EQ(out.substr(out.rfind("\r\n", out.size() - 3) + 2), blanks(8) + "= " + "             \xEC\r\n");

  // Paper has no limit of its own: the figure comes in full.
  Rig big;
  big.script("<F7>99999*9999999\r");
  EXPECT_FALSE(big.run());
  EXPECT_EQ(big.text(11, 61, 14), "%%%%%%%%%%%%%%");
  const std::string& b = big.printer.bytes();
  // 99999 * 9999999 is 999,989,900,001, twelve digits for a picture of eleven, hence the "%" in
  // front.
  EXPECT_EQ(b.substr(b.rfind("\r\n", b.size() - 3) + 2), blanks(8) + "= " + "%999989900001.00 *\r\n");
}

TEST(CalcTape, BorderFollowsThePrinter) {
  struct Case {
    const char* label;
    const char* keys;
    bool offline;
    const char* border;  // columns 58 to 77 of the bottom row
    size_t bytes;        // printed
    int jobs;
  };
  // Printed: the test's blank and backspace 2, an entry line 26, a total line 28, an operator 9.
  const Case cases[] = {
      {"F7 with the printer ready", "<F7>5", false, "══════╡ Print ╞═════", 2, 0},
      {"F7 again switches the tape off", "<F7>1+<F7>2+", false, "═╡ F7 for Printer ╞═", 2 + 26 + 28 + 9, 1},
      {"F7 waits for a printer that is off", "<F7>", true, "═╡ Turn printer on ╞", 0, 0},
      {"a key gives up the wait", "<F7>7", true, "═╡ Turn printer on ╞", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.printer.set_offline(c.offline);
    rig.script(c.keys);
    rig.keys.pause_ms(500);  // the wait goes on while no key comes
    EXPECT_FALSE(rig.run());
    EXPECT_EQ(rig.text(kB, 58, 20), c.border);
    EXPECT_EQ(rig.printer.bytes().size(), c.bytes);
    EXPECT_EQ(rig.printer.jobs(), c.jobs);
  }
}

TEST(CalcTape, KeyThatEndsThePrinterWaitIsUsedUp) {
  Rig rig;
  rig.printer.set_offline(true);
  // The 7 only ends the wait. What reaches the field is 5+5+, which makes 10.00; had the 7 been
  // kept, the total would be 80.00.
  rig.script("<F7>75+5+");
  EXPECT_FALSE(rig.run());
  EXPECT_EQ(rig.text(kF + 2, 60, 15), "=         10.00");
  EXPECT_EQ(rig.text(kB, 59, 19), "╡ Turn printer on ╞");
  EXPECT_TRUE(rig.printer.bytes().empty());
}

TEST(CalcTape, AnotherCalculationKeepsPrinting) {
  Rig rig;
  rig.script("<F7>1+2\ra3+4+");
  EXPECT_FALSE(rig.run());
  EXPECT_EQ(rig.text(kB, 58, 20), "═╡ F7 for Printer ╞═");
  const std::string& out = rig.printer.bytes();
  // The total of 1+2 is printed as 3.00 too, but with " *" behind it, so only the second
  // calculation's first entry can match this line. The printing state belongs to the calculator
  // and not to one calculation.
  EXPECT_NE(out.find(blanks(11) + "         3.00\r\n"), std::string::npos);
  EXPECT_NE(out.find(blanks(8) + "= " + "          7.00 *\r\n"), std::string::npos);
}

TEST(CalcTape, PrinterFailingMidTapeSwitchesTheTapeOff) {
  Rig rig;
  // The test's blank and backspace, the first entry line, then five bytes of the total line.
  rig.printer.fail_after(2 + 26 + 5);
  rig.script("<F7>12+30\r");
  EXPECT_FALSE(rig.run());
  EXPECT_EQ(rig.printer.bytes().size(), 33u);
  EXPECT_EQ(rig.printer.jobs(), 1);
  // The request for the printer was shown when the send failed, and the end prompt has since been
  // written over it. The second rig stops before that prompt to see the request itself.
  EXPECT_EQ(rig.text(kB, 58, 20), "╡(A)nother / (Q)uit╞");
  // The calculation went on with the tape off.
  EXPECT_EQ(rig.text(kF + 2, 60, 15), "=         42.00");

  Rig on_screen;
  on_screen.printer.fail_after(2 + 26 + 5);
  on_screen.script("<F7>12+");
  EXPECT_FALSE(on_screen.run());
  EXPECT_EQ(on_screen.text(kB, 59, 19), "╡ Turn printer on ╞");
  EXPECT_EQ(on_screen.text(kF + 1, 60, 1), "+");
}

TEST(CalcTape, UndeliveredTapeIsReported) {
  // Switched off with F7: the border asks for the printer instead of offering it.
  Rig off(true);
  off.script("<F7>1+<F7>");
  EXPECT_FALSE(off.run());
  EXPECT_EQ(off.text(kB, 59, 19), "╡ Turn printer on ╞");

  // On closing: the request stays up until a key, then the screen comes back.
  Rig closing(true);
  // Read before the run, while the pattern is still there; later checks compare with it to tell
  // whether the window covers this cell.
  uint16_t corner = closing.machine.cell(0, kT - 1, kL - 1);
  closing.script("<F7>1\r\x1b");
  EXPECT_FALSE(closing.run());
  EXPECT_EQ(closing.text(kB, 59, 19), "╡ Turn printer on ╞");
  EXPECT_NE(closing.machine.cell(0, kT - 1, kL - 1), corner);

  Rig closed(true);
  // The x is used up by the wait in close_tape, and only then is the screen restored.
  closed.script("<F7>1\r\x1bx");
  EXPECT_TRUE(closed.run());
  EXPECT_EQ(closed.machine.cell(0, kT - 1, kL - 1), corner);
}

}  // namespace
}  // namespace calc
