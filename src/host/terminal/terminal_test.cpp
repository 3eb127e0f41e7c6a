// Tests of the terminal front end on a pseudo-terminal (support/terminal_rig.h):
// what it draws, the keys it takes, its title, its place in a larger
// window, and the bytes it sends.
#include "support/terminal_rig.h"

namespace host {
namespace {

using namespace terminal_rig;

TEST(TerminalFrontEnd, EveryByteOfRecordTextShowsAsItsGlyphAndNoneReachesTheTerminalRaw) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    bool utf8 = std::string(locale) == "C.UTF-8";
    PtySession s(
        [](pc::Machine& m, Terminal&) {
          put_every_byte(m);
          put_text(m, 12, 0, "READY");
          return next_key(m) == pc::char_key('q') ? 0 : 1;
        },
        Options{.locale = locale});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(code);
      char32_t want = code == 0 || code == 0xFF ? U' ' : pc::cp437_to_unicode(static_cast<uint8_t>(code));
      for (int col : {code % 32, 40 + code % 32}) {
        std::string got = s.grid().text(code / 32, col, 1);
        if (utf8) {
          EXPECT_EQ(got, pc::utf8(want));
        } else {
          ASSERT_EQ(got.size(), 1u);
          EXPECT_TRUE(got[0] >= 0x20 && got[0] < 0x7F) << "shown as " << static_cast<int>(got[0]);
          if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(got[0], static_cast<char>(code));
          }
        }
      }
    }
    s.type("q");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(stray_bytes(s.output(), utf8 ? Charset::kUtf8 : Charset::kAscii), "");
  }
}

// A locale of single bytes whose line drawing lies at 0x80-0x9F, made for the test.
TEST(TerminalFrontEnd, InACharsetOfSingleBytesNoRecordByteReachesTheTerminalAsAC1Control) {
  auto dir = std::filesystem::temp_directory_path() / ("proplex-koi8-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string make = "localedef -i ru_RU -f KOI8-R '" + (dir / "ru_RU.KOI8-R").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "localedef could not make ru_RU.KOI8-R here";
  }
  {
    PtySession s(
        [](pc::Machine& m, Terminal&) {
          put_every_byte(m);
          put_text(m, 12, 0, "READY");
          return next_key(m) == pc::char_key('q') ? 0 : 1;
        },
        Options{.locale = "ru_RU.KOI8-R", .locpath = dir.string()});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    s.type("q");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(stray_bytes(s.output(), Charset::kSingleBytes), "");
    EXPECT_NE(s.output().find('\xA0'), std::string::npos) << "KOI8-R's own double line was not used";
  }
  std::filesystem::remove_all(dir);
}

TEST(TerminalFrontEnd, DrawsTheCellsAndPutsTheCursorWhereTheProgramDoes) {
  PtySession s([](pc::Machine& m, Terminal&) {
    put_text(m, 2, 9, "HELLO");
    put_text(m, 0, 0, "\xC9\xCD\xBB");  // a double frame's top
    m.set_cursor(0, 11, 39);
    m.set_cursor_visible(true);
    if (next_key(m) != pc::char_key('m')) return 1;
    put_text(m, 19, 4, "MOVED");
    m.set_cursor(0, 19, 9);
    if (next_key(m) != pc::char_key('h')) return 1;
    m.set_cursor_visible(false);
    return next_key(m) == pc::char_key('q') ? 0 : 1;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(2, 9, 5) == "HELLO" && g.cursor_row() == 11; }))
      << s.grid().row(2);
  EXPECT_EQ(s.grid().text(0, 0, 3), "╔═╗");
  EXPECT_EQ(s.grid().cursor_col(), 39);
  EXPECT_TRUE(s.grid().cursor_shown());
  s.type("m");
  EXPECT_TRUE(s.wait_for([](const Grid& g) { return g.text(19, 4, 5) == "MOVED"; }));
  EXPECT_TRUE(s.wait_for([](const Grid& g) { return g.cursor_row() == 19 && g.cursor_col() == 9; }))
      << "cursor at " << s.grid().cursor_row() << "," << s.grid().cursor_col();
  s.type("h");
  EXPECT_TRUE(s.wait_for([](const Grid& g) { return !g.cursor_shown(); }));
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

