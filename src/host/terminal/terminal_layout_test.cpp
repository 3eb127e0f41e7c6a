// Tests of the 25 program rows on a terminal of 24: the merge of row 25,
// the choice of rows where it clashes, and where the cursor lands.
#include "host/terminal/terminal_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace host::term {
namespace {

using pc::kColumns;
using pc::kRows;

// The low byte is the character, a blank, and the high byte the attribute, 7.
constexpr uint16_t kBlank = 0x0720;
// Its background is not black, so even the blanks around CAP count as visible and take part in a
// merge or a clash.
constexpr uint8_t kIndicatorAttr = 0x70;

Page blank_page() {
  Page p;
  p.fill(kBlank);
  return p;
}

// Writes text at row r, column c (from 1), in the attribute.
void put(Page& p, int r, int c, const std::string& text, uint8_t attr = 7) {
  // The index runs on in page order, so text longer than the rest of its row would spill into the
  // next one.
  for (size_t i = 0; i < text.size(); ++i)
    p[static_cast<size_t>((r - 1) * kColumns + c - 1) + i] =
        static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | attr << 8);
}

// The text of terminal row r (from 1) as the layout shows it.
std::string shown(const Layout& l, const Page& p, int r) {
  // Each column gives one character, attributes dropped, so substr(68, 5) is columns 69 to 73.
  std::string out;
  for (int c = 0; c < kColumns; ++c) out += static_cast<char>(l.cell(p, r - 1, c) & 0xFF);
  return out;
}

