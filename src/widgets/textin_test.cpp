// The text field editor driven by key scripts on a bare machine.
#include <gtest/gtest.h>

#include "support/widget_rig.h"
#include "widgets/widgets.h"

namespace widgets {
namespace {

using namespace widgets::testing;

constexpr int kRow = 5;
constexpr int kCol = 10;
// Differs from the normal attribute, so a check with attrs(), which shows a match as A, tells the
// field's cells from their neighbours.
constexpr int kAttr = 0x70;

// returned is false when the keys ran out while the editor still waited. The tests then look only
// at the screen and cursor, not at text or exit_code.
struct Result {
  bool returned;
  std::string text;
  int exit_code;
};

// The cursor is placed before the run because the field starts there. text is a copy that TEXTIN
// changes by reference, so a caller's string such as padded keeps its value for the comparison
// afterwards. exit_code starts at -1, none of the three exit codes, so one that was never set
// shows.
Result textin(Rig& rig, std::string text, int max, const Keys& keys, int digits_only = 0, int upper = 0) {
  rig.keys.keys(keys);
  rig.con.locate(kRow, kCol);
  int exit_code = -1;
  bool returned = rig.run([&] { TEXTIN(rig.con, text, max, digits_only, upper, exit_code, kAttr); });
  return {returned, text, exit_code};
}

// want_cells needs exactly max characters, as check compares that many cells: "ABC" in a field of
// 5 is "ABC" and two blanks. want_text holds the content alone.
struct Case {
  const char* label;
  const char* text;
  int max;
  Keys keys;
  const char* want_text;
  int want_exit;
  const char* want_cells;  // the field's cells at the end
};

// Runs one case on a fresh machine and checks its text, exit code and cells.
void check(const Case& c, Rig& rig) {
  SCOPED_TRACE(c.label);
  Result r = textin(rig, c.text, c.max, c.keys);
  // A failed ASSERT leaves this helper only, not the test that called it, so the caller goes on to
  // its own checks and the next case.
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.text, c.want_text);
  EXPECT_EQ(r.exit_code, c.want_exit);
  EXPECT_EQ(rig.cells(kRow, kCol, c.max), c.want_cells);
}

TEST(Textin, EditsAndExits) {
  // Cells count from 0. In "AB" four Rights lead to cell 4, so a C there turns cells 2 and 3 into
  // content: "AB  C". With max 3, End stands on cell 2, the last, and C ends the field without
  // Enter. The literal "\x82" "B" is in two parts because a hex escape would take the B as a
  // further digit.
  const Case cases[] = {
      {"Enter keeps the text", "ABC", 5, {kEnterKey}, "ABC", kExitNext, "ABC  "},
      {"Tab is next", "ABC", 5, {kTabKey}, "ABC", kExitNext, "ABC  "},
      {"Down is next", "ABC", 5, {kDown}, "ABC", kExitNext, "ABC  "},
      {"Up is previous", "ABC", 5, {kUp}, "ABC", kExitPrevious, "ABC  "},
      {"Shift-Tab is previous", "ABC", 5, {kShiftTab}, "ABC", kExitPrevious, "ABC  "},
      {"Left in the first cell is previous, edits kept", "ABC", 5, {ch('X'), kLeft, kLeft}, "XBC", kExitPrevious,
       "XBC  "},
      {"Esc keeps the edits", "ABC", 5, {kRight, ch('q'), kEscKey}, "AqC", kExitEscape, "AqC  "},
      {"overwrite in place", "ABCDE", 8, {kRight, kRight, ch('x'), kEnterKey}, "ABxDE", kExitNext, "ABxDE   "},
      {"typing in the last cell ends the field", "AB", 3, {kEnd, ch('C')}, "ABC", kExitNext, "ABC"},
      {"Right past the last cell ends the field", "AB", 2, {kRight, kRight}, "AB", kExitNext, "AB"},
      {"skipped blanks become content", "AB", 10, {kRight, kRight, kRight, kRight, ch('C'), kEnterKey}, "AB  C",
       kExitNext, "AB  C     "},
      {"trailing blanks of the content are kept", "AB  ", 6, {kEnterKey}, "AB  ", kExitNext, "AB    "},
      {"End then typing appends", "AB", 6, {kEnd, ch('C'), kEnterKey}, "ABC", kExitNext, "ABC   "},
      {"Home goes to the first cell", "ABC", 6, {kEnd, kHome, ch('X'), kEnterKey}, "XBC", kExitNext, "XBC   "},
      {"Del closes the gap", "ABCDE", 8, {kRight, kDel, kEnterKey}, "ACDE", kExitNext, "ACDE    "},
      {"Del beyond the content does nothing", "AB", 5, {kEnd, kDel, kEnterKey}, "AB", kExitNext, "AB   "},
      {"Backspace removes the character before", "ABC", 5, {kEnd, kBack, kEnterKey}, "AB", kExitNext, "AB   "},
      {"Backspace in the first cell does nothing", "ABC", 5, {kBack, ch('X'), kEnterKey}, "XBC", kExitNext, "XBC  "},
      {"Backspace beyond the content only moves", "AB", 6, {kEnd, kRight, kBack, ch('Z'), kEnterKey}, "ABZ",
       kExitNext, "ABZ   "},
      {"Ctrl-End clears to the end of the content", "ABCDEF", 8, {kRight, kRight, kCtrlEnd, kEnterKey}, "AB",
       kExitNext, "AB      "},
      {"Ctrl-End beyond the content does nothing", "AB", 5, {kEnd, kCtrlEnd, kEnterKey}, "AB", kExitNext, "AB   "},
      {"insert pushes the rest right", "ABC", 8, {kRight, kIns, ch('x'), ch('y'), kEnterKey}, "AxyBC", kExitNext,
       "AxyBC   "},
      {"insert filling the field ends it", "ABCD", 5, {kRight, kIns, ch('X')}, "AXBCD", kExitNext, "AXBCD"},
      {"Ins off again overwrites", "ABC", 8, {kIns, kIns, ch('x'), kEnterKey}, "xBC", kExitNext, "xBC     "},
      {"insert goes off beyond the content", "AB", 8, {kIns, kEnd, kHome, ch('x'), kEnterKey}, "xB", kExitNext,
       "xB      "},
      {"other keys are ignored", "AB", 5, {ch('\x01'), kF7, pc::ext_key(59), kEnterKey}, "AB", kExitNext, "AB   "},
      {"characters above 127 are typed", "AB", 5, {ch('\x82'), kEnterKey}, "\x82" "B", kExitNext, "\x82" "B   "},
      {"Alt-R restores the text passed in", "HELLO", 8, {ch('J'), kDel, kEnd, ch('!'), kAltR, kEnterKey}, "HELLO",
       kExitNext, "HELLO   "},
      {"Alt-R edits again from the first cell", "HELLO", 8, {kEnd, kAltR, ch('J'), kEnterKey}, "JELLO", kExitNext,
       "JELLO   "},
      {"Alt-C blanks the field", "HELLO", 8, {kRight, kRight, kAltC, ch('A'), kEnterKey}, "A", kExitNext,
       "A       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    check(c, rig);
    // Cases without a final Enter must end on their last key and not before, so no key may be left
    // over.
    EXPECT_TRUE(rig.keys.done());
    EXPECT_FALSE(rig.machine.cursor_visible());
    EXPECT_EQ(rig.machine.cursor_start(), 6);
    EXPECT_EQ(rig.machine.cursor_end(), 7);
    EXPECT_EQ(rig.cursor_row(), kRow);
  }
}

// The keys by the codes the keyboard delivers, not by the names the editor
// gives them: an extended key is a NUL and its scan code.
TEST(Textin, ReadsTheKeysByTheirCodes) {
  // Takes a char so that a code can be written as the character of that value: 'O' is 79, '.' is
  // 46. Case counts: 'S' is 83, Del, while 's' is 115, Ctrl-Left.
  auto x = [](char scan) { return pc::ext_key(static_cast<uint8_t>(scan)); };
  auto c = [](int code) { return pc::char_key(static_cast<uint8_t>(code)); };
  // A move alone leaves no trace in the text, so an x typed after it marks where the cursor went.
  // For 115, End goes to cell 5, Ctrl-Left back to cell 3, and x replaces the C: "AB xD".
  const Case cases[] = {
      {"Shift-Tab is 15", "AB CD", 8, {x(15)}, "AB CD", kExitPrevious, "AB CD   "},
      {"Alt-C is 46", "AB CD", 8, {x('.'), c('Q'), c(13)}, "Q", kExitNext, "Q       "},
      {"Home is 71", "AB CD", 8, {x('O'), x('G'), c('x'), c(13)}, "xB CD", kExitNext, "xB CD   "},
      {"Up is 72", "AB CD", 8, {x('H')}, "AB CD", kExitPrevious, "AB CD   "},
      {"Left is 75", "AB CD", 8, {x('M'), x('K'), c('x'), c(13)}, "xB CD", kExitNext, "xB CD   "},
      {"Right is 77", "AB CD", 8, {x('M'), c('x'), c(13)}, "Ax CD", kExitNext, "Ax CD   "},
      {"End is 79", "AB CD", 8, {x('O'), c('x'), c(13)}, "AB CDx", kExitNext, "AB CDx  "},
      {"Down is 80", "AB CD", 8, {x('P')}, "AB CD", kExitNext, "AB CD   "},
      {"Ins is 82", "AB CD", 8, {x('R'), c('x'), c(13)}, "xAB CD", kExitNext, "xAB CD  "},
      {"Del is 83", "AB CD", 8, {x('S'), c(13)}, "B CD", kExitNext, "B CD    "},
      {"Ctrl-Left is 115", "AB CD", 8, {x('O'), x('s'), c('x'), c(13)}, "AB xD", kExitNext, "AB xD   "},
      {"Ctrl-Right is 116", "AB CD", 8, {x('t'), c('x'), c(13)}, "AB xD", kExitNext, "AB xD   "},
      {"Ctrl-End is 117", "AB CD", 8, {x('M'), x('u'), c(13)}, "A", kExitNext, "A       "},
      {"Alt-R is 19", "AB CD", 8, {c('x'), x(19), c(13)}, "AB CD", kExitNext, "AB CD   "},
      {"Backspace is 8", "AB CD", 8, {x('O'), c(8), c(13)}, "AB C", kExitNext, "AB C    "},
      {"Tab is 9", "AB CD", 8, {c('x'), c(9)}, "xB CD", kExitNext, "xB CD   "},
      {"Esc is 27", "AB CD", 8, {c('x'), c(27)}, "xB CD", kExitEscape, "xB CD   "},
  };
  for (const Case& k : cases) {
    Rig rig;
    check(k, rig);
  }
}

TEST(Textin, WordMoves) {
  // Ctrl-Right should stop at the next character that follows a blank and stay put when the
  // content has none, so in "AB  " the x lands in cell 0. Ctrl-Left goes to the start of the
  // current word, or of the word before when it is already at a start. In the first cell it does
  // nothing, where plain Left would end the field.
  const Case cases[] = {
      {"Ctrl-Right to the next word", "AB CD EF", 10, {kCtrlRight, ch('x'), kEnterKey}, "AB xD EF", kExitNext,
       "AB xD EF  "},
      {"Ctrl-Right from a blank", "AB  CD", 10, {kRight, kRight, kCtrlRight, ch('x'), kEnterKey}, "AB  xD", kExitNext,
       "AB  xD    "},
      {"Ctrl-Right on the last word stays", "AB CD", 10, {kCtrlRight, kCtrlRight, ch('x'), kEnterKey}, "AB xD",
       kExitNext, "AB xD     "},
      {"Ctrl-Right before trailing blanks stays", "AB  ", 10, {kCtrlRight, ch('x'), kEnterKey}, "xB  ", kExitNext,
       "xB        "},
      {"Ctrl-Left to the start of the word", "AB CD", 10, {kEnd, kCtrlLeft, ch('x'), kEnterKey}, "AB xD", kExitNext,
       "AB xD     "},
      {"Ctrl-Left over blanks to the word before", "AB CD", 10, {kEnd, kCtrlLeft, kCtrlLeft, ch('x'), kEnterKey},
       "xB CD", kExitNext, "xB CD     "},
      {"Ctrl-Left inside a word", "ABCD", 10, {kRight, kRight, kCtrlLeft, ch('x'), kEnterKey}, "xBCD", kExitNext,
       "xBCD      "},
      {"Ctrl-Left in the first cell stays", "AB", 10, {kCtrlLeft, ch('x'), kEnterKey}, "xB", kExitNext,
       "xB        "},
      {"Ctrl-Left from beyond the content", "AB", 10, {kEnd, kRight, kRight, kCtrlLeft, ch('x'), kEnterKey}, "xB",
       kExitNext, "xB        "},
  };
  for (const Case& c : cases) {
    Rig rig;
    check(c, rig);
  }
}

TEST(Textin, EmptyFieldTakesItsWidth) {
  const std::string typed25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  // Before any key: 25 blank cells in the attribute, the cursor on the first.
  Rig rig;
  EXPECT_FALSE(textin(rig, "", 25, {}).returned);
  EXPECT_EQ(rig.cells(kRow, kCol, 25), std::string(25, ' '));
  EXPECT_EQ(rig.attrs(kRow, kCol, 25, kAttr), std::string(25, 'A'));
  EXPECT_EQ(rig.attr(kRow, kCol + 25), console::kNormalAttr);
  EXPECT_EQ(rig.cursor_col(), kCol);
  EXPECT_TRUE(rig.machine.cursor_visible());

  Rig full;
  // No Enter is queued: the 25th letter falls in the last cell and ends the field by itself.
  Result r = textin(full, "", 25, typed(typed25));
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.text, typed25);
  EXPECT_EQ(r.exit_code, kExitNext);
  EXPECT_EQ(full.cells(kRow, kCol, 25), typed25);
}

// Blanks passed in count as content, so 5 letters and 5 blanks fill all 10 cells. That leaves no
// room to insert and no cell after the content for End to stop on.
TEST(Textin, FullFieldOfBlankPaddedText) {
  const std::string padded = "SMITH     ";  // a record field filled out with blanks
  {
    SCOPED_TRACE("End ends the field at once");
    Rig rig;
    Result r = textin(rig, padded, 10, {kEnd});
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.text, padded);
    EXPECT_EQ(r.exit_code, kExitNext);
  }
  {
    SCOPED_TRACE("Ins is refused");
    Rig rig;
    Result r = textin(rig, padded, 10, {kIns, ch('J'), kEnterKey});
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.text, "JMITH     ");
  }
  {
    SCOPED_TRACE("after a Del Ins works again");
    Rig rig;
    // Del drops the S and leaves 9 characters, so Ins is accepted. Z goes in before the M, brings
    // the text back to 10 and thereby ends the field.
    Result r = textin(rig, padded, 10, {kDel, kIns, ch('Z')});
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.text, "ZMITH     ");
    EXPECT_EQ(r.exit_code, kExitNext);
  }
  {
    SCOPED_TRACE("typing in the last cell ends the field");
    Rig rig;
    // Nine Rights go from cell 0 to cell 9, the last one; a tenth would end the field before the !
    // is typed.
    Keys to_last(9, kRight);
    Result r = textin(rig, padded, 10, to_last + Keys{ch('!')});
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.text, "SMITH    !");
    EXPECT_EQ(r.exit_code, kExitNext);
  }
}