TEST(TerminalFrontEnd, CtrlCIsAKeyAndCtrlZStillSuspends) {
  PtySession s([](pc::Machine& m, Terminal&) {
    put_text(m, 0, 0, "READY");
    pc::PcKey k = next_key(m);
    return k == pc::PcKey{3, 0x2E} ? 0 : 1;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  termios t{};
  ASSERT_EQ(tcgetattr(s.master(), &t), 0);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_EQ(t.c_cc[VSUSP], 'Z' - '@');
  EXPECT_EQ(t.c_cc[VQUIT], _POSIX_VDISABLE) << "Ctrl+\\ would end the program as a slip";
  s.type("\x03");
  EXPECT_EQ(s.finish(), 0) << "100 + a signal's number: the program was ended by it";
}

// The terminal's own program (here the session's leader, as in xterm -e)
// cannot be stopped: no shell could give it the terminal back. Ctrl+Z is
// then a key that does nothing: no key reaches the program, nothing is sent,
// the modes stay the program's.
TEST(TerminalFrontEnd, CtrlZWhereNoShellCanTakeTheProgramBackIsAKeyThatDoesNothing) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "READY");
        m.set_cursor(0, 3, 7);
        m.set_cursor_visible(true);
        if (next_key(m) != pc::char_key('x')) return 1;
        put_text(m, 1, 0, "GOT X");
        return next_key(m) == pc::char_key('q') ? 0 : 1;
      },
      Options{.term = "xterm-proplex", .title = "Proplex - oak"});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.has("READY") && g.cursor_row() == 3 && g.cursor_col() == 7; }));
  const size_t before = s.output().size();
  s.type("\x1a");
  s.type("x");
  ASSERT_TRUE(s.wait_for_text("GOT X"));
  const std::string sent = s.output().substr(before);
  EXPECT_EQ(sent.find("\x1b[?1036r"), std::string::npos) << "the terminal was given back";
  EXPECT_EQ(sent.find("\x1b[23;0t"), std::string::npos) << "the title was put back";
  EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos) << "the screen was drawn afresh";
  EXPECT_TRUE(s.wait_for([](const Grid& g) { return g.cursor_row() == 3 && g.cursor_col() == 7 && g.cursor_shown(); }));
  termios t{};
  ASSERT_EQ(tcgetattr(s.master(), &t), 0);
  EXPECT_FALSE(t.c_lflag & ECHO);
  EXPECT_FALSE(t.c_lflag & ICANON);
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

// The window's title names the books from the start, and the title from
// before comes back from the xterm family's stack however the program ends.
// A stop from outside leaves the stack as it is. A terminal without a title
// gets none.
TEST(TerminalFrontEnd, TheTitleNamesTheBooksAndTheOneBeforeComesBackOnEveryWayOut) {
  enum class End { kNormal, kStoppedFromOutside, kStopSignal, kCrash };
  struct Case {
    const char* label;
    const char* term;
    End end;
    int status;     // as finish() says it
    int killed_by;
  };
  const Case cases[] = {
      {"the normal end", "xterm-proplex", End::kNormal, 0, 0},
      {"SIGSTOP and SIGCONT, then the normal end", "xterm-proplex", End::kStoppedFromOutside, 0, 0},
      {"SIGTERM", "xterm-proplex", End::kStopSignal, 100 + SIGTERM, 0},
      {"a crash", "xterm-proplex", End::kCrash, -1, SIGSEGV},
      {"a terminal without a title", kTermName, End::kNormal, 0, 0},
  };
  const std::string title = "Proplex - maple 2026 (closed, read-only)";
  const std::string set = "\x1b[22;0t\x1b]2;" + title + "\a", put_back = "\x1b[23;0t";
  auto count = [](const std::string& in, const std::string& what) {
    int n = 0;
    for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PtySession s(
        [&c](pc::Machine& m, Terminal&) {
          put_text(m, 0, 0, "READY");
          next_key(m);
          if (c.end == End::kCrash) raise(SIGSEGV);
          return 0;
        },
        Options{.term = c.term, .title = title});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    const bool titled = c.term != kTermName;
    EXPECT_EQ(count(s.output(), set), titled ? 1 : 0);
    EXPECT_EQ(count(s.output(), put_back), 0);
    if (c.end == End::kStoppedFromOutside) {
      const int clears = count(s.output(), "\x1b[2J");
      kill(s.pid(), SIGSTOP);
      kill(s.pid(), SIGCONT);
      EXPECT_TRUE(s.wait_for([&](const Grid&) { return count(s.output(), "\x1b[2J") > clears; })) << "not drawn again";
      EXPECT_EQ(count(s.output(), set), 1);
    }
    if (c.end == End::kStopSignal) kill(s.pid(), SIGTERM);
    else s.type("q");
    EXPECT_EQ(s.finish(), c.status);
    EXPECT_EQ(s.killed_by(), c.killed_by);
    EXPECT_EQ(count(s.output(), put_back), titled ? 1 : 0);
    if (titled) {
      EXPECT_GT(s.output().find(put_back), s.output().find(set));
    }
    EXPECT_EQ(count(s.output(), "\x1b]"), titled ? 1 : 0) << "a title of no one's";
  }
}

