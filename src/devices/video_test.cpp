// The direct video routines on the emulated PC's video memory: which page
// and cursor each one uses, attribute 255, wrapping, frames, fills,
// scrolling, saving and reading back, and the adapter detection.
#include "devices/video.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_console.h"
#include "pc/bios.h"

namespace devices {
namespace {

// No front end: the routines never wait. Pages are named in every reader.
struct Pc : console::testing::TestConsole {
  // The argument picks the monochrome or colour machine; a test that names neither runs on the
  // colour one.
  explicit Pc(bool mono = false) : TestConsole({.mono = mono, .headless = false}) {}
  // Cells and cursors count from 1 here, as the routines' arguments do.
  uint16_t cell(int page, int row, int col) { return machine.cell(page, row - 1, col - 1); }
  // The low byte of a cell is its character and the high byte its attribute, the order in which
  // they lie in memory.
  uint8_t ch(int page, int row, int col) { return static_cast<uint8_t>(cell(page, row, col)); }
  uint8_t attr(int page, int row, int col) { return static_cast<uint8_t>(cell(page, row, col) >> 8); }
  void put(int page, int row, int col, uint16_t v) { machine.set_cell(page, row - 1, col - 1, v); }
  void cursor(int page, int row, int col) { machine.set_cursor(page, row - 1, col - 1); }
  // Sets only the BIOS byte that the routines consult, so a test can make another page active
  // without touching any cell or cursor.
  void active(int page) { machine.poke(pc::kBiosActivePage, static_cast<uint8_t>(page)); }
  // Every cell of a page in a colour of its own, so that kept attributes show.
  void paint(int page, uint8_t a) {
    // Fills the 25 rows of 80 columns with dots, so that a blank written by a routine can be told
    // from a cell it left alone.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) put(page, r, c, static_cast<uint16_t>(a << 8 | '.'));
  }
  std::string text(int page, int row, int col, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      // Counts cells from the start of the page, so a read can run past the last column. From row
      // 4, column 69, the index starts at 308, and the thirteenth cell is 320, row 5, column 1.
      int idx = (row - 1) * 80 + col - 1 + i;
      out += static_cast<char>(ch(page, idx / 80 + 1, idx % 80 + 1));
    }
    return out;
  }
};

// ---- Detection ----

TEST(VidInit, AnyRoutineDetectsTheAdapterFirstAndOnlyOnce) {
  // The lambdas below hold these by reference, so they must outlive the table of calls.
  std::vector<std::string> rows = {"r"};
  std::vector<uint16_t> buf;
  std::string text = "ab";
  struct Case {
    const char* name;
    std::function<void(Console&)> call;
  } cases[] = {
      {"VIDPRINT", [](Console& c) { VIDPRINT(c, "x", 7, -1); }},
      {"VIDWRITE", [](Console& c) { VIDWRITE(c, "x", 7); }},
      {"VIDROWS", [&](Console& c) { VIDROWS(c, rows.data(), 1, 1, 1, 7); }},
      {"VIDBOX", [](Console& c) { VIDBOX(c, 1, 1, 3, 3, 1, 7, -1); }},
      {"VIDFILL", [](Console& c) { VIDFILL(c, 1, 1, 1, 1, 7, -1); }},
      {"VIDCLEOL", [](Console& c) { VIDCLEOL(c, 7); }},
      {"VIDATTR", [](Console& c) { VIDATTR(c, 1, 1, 1, 1, 7, -1); }},
      {"VIDSAVE", [&](Console& c) { VIDSAVE(c, 1, 1, 1, 1, buf); }},
      {"VIDREST", [&](Console& c) { VIDREST(c, 1, 1, 1, 1, buf); }},
      {"VIDREAD", [&](Console& c) { VIDREAD(c, 1, 1, text); }},
      {"VIDSCRUP", [](Console& c) { VIDSCRUP(c, 1, 1, 2, 2, 1, -1); }},
  };
  for (bool mono : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mono ? " monochrome" : " colour"));
      // A new machine for each call, because detection is kept in the console and would already be
      // done for the second routine.
      Pc p(mono);
      EXPECT_EQ(p.con.video.detected, 0);
      // One cell, so that VIDREST has something to write for its rectangle of one.
      buf.assign(1, 0x0720);
      c.call(p.con);
      EXPECT_NE(p.con.video.detected, 0);
      EXPECT_EQ(p.con.video.segment, mono ? 0xB000 : 0xB800);
      EXPECT_EQ(p.con.video.retrace_port, 0);
      // A later call keeps what was found, even if the BIOS byte changed since.
      p.machine.poke(pc::kBiosCrtcPort, mono ? pc::kCrtcColour : pc::kCrtcMono);
      // The BIOS byte now names the other adapter, so a second detection would show as a changed
      // segment.
      c.call(p.con);
      EXPECT_EQ(p.con.video.segment, mono ? 0xB000 : 0xB800);
    }
  }
}