TEST(Textin, InsertFillingTheFieldEndsWithTheCursorInside) {
  Rig rig;
  // Right puts the cursor on cell 1; x makes "AxBC" with the cursor on 2, y makes "AxyBC" with the
  // cursor on 3. The text is now 5 long and the field ends, although the cursor has not reached
  // cell 4, the last.
  Result r = textin(rig, "ABC", 5, {kRight, kIns, ch('x'), ch('y')});
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.text, "AxyBC");
  EXPECT_EQ(r.exit_code, kExitNext);
  EXPECT_EQ(rig.cursor_col(), kCol + 3);
}

TEST(Textin, TextLongerThanTheFieldIsNotEdited) {
  Rig rig;
  // The marks, the visible cursor and the shape 3 to 4 all differ from what an edited field
  // leaves, so a write, a hidden cursor or a new shape would show. Marking changes a cell's
  // attribute and keeps its character.
  rig.poison_now(kRow, kCol, 30);
  rig.con.show_cursor(true);
  rig.con.cursor_shape(3, 4);
  const std::string thirty(30, 'L');
  Result r = textin(rig, thirty, 25, {ch('X'), kEnterKey});
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.text, thirty);
  EXPECT_EQ(r.exit_code, kExitNext);
  EXPECT_EQ(rig.cells(kRow, kCol, 30), std::string(30, ' '));
  EXPECT_EQ(rig.attrs(kRow, kCol, 30, kAttr), std::string(30, 'p'));
  EXPECT_FALSE(rig.keys.done());  // no key was read
  EXPECT_TRUE(rig.machine.cursor_visible());
  EXPECT_EQ(rig.machine.cursor_start(), 3);
  EXPECT_EQ(rig.machine.cursor_end(), 4);
}

