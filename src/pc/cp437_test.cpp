// Tests of the UTF-8 reader that typed text and messages go through on
// their way to code page 437: what it takes, and the forms it refuses.
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

// Both tests walk a table of labelled byte strings, and SCOPED_TRACE puts the label into a failure
// message. The first asks utf8_decode for one character at the head of the bytes; the second sends
// whole strings through utf8_to_cp437, where a refused form must vanish without taking its
// neighbours along.
TEST(Utf8Decode, TakesCharactersAndRefusesTheFormsThatAreNone) {
  struct Case {
    const char* label;
    std::string bytes;
    int length;        // 0: more must come; -1: refused
    char32_t cp = 0;   // when taken
  };
  // Several cases sit on either side of a limit: E0 9F BF would spell 7FF, which fits in two
  // bytes, while E0 A0 80 is 800, the first to need three. Likewise F4 90 80 80 would be 110000,
  // one past the last code point.
  const Case cases[] = {
      {"ASCII", "A", 1, U'A'},
      {"two bytes: e acute", "\xc3\xa9", 2, U'\u00E9'},
      {"three bytes: box corner", "\xe2\x95\x94", 3, U'\u2554'},
      {"four bytes: the last code point", "\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"the first of two bytes", "\xc2\x80", 2, 0x80},
      {"the first of three bytes", "\xe0\xa0\x80", 3, 0x800},
      {"the first of four bytes", "\xf0\x90\x80\x80", 4, 0x10000},
      {"just below the surrogates", "\xed\x9f\xbf", 3, 0xD7FF},
      {"just above the surrogates", "\xee\x80\x80", 3, 0xE000},
      {"only the head is read", "\xc3\xa9z", 2, U'\u00E9'},
      {"cut off after its first byte", "\xe2", 0},
      {"cut off after two of three", "\xe2\x95", 0},
      {"overlong two bytes (C0)", "\xc0\xaf", -1},
      {"overlong two bytes (C1)", "\xc1\xbf", -1},
      {"overlong three bytes", "\xe0\x83\xa9", -1},
      {"overlong three bytes, just short of the first", "\xe0\x9f\xbf", -1},
      {"overlong four bytes", "\xf0\x80\x83\xa9", -1},
      {"overlong four bytes, just short of the first", "\xf0\x8f\xbf\xbf", -1},
      {"the first surrogate", "\xed\xa0\x80", -1},
      {"the last surrogate", "\xed\xbf\xbf", -1},
      {"past the last code point", "\xf4\x90\x80\x80", -1},
      {"a head byte past F4", "\xf5\x80\x80\x80", -1},
      {"a continuation byte alone", "\x80", -1},
      {"a head byte and no continuation", "\xc3" "a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared for each case, so a value left by the one before cannot pass for a result.
    char32_t cp = 0;
    EXPECT_EQ(utf8_decode(c.bytes, cp), c.length);
    // For 0 and -1 only the return value is checked, not what cp holds.
    if (c.length > 0) {
      EXPECT_EQ(cp, c.cp);
    }
  }
}

TEST(Utf8ToCp437, KeepsWhatCodePage437HasAndDropsTheRest) {
  struct Case {
    const char* label;
    std::string text;
    std::string want;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: without the
  // break, the letter b after \xa0 would become part of the number.
  const Case cases[] = {
      {"ASCII and accents", "Caf\xc3\xa9 \xc2\xa3", "Caf\x82 \x9C"},
      {"the no-break space is the blank 0xFF", "a\xc2\xa0" "b", "a\xFF" "b"},
      {"no code page 437 form: the euro", "5\xe2\x82\xac", "5"},
      {"an overlong slash is no slash", "a\xc0\xaf" "b\xe0\x80\xaf" "c", "abc"},
      {"an overlong e acute is no e acute", "\xe0\x83\xa9" "x", "x"},
      {"a surrogate is dropped", "\xed\xa0\x80" "x", "x"},
      {"a character cut off at the end", "ok\xe2\x95", "ok"},
      {"a broken character keeps the one after it", "\xe2\x95" "A", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(utf8_to_cp437(c.text), c.want);
  }
}

}  // namespace
}  // namespace pc
