// The amount editor driven by key scripts on a bare machine.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "support/widget_rig.h"
#include "widgets/widgets.h"

namespace widgets {
namespace {

using namespace widgets::testing;

// With 8 digits and 2 decimals the field takes 8 + 1 + 2 = 11 cells, columns 20 to 30. Position p
// of the editor is screen column kCol + p - 1, so the units position 8 lies in column 27.
constexpr int kRow = 7;
constexpr int kCol = 20;
constexpr int kAttr = 0x70;

// When the key script runs out while the editor still waits, returned is false. NUMIN has then
// assigned neither value nor exit_code, so both still hold what numin started with.
struct Result {
  bool returned;
  double value;
  int exit_code;
};

// NUMIN writes through references, here to the by-value parameters, so the results must be read
// after run. A corrected digit count stays in this copy and is not part of Result; a test that
// wants to see it has to call NUMIN itself.
Result numin(Rig& rig, double value, int digits, int decimals, const Keys& keys) {
  rig.keys.keys(keys);
  rig.con.locate(kRow, kCol);
  int exit_code = -1;
  bool returned = rig.run([&] { NUMIN(rig.con, rig.locks, value, digits, decimals, exit_code, kAttr); });
  return {returned, value, exit_code};
}

// The length of want_cells sets how many cells are compared. It has to cover the whole picture:
// digits plus decimals plus one for the point, or just the digits when decimals is 0.
struct Case {
  const char* label;
  double value;
  int digits, decimals;
  Keys keys;
  double want_value;
  int want_exit;
  const char* want_cells;
};

// Scripts without a closing Enter rely on the field ending by itself. For "123.45" the first three
// digits shift in at position 8, the point jumps to 10, 4 and 5 fill 10 and 11, and position 12 is
// past the length of 11, which ends the loop with the exit code set by start. With 11 digits and
// no decimals, the eleventh digit reaches cell 1, which turns entry off and steps to 12.
TEST(Numin, EntersAndExits) {
  const Case cases[] = {
      {"calculator-style 123.45 ends after the last decimal", 0, 8, 2, typed("123.45"), 123.45, kExitNext,
       "     123.45"},
      {"Enter at once keeps zero", 0, 8, 2, {kEnterKey}, 0, kExitNext, "        .00"},
      {"Enter at once keeps 12.5", 12.5, 8, 2, {kEnterKey}, 12.5, kExitNext, "      12.50"},
      {"more decimals come back as shown", 12.345, 8, 2, {kEnterKey}, 12.35, kExitNext, "      12.35"},
      {"Tab is next", 5, 8, 2, {kTabKey}, 5, kExitNext, "       5.00"},
      {"Down is next", 5, 8, 2, {kDown}, 5, kExitNext, "       5.00"},
      {"Up is previous", 5, 8, 2, {kUp}, 5, kExitPrevious, "       5.00"},
      {"Shift-Tab is previous", 5, 8, 2, {kShiftTab}, 5, kExitPrevious, "       5.00"},
      {"Esc returns the value as typed", 1234.5, 8, 2, {ch('9'), kEscKey}, 9234.5, kExitEscape, "    9234.50"},
      {"a digit over the first digit", 1234.5, 8, 2, {ch('9'), kEnterKey}, 9234.5, kExitNext, "    9234.50"},
      {"the point does nothing outside entry", 1234.5, 8, 2, {ch('.'), ch('9'), kEnterKey}, 9234.5, kExitNext,
       "    9234.50"},
      {"eleventh digit of 11 and 0 ends the field", 0, 11, 0, typed("12345678901"), 12345678901.0, kExitNext,
       "12345678901"},
      {"no point without decimals", 0, 11, 0, {ch('1'), ch('.'), ch('2'), kEnterKey}, 12, kExitNext, "         12"},
      {"minus then 5", 0, 8, 2, {ch('-'), ch('5'), kEnterKey}, -5, kExitNext, "      -5.00"},
      {"a second minus is ignored", 0, 8, 2, {ch('-'), ch('-'), ch('5'), kEnterKey}, -5, kExitNext, "      -5.00"},
      {"minus only where a blank stands before", 1234.5, 8, 2, {kRight, ch('-'), kEnterKey}, 1234.5, kExitNext,
       "    1234.50"},
      {"letters are ignored", 0, 8, 2, {ch('a'), ch('7'), ch('Z'), kF7, ch('\x01'), kEnterKey}, 7, kExitNext,
       "       7.00"},
      {"Del removes leading digits one by one", 1234.5, 8, 2, {kDel, kDel, kEnterKey}, 34.5, kExitNext,
       "      34.50"},
      {"blank removes the first digit", 1234.5, 8, 2, {ch(' '), kEnterKey}, 234.5, kExitNext, "     234.50"},
      {"Del with a digit on the left does nothing", 1234.5, 8, 2, {kRight, kDel, kEnterKey}, 1234.5, kExitNext,
       "    1234.50"},
      {"Del in a full field from the first cell", 12345678, 8, 0, {kDel, kEnterKey}, 2345678, kExitNext,
       " 2345678"},
      {"Left skips back over the point", 1234.5, 8, 2, {kRight, kRight, kRight, kRight, kLeft, ch('7'), kEnterKey},
       1237.5, kExitNext, "    1237.50"},
      {"Backspace moves like Left", 1234.5, 8, 2, {kRight, kBack, ch('8'), kEnterKey}, 8234.5, kExitNext,
       "    8234.50"},
      {"Left from the first digit goes one blank left", 1234.5, 8, 2, {kLeft, ch('6'), kEnterKey}, 61234.5,
       kExitNext, "   61234.50"},
      {"Left on a blank does nothing", 1234.5, 8, 2, {kLeft, kLeft, ch('7'), kEnterKey}, 71234.5, kExitNext,
       "   71234.50"},
      {"Left stops on the minus", -5, 8, 2, {kLeft, kLeft, ch('3'), kEnterKey}, 35, kExitNext, "      35.00"},
      {"Right past the last cell ends the field", 12, 2, 0, {kRight, kRight}, 12, kExitNext, "12"},
      {"Right ends calculator entry", 0, 8, 2, {kRight, ch('3'), ch('4')}, 0.34, kExitNext, "        .34"},
      {"Alt-C shows zero and restarts entry", 1234.5, 8, 2, {ch('9'), kAltC, ch('7'), ch('1'), kEnterKey}, 71,
       kExitNext, "      71.00"},
      {"a value below 1 keeps its decimals", 0.5, 8, 2, {ch('3'), kEnterKey}, 3.5, kExitNext, "       3.50"},
      {"one integer position", 0, 1, 2, typed("456"), 4.56, kExitNext, "4.56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new rig for each case keeps the screen, the lock state and unread keys of one case out of
    // the next.
    Rig rig;
    Result r = numin(rig, c.value, c.digits, c.decimals, c.keys);
    // An assertion here leaves the whole test, so later cases do not run; without a return the
    // value and exit code below would mean nothing.
    ASSERT_TRUE(r.returned);
    // The comparison is exact on purpose: the result is parsed from the decimal text in the field,
    // so 12.345 shown as 12.35 has to give the same double as the literal 12.35.
    EXPECT_EQ(r.value, c.want_value);
    EXPECT_EQ(r.exit_code, c.want_exit);
    EXPECT_EQ(rig.cells(kRow, kCol, static_cast<int>(std::string_view(c.want_cells).size())), c.want_cells);
    // This catches a field that ends too early, as keys would then be left in the script.
    EXPECT_TRUE(rig.keys.done());
    EXPECT_FALSE(rig.machine.cursor_visible());
    // The column is left out because it depends on how the field ended: running past the last cell
    // leaves the cursor one column behind the field.
    EXPECT_EQ(rig.cursor_row(), kRow);
  }
}

// The keys by the codes the keyboard delivers: an extended key is a NUL and its scan code.
TEST(Numin, ReadsTheKeysByTheirCodes) {
  // The scan code may be given as a number or as the character with the same code: 'H' is 72, and
  // '.' is 46, which here means Alt-C and not a typed point.
  auto x = [](char scan) { return pc::ext_key(static_cast<uint8_t>(scan)); };
  auto c = [](int code) { return pc::char_key(static_cast<uint8_t>(code)); };
  // A key that only moves is proved by the digit typed after it. 12.5 opens on position 7; Right
  // goes to 8, Left returns to 7, and 9 then replaces the 1 to give 92.5. Had Left been ignored,
  // the 9 would have replaced the 2.
  const Case cases[] = {
      {"Shift-Tab is 15", 12.5, 8, 2, {x(15)}, 12.5, kExitPrevious, "      12.50"},
      {"Alt-C is 46", 12.5, 8, 2, {x('.'), c('3'), c(13)}, 3, kExitNext, "       3.00"},
      {"Up is 72", 12.5, 8, 2, {x('H')}, 12.5, kExitPrevious, "      12.50"},
      {"Left is 75", 12.5, 8, 2, {x('M'), x('K'), c('9'), c(13)}, 92.5, kExitNext, "      92.50"},
      {"Right is 77", 12.5, 8, 2, {x('M'), c('9'), c(13)}, 19.5, kExitNext, "      19.50"},
      {"Down is 80", 12.5, 8, 2, {x('P')}, 12.5, kExitNext, "      12.50"},
      {"Del is 83", 12.5, 8, 2, {x('S'), c(13)}, 2.5, kExitNext, "       2.50"},
      {"Backspace is 8", 12.5, 8, 2, {x('M'), c(8), c('7'), c(13)}, 72.5, kExitNext, "      72.50"},
      {"Tab is 9", 12.5, 8, 2, {c(9)}, 12.5, kExitNext, "      12.50"},
      {"Esc is 27", 12.5, 8, 2, {c('4'), c(27)}, 42.5, kExitEscape, "      42.50"},
      {"Home, End and Ins do nothing here", 12.5, 8, 2, {x('G'), x('O'), x('R'), c('4'), c(13)}, 42.5, kExitNext,
       "      42.50"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Rig rig;
    Result r = numin(rig, k.value, k.digits, k.decimals, k.keys);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.value, k.want_value);
    EXPECT_EQ(r.exit_code, k.want_exit);
    EXPECT_EQ(rig.cells(kRow, kCol, 11), k.want_cells);
  }
}

// What the field shows and where the cursor stands while it waits for a key.
TEST(Numin, FieldAndCursorWhileEditing) {
  struct Wait {
    const char* label;
    double value;
    int digits, decimals;
    Keys keys;
    const char* want_cells;
    // Counted from 0, so it is the editor's position less one: 7 is the units position of an
    // 8-digit field, and 9 the first decimal.
    int want_col;  // from the field's first column
  };
  // Offset 8, the point, is not expected anywhere: before reading a key the loop steps from the
  // point to the next cell. That is why the eighth digit, which moves to position 9, and Right
  // from the units both end at offset 9. For -12.5 the cursor stands on the 1, since the minus is
  // not counted among the whole digits.
  const Wait cases[] = {
      {"zero shows blanks, point and zeros", 0, 8, 2, {}, "        .00", 7},
      {"a value below 1 has no leading zero", 0.25, 8, 2, {}, "        .25", 7},
      {"the cursor on the first digit", 1234.5, 8, 2, {}, "    1234.50", 4},
      {"a negative value", -12.5, 8, 2, {}, "     -12.50", 6},
      {"digits enter at the units", 0, 8, 2, typed("123"), "     123.00", 7},
      {"the point moves onto the decimals", 0, 8, 2, typed("12."), "      12.00", 9},
      {"eight digits jump over the point", 0, 8, 2, typed("12345678"), "12345678.00", 9},
      {"minus waits at the units", 0, 8, 2, {ch('-')}, "       -.00", 7},
      {"Alt-C goes back to the units", 1234.5, 8, 2, {kAltC}, "        .00", 7},
      {"overwrite moves right", 1234.5, 8, 2, {ch('5')}, "    5234.50", 5},
      {"Right from the units onto the decimals", 0, 8, 2, {kRight}, "        .00", 9},
      {"Del moves right", 1234.5, 8, 2, {kDel}, "     234.50", 5},
  };
  for (const Wait& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    // The script is used up and NUMIN still waits, so the checks below see the field in mid-edit.
    EXPECT_FALSE(numin(rig, c.value, c.digits, c.decimals, c.keys).returned);
    EXPECT_EQ(rig.cells(kRow, kCol, 11), c.want_cells);
    // Blanks count too: the field is drawn in its attribute over its full width, not just where
    // digits stand.
    EXPECT_EQ(rig.attrs(kRow, kCol, 11, kAttr), std::string(11, 'A'));
    EXPECT_EQ(rig.cursor_row(), kRow);
    EXPECT_EQ(rig.cursor_col(), kCol + c.want_col);
    EXPECT_TRUE(rig.machine.cursor_visible());
  }
}

// Calls NUMIN directly because the corrected digits come back by reference. With one integer
// position the 4 fills cell 1 at once, which ends calculator entry and carries the cursor over the
// point to cell 3. The typed point then does nothing, the 2 fills cell 3, and the field ends
// without Enter.
TEST(Numin, DigitsOfZeroBecomeOne) {
  Rig rig;
  rig.keys.keys({ch('4'), ch('.'), ch('2')});
  rig.con.locate(kRow, kCol);
  double value = 0;
  int digits = 0, exit_code = -1;
  ASSERT_TRUE(rig.run([&] { NUMIN(rig.con, rig.locks, value, digits, 1, exit_code, kAttr); }));
  EXPECT_EQ(digits, 1);
  EXPECT_EQ(value, 4.2);
  EXPECT_EQ(rig.cells(kRow, kCol, 3), "4.2");
}

TEST(Numin, MinusAloneReadsAsZero) {
  Rig rig;
  Result r = numin(rig, 0, 8, 2, {ch('-'), kEnterKey});
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.value, 0);
  // Needed beside the comparison above, since -0.0 == 0 holds. The sign goes because read_value
  // adds 0.0 to the parsed number.
  EXPECT_FALSE(std::signbit(r.value));
}

// Nine whole digits in eight positions give a start of 8 - 9 + 1 = 0, which is raised to 1, the
// cell of the mark. While the mark stands, read_value returns the passed value; the 1 typed there
// replaces it, and the text 13456789.25 is parsed instead.
TEST(Numin, ValueWiderThanTheFieldComesBackUnchanged) {
  Rig rig;
  Result r = numin(rig, 123456789.25, 8, 2, {kEnterKey});
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.value, 123456789.25);
  EXPECT_EQ(rig.cells(kRow, kCol, 11), "%3456789.25");
  // Typed over, the mark is gone and the field reads as it shows.
  Rig typed_over;
  r = numin(typed_over, 123456789.25, 8, 2, {ch('1'), kEnterKey});
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.value, 13456789.25);
  EXPECT_EQ(typed_over.cells(kRow, kCol, 11), "13456789.25");
}