TEST(Textin, UpperCaseAndDigitsOnly) {
  {
    SCOPED_TRACE("upper case");
    Rig rig;
    // The { follows z directly in ASCII and must stay as it is: clearing bit 0x20 without a check
    // for a to z would turn it into [.
    Result r = textin(rig, "", 6, typed("qz1a{") + Keys{kEnterKey}, 0, 1);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.text, "QZ1A{");
    EXPECT_EQ(rig.cells(kRow, kCol, 6), "QZ1A{ ");
    EXPECT_TRUE(rig.machine.speaker_log().empty());
  }
  {
    SCOPED_TRACE("digits only refuses a letter with the note sequence");
    Rig rig;
    // End leaves the cursor on cell 2. The refused A must neither move it nor enter the text, so
    // the 5 lands on cell 2 and gives "125".
    Result r = textin(rig, "12", 6, {kEnd, ch('A'), ch('5'), kEnterKey}, 1, 0);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.text, "125");
    EXPECT_EQ(rig.cells(kRow, kCol, 6), "125   ");
    std::vector<int> tones;
    // Entries of frequency 0 are no notes and are skipped; the pitches and their order are
    // compared, not their lengths.
    for (const auto& e : rig.machine.speaker_log())
      if (e.freq_hz != 0) tones.push_back(e.freq_hz);
    EXPECT_EQ(tones, (std::vector<int>{659, 523}));
  }
  {
    SCOPED_TRACE("digits only takes every digit and nothing else silently");
    Rig rig;
    Result r = textin(rig, "", 12, typed("0123456789") + Keys{kEnterKey}, 1, 1);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.text, "0123456789");
    EXPECT_TRUE(rig.machine.speaker_log().empty());
  }
}