// The expected value depends on the depth as well as the cell: the mono cases turn on invisible,
// reverse and underline, the colour ones on the character and background.
TEST(TerminalLayout, BlankCells) {
  struct Case {
    const char* label;
    uint16_t cell;
    Depth depth;
    bool blank;
  };
  const Case cases[] = {
      {"blank in grey on black", 0x0720, Depth::k16, true},
      {"NUL", 0x0700, Depth::k16, true},
      {"no-break blank", 0x07FF, Depth::k16, true},
      {"blank on a grey bar", 0x7020, Depth::k16, false},
      {"blank on blue", 0x1720, Depth::k8, false},
      {"blank in bright white on black", 0x0F20, Depth::k16, true},
      {"a letter", 0x0741, Depth::k16, false},
      {"black on black hides a letter in mono", 0x0041, Depth::kMono, true},
      {"reverse blank in mono", 0x7020, Depth::kMono, false},
      {"underlined blank in mono", 0x0120, Depth::kMono, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(looks_blank(c.cell, c.depth), c.blank);
  }
}

TEST(TerminalLayout, TwentyFiveRowsOrMoreShowThePageAsItIs) {
  Page p = blank_page();
  // Rows 24 and 25 overlap here on purpose: with 25 terminal rows or more the clash must not
  // matter, and the default layout comes back.
  put(p, 25, 69, " CAP ", kIndicatorAttr);
  put(p, 24, 69, "CLASH");
  for (int rows : {25, 50}) {
    Layout l = lay_out(p, rows, 24, Depth::k16);
    EXPECT_EQ(l, Layout{});
    EXPECT_EQ(shown(l, p, 25).substr(68, 5), " CAP ");
    EXPECT_EQ(l.terminal_row(24), 24);
    EXPECT_EQ(l.terminal_row(0), 0);
  }
}

TEST(TerminalLayout, RowTwentyFiveMergesIntoBlankCellsOfRowTwentyFour) {
  Page p = blank_page();
  put(p, 1, 35, "DATA ENTRY SCREEN");
  put(p, 24, 1, "PRINT THIS RECORD? (Y/N)");
  put(p, 25, 69, " CAP ", kIndicatorAttr);
  // These five cells look blank, so they must neither cause a clash nor cover row 24.
  put(p, 25, 74, "     ");  // Num Lock off: blanks in the normal attribute
  Layout l = lay_out(p, 24, 23, Depth::k16);
  EXPECT_TRUE(l.merged);
  EXPECT_EQ(l.rows, 24);
  EXPECT_EQ(l.first, 0);
  EXPECT_EQ(shown(l, p, 1).substr(34, 17), "DATA ENTRY SCREEN");
  std::string last = shown(l, p, 24);
  EXPECT_EQ(last.substr(0, 24), "PRINT THIS RECORD? (Y/N)");
  EXPECT_EQ(last.substr(68, 5), " CAP ");
  EXPECT_EQ(l.cell(p, 23, 68) >> 8, kIndicatorAttr);  // the lit indicator keeps its look
  // Program rows 25 and 24 share the last terminal row, so a cursor on either one lands on 23.
  EXPECT_EQ(l.terminal_row(24), 23);
  EXPECT_EQ(l.terminal_row(23), 23);
  EXPECT_EQ(l.terminal_row(0), 0);
  // A blank row 25 leaves row 24 as it is.
  Page q = blank_page();
  put(q, 24, 57, "F7 for Printer");
  Layout m = lay_out(q, 24, -1, Depth::k16);
  EXPECT_TRUE(m.merged);
  EXPECT_EQ(shown(m, q, 24).substr(56, 14), "F7 for Printer");
}

// Row 24 has an R and row 25 a question mark in column 1, so no case can merge. The cursor picks
// the rows first; only when both choices would show it, or it is hidden, does a blank row 1 tip
// the choice.
TEST(TerminalLayout, WhereTheRowsClashTheRowsThatHoldTheCursor) {
  struct Case {
    const char* label;
    bool title;      // row 1 holds text
    int cursor_row;  // from 0; -1 hidden
    int want_first;
  };
  const Case cases[] = {
      {"cursor on row 25", true, 24, 1},
      {"cursor on row 1", false, 0, 0},
      {"cursor mid-screen, a title on row 1", true, 10, 0},
      {"cursor mid-screen, row 1 blank: nothing lost", false, 10, 1},
      {"cursor hidden, a title on row 1", true, -1, 0},
      {"cursor hidden, row 1 blank", false, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Page p = blank_page();
    if (c.title) put(p, 1, 1, "TITLE");
    put(p, 24, 1, "Redo from start");
    put(p, 25, 1, "?");
    Layout l = lay_out(p, 24, c.cursor_row, Depth::k16);
    EXPECT_FALSE(l.merged);
    EXPECT_EQ(l.first, c.want_first);
    // Exactly one of the two outer rows is dropped and reports -1: with first at 1, row 24 maps to
    // 24 - 1 = 23 and row 0 to none.
    EXPECT_EQ(l.terminal_row(24), c.want_first == 1 ? 23 : -1);
    EXPECT_EQ(l.terminal_row(0), c.want_first == 1 ? -1 : 0);
    EXPECT_EQ(shown(l, p, 24).substr(0, 1), c.want_first == 1 ? "?" : "R");
    // A visible cursor must land on a shown row in every case; a hidden one has no row to look up.
    if (c.cursor_row >= 0) {
      EXPECT_GE(l.terminal_row(c.cursor_row), 0);
    }
  }
}

TEST(TerminalLayout, AColouredBlankOfRowTwentyFiveClashesWithText) {
  Page p = blank_page();
  put(p, 1, 1, "TITLE");
  put(p, 24, 10, "TEXT");
  put(p, 25, 10, " ", 0x10);  // a blank on blue is something to see
  EXPECT_FALSE(lay_out(p, 24, 5, Depth::k16).merged);
  // The same cell with a black background no longer counts as visible, so the attribute alone
  // turns the clash into a merge.
  put(p, 25, 10, " ", 0x07);
  EXPECT_TRUE(lay_out(p, 24, 5, Depth::k16).merged);
}

// A row taken whole is the row cell by cell, in each kind of layout.
TEST(TerminalLayout, ARowTakenWholeIsTheRowCellByCell) {
  // The four cases reach each path of row_cells: the merged last row, and the straight copy with
  // first at 0 and at 1.
  struct Case {
    const char* label;
    int terminal_rows;
    bool clash;
    int cursor_row;
  };
  const Case cases[] = {
      {"twenty-five rows", 25, false, 3},
      {"row 25 merged into row 24", 24, false, 3},
      {"rows 2 to 25", 24, true, 24},
      {"rows 1 to 24", 24, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Page p = blank_page();
    // The starting column shifts with the row number, so a copy taken from the wrong row or offset
    // differs in position as well as in digits.
    for (int r = 1; r <= kRows; ++r) put(p, r, 1 + r % 7, "ROW " + std::to_string(r));
    // ROW 24 starts at column 1 + 24 % 7 = 4 and ROW 25 at column 5, so they would overlap.
    // Blanking columns 1 to 10 of row 24 removes the clash and lets the merge case merge.
    if (!c.clash) put(p, 24, 1, std::string(10, ' '));
    put(p, 25, 40, "LOCKS", kIndicatorAttr);
    // Written over the same columns as LOCKS, so rows 24 and 25 cannot merge.
    if (c.clash) put(p, 24, 40, "CLASH");
    Layout l = lay_out(p, c.terminal_rows, c.cursor_row, Depth::k16);
    for (int r = 0; r < l.rows; ++r) {
      SCOPED_TRACE(r);
      // row_cells writes a full kColumns cells whatever the layout, so the buffer must hold that
      // many.
      uint16_t row[kColumns];
      l.row_cells(p, r, row);
      for (int col = 0; col < kColumns; ++col) ASSERT_EQ(row[col], l.cell(p, r, col)) << col;
    }
  }
}

}  // namespace
}  // namespace host::term