// Only a damaged record holds such amounts; the field must still open and
// close, and a field left as it opened gives the value back bit for bit.
TEST(Numin, ValuesNoFieldCanShowComeBackUntouched) {
  struct Odd {
    const char* label;
    // Held as bits so that the sign of a zero and the payload of a NaN are part of the case.
    uint64_t bits;
    const char* want_cells;
    int want_col;  // where the cursor waits, from the field's first column
  };
  // Two rules bring these values back. The first six show the overflow mark, which makes
  // read_value return the passed value; the zeros and subnormals have no mark and depend on no key
  // having changed the text. An infinite value or NaN counts as 1000 digits wide, so its start is
  // raised to position 1.
  const Odd cases[] = {
      {"infinity", 0x7FF0000000000000, "%INF       ", 0},
      {"minus infinity", 0xFFF0000000000000, "%-INF      ", 0},
      {"NaN", 0x7FF8000000000000, "%NAN       ", 0},
      {"NaN with its sign and a payload", 0xFFF80000DEADBEEF, "%NAN       ", 0},
      {"signalling NaN", 0x7FF0000000000001, "%NAN       ", 0},
      {"the largest double", 0x7FEFFFFFFFFFFFFF, "%1.798D+308", 0},
      {"minus zero", 0x8000000000000000, "        .00", 7},
      {"the smallest subnormal", 0x0000000000000001, "        .00", 7},
      {"the smallest subnormal, negative", 0x8000000000000001, "      -0.00", 7},
  };
  for (const Odd& c : cases) {
    SCOPED_TRACE(c.label);
    const double value = std::bit_cast<double>(c.bits);
    Rig waiting;
    EXPECT_FALSE(numin(waiting, value, 8, 2, {}).returned);
    EXPECT_EQ(waiting.cells(kRow, kCol, 11), c.want_cells);
    EXPECT_EQ(waiting.cursor_col(), kCol + c.want_col);
    // None of these keys changes the text: one script leaves at once, one moves about before Esc,
    // and one leaves backwards.
    for (const Keys& keys : {Keys{kEnterKey}, Keys{kRight, kLeft, kEscKey}, Keys{kUp}}) {
      Rig rig;
      Result r = numin(rig, value, 8, 2, keys);
      ASSERT_TRUE(r.returned);
      // Compared as bits because a NaN is unequal even to itself and minus zero equals zero.
      EXPECT_EQ(std::bit_cast<uint64_t>(r.value), c.bits);
    }
  }
}