TEST(Textin, CursorShapes) {
  struct Shape {
    const char* label;
    bool mono;
    Keys keys;
    int start, end;
  };
  const Shape cases[] = {
      {"colour overwrite", false, {}, 6, 7},
      {"colour insert", false, {kIns}, 0, 7},
      {"colour insert off again", false, {kIns, kIns}, 6, 7},
      {"insert off when the cursor leaves the content", false, {kIns, kEnd}, 6, 7},
      {"insert refused beyond the content", false, {kEnd, kIns}, 6, 7},
      {"monochrome overwrite", true, {}, 12, 13},
      {"monochrome insert", true, {kIns}, 0, 13},
      {"Alt-C switches insert off", false, {kIns, kAltC}, 6, 7},
      {"Alt-R switches insert off", false, {kIns, kAltR}, 6, 7},
  };
  for (const Shape& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig(c.mono);
    // Starts from a hidden cursor in a shape no case expects, so both must come from the editor.
    rig.con.cursor_shape(3, 4);
    rig.con.show_cursor(false);
    Result r = textin(rig, "ABC", 8, c.keys);
    EXPECT_FALSE(r.returned);  // still editing
    EXPECT_TRUE(rig.machine.cursor_visible());
    EXPECT_EQ(rig.machine.cursor_start(), c.start);
    EXPECT_EQ(rig.machine.cursor_end(), c.end);
  }
  {
    SCOPED_TRACE("monochrome: the overwrite shape after the field");
    Rig rig(true);
    Result r = textin(rig, "ABC", 8, {kIns, kEnterKey});
    ASSERT_TRUE(r.returned);
    EXPECT_FALSE(rig.machine.cursor_visible());
    EXPECT_EQ(rig.machine.cursor_start(), 12);
    EXPECT_EQ(rig.machine.cursor_end(), 13);
  }
}

