// Tests of the terminal styles: PC attributes as terminal colours, the
// stand-ins, cursor shapes and the lock-key state.
#include "host/terminal/terminal_style.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace host::term {
namespace {

std::string show(const Style& s) {
  std::string out = "fg=" + std::to_string(s.fg) + " bg=" + std::to_string(s.bg);
  if (s.bold) out += " bold";
  if (s.blink) out += " blink";
  if (s.reverse) out += " reverse";
  if (s.underline) out += " underline";
  if (s.invisible) out += " invisible";
  return out;
}

TEST(TerminalStyle, AttributesAsTheTerminalShowsThem) {
  struct Case {
    const char* label;
    uint8_t attr;
    Depth depth;
    const char* want;
  };
  const Case cases[] = {
      {"normal", 0x07, Depth::k16, "fg=7 bg=0"},
      {"yellow on red", 0x4E, Depth::k16, "fg=14 bg=4"},
      {"blinking light green", 0x8A, Depth::k16, "fg=10 bg=0 blink"},
      {"black on grey", 0x70, Depth::k16, "fg=0 bg=7"},
      {"8 colours: bright is bold", 0x4E, Depth::k8, "fg=6 bg=4 bold"},
      {"8 colours: white", 0x0F, Depth::k8, "fg=7 bg=0 bold"},
      {"8 colours: dark grey", 0x08, Depth::k8, "fg=0 bg=0 bold"},
      {"mono normal", 0x07, Depth::kMono, "fg=7 bg=0"},
      {"mono bright", 0x0F, Depth::kMono, "fg=7 bg=0 bold"},
      {"mono reverse", 0x70, Depth::kMono, "fg=7 bg=0 reverse"},
      {"mono blinking reverse", 0xF0, Depth::kMono, "fg=7 bg=0 blink reverse"},
      {"mono underline", 0x01, Depth::kMono, "fg=7 bg=0 underline"},
      {"mono bright underline", 0x09, Depth::kMono, "fg=7 bg=0 bold underline"},
      {"mono black on black", 0x00, Depth::kMono, "fg=7 bg=0 invisible"},
      {"mono blinking black on black", 0x80, Depth::kMono, "fg=7 bg=0 blink invisible"},
      {"mono dark grey stays visible", 0x08, Depth::kMono, "fg=7 bg=0"},
      {"mono bright black on grey", 0x78, Depth::kMono, "fg=7 bg=0 reverse"},
      {"mono menu bar, black on green", 0x20, Depth::kMono, "fg=7 bg=0 reverse"},
      {"mono banner, yellow on red", 0x4E, Depth::kMono, "fg=7 bg=0 bold"},
      {"mono blue on grey is not underlined", 0x71, Depth::kMono, "fg=7 bg=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(show(style_of(c.attr, c.depth)), c.want);
  }
}

TEST(TerminalStyle, RedAndBlueSwapPlaces) {
  const int want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE(pc);
    EXPECT_EQ(terminal_colour(pc), want[pc]);
  }
}

TEST(TerminalStyle, EveryColourPairHasANumberOfItsOwn) {
  for (Depth d : {Depth::k16, Depth::k8}) {
    SCOPED_TRACE(d == Depth::k16 ? "16 colours" : "8 colours");
    std::set<int> seen;
    for (int attr = 0; attr < 128; ++attr) {
      Style s = style_of(static_cast<uint8_t>(attr), d);
      int p = pair_of(s, d);
      EXPECT_GE(p, 0);
      EXPECT_LT(p, pairs_needed(d));
      seen.insert(p);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), pairs_needed(d));
    EXPECT_EQ(pair_of(style_of(0x07, d), d), 0);  // the terminal's default pair
  }
}

TEST(TerminalStyle, AsciiStandIns) {
  for (int c = 0x20; c < 0x7F; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(ascii_glyph(static_cast<uint8_t>(c)), c);
  }
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    char g = ascii_glyph(static_cast<uint8_t>(c));
    EXPECT_TRUE(g >= 0x20 && g < 0x7F);
  }
  struct Case {
    uint8_t code;
    char want;
  };
  const Case cases[] = {{0x00, ' '}, {0xFF, ' '}, {0xC9, '+'}, {0xBB, '+'}, {0xCD, '='}, {0xC4, '-'},
                        {0xBA, '|'}, {0xB3, '|'}, {0x82, 'e'}, {0x16, '_'}, {0xDB, '#'}, {0xE3, 'p'},
                        {0xEC, '?'}, {0xF8, '\''}, {0xFD, '^'}, {0x9C, '?'}, {0x01, '@'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ascii_glyph(c.code), c.want);
  }
}