// Typed over, or cleared with Alt-C, such a field reads as it shows.
TEST(Numin, ValuesNoFieldCanShowTypedOver) {
  struct Typed {
    const char* label;
    double value;
    Keys keys;
    double want_value;
    const char* want_cells;
  };
  // Each script changes the text, by typing, Del or Alt-C, so the passed value must no longer come
  // back. In the last case the field opens as "-0.00" on the 0; the first Left reaches the minus,
  // the second stays there, and Del blanks it, leaving 0.00.
  const Typed cases[] = {
      {"a digit over the NaN mark", std::nan(""), {ch('7'), kEnterKey}, 7, "7NAN       "},
      {"Alt-C over infinity", INFINITY, {kAltC, ch('4'), kEnterKey}, 4, "       4.00"},
      {"Alt-C over minus zero gives zero", -0.0, {kAltC, kEnterKey}, 0, "        .00"},
      {"Alt-C over the smallest subnormal", 0x1p-1074, {kAltC, kEnterKey}, 0, "        .00"},
      {"a digit over minus zero", -0.0, {ch('3'), kEnterKey}, 3, "       3.00"},
      {"Del over the negative subnormal", -0x1p-1074, {kLeft, kLeft, kDel, kEnterKey}, 0, "       0.00"},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    Result r = numin(rig, c.value, 8, 2, c.keys);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.value, c.want_value);
    // The comparison above would accept minus zero as 0.
    EXPECT_FALSE(std::signbit(r.value));
    EXPECT_EQ(rig.cells(kRow, kCol, 11), c.want_cells);
  }
}

