// The title screen, the main menu, the dispatch and the exit, driven through
// the whole program.
#include "support/harness.h"

namespace {

using testing_support::Harness;

using pc::testing::padded;
using pc::testing::tones;
using pc::testing::Watch;

// The title layout, shared by the title and the exit screen.
void expect_title_layout(Harness& h, const std::string& last_line) {
  for (int r = 1; r <= 7; ++r) {
    SCOPED_TRACE(r);
    std::string row = h.row(r);
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(h.attr(r, c), 78) << "column " << c;
    if (r == 1 || r == 7) {
      EXPECT_EQ(row, std::string(80, ' '));
    } else {
      // 14 blanks, then 50 columns of block letters drawn with X, then blanks.
      EXPECT_EQ(row.substr(0, 14), std::string(14, ' '));
      EXPECT_EQ(row.substr(64), std::string(16, ' '));
      EXPECT_EQ(row.find_first_not_of("X "), std::string::npos);
      EXPECT_NE(row.find('X'), std::string::npos);
    }
  }
  // Block letters have an X in the first and last of their 50 columns.
  EXPECT_EQ(h.text(2, 15, 1), "X");
  EXPECT_EQ(h.text(2, 64, 1), "X");
  EXPECT_EQ(h.row(8), padded(""));
  EXPECT_EQ(h.row(9), padded(""));
  EXPECT_EQ(h.row(10), padded(std::string(21, ' ') + "       Proplex"));
  EXPECT_EQ(h.row(11), padded(std::string(21, ' ') + "             Version 3.0"));
  for (int r = 12; r <= 21; ++r) EXPECT_EQ(h.row(r), padded("")) << r;
  EXPECT_EQ(h.row(22), padded(last_line));
  EXPECT_EQ(h.attr(10, 28), 7);
  EXPECT_EQ(h.attr(22, 1), 7);
}

const std::vector<int> kEffect10 = {220, 330, 440, 660, 880, 1319, 1760, 0};

TEST(Shell, TitleScreen) {
  Harness h;
  EXPECT_EQ(h.run(), std::nullopt);  // waiting for a key on the title
  expect_title_layout(h, "PRESS ANY KEY TO CONTINUE...");
  EXPECT_EQ(tones(h.machine), kEffect10);
}

TEST(Shell, TheTitleSoundPlaysBeforeTheTexts) {
  Harness h;
  Watch watch(h);
  bool text_during_sound = false;
  int time_waits = 0;
  watch.on_wait = [&](pc::Machine& m, pc::FrontEnd::Wait why) {
    if (why != pc::FrontEnd::Wait::kTime) return;
    ++time_waits;
    if (pc::screen_row(m, 10).find("Proplex") != std::string::npos) text_during_sound = true;
  };
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_GE(time_waits, 8);
  EXPECT_FALSE(text_during_sound);
  EXPECT_EQ(h.text(10, 22, 14), "       Proplex");
}

TEST(Shell, KeysTypedDuringTheTitleSoundAreDiscarded) {
  // "6" and Enter would choose the exit if they reached the menu.
  Harness h;
  h.keys.ahead_text("6\r");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(22, 1, 28), "PRESS ANY KEY TO CONTINUE...");

  Harness h2;
  h2.keys.ahead_text("6\r").type("x");
  EXPECT_EQ(h2.run(), std::nullopt);
  EXPECT_EQ(h2.text(5, 36, 11), "PROPLEX 3.0");
  EXPECT_EQ(h2.attr(7, 14), 32);
}

TEST(Shell, MainMenuLayout) {
  Harness h;
  h.past_title();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(5, 13, 1), "╔");
  EXPECT_EQ(h.text(5, 69, 1), "╗");
  EXPECT_EQ(h.text(5, 36, 11), "PROPLEX 3.0");
  const char* items[] = {" 1) DATA ENTRY SCREEN",   " 2) PRINT BOOKKEEPING REPORT", " 3) PRINT ENTRIES REPORT",
                         " 4) CALCULATOR",          " 5) ERASE FILES",              " 6) EXIT TO DOS"};
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    std::string item = items[k - 1];
    EXPECT_EQ(h.text(5 + 2 * k, 14, static_cast<int>(item.size())), item);
    EXPECT_EQ(h.attr(5 + 2 * k, 14), k == 1 ? 32 : 10);
  }
  EXPECT_EQ(h.text(19, 13, 1), "╚");
  EXPECT_EQ(h.text(20, 15, 26), "Please Enter Your Choice: ");
  EXPECT_EQ(h.attr(20, 41), 10 | 128);
  EXPECT_EQ(h.text(1, 1, 10), "12-22-2026");
  EXPECT_FALSE(h.machine.cursor_visible());
}

