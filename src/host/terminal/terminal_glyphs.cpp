// The glyph each code shows as on the terminal, chosen once for the locale's
// character set and the terminal's description.
#include "host/terminal/terminal_glyphs.h"

#include <climits>
#include <cwchar>

#include "pc/cp437.h"
#include "host/terminal/terminal_style.h"

namespace host {
namespace {

// The line-drawing character that stands for a glyph the terminal cannot
// show, by its VT100 name, or 0.
char line_drawing(uint8_t code) {
  switch (code) {
    case 0xB3: case 0xBA: return 'x';                        // vertical line
    case 0xC4: case 0xCD: return 'q';                        // horizontal line
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';  // upper left corner
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return 'k';  // upper right corner
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return 'm';  // lower left corner
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return 'j';  // lower right corner
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';  // tee pointing right
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';  // tee pointing left
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';  // tee pointing down
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';  // tee pointing up
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';  // crossing lines
    case 0xB0: return 'h';                                   // board of squares
    case 0xB1: case 0xB2: return 'a';                        // checker board
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return '0';  // solid block
    case 0x04: return '`';                                   // diamond
    case 0x07: case 0xF9: case 0xFA: return '~';             // bullet
    case 0x10: case 0x1A: return '+';                        // arrow pointing right
    case 0x11: case 0x1B: return ',';                        // arrow pointing left
    case 0x18: case 0x1E: return '-';                        // arrow pointing up
    case 0x19: case 0x1F: return '.';                        // arrow pointing down
    case 0x9C: return '}';                                   // pound sign
    case 0xE3: return '{';                                   // pi
    case 0xF1: return 'g';                                   // plus or minus
    case 0xF2: return 'z';                                   // greater than or equal
    case 0xF3: return 'y';                                   // less than or equal
    case 0xF8: return 'f';                                   // degree
    default: return 0;
  }
}

// The character that draws the line-drawing character of that name in the
// terminal's alternate set, from its pairs of names and characters (acsc);
// 0 where it has none.
char drawn_by(char name, const char* acsc) {
  if (name == 0 || acsc == nullptr) return 0;
  for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2)
    if (acsc[i] == name) return acsc[i + 1];
  return 0;
}

// True when the locale's character set has the character and it takes one
// column. In a character set of single bytes, one of 0x80-0x9F (KOI8-R's box
// drawing) would reach the terminal as a C1 control, 0x9B as CSI.
bool shows_as_one_column(char32_t u, bool utf8) {
  auto wc = static_cast<wchar_t>(u);
  if (wcwidth(wc) != 1) return false;
  char buf[MB_LEN_MAX];
  std::mbstate_t st{};
  size_t n = std::wcrtomb(buf, wc, &st);
  if (n == static_cast<size_t>(-1)) return false;
  if (!utf8)
    for (size_t i = 0; i < n; ++i)
      if (auto b = static_cast<unsigned char>(buf[i]); b >= 0x80 && b <= 0x9F) return false;
  return true;
}

}  // namespace

void choose_glyphs(bool utf8, const char* acsc, std::array<term::GlyphBytes, 256>& glyphs,
                   std::array<std::string, 256>& frame_glyphs) {
  using pc::cp437_to_unicode;
  for (int code = 0; code < 256; ++code) {
    term::GlyphBytes& g = glyphs[static_cast<size_t>(code)];
    std::string& text = frame_glyphs[static_cast<size_t>(code)];
    char32_t u = cp437_to_unicode(static_cast<uint8_t>(code));
    if (code == 0 || code == 0xFF) u = U' ';  // blanks, not control or no-break characters
    if ((code >= 0x20 && code < 0x7F) || u == U' ') {
      text = std::string(1, static_cast<char>(u));
      g.text = text;
    } else if (shows_as_one_column(u, utf8)) {
      char buf[MB_LEN_MAX];
      std::mbstate_t st{};
      size_t n = std::wcrtomb(buf, static_cast<wchar_t>(u), &st);
      text.assign(buf, n);
      g.text = text;
    } else {
      // The terminal's own line drawing where it has the character; an ASCII
      // mark for the others (a bullet never shows as a letter).
      char drawn = drawn_by(line_drawing(static_cast<uint8_t>(code)), acsc);
      text = std::string(1, term::ascii_glyph(static_cast<uint8_t>(code)));
      g.text = drawn ? std::string(1, drawn) : text;
      g.line_drawing = drawn != 0;
    }
  }
}

}  // namespace host