TEST(Numin, KeepsTheCursorShape) {
  Rig rig;
  rig.con.cursor_shape(2, 5);
  // Hidden beforehand, so that the editor has to switch the cursor on itself, and with the shape
  // set just before.
  rig.con.show_cursor(false);
  EXPECT_FALSE(numin(rig, 1, 8, 2, {ch('3')}).returned);
  EXPECT_TRUE(rig.machine.cursor_visible());
  EXPECT_EQ(rig.machine.cursor_start(), 2);
  EXPECT_EQ(rig.machine.cursor_end(), 5);
  Rig done;
  done.con.cursor_shape(2, 5);
  ASSERT_TRUE(numin(done, 1, 8, 2, {kEnterKey}).returned);
  EXPECT_FALSE(done.machine.cursor_visible());
  EXPECT_EQ(done.machine.cursor_start(), 2);
  EXPECT_EQ(done.machine.cursor_end(), 5);
}

TEST(Numin, RedrawsOnlyWhatChanges) {
  struct Redraw {
    const char* label;
    double value;
    Keys keys;  // the last one is the key under test
    // One letter for each cell: A where the field's attribute has been written again, p where the
    // poison still stands.
    const char* want_attrs;
    const char* want_cells;
  };
  // In calculator entry the second digit rewrites cells 1 to 8, seven shifted and the units, while
  // the point and decimals stay untouched. The typed point just moves the cursor, so after it the
  // 4 writes cell 10 alone.
  const Redraw cases[] = {
      {"a digit over a digit writes one cell", 1234.5, {ch('9')}, "ppppApppppp", "    9234.50"},
      {"a decimal writes one cell", 0, {ch('.'), ch('4')}, "pppppppppAp", "        .40"},
      {"calculator entry rewrites the integer positions", 0, {ch('1'), ch('2')}, "AAAAAAAAppp", "      12.00"},
      {"blank out writes one cell", 1234.5, {kDel}, "ppppApppppp", "     234.50"},
      {"moves write nothing", 1234.5, {kRight}, "ppppppppppp", "    1234.50"},
      {"Alt-C redraws the field", 1234.5, {kAltC}, "AAAAAAAAAAA", "        .00"},
  };
  for (const Redraw& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    // The count equals the script's length, which puts the poison just before the last key. Set
    // any earlier, it would be mixed up with the drawing done by start and by the keys before.
    rig.poison_before(static_cast<int>(c.keys.size()), kRow, kCol, 11);
    EXPECT_FALSE(numin(rig, c.value, 8, 2, c.keys).returned);
    EXPECT_EQ(rig.attrs(kRow, kCol, 11, kAttr), c.want_attrs);
    EXPECT_EQ(rig.cells(kRow, kCol, 11), c.want_cells);
  }
}

