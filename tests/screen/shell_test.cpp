// The title screen, the main menu and the exit, driven through the whole program.
#include "harness.h"

namespace {

using testing_support::Harness;

TEST(Shell, TitleScreenThenMenuThenExit) {
  Harness h;
  h.past_title().choose(6).keys.enter();
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(h.text(22, 1, 29), "PRESS ANY KEY TO ENTER DOS...");
  EXPECT_EQ(h.text(10, 22, 14), "       Proplex");
  EXPECT_EQ(h.attr(1, 1), 78);
}

TEST(Shell, MainMenuLayout) {
  Harness h;
  h.past_title();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(5, 13, 1), "╔");
  EXPECT_EQ(h.text(5, 69, 1), "╗");
  EXPECT_EQ(h.text(5, 36, 11), "PROPLEX 3.0");
  EXPECT_EQ(h.text(7, 14, 21), " 1) DATA ENTRY SCREEN");
  EXPECT_EQ(h.attr(7, 14), 32);
  EXPECT_EQ(h.attr(9, 14), 10);
  EXPECT_EQ(h.text(17, 14, 15), " 6) EXIT TO DOS");
  EXPECT_EQ(h.text(19, 13, 1), "╚");
  EXPECT_EQ(h.text(20, 15, 26), "Please Enter Your Choice: ");
  EXPECT_EQ(h.attr(20, 41), 10 | 128);
  EXPECT_EQ(h.text(1, 1, 10), "12-22-2026");
}

}  // namespace