TEST(Shell, ExitScreenEndsWithStatusZeroAndStaysOnDisplay) {
  Harness h;
  h.past_title().choose(6).keys.ahead_text("abc").type("q");
  EXPECT_EQ(h.run(), 0);
  expect_title_layout(h, "PRESS ANY KEY TO ENTER DOS...");
  // Effect 10 on the title and again on the exit screen.
  std::vector<int> twice = kEffect10;
  twice.insert(twice.end(), kEffect10.begin(), kEffect10.end());
  EXPECT_EQ(tones(h.machine), twice);
  EXPECT_EQ(h.program.con.open_files(), 0u);
}

TEST(Shell, TheExitScreenWaitsForAKeyAfterItsSound) {
  Harness h;
  h.past_title().choose(6).keys.ahead_text("abc");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(22, 1, 29), "PRESS ANY KEY TO ENTER DOS...");
}

TEST(Shell, EscOnTheMenuShowsTheMenuAgain) {
  Harness h;
  h.program.report.REPORTALL = 7;  // the dispatch sets it to 0 for Esc too
  h.past_title().keys.ext(pc::kScanDown).esc();
  Watch watch(h);
  int menus = 0;
  watch.on_wait = [&](pc::Machine& m, pc::FrontEnd::Wait) {
    // A fresh menu has the bar on item 1 and the prompt drawn.
    if (pc::screen_attr(m, 7, 14) == 32 && pc::screen_chars(m, 9, 15, 1) == "2" && pc::screen_attr(m, 9, 14) == 10)
      ++menus;
  };
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.attr(7, 14), 32);
  EXPECT_EQ(h.attr(9, 14), 10);
  EXPECT_GE(menus, 2);
  EXPECT_EQ(h.program.report.REPORTALL, 0);
}

TEST(Shell, OnlyItemTwoReportsAllUnits) {
  for (int item = 1; item <= 5; ++item) {
    SCOPED_TRACE(item);
    Harness h;
    h.program.report.REPORTALL = 7;
    bool seen = false;
    int16_t during = -1;
    Watch watch(h);
    // The value in force once the chosen function waits for its first key.
    watch.on_wait = [&](pc::Machine&, pc::FrontEnd::Wait why) {
      if (why == pc::FrontEnd::Wait::kKey && h.keys.done() && !seen) {
        seen = true;
        during = h.program.report.REPORTALL;
      }
    };
    h.past_title().choose(item);
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_TRUE(seen);
    EXPECT_EQ(during, item == 2 ? 1 : 0);
  }
}

TEST(Shell, NumLockIsOffAfterTheCalculatorWhateverItWas) {
  for (int flags : {0x00, 0x20, 0x60, 0xFF}) {
    SCOPED_TRACE(flags);
    Harness h;
    h.machine.set_keyboard_flags(static_cast<uint8_t>(flags));
    int on_during = -1;
    Watch watch(h);
    watch.on_wait = [&](pc::Machine& m, pc::FrontEnd::Wait why) {
      // The calculator's window stands from row 7, column 57.
      if (why == pc::FrontEnd::Wait::kKey && on_during < 0 && pc::screen_chars(m, 7, 57, 1) != " ")
        on_during = m.keyboard_flags() & pc::kNumLockBit;
    };
    h.past_title().choose(4).keys.esc();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(on_during, pc::kNumLockBit);
    EXPECT_EQ(h.machine.keyboard_flags(), flags & ~pc::kNumLockBit);
    // Back on a freshly drawn main menu.
    EXPECT_EQ(h.text(20, 15, 26), "Please Enter Your Choice: ");
    EXPECT_EQ(h.attr(7, 14), 32);
    EXPECT_FALSE(h.machine.cursor_visible());
  }
}

TEST(Shell, AFullDiskInTheEraseIsToldAndTheMainMenuFollows) {
  // The erase names no handler, and none is in force at start; a full disk
  // is found only when its journal is written. It says so, and the program goes on.
  Harness h;
  h.fs.put("PXMAXREC.XD", " 3 \r\n");
  h.fs.fail_from(1, ENOSPC);
  h.past_title().choose(5).keys.type("Y").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(15, 35, 16), "THE DISK IS FULL");
  EXPECT_EQ(h.text(16, 35, 19), "NOTHING WAS CHANGED");
  h.fs.clear_faults();
  EXPECT_EQ(h.file("PXMAXREC.XD"), " 3 \r\n");
  // A key, and the main menu.
  Harness menu;
  menu.fs.put("PXMAXREC.XD", " 3 \r\n");
  menu.fs.fail_from(1, ENOSPC);
  menu.past_title().choose(5).keys.type("Y").enter().type("k");
  EXPECT_EQ(menu.run(), std::nullopt);
  EXPECT_EQ(menu.text(20, 15, 26), "Please Enter Your Choice: ");
}

}  // namespace