TEST(Textin, CursorFollowsThePosition) {
  struct Pos {
    const char* label;
    Keys keys;
    int col;  // from the field's first column
  };
  // End gives 5, the cell after the 5 characters of "AB CD", not the 4 of the D. Ctrl-Right stops
  // on the C in column 3.
  const Pos cases[] = {
      {"start", {}, 0},
      {"Right", {kRight, kRight}, 2},
      {"End", {kEnd}, 5},
      {"Home", {kEnd, kHome}, 0},
      {"typing", {ch('x'), ch('y')}, 2},
      {"Backspace", {kEnd, kBack}, 4},
      {"Alt-C", {kEnd, kAltC}, 0},
      {"Alt-R", {kRight, kRight, kAltR}, 0},
      {"Ctrl-Right", {kCtrlRight}, 3},
  };
  for (const Pos& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    EXPECT_FALSE(textin(rig, "AB CD", 10, c.keys).returned);
    EXPECT_EQ(rig.cursor_row(), kRow);
    EXPECT_EQ(rig.cursor_col(), kCol + c.col);
  }
}

// Each key writes only the cells that change: the field is marked just before
// the key and the marks left afterwards show what was written.
TEST(Textin, RedrawsOnlyWhatChanges) {
  struct Redraw {
    const char* label;
    const char* text;
    Keys keys;  // the last one is the key under test
    const char* want_attrs;
    const char* want_cells;
  };
  // In want_attrs A is a cell written in the field's attribute and p one still marked. Del at cell
  // 1 writes cells 1 to 7, up to the field's edge. Ctrl-End at cell 2 writes only 2 to 4, where
  // content was. An insertion at cell 1 of "ABCD" writes 1 to 4: the x and the shifted B, C and D.
  const Redraw cases[] = {
      {"overwrite writes one cell", "ABCDE", {kRight, kRight, ch('x')}, "ppAppppp", "ABxDE   "},
      {"typing past the content writes one cell", "AB", {kEnd, kRight, ch('x')}, "pppApppp", "AB x    "},
      {"Del redraws to the end of the field", "ABCDE", {kRight, kDel}, "pAAAAAAA", "ACDE    "},
      {"Backspace redraws to the end of the field", "ABCDE", {kRight, kRight, kBack}, "pAAAAAAA", "ACDE    "},
      {"Ctrl-End blanks the rest of the content", "ABCDE", {kRight, kRight, kCtrlEnd}, "ppAAAppp", "AB      "},
      {"insertion redraws the typed cell and the content after it", "ABCD", {kRight, kIns, ch('x')}, "pAAAAppp",
       "AxBCD   "},
      {"cursor moves write nothing", "AB CD", {kRight}, "pppppppp", "AB CD   "},
      {"word moves write nothing", "AB CD", {kCtrlRight}, "pppppppp", "AB CD   "},
      {"Ins writes nothing", "AB CD", {kIns}, "pppppppp", "AB CD   "},
      {"Alt-C redraws the whole field", "AB CD", {kRight, kAltC}, "AAAAAAAA", "        "},
      {"Alt-R redraws the whole field", "AB CD", {kDel, kAltR}, "AAAAAAAA", "AB CD   "},
  };
  for (const Redraw& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    // The number of keys picks the last one, 3 for Right, Right, x, so the first drawing and the
    // earlier keys are over when the marks go on. This must be set up before the run that reads
    // the keys.
    rig.poison_before(static_cast<int>(c.keys.size()), kRow, kCol, 8);
    EXPECT_FALSE(textin(rig, c.text, 8, c.keys).returned);
    EXPECT_EQ(rig.attrs(kRow, kCol, 8, kAttr), c.want_attrs);
    EXPECT_EQ(rig.cells(kRow, kCol, 8), c.want_cells);
  }
}