// A glyph that is no letter or digit never stands in as one: infinity as 8,
// a degree as o or a square as 2 would read as part of a figure or a name.
TEST(TerminalStyle, OnlyLettersAndDigitsStandInAsLettersAndDigits) {
  auto is_letter_or_digit = [](int code) {
    struct Range {
      int from, to;
    };
    // Digits, Latin letters, accented letters, f with hook, the ordinal
    // letters, and the Greek letters (0xEC, infinity, is none).
    constexpr Range kRanges[] = {{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0x80, 0x9A},
                                 {0x9F, 0xA7}, {0xE0, 0xEB}, {0xED, 0xEE}};
    for (const auto& r : kRanges)
      if (code >= r.from && code <= r.to) return true;
    return false;
  };
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    auto g = static_cast<unsigned char>(ascii_glyph(static_cast<uint8_t>(c)));
    EXPECT_EQ(std::isalnum(g) != 0, is_letter_or_digit(c));
  }
}

TEST(TerminalStyle, CursorShapeFromScanLines) {
  struct Case {
    const char* label;
    bool visible;
    int start, end;
    bool mono;
    CursorShape want;
  };
  const Case cases[] = {
      {"colour line", true, 6, 7, false, CursorShape::kUnderline},
      {"colour block", true, 0, 7, false, CursorShape::kBlock},
      {"one scan line", true, 7, 7, false, CursorShape::kUnderline},
      {"mono line", true, 12, 13, true, CursorShape::kUnderline},
      {"mono block", true, 0, 13, true, CursorShape::kBlock},
      {"mono lower half is still a line", true, 7, 13, true, CursorShape::kUnderline},
      {"hidden", false, 6, 7, false, CursorShape::kHidden},
      {"switched off by the start line", true, 0x20, 0, false, CursorShape::kHidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(cursor_shape(c.visible, c.start, c.end, c.mono), c.want);
  }
}

TEST(TerminalStyle, LockKeysAreFollowedOnlyWhenTheyChange) {
  LockFollower locks;
  uint8_t flags = 0x03;  // shift keys, which are left alone
  flags = locks.follow(flags, true, false);
  EXPECT_EQ(flags, 0x03 | pc::kCapsLockBit);
  // The program switches NumLock on itself; the keyboard has not changed.
  flags |= pc::kNumLockBit;
  flags = locks.follow(flags, true, false);
  EXPECT_EQ(flags, 0x03 | pc::kCapsLockBit | pc::kNumLockBit);
  // The user presses Caps Lock: both locks now as the keyboard has them.
  flags = locks.follow(flags, false, false);
  EXPECT_EQ(flags, 0x03);
  flags = locks.follow(flags, false, true);
  EXPECT_EQ(flags, 0x03 | pc::kNumLockBit);
}

TEST(TerminalStyle, TheProgramsNumLockIsTheKeyboardsToFollow) {
  LockFollower locks;
  uint8_t flags = 0;
  EXPECT_EQ(locks.num_lock_wanted(flags | pc::kNumLockBit), std::nullopt);  // nothing seen of the keyboard yet
  flags = locks.follow(flags, false, false);
  EXPECT_EQ(locks.num_lock_wanted(flags), std::nullopt);
  // The calculator opens: Num Lock on, once.
  flags |= pc::kNumLockBit;
  EXPECT_EQ(locks.num_lock_wanted(flags), std::optional<bool>(true));
  EXPECT_EQ(locks.num_lock_wanted(flags), std::nullopt);
  // The keyboard now has it on: nothing to follow back.
  EXPECT_EQ(locks.follow(flags, false, true), flags);
  // The calculator closes: off again.
  flags = static_cast<uint8_t>(flags & ~pc::kNumLockBit);
  EXPECT_EQ(locks.num_lock_wanted(flags), std::optional<bool>(false));
  // The user presses Num Lock on the keyboard: the flag byte follows it.
  EXPECT_EQ(locks.follow(flags, false, true), pc::kNumLockBit);
}

}  // namespace
}  // namespace host::term
