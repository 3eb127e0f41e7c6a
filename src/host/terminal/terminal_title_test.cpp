// Tests of the window's title: which terminals get one and by what bytes,
// how the one from before comes back, and a folder's name made safe to send.
#include "host/terminal/terminal_title.h"

#include <gtest/gtest.h>

namespace host::term {
namespace {

// Each row runs title_bytes once and checks both halves of the result, so a terminal without a
// title must give two empty strings, not only an empty set.
TEST(TerminalTitle, EachKindOfTerminalGetsItsOwnBytes) {
  struct Case {
    const char* label;
    TitleCaps caps;
    const char* title;
    const char* set;
    const char* put_back;
  };
  // A type can be of the family and have a status line too: for tmux the title goes between tsl
  // and fsl, yet put_back is the stack's sequence and the row's dsl goes unused. For sun-ss5,
  // outside the family, put_back is dsl itself. The vt-sl rows drop hs or fsl in turn, since a
  // status line counts only with hs, tsl and fsl together.
  const Case cases[] = {
      {"xterm: OSC 2, kept on the stack", {"xterm-256color", false, "", "", ""}, "Proplex - maple",
       "\x1b[22;0t\x1b]2;Proplex - maple\a", "\x1b[23;0t"},
      {"tmux: the status line of its description, and the stack", {"tmux-256color", true, "\x1b]0;", "\a", "\x1b]0;\a"},
       "Proplex - oak", "\x1b[22;0t\x1b]0;Proplex - oak\a", "\x1b[23;0t"},
      {"screen, whose description has no status line", {"screen", false, "", "", ""}, "Proplex - elm",
       "\x1b[22;0t\x1b]2;Proplex - elm\a", "\x1b[23;0t"},
      {"rxvt", {"rxvt-unicode-256color", false, "", "", ""}, "T", "\x1b[22;0t\x1b]2;T\a", "\x1b[23;0t"},
      {"a VTE terminal", {"vte-256color", false, "", "", ""}, "T", "\x1b[22;0t\x1b]2;T\a", "\x1b[23;0t"},
      {"a status line outside the family: no stack, blanked at the end",
       {"sun-ss5", true, "\x1b]l", "\x1b\\", "\x1b]l\x1b\\"}, "Proplex - ash", "\x1b]lProplex - ash\x1b\\",
       "\x1b]l\x1b\\"},
      {"a status line with nothing to blank it", {"vt-sl", true, "\x1b_", "\x1b\\", ""}, "T", "\x1b_T\x1b\\", ""},
      {"tsl and fsl without hs: no status line", {"vt-sl", false, "\x1b_", "\x1b\\", ""}, "T", "", ""},
      {"tsl without fsl", {"vt-sl", true, "\x1b_", "", ""}, "T", "", ""},
      {"a Linux console: no title", {"linux", false, "", "", ""}, "Proplex - maple", "", ""},
      {"a terminal type that only contains a family's name", {"my-xterm", false, "", "", ""}, "T", "", ""},
      {"no title to show", {"xterm", false, "", "", ""}, "", "", ""},
  };
  for (const Case& c : cases) {
    // The label names the failing row, as EXPECT_EQ lets the loop run on.
    SCOPED_TRACE(c.label);
    TitleBytes t = title_bytes(c.title, c.caps, true);
    EXPECT_EQ(t.set, c.set);
    EXPECT_EQ(t.put_back, c.put_back);
  }
}

TEST(TerminalTitle, NoByteOfAFolderNameReachesTheTerminalAsAControl) {
  struct Case {
    const char* label;
    // A std::string, as a const char* would end at the NUL that one row carries; that row gives
    // its length, 3, for the same reason.
    std::string title;
    bool utf8;
    std::string want;
  };
  // A rejected byte costs one '?' and the scan moves on by one byte, so the result is as long as
  // the title. C2 9B decodes to U+009B, not above 0x9F: C2 becomes '?', then 9B, which starts no
  // character, becomes another. Literals are split after \x9B because a hex escape would take in
  // the 6 or b that follows.
  const Case cases[] = {
      {"plain", "Proplex - maple 2026 (closed, read-only)", true, "Proplex - maple 2026 (closed, read-only)"},
      {"letters of UTF-8", "Proplex - caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\xA0", true,
       "Proplex - caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\xA0"},
      {"the end of the title and a sequence of its own", "a\a\x1b]2;evil\x1b\\b", true, "a??]2;evil?\\b"},
      {"C0 controls and DEL", std::string("x\x01\n\r\t\x7Fy", 7), true, "x?????y"},
      {"a NUL", std::string("a\0b", 3), true, "a?b"},
      {"C1 controls as UTF-8", "a\xC2\x9B" "6n\xC2\x9D" "b", true, "a??6n??b"},
      {"C1 controls as single bytes", "a\x9B" "6n\x9D" "b", true, "a?6n?b"},
      {"an overlong ESC", "a\xC0\x9B" "b", true, "a??b"},
      {"a surrogate", "a\xED\xA0\x80" "b", true, "a???b"},
      {"past U+10FFFF", "a\xF4\x90\x80\x80" "b", true, "a????b"},
      {"cut short at the end", "a\xE2\x82", true, "a??"},
      {"outside UTF-8: ASCII only", "caf\xC3\xA9 \xE9\x9B", false, "caf?? ??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(printable_title(c.title, c.utf8), c.want);
  }
  // And as the terminal is given it.
  TitleBytes t = title_bytes("a\a\x1b[2Jb", TitleCaps{"xterm", false, "", "", ""}, true);
  // BEL and ESC are replaced but "[2J" stays, mere text without its ESC.
  EXPECT_EQ(t.set, "\x1b[22;0t\x1b]2;a??[2Jb\a");
}

}  // namespace
}  // namespace host::term