// The editor calls CAPNUM on every pass of its loop, also when no key has come, so a lock change
// has to show without any typing.
TEST(Numin, FollowsTheLocksWhileWaiting) {
  Rig rig;
  rig.machine.set_keyboard_flags(pc::kNumLockBit);
  // The script holds no key at all: the flags go off between two pauses while the editor is
  // polling.
  rig.keys.pause_ms(100).flags(0).pause_ms(100);
  EXPECT_FALSE(numin(rig, 0, 8, 2, {}).returned);
  // Num Lock was lit on the first pass and blanked as soon as it went off.
  EXPECT_EQ(rig.cells(25, 75, 5), "     ");
  EXPECT_EQ(rig.attrs(25, 75, 5, console::kNormalAttr), "AAAAA");
  EXPECT_EQ(rig.locks.last_num, 0);
  // The indicator is drawn on row 25, so the cursor must be back at the units position afterwards,
  // or the next digit would land outside the field.
  EXPECT_EQ(rig.cursor_row(), kRow);
  EXPECT_EQ(rig.cursor_col(), kCol + 7);

  Rig lit;
  lit.machine.set_keyboard_flags(pc::kNumLockBit | pc::kCapsLockBit);
  EXPECT_FALSE(numin(lit, 0, 8, 2, {}).returned);
  // Eleven cells from column 69 cover both indicators; NUM takes columns 75 to 79, the same five
  // cells that were read as blank above.
  EXPECT_EQ(lit.cells(25, 69, 11), " CAP   NUM ");
  EXPECT_EQ(lit.cursor_col(), kCol + 7);
}

}  // namespace
}  // namespace widgets