// In a window larger than the screen the screen stands in the middle, an
// odd row or column of margin below it or to its right, and a resize puts
// it in the middle of the new size at once; --no-center keeps it in the
// top left corner.
TEST(TerminalFrontEnd, InALargerWindowTheScreenStandsInTheMiddleAndFollowsAResize) {
  struct Size {
    int rows, cols, top, left;  // the window, and where the screen's first cell stands in it
  };
  const Size sizes[] = {{40, 120, 7, 20}, {30, 100, 2, 10}, {28, 83, 1, 1}, {26, 81, 0, 0}, {24, 100, 0, 10}};
  for (const bool center : {true, false}) {
    SCOPED_TRACE(center ? "centred" : "--no-center");
    PtySession s(
        [](pc::Machine& m, Terminal&) {
          put_text(m, 0, 0, "TOP LEFT");
          put_text(m, 23, 0, "ROW 24");
          put_text(m, 24, 68, "BOTTOM RIGHT", 0x70);
          m.set_cursor(0, 11, 39);
          m.set_cursor_visible(true);
          while (next_key(m) != pc::char_key('q')) {
          }
          return 0;
        },
        Options{.rows = sizes[0].rows, .cols = sizes[0].cols, .center = center});
    ASSERT_TRUE(s.started());
    for (const Size& z : sizes) {
      SCOPED_TRACE(std::to_string(z.cols) + "x" + std::to_string(z.rows));
      if (&z != &sizes[0]) s.resize(z.rows, z.cols);
      const int top = center ? z.top : 0, left = center ? z.left : 0;
      // On 24 rows, row 25 joins row 24.
      const int last = z.rows == 24 ? 23 : 24;
      EXPECT_TRUE(s.wait_for([&](const Grid& g) {
        return g.text(top, left, 8) == "TOP LEFT" && g.text(top + 23, left, 6) == "ROW 24" &&
               g.text(top + last, left + 68, 12) == "BOTTOM RIGHT" && g.cursor_row() == top + 11 &&
               g.cursor_col() == left + 39;
      })) << "row " << top << ": " << s.grid().row(top) << "; cursor " << s.grid().cursor_row() << ","
          << s.grid().cursor_col();
    }
    s.type("q");
    EXPECT_EQ(s.finish(), 0);
  }
}

TEST(TerminalFrontEnd, OnTwentyFourRowsRowTwentyFiveJoinsRowTwentyFour) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "TOP ROW");
        put_text(m, 23, 0, "ROW 24");
        put_text(m, 24, 68, " CAP ", 0x70);
        m.set_cursor(0, 24, 4);
        m.set_cursor_visible(true);
        return next_key(m) == pc::char_key('q') ? 0 : 1;
      },
      Options{.rows = 24});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(23, 68, 5) == " CAP " && g.cursor_row() == 23; }))
      << s.grid().row(23);
  EXPECT_EQ(s.grid().text(0, 0, 7), "TOP ROW");
  EXPECT_EQ(s.grid().text(23, 0, 6), "ROW 24");
  EXPECT_EQ(s.grid().cursor_col(), 4);
  EXPECT_FALSE(s.grid().has("needs a window"));
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

TEST(TerminalFrontEnd, TheTooSmallNoticeFollowsEverySizeUntilTheScreenFits) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "READY");
        return next_key(m) == pc::char_key('q') ? 0 : 1;
      },
      Options{.rows = 20, .cols = 70});
  ASSERT_TRUE(s.started());
  EXPECT_TRUE(s.wait_for_text("Proplex needs a window of 80x24; this one is 70x20."));
  s.resize(19, 60);
  EXPECT_TRUE(s.wait_for_text("this one is 60x19.")) << s.grid().row(0);
  s.resize(25, 79);
  EXPECT_TRUE(s.wait_for_text("this one is 79x25.")) << s.grid().row(0);
  s.resize(24, 80);
  EXPECT_TRUE(s.wait_for_text("READY")) << s.grid().row(0);
  EXPECT_FALSE(s.grid().has("needs a window"));
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

