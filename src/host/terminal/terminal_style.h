// How the PC's screen looks on a terminal, as plain functions the terminal
// front end uses and tests can check without a terminal: an attribute byte as
// colours or as monochrome renditions, colour pair numbers, the ASCII
// stand-in of each glyph, the cursor shape, and following the lock keys.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/bios.h"

namespace host::term {

enum class Depth {
  kMono,  // no colours: bold, underline, reverse and blink only
  k8,     // 8 colours: bright foregrounds in bold
  k16,    // 16 colours or more
};

// The terminal's colour number of a PC colour: the PC counts blue, green,
// red as bits 0, 1, 2, the terminal red, green, blue, so red and blue swap.
constexpr int terminal_colour(int pc_colour) {
  constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kBase[pc_colour & 7] + (pc_colour & 8);
}

struct Style {
  int fg = 7;  // PC colours: foreground 0-15 (0-7 at Depth::k8), background 0-7; unused in mono
  int bg = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool invisible = false;  // shown as blanks
  bool operator==(const Style&) const = default;
};

// The look of an attribute: foreground in bits 0-3, background 4-6, blink 7.
constexpr Style style_of(uint8_t attr, Depth depth) {
  Style s;
  int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  s.blink = (attr & 0x80) != 0;
  switch (depth) {
    case Depth::k16:
      s.fg = fg;
      s.bg = bg;
      break;
    case Depth::k8:
      s.fg = fg & 7;
      s.bg = bg;
      s.bold = (fg & 8) != 0;
      break;
    case Depth::kMono:
      // Much as a monochrome adapter shows them: black on black is nothing,
      // a black foreground on a lit background is reverse video (a menu bar
      // in colours stays readable as one), blue is underline, the intensity
      // bit of a lit foreground is bold. Dark grey stays visible, as it is in
      // colour.
      s.fg = 7;
      s.bg = 0;
      if (fg == 0 && bg == 0) s.invisible = true;
      else if ((fg & 7) == 0 && bg != 0) s.reverse = true;
      else if ((fg & 7) == 1 && bg == 0) s.underline = true;
      s.bold = (fg & 8) != 0 && (fg & 7) != 0;
      break;
  }
  return s;
}

// Colour pair of a style's colours. Pair 0 is the terminal's default pair,
// which the front end sets to grey on black, so grey on black maps to 0.
constexpr int pair_of(const Style& s, Depth depth) {
  if (depth == Depth::k16) return s.bg * 16 + (s.fg ^ 7);
  return s.bg * 8 + ((s.fg & 7) ^ 7);
}
constexpr int pairs_needed(Depth depth) { return depth == Depth::k16 ? 128 : 64; }

// What stands for each glyph on a terminal that can show only ASCII. A
// letter stands for a letter, a digit for a digit; every other glyph gets a
// mark that cannot be read as either (infinity is no 8, a degree no o), and
// one with no likeness in ASCII shows as "?".
constexpr std::string_view kAsciiGlyphs =
    " @@****.#*#*****"  // 0x00-0x0F: smileys, suits, bullets, signs, notes
    "><|!#&_|^|><+-^|"  // 0x10-0x1F: pointers, arrows, pilcrow, section, the bar mark
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"  // 0x80-0x8F: accented letters
    "EaAooouuyOU????f"  // 0x90-0x9F: accented letters, then cent, pound, yen, peseta
    "aiounNao?--%%!<>"  // 0xA0-0xAF
    "###|++++++|+++++"  // 0xB0-0xBF: shades and box drawing
    "++++-++++++++=++"  // 0xC0-0xCF
    "+++++++++++#####"  // 0xD0-0xDF: box drawing and blocks
    "aBGpSsutFOOd?fe^"  // 0xE0-0xEF: Greek letters, infinity, intersection
    "=+><||/~'..*^^# "; // 0xF0-0xFF: signs, degree, root, powers, square
static_assert(kAsciiGlyphs.size() == 256, "one stand-in per code");

constexpr char ascii_glyph(uint8_t code) { return kAsciiGlyphs[code]; }

enum class CursorShape { kHidden, kUnderline, kBlock };

// The cursor from its scan lines: one starting in the top half of the cell
// (0-7, 0-13) is a block, one near the bottom (6-7, 12-13, 7-7) a line. A
// start line with bit 5 set switches the cursor off, as on the PC.
constexpr CursorShape cursor_shape(bool visible, int start, int end, bool mono) {
  (void)end;
  if (!visible || (start & 0x20)) return CursorShape::kHidden;
  int lines = mono ? 14 : 8;
  return start < lines / 2 ? CursorShape::kBlock : CursorShape::kUnderline;
}

// The lock keys of a real keyboard, followed into the keyboard flag byte only
// when they change, so that the program's own switching (NumLock around the
// calculator) is not undone on every look.
class LockFollower {
 public:
  uint8_t follow(uint8_t flags, bool caps, bool num) {
    int now = (caps ? pc::kCapsLockBit : 0) | (num ? pc::kNumLockBit : 0);
    if (now == last_) return flags;
    last_ = now;
    return static_cast<uint8_t>((flags & ~(pc::kCapsLockBit | pc::kNumLockBit)) | now);
  }
  // The Num Lock the real keyboard is to be switched to, when the program
  // has switched its own (the calculator) since the last look; it then
  // counts as the keyboard's state.
  std::optional<bool> num_lock_wanted(uint8_t flags) {
    if (last_ < 0) return std::nullopt;
    bool want = (flags & pc::kNumLockBit) != 0;
    if (want == ((last_ & pc::kNumLockBit) != 0)) return std::nullopt;
    last_ = (last_ & ~pc::kNumLockBit) | (want ? pc::kNumLockBit : 0);
    return want;
  }

 private:
  int last_ = -1;
};

}  // namespace host::term
