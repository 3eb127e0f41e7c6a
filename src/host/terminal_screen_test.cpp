// The screen writer: the bytes it sends for a frame, given a terminal
// description of the common kind (cursor addressing, column and row moves,
// erases, eight colours, line drawing, the newline glitch).
#include "host/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios.h"

namespace host::term {
namespace {

Caps common_caps() {
  Caps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.home = "\x1b[H";
  c.hpa = "\x1b[%i%p1%dG";
  c.vpa = "\x1b[%i%p1%dd";
  c.cub1 = "\b";
  c.cr = "\r";
  c.cub = "\x1b[%p1%dD";
  c.cuf = "\x1b[%p1%dC";
  c.cuu = "\x1b[%p1%dA";
  c.cud = "\x1b[%p1%dB";
  c.sgr0 = "\x1b[m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.rev = "\x1b[7m";
  c.smul = "\x1b[4m";
  c.setaf = "\x1b[3%p1%dm";
  c.setab = "\x1b[4%p1%dm";
  c.smacs = "\x1b(0";
  c.rmacs = "\x1b(B";
  c.ech = "\x1b[%p1%dX";
  c.el = "\x1b[K";
  c.clear = "\x1b[H\x1b[2J";
  c.bce = true;
  return c;
}

std::array<GlyphBytes, 256> ascii_glyphs() {
  std::array<GlyphBytes, 256> g;
  for (int code = 0x21; code < 0x7F; ++code) g[static_cast<size_t>(code)].text = std::string(1, static_cast<char>(code));
  g[0xC4] = GlyphBytes{"q", true};  // a horizontal line, drawn by the alternate set
  return g;
}

// A writer on an 80x25 terminal and the page it shows, all blank at first.
struct Screen {
  explicit Screen(Caps caps = common_caps(), Depth depth = Depth::k8) : writer(caps, depth, ascii_glyphs()) {
    writer.resize(pc::kRows, pc::kColumns);
  }
  void put(int row, int col, const std::string& text, uint8_t attr = 7) {
    for (size_t i = 0; i < text.size(); ++i)
      cells[static_cast<size_t>(row * pc::kColumns + col) + i] =
          static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | attr << 8);
  }
  // The bytes of one frame, the cursor put at (row, col) after it when given.
  std::string frame(int row = -1, int col = -1) {
    std::string out;
    writer.frame(cells, out);
    if (row >= 0) writer.move_to(row, col, out);
    return out;
  }
  ScreenWriter writer;
  std::vector<uint16_t> cells = std::vector<uint16_t>(pc::kRows * pc::kColumns, pc::kBlankCell);
};

TEST(ScreenWriter, TheFirstFrameClearsAndAFrameWithoutChangesSendsNothing) {
  Screen s;
  s.put(2, 9, "HELLO");
  // A rendition from nothing known, the clear in grey on black, then the text.
  const std::string whole = "\x1b[m\x1b[37m\x1b[40m\x1b(B\x1b[H\x1b[2J\x1b[3;10HHELLO";
  EXPECT_EQ(s.frame(), whole);
  EXPECT_EQ(s.frame(), "");
  s.writer.forget();
  EXPECT_EQ(s.frame(), whole);
}

// What the user sees change most: a character typed into a field, the
// seconds of the clock. Only the new glyph goes out, in the rendition the
// last frame left set: never a reset between two writes of one rendition.
TEST(ScreenWriter, ACharacterTypedAfterAnotherSendsOnlyItsGlyph) {
  struct Case {
    const char* what;
    int row, col;
    uint8_t attr;
    bool field;  // a field: the next glyph goes right of it, the cursor after it; else the cell changes
    const char* bytes;
  } cases[] = {
      {"a text field", 2, 19, 0x70, true, "M"},
      {"the clock's seconds", 0, 78, 0x0A, false, "\bM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    s.put(c.row, c.col, "K", c.attr);
    if (c.field) s.frame(c.row, c.col + 1);
    else s.frame();
    s.put(c.row, c.col + (c.field ? 1 : 0), "M", c.attr);
    EXPECT_EQ(c.field ? s.frame(c.row, c.col + 2) : s.frame(), c.bytes);
  }
}

TEST(ScreenWriter, ARenditionIsSetOncePerRunOfEqualCells) {
  Screen s;
  s.frame();
  s.put(6, 13, " 1) DATA ENTRY SCREEN ", 0x20);  // black on green
  s.put(8, 13, " 2) PRINT ", 0x0A);             // light green on black, bold on eight colours
  std::string out = s.frame();
  EXPECT_EQ(out,
            "\x1b[7;14H\x1b[30m\x1b[42m 1) DATA ENTRY SCREEN "
            "\x1b[9;14H\x1b[1m\x1b[32m\x1b[40m 2) PRINT ");
  // Bold off needs the reset, which takes the colours: set again, once.
  s.put(8, 13, " 2) PRINT ", 0x20);
  EXPECT_EQ(s.frame(), "\x1b[14G\x1b[m\x1b[30m\x1b[42m 2) PRINT ");
}

// Each move from where the last cell left the cursor, the cheapest the
// description offers.
TEST(ScreenWriter, TheCursorMovesTheCheapestWay) {
  struct Case {
    const char* what;
    int row, col;      // where the cursor goes after "ABCDEFGH" at (10, 30)
    const char* move;
  } cases[] = {
      {"nowhere", 10, 38, ""},
      {"one back", 10, 37, "\b"},
      {"eight back: a count", 10, 30, "\x1b[8D"},
      {"the margin", 10, 0, "\r"},
      {"over cells of the same rendition", 10, 40, "  "},
      {"far along the row", 10, 70, "\x1b[71G"},
      {"a row up, the same column", 9, 38, "\x1b[1A"},
      {"another row and column", 20, 5, "\x1b[21;6H"},
      {"the corner", 0, 0, "\x1b[H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    s.put(10, 30, "ABCDEFGH");
    s.frame();
    std::string out;
    s.writer.move_to(c.row, c.col, out);
    EXPECT_EQ(out, c.move);
  }
}

TEST(ScreenWriter, AfterTheLastColumnOnlyAnAbsoluteColumnIsSure) {
  Screen s;
  s.put(0, 79, "9");
  s.frame();
  s.put(0, 79, "8");
  // The cursor waits at the margin: no step back from there.
  EXPECT_EQ(s.frame(), "\x1b[80G8");
  Caps no_margins = common_caps();
  no_margins.am = false;
  Screen plain(no_margins);
  plain.put(0, 79, "9");
  plain.frame();
  plain.put(0, 79, "8");
  EXPECT_EQ(plain.frame(), "8") << "without margins the cursor stays on the last column";
}

TEST(ScreenWriter, WithoutTheNewlineGlitchTheLastCellIsLeftAlone) {
  Caps caps = common_caps();
  caps.xenl = false;
  Screen s(caps);
  s.put(24, 78, "YZ");
  std::string out = s.frame();
  EXPECT_NE(out.find('Y'), std::string::npos);
  EXPECT_EQ(out.find('Z'), std::string::npos) << "the screen would scroll";
}

TEST(ScreenWriter, RunsOfBlanksAreErasedWhereThatIsShorter) {
  Screen s;
  s.put(3, 0, std::string(80, 'X'));
  s.frame();
  s.put(3, 10, std::string(70, ' '));  // the rest of the row
  EXPECT_EQ(s.frame(), "\x1b[11G\x1b[K") << "the row is known after the last column, the column not";
  s.put(3, 0, std::string(10, ' ') + "Y");
  // One blank written, nine erased and stepped over: shorter than ten erased.
  EXPECT_EQ(s.frame(), "\r \x1b[9X\x1b[9CY");
  s.put(3, 11, "Z");
  s.put(3, 13, "Z");
  s.put(3, 12, " ");
  EXPECT_EQ(s.frame(), "Z Z") << "three cells: written, not erased";
}

TEST(ScreenWriter, WithoutBackgroundErasingEveryCellIsWritten) {
  Caps caps = common_caps();
  caps.bce = false;
  Screen s(caps);
  s.put(0, 0, "A");
  std::string out = s.frame();
  // Nothing is known of the cells the clear filled: each one is sent.
  EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
  EXPECT_GE(out.size(), static_cast<size_t>(pc::kRows * pc::kColumns));
  EXPECT_EQ(s.frame(), "");
}

TEST(ScreenWriter, LineDrawingIsSwitchedOnAndOffAroundItsRun) {
  Screen s;
  s.frame();
  s.put(4, 0, "\xC4\xC4\xC4" "A");
  EXPECT_EQ(s.frame(), "\x1b[5d\x1b(0qqq\x1b(BA");
}

TEST(ScreenWriter, MonochromeSendsRenditionsAndNoColours) {
  Screen s(common_caps(), Depth::kMono);
  s.frame();
  s.put(1, 0, "AB", 0x70);  // reverse
  s.put(1, 2, "C", 0x07);
  EXPECT_EQ(s.frame(), "\x1b[2d\x1b[7mAB\x1b[mC");
}

}  // namespace
}  // namespace host::term