TEST(TerminalFrontEnd, WithoutCodePage437ResultsStayReadable) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "\xC9\xCD\xBB");                 // a double frame's top
        put_text(m, 1, 0, "             \xEC");              // a division by zero in the calculator
        put_text(m, 2, 0, "20\xF8 5\xFD caf\x82 \x01");   // degree, square, an accented letter, a face
        put_text(m, 3, 0, "READY");
        return next_key(m) == pc::char_key('q') ? 0 : 1;
      },
      Options{.locale = "C"});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  EXPECT_EQ(s.grid().text(0, 0, 3), "+=+");
  EXPECT_EQ(s.grid().text(1, 13, 1), "?") << "infinity must not read as a digit";
  EXPECT_EQ(s.grid().text(2, 0, 11), "20' 5^ cafe");
  EXPECT_EQ(s.grid().text(2, 12, 1), "@");
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

// The bytes that reach the terminal when the screen changes a little: one
// character typed into a field is that glyph alone, in the colours the field
// already set, with no reset; a second of the clock is the cells that changed.
TEST(TerminalFrontEnd, OneTypedCharacterSendsItsGlyphAlone) {
  PtySession s([](pc::Machine& m, Terminal&) {
    put_text(m, 2, 10, "     ", 0x70);
    put_text(m, 0, 0, "READY");
    m.set_cursor(0, 2, 10);
    m.set_cursor_visible(true);
    for (int col = 10;; ++col) {
      pc::PcKey k = next_key(m);
      if (k == pc::char_key('q')) return 0;
      put_text(m, 2, col, std::string(1, static_cast<char>(k.ch)), 0x70);
      m.set_cursor(0, 2, col + 1);
    }
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  s.type("a");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(2, 10, 1) == "a" && g.cursor_col() == 11; }));
  size_t before = s.output().size();
  s.type("b");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(2, 10, 2) == "ab" && g.cursor_col() == 12; }));
  EXPECT_EQ(s.output().substr(before), "b");
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

TEST(TerminalFrontEnd, TheClockOfAnIdleScreenSendsOnlyItsChangedCells) {
  PtySession s([](pc::Machine& m, Terminal&) {
    put_text(m, 5, 0, "READY", 0x0A);  // the clock's colours stay set after each frame
    m.set_cursor_visible(false);
    for (;;) {
      std::tm t = m.local_time();
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
      put_text(m, 0, 72, text, 0x0A);
      if (auto k = m.read_key(); k && *k == pc::char_key('q')) return 0;
    }
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  std::vector<std::string> changes;  // the bytes that brought each new second
  std::string shown = s.grid().text(0, 72, 8);
  size_t from = s.output().size();
  while (changes.size() < 2 &&
         s.wait_for([&](const Grid& g) { return g.text(0, 72, 8) != shown; })) {
    shown = s.grid().text(0, 72, 8);
    changes.push_back(s.output().substr(from));
    from = s.output().size();
  }
  ASSERT_EQ(changes.size(), 2u) << "the clock stood still";
  for (const std::string& bytes : changes) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(bytes.find("\x1b[0m"), std::string::npos) << "a reset of the colours";
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "the screen cleared";
    EXPECT_LE(bytes.size(), 12u) << "more than the cells of the seconds and the minutes";
  }
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

// A frame reads again only the rows written since the last: whichever way
// a write takes (a cell, a poke into the page, a page out of sight, the
// page switched), the terminal ends up showing the machine's page.
TEST(TerminalFrontEnd, EveryWayOfWritingTheScreenReachesTheTerminal) {
  PtySession s([](pc::Machine& m, Terminal&) {
    const uint32_t page0 = m.page_base(0);
    put_text(m, 0, 0, "SET CELL");
    next_key(m);
    const std::string poked = "POKED";
    for (size_t i = 0; i < poked.size(); ++i)
      m.poke(page0 + static_cast<uint32_t>((10 * pc::kColumns + 5 + static_cast<int>(i)) * 2),
             static_cast<uint8_t>(poked[i]));
    next_key(m);
    m.set_cell(1, 3, 0, static_cast<uint16_t>('H' | 7 << 8));  // page 1, out of sight
    put_text(m, 0, 0, "HIDDEN  ");
    next_key(m);
    m.poke(pc::kBiosActivePage, 1);
    next_key(m);
    m.poke(pc::kBiosActivePage, 0);
    put_text(m, 0, 0, "BACK    ");
    next_key(m);
    return 0;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("SET CELL"));
  s.type("x");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(10, 5, 5) == "POKED"; })) << "the poke";
  s.type("x");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(0, 0, 6) == "HIDDEN"; }));
  EXPECT_NE(s.grid().text(3, 0, 1), "H") << "a cell of a page out of sight";
  s.type("x");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(3, 0, 1) == "H" && g.text(10, 5, 5) != "POKED"; }))
      << "page 1 shown whole";
  s.type("x");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(0, 0, 4) == "BACK" && g.text(10, 5, 5) == "POKED"; }))
      << "page 0 shown whole again";
  s.type("x");
  EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace host