TEST(Textin, AttributeFFKeepsTheCellsColours) {
  Rig rig;
  // The marks stand for colours already on the screen: with attribute 255 the characters change to
  // "xB  " while the attributes stay "pppp".
  rig.poison_now(kRow, kCol, 4);
  rig.keys.keys({ch('x'), kEnterKey});
  rig.con.locate(kRow, kCol);
  std::string text = "AB";
  int exit_code = -1;
  // Calls TEXTIN directly because textin() always passes kAttr.
  ASSERT_TRUE(rig.run([&] { TEXTIN(rig.con, text, 4, 0, 0, exit_code, 255); }));
  EXPECT_EQ(rig.cells(kRow, kCol, 4), "xB  ");
  EXPECT_EQ(rig.attrs(kRow, kCol, 4, kAttr), "pppp");
}

TEST(Textin, LeavesTheLockIndicatorAlone) {
  Rig rig;
  // With both locks on, an editor that drew the indicator would fill columns 69 to 73 and 75 to 79
  // of row 25.
  rig.keys.flags(pc::kCapsLockBit | pc::kNumLockBit);
  Result r = textin(rig, "AB", 5, {ch('c'), kEnterKey});
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(rig.cells(25, 69, 11), std::string(11, ' '));
}

}  // namespace
}  // namespace widgets