// ---- Text ----

TEST(VidPrint, WritesFromThePagesCursorWithoutMovingIt) {
  Pc p;
  p.paint(0, 0x1E);
  p.cursor(0, 4, 70);
  VIDPRINT(p.con, "ABCDEFGHIJKLMNO", 0x4F, -1);
  // 11 cells to the end of the row, the last 4 on the next one: nothing is clipped.
  EXPECT_EQ(p.text(0, 4, 69, 17), ".ABCDEFGHIJKLMNO.");
  EXPECT_EQ(p.attr(0, 4, 70), 0x4F);
  EXPECT_EQ(p.attr(0, 5, 4), 0x4F);
  EXPECT_EQ(p.attr(0, 5, 5), 0x1E);
  // The machine counts from 0, so 3 and 69 are the row 4 and column 70 set above.
  EXPECT_EQ(p.machine.cursor_row(0), 3);
  EXPECT_EQ(p.machine.cursor_col(0), 69);
}

TEST(VidPrint, EmptyTextAndAttribute255) {
  struct Case {
    const char* name;
    std::function<void(Console&, std::string_view, int)> call;
  } cases[] = {
      {"VIDPRINT", [](Console& c, std::string_view t, int a) { VIDPRINT(c, t, a, -1); }},
      {"VIDWRITE", [](Console& c, std::string_view t, int a) { VIDWRITE(c, t, a); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pc p;
    p.paint(0, 0x1E);
    p.cursor(0, 2, 2);
    c.call(p.con, "", 0x70);
    // An empty text must leave the cell whole, its attribute included, although the call asked for
    // 0x70.
    EXPECT_EQ(p.cell(0, 2, 2), 0x1E00 | '.');
    c.call(p.con, "xy", 255);
    EXPECT_EQ(p.cell(0, 2, 2), 0x1E00 | 'x');
    EXPECT_EQ(p.cell(0, 2, 3), 0x1E00 | 'y');
  }
}

TEST(VidWrite, WritesIntoPageZeroAtTheActivePagesCursor) {
  Pc p;
  p.active(1);
  // The two cursors stand at different places, so taking the wrong one would put the text in
  // another cell.
  p.cursor(1, 6, 10);
  p.cursor(0, 1, 1);
  VIDWRITE(p.con, "Hi", 0x0A);
  EXPECT_EQ(p.cell(0, 6, 10), 0x0A00 | 'H');
  EXPECT_EQ(p.cell(0, 6, 11), 0x0A00 | 'i');
  // 0x0720, a blank in attribute 7, is what an untouched cell holds here.
  EXPECT_EQ(p.cell(1, 6, 10), 0x0720);
  EXPECT_EQ(p.cell(0, 1, 1), 0x0720);
}

TEST(VidRows, AWindowOfEachStringOnConsecutiveRows) {
  Pc p;
  p.paint(0, 0x1E);
  p.cursor(0, 2, 1);
  // One string shorter than the window, one empty and one longer, to see blanks added, a whole row
  // of blanks and a cut at 80.
  std::vector<std::string> rows = {std::string(30, 'a'), "", std::string(100, 'c')};
  VIDROWS(p.con, rows.data(), 3, 1, 80, 78);
  EXPECT_EQ(p.text(0, 2, 1, 80), std::string(30, 'a') + std::string(50, ' '));
  EXPECT_EQ(p.text(0, 3, 1, 80), std::string(80, ' '));
  EXPECT_EQ(p.text(0, 4, 1, 80), std::string(80, 'c'));
  EXPECT_EQ(p.attr(0, 3, 80), 78);
  // The row after the third string must keep its dot, since the count was three.
  EXPECT_EQ(p.text(0, 5, 1, 1), ".");
}

TEST(VidRows, FirstCharacterWidthAndAttribute255) {
  struct Case {
    const char* label;
    int first, width;
    const char* want;
  } cases[] = {
      {"middle", 3, 4, "cdef"},
      {"past the end", 5, 4, "ef  "},
      {"wholly past the end", 9, 3, "   "},
      {"before the start", 0, 3, " ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Pc p;
    p.paint(0, 0x1E);
    p.cursor(0, 10, 20);
    std::string row = "abcdef";
    VIDROWS(p.con, &row, 1, c.first, c.width, 255);
    std::string want = c.want;
    // Reads one cell more than the window is wide; the dot there proves that the write stopped in
    // time.
    EXPECT_EQ(p.text(0, 10, 20, static_cast<int>(want.size()) + 1), want + ".");
    EXPECT_EQ(p.attr(0, 10, 20), 0x1E);
  }
}

TEST(VidRows, UsesPageZerosCursorWhateverPageIsActive) {
  Pc p;
  p.active(1);
  // Only page 0's cursor may decide the place, so the active page's cursor is put far away from
  // it.
  p.cursor(1, 20, 1);
  p.cursor(0, 3, 5);
  std::string row = "z";
  VIDROWS(p.con, &row, 1, 1, 1, 7);
  EXPECT_EQ(p.ch(0, 3, 5), 'z');
}

// ---- Frames, fills, attributes ----

TEST(VidBox, FrameStyles) {
  struct Case {
    // The style is passed as it stands. 42 is no frame style and is drawn as the character itself,
    // while 258 has the low byte 2 and must give the double frame.
    int style;
    uint8_t h, v, tl, tr, bl, br;
  } cases[] = {
      {1, 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9}, {2, 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
      {3, 0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE}, {4, 0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD},
      {42, 42, 42, 42, 42, 42, 42},            {256 + 2, 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Pc p;
    p.paint(0, 0x1E);
    VIDBOX(p.con, 5, 10, 8, 20, c.style, 0x70, -1);
    EXPECT_EQ(p.ch(0, 5, 10), c.tl);
    EXPECT_EQ(p.ch(0, 5, 20), c.tr);
    EXPECT_EQ(p.ch(0, 8, 10), c.bl);
    EXPECT_EQ(p.ch(0, 8, 20), c.br);
    // The corners are left out here, because they were checked above with characters of their own.
    for (int col = 11; col < 20; ++col) {
      EXPECT_EQ(p.ch(0, 5, col), c.h);
      EXPECT_EQ(p.ch(0, 8, col), c.h);
    }
    for (int row = 6; row < 8; ++row) {
      EXPECT_EQ(p.ch(0, row, 10), c.v);
      EXPECT_EQ(p.ch(0, row, 20), c.v);
      EXPECT_EQ(p.text(0, row, 11, 9), std::string(9, '.'));  // inside untouched
      EXPECT_EQ(p.attr(0, row, 11), 0x1E);
    }
    EXPECT_EQ(p.attr(0, 8, 20), 0x70);
    // This dot and the next lie just outside the left and bottom edges, so a frame one cell too
    // large would be noticed.
    EXPECT_EQ(p.ch(0, 5, 9), '.');
    EXPECT_EQ(p.ch(0, 9, 10), '.');
  }
}

TEST(VidBox, Attribute255DrawsOnlyTheCharacters) {
  Pc p;
  p.paint(0, 0x1E);
  VIDBOX(p.con, 1, 1, 3, 3, 1, 255, -1);
  // The painted attribute 0x1E stays in the high byte, and only the corner character in the low
  // byte is new.
  EXPECT_EQ(p.cell(0, 1, 1), 0x1EDA);
  EXPECT_EQ(p.cell(0, 2, 3), 0x1EB3);
}

TEST(VidFill, BlanksARectangle) {
  Pc p;
  p.paint(0, 0x1E);
  VIDFILL(p.con, 3, 4, 4, 6, 0x70, -1);
  // The two literals join into a dot, three blanks and a dot: columns 4 to 6 are blanked and their
  // neighbours on both sides are kept.
  EXPECT_EQ(p.text(0, 3, 3, 5), ". " "  .");
  EXPECT_EQ(p.text(0, 4, 4, 3), "   ");
  EXPECT_EQ(p.attr(0, 4, 6), 0x70);
  EXPECT_EQ(p.text(0, 5, 4, 1), ".");
  VIDFILL(p.con, 10, 1, 10, 2, 255, -1);
  EXPECT_EQ(p.cell(0, 10, 2), 0x1E20);
}

TEST(VidCleol, BlanksToTheEndOfTheRowAndLeavesTheCursor) {
  struct Case {
    const char* label;
    int col, attr;
    // Cells from the cursor to the end of the row, the cursor's own included: column 41 of 80
    // leaves 40.
    int blanked;
    uint8_t want_attr;
  } cases[] = {
      {"last column", 80, 0x70, 1, 0x70},
      {"first column", 1, 0x70, 80, 0x70},
      {"middle, characters only", 41, 255, 40, 0x1E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Pc p;
    p.paint(0, 0x1E);
    p.cursor(0, 12, c.col);
    VIDCLEOL(p.con, c.attr);
    EXPECT_EQ(p.text(0, 12, 1, 80), std::string(static_cast<size_t>(80 - c.blanked), '.') + std::string(static_cast<size_t>(c.blanked), ' '));
    EXPECT_EQ(p.attr(0, 12, 80), c.want_attr);
    // The first cell of the next row must survive, which catches a loop running one cell too far.
    EXPECT_EQ(p.text(0, 13, 1, 1), ".");
    EXPECT_EQ(p.machine.cursor_row(0), 11);
    EXPECT_EQ(p.machine.cursor_col(0), c.col - 1);
  }
}

TEST(VidCleol, WorksOnTheActivePage) {
  Pc p;
  p.paint(2, 0x1E);
  p.active(2);
  p.cursor(2, 1, 79);
  VIDCLEOL(p.con, 7);
  EXPECT_EQ(p.text(2, 1, 78, 3), ".  ");
  // The same cell on page 0 stays as it was, so the blanks went to the active page alone.
  EXPECT_EQ(p.cell(0, 1, 79), 0x0720);
}

TEST(VidAttr, SetsAttributesAndKeepsCharacters) {
  Pc p;
  p.paint(0, 0x1E);
  VIDATTR(p.con, 2, 2, 3, 3, 255, -1);
  // 255 is an ordinary attribute for this routine, so the high byte becomes 0xFF instead of
  // keeping 0x1E.
  EXPECT_EQ(p.cell(0, 2, 2), 0xFF00 | '.');
  EXPECT_EQ(p.cell(0, 3, 3), 0xFF00 | '.');
  EXPECT_EQ(p.cell(0, 3, 4), 0x1E00 | '.');
  VIDATTR(p.con, 2, 2, 2, 2, 0x4E, -1);
  EXPECT_EQ(p.cell(0, 2, 2), 0x4E00 | '.');
}

// ---- Pages ----

TEST(VidPages, MinusOneAnd255) {
  // Active page 2. VIDPRINT and VIDBOX take only -1 as the active page; the
  // rectangle routines take any page whose low byte is 255.
  struct Case {
    const char* name;
    int page;
    // True when the page argument must be taken as the active page, which makes the first cell of
    // page 2 change.
    bool active;
    std::function<void(Console&, int)> call;
  };
  auto print = [](Console& c, int page) { VIDPRINT(c, "#", 0x70, page); };
  auto box = [](Console& c, int page) { VIDBOX(c, 1, 1, 3, 3, '#', 0x70, page); };
  auto fill = [](Console& c, int page) { VIDFILL(c, 1, 1, 1, 1, 0x70, page); };
  auto attr = [](Console& c, int page) { VIDATTR(c, 1, 1, 1, 1, 0x70, page); };
  // Scrolls both rows away. A scroll by one would copy an identical painted cell into the first
  // row, and the change could not be seen.
  auto scroll = [](Console& c, int page) { VIDSCRUP(c, 1, 1, 2, 1, 2, page); };
  Case cases[] = {
      {"VIDPRINT -1", -1, true, print},  {"VIDPRINT 0xFFFF", 0xFFFF, true, print},
      {"VIDPRINT 255", 255, false, print}, {"VIDBOX -1", -1, true, box},
      {"VIDBOX 255", 255, false, box},   {"VIDFILL -1", -1, true, fill},
      {"VIDFILL 255", 255, true, fill},  {"VIDFILL 511", 511, true, fill},
      {"VIDATTR -1", -1, true, attr},    {"VIDATTR 255", 255, true, attr},
      {"VIDSCRUP -1", -1, true, scroll}, {"VIDSCRUP 255", 255, true, scroll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pc p;
    p.paint(2, 0x1E);
    p.active(2);
    c.call(p.con, c.page);
    uint16_t before = 0x1E00 | '.';
    // The first cell is enough to tell: each call writes there if it reaches page 2, since that
    // page's cursor is also at its first cell.
    EXPECT_EQ(p.cell(2, 1, 1) != before, c.active);
  }
}

TEST(VidPages, AnotherPageIsUsedWithItsOwnCursor) {
  Pc p;
  // Only page 3's cursor is moved, so the text lands at row 5, column 6 only if that page's own
  // cursor is used.
  p.cursor(3, 5, 6);
  VIDPRINT(p.con, "P", 0x70, 3);
  VIDFILL(p.con, 1, 1, 1, 1, 0x40, 3);
  EXPECT_EQ(p.cell(3, 5, 6), 0x7000 | 'P');
  EXPECT_EQ(p.cell(3, 1, 1), 0x4020);
  EXPECT_EQ(p.cell(0, 5, 6), 0x0720);
}

TEST(VidPages, MonochromePagesLieOnePageSizeApartInItsSegment) {
  Pc p(true);
  // Each page gets an attribute of its own, so pages that overlapped would show the wrong value in
  // the check below.
  for (int page = 0; page < 4; ++page) VIDFILL(p.con, 1, 1, 1, 1, 0x10 + page, page);
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    // The attribute is the second byte of a cell, hence the 1. With pages of 4096 bytes, page 1 is
    // read at B1001.
    EXPECT_EQ(p.machine.peek(0xB0000 + static_cast<uint32_t>(page) * 4096 + 1), 0x10 + page);
  }
  // Nothing may reach the colour segment on a monochrome machine.
  EXPECT_EQ(p.machine.peek(0xB8001), 0);
}

// ---- Save, restore, read, scroll ----

TEST(VidSave, SavedCellsComeBackWhole) {
  Pc p;
  // Gives neighbouring cells different characters and attributes, so a shifted row or column would
  // show. The largest attribute, 25 * 7 + 80, is 255 and still fits in its byte.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) p.put(0, r, c, static_cast<uint16_t>((r * 7 + c) << 8 | (r + c)));
  std::vector<uint16_t> saved;
  VIDSAVE(p.con, 7, 57, 24, 78, saved);
  // Rows 7 to 24 and columns 57 to 78, both ends included, make 18 by 22 cells.
  ASSERT_EQ(saved.size(), 18u * 22u);
  EXPECT_EQ(saved[0], p.cell(0, 7, 57));
  EXPECT_EQ(saved[21], p.cell(0, 7, 78));
  // Element 22 is the first cell of the second row, which shows that the cells are stored row
  // after row.
  EXPECT_EQ(saved[22], p.cell(0, 8, 57));
  std::vector<uint16_t> before;
  // Takes the whole page, so the comparison at the end also catches a write outside the rectangle.
  VIDSAVE(p.con, 1, 1, 25, 80, before);
  VIDFILL(p.con, 7, 57, 24, 78, 0x70, -1);
  VIDBOX(p.con, 7, 57, 24, 78, 2, 0x70, -1);
  VIDREST(p.con, 7, 57, 24, 78, saved);
  std::vector<uint16_t> after;
  VIDSAVE(p.con, 1, 1, 25, 80, after);
  EXPECT_EQ(after, before);
}

TEST(VidRead, ReadsCharactersOnlyAndKeepsTheLength) {
  Pc p;
  p.paint(0, 0x1E);
  p.cursor(0, 1, 1);
  p.put(0, 3, 79, 0x70 << 8 | 'A');
  p.put(0, 3, 80, 0x70 << 8 | 'B');
  p.put(0, 4, 1, 0x70 << 8 | 'C');
  std::string text = "xxxx";
  VIDREAD(p.con, 3, 79, text);
  // Two characters come from the end of row 3, and the read goes on in row 4 with C and a painted
  // dot.
  EXPECT_EQ(text, "ABC.");
  std::string empty;
  VIDREAD(p.con, 3, 79, empty);
  EXPECT_EQ(empty, "");
}

TEST(VidScrup, ScrollsARectangleUp) {
  struct Case {
    const char* label;
    int lines;
    // A count equal to the height leaves nothing to move, so all four rows come out blank.
    const char* want[4];  // rows 2 to 5, columns 2 to 4
  } cases[] = {
      {"no lines", 0, {"abc", "def", "ghi", "jkl"}},
      {"one line", 1, {"def", "ghi", "jkl", "   "}},
      {"three lines", 3, {"jkl", "   ", "   ", "   "}},
      {"the whole height", 4, {"   ", "   ", "   ", "   "}},
      {"a count of 256 is 0", 256, {"abc", "def", "ghi", "jkl"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Pc p;
    p.paint(0, 0x1E);
    const char* rows[] = {"abc", "def", "ghi", "jkl"};
    // Each row gets its own attribute, 0x20 to 0x23, to tell cells that moved from cells that were
    // only blanked.
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 3; ++k) p.put(0, r + 2, k + 2, static_cast<uint16_t>((0x20 + r) << 8 | rows[r][k]));
    VIDSCRUP(p.con, 2, 2, 5, 4, c.lines, -1);
    for (int r = 0; r < 4; ++r) {
      // The dots in columns 1 and 5 show that the scroll stayed between its left and right edges.
      EXPECT_EQ(p.text(0, r + 2, 1, 5), std::string(".") + c.want[r] + ".");
    }
    // Whole cells move up; the freed rows keep their own attributes.
    int moved = (c.lines & 0xFF) < 4 ? c.lines & 0xFF : 0;
    // After one line the top row shows 0x21, brought up from the row below. With no lines, or with
    // all four, nothing moves and it keeps 0x20.
    EXPECT_EQ(p.attr(0, 2, 2), moved ? 0x20 + moved : 0x20);
    // The last row is either untouched or freed, and in both cases its own attribute remains.
    EXPECT_EQ(p.attr(0, 5, 4), 0x23);
    EXPECT_EQ(p.text(0, 1, 2, 3), "...");
    EXPECT_EQ(p.text(0, 6, 2, 3), "...");
  }
}

}  // namespace
}  // namespace devices
