// Tests of outside text escaped for a message line.
#include "host/shown.h"

#include <gtest/gtest.h>

namespace {

// Each row gives raw bytes and the exact text expected. Bytes that form no valid character are
// escaped one at a time: after "ab", a cut E2 82 becomes \342, then \202.
TEST(Shown, ControlCharactersAndStrayBytesAreEscapedPrintableTextIsNot) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // Literals such as "\x9b" "2J" are split because a hex escape would otherwise swallow the digit
  // 2. The NUL row passes its length, 3, since a plain literal would end at the NUL.
  const Case cases[] = {
      {"plain", "unit:oak 2", "unit:oak 2"},
      {"an escape sequence", "\x1b[2J", "\\033[2J"},
      {"a line break and a tab", "a\nb\tc\r", "a\\nb\\tc\\r"},
      {"a backslash, so that an escape cannot be faked", "a\\033", "a\\\\033"},
      {"DEL and a bell", std::string("x\x7f\a"), "x\\177\\a"},
      {"a NUL inside", std::string("a\0b", 3), "a\\000b"},
      {"UTF-8 letters and a euro sign", "M\xc3\xbcller \xe2\x82\xac", "M\xc3\xbcller \xe2\x82\xac"},
      {"a C1 control in UTF-8 (CSI)", "\xc2\x9b" "2J", "\\302\\2332J"},
      {"a lone 8-bit CSI byte", "\x9b" "2J", "\\2332J"},
      {"a cut sequence at the end", "ab\xe2\x82", "ab\\342\\202"},
      {"an overlong slash", "\xc0\xaf", "\\300\\257"},
      {"a surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
      {"four bytes", "\xf0\x9f\x8f\xa0", "\xf0\x9f\x8f\xa0"},
      {"a byte that begins no character, with continuations", "\xf5\x80\x80", "\\365\\200\\200"},
      {"0xFF with continuations", "\xff\x80\x80", "\\377\\200\\200"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every failing row by its label.
  for (const Case& c : cases) EXPECT_EQ(host::shown(c.in), c.out) << c.what;
}

}  // namespace
