// The screen writer: the bytes it sends for a frame, given a terminal
// description of the common kind (cursor addressing, column and row moves,
// erases, eight colours, line drawing, the newline glitch).
#include "host/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A terminal of the common kind as its bytes make it: each cell's character
// and background (-1: the terminal's own). Cells no byte reached show '#'.
class Replay {
 public:
  Replay(int rows, int cols, bool bce) : rows_(rows), cols_(cols), bce_(bce) {
    cells_.assign(static_cast<size_t>(rows * cols), Cell{'#', 3});
  }
  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      char b = bytes[i];
      if (b == '\r') col_ = 0;
      else if (b == '\b') col_ = std::max(col_ - 1, 0);
      else if (b != '\x1b') put(b);
      else if (bytes[i + 1] == '(') i += 2;
      else i = csi(bytes, i + 2);
    }
  }
  char ch(int r, int c) const { return at(r, c).ch; }
  int bg(int r, int c) const { return at(r, c).bg; }
  std::string text(int r, int c, int n) const {
    std::string out;
    for (int k = 0; k < n; ++k) out += ch(r, c + k);
    return out;
  }

 private:
  struct Cell {
    char ch;
    int bg;
  };
  Cell& at(int r, int c) { return cells_[static_cast<size_t>(r * cols_ + c)]; }
  const Cell& at(int r, int c) const { return cells_[static_cast<size_t>(r * cols_ + c)]; }
  void put(char b) {
    if (wrap_) {
      wrap_ = false;
      col_ = 0;
      row_ = std::min(row_ + 1, rows_ - 1);
    }
    at(row_, col_) = Cell{b, bg_};
    if (col_ == cols_ - 1) wrap_ = true;
    else ++col_;
  }
  // The sequence after ESC [ at i; the index of its last byte.
  size_t csi(const std::string& s, size_t i) {
    std::vector<int> n{0};
    for (; s[i] == ';' || (s[i] >= '0' && s[i] <= '9'); ++i) {
      if (s[i] == ';') n.push_back(0);
      else n.back() = n.back() * 10 + (s[i] - '0');
    }
    const int a = std::max(n[0], 1);
    wrap_ = false;
    switch (s[i]) {
      case 'H': row_ = a - 1; col_ = n.size() > 1 ? std::max(n[1], 1) - 1 : 0; break;
      case 'G': col_ = a - 1; break;
      case 'd': row_ = a - 1; break;
      case 'A': row_ -= a; break;
      case 'B': row_ += a; break;
      case 'C': col_ += a; break;
      case 'D': col_ -= a; break;
      case 'X': for (int k = 0; k < a; ++k) at(row_, col_ + k) = Cell{' ', bce_ ? bg_ : -1}; break;
      case 'K': for (int c = col_; c < cols_; ++c) at(row_, c) = Cell{' ', bce_ ? bg_ : -1}; break;
      case 'J': for (Cell& c : cells_) c = Cell{' ', bce_ ? bg_ : -1}; break;
      case 'm':
        for (int v : n) {
          if (v == 0) bg_ = -1;
          else if (v >= 40 && v <= 47) bg_ = v - 40;
        }
        break;
    }
    return i;
  }
  int rows_, cols_;
  bool bce_;
  std::vector<Cell> cells_;
  int row_ = 0, col_ = 0, bg_ = -1;
  bool wrap_ = false;
};

// In a terminal larger than the screen, the frame stands where it is put.
// Centred, the cells around it are its border: blank on the normal black,
// whether or not erasing fills with the background; in the corner they are
// what the clear leaves. Nothing of the frame spills into them.
TEST(ScreenWriter, AFramePlacedInALargerTerminalKeepsItsBorderInTheNormalLook) {
  constexpr int kTermRows = 30, kTermCols = 100;
  for (const bool bce : {true, false}) {
    for (const bool centred : {true, false}) {
      SCOPED_TRACE(std::string(bce ? "erasing fills" : "erasing does not fill") + (centred ? ", centred" : ", in the corner"));
      Caps caps = common_caps();
      caps.bce = bce;
      Screen s(caps);
      s.writer.resize(kTermRows, kTermCols);
      const int top = centred ? 2 : 0, left = centred ? 10 : 0;
      s.writer.place(top, left, centred);
      EXPECT_EQ(s.writer.top(), top);
      EXPECT_EQ(s.writer.left(), left);
      s.put(0, 0, "TOP", 0x1F);
      s.put(24, 77, "END", 0x1F);
      s.put(12, 0, std::string(80, ' '), 0x10);  // a blank row on blue, erased where erasing fills
      Replay t(kTermRows, kTermCols, bce);
      t.feed(s.frame());
      EXPECT_EQ(t.text(top, left, 3), "TOP");
      EXPECT_EQ(t.text(top + 24, left + 77, 3), "END");
      for (int c = 0; c < kTermCols; ++c) {
        const bool in_frame = c >= left && c < left + pc::kColumns;
        SCOPED_TRACE(c);
        EXPECT_EQ(t.bg(top + 12, c), in_frame ? terminal_colour(1) : centred || bce ? 0 : -1);
      }
      for (int r = 0; r < kTermRows; ++r) {
        for (int c = 0; c < kTermCols; ++c) {
          if (r >= top && r < top + pc::kRows && c >= left && c < left + pc::kColumns) continue;
          SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
          ASSERT_EQ(t.ch(r, c), ' ');
          ASSERT_EQ(t.bg(r, c), centred || bce ? 0 : -1);
        }
      }
      // A later change lands at its place too, and the cursor with it.
      s.put(5, 5, "X");
      std::string out = s.frame();
      s.writer.move_to(top + 6, left + 7, out);
      out += "Y";
      t.feed(out);
      EXPECT_EQ(t.ch(top + 5, left + 5), 'X');
      EXPECT_EQ(t.ch(top + 6, left + 7), 'Y');
    }
  }
}

}  // namespace
}  // namespace host::term
