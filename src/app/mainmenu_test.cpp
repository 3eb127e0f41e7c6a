// MAINMENU on a headless PC with lists of its own: the box for each number
// and length of items, the highlight bar, the key loop and the running clock.
#include <gtest/gtest.h>

#include "app/program.h"
#include "support/test_console.h"
#include "devices/devices.h"

namespace app {
namespace {

using pc::char_key;
using pc::ext_key;

// Drives the menu with scripted keys on a machine without a display, then reads characters and
// attributes back from its screen. The keys are queued before menu is called, because MAINMENU
// returns only on Enter or Esc; when they run out, ScriptEnd unwinds it and menu answers -99
// instead of the item highlighted at that moment. The table tests build a new Rig for each case,
// so no screen or unread key carries over. The watch lets a test run its own code while the menu
// waits for a key.
struct Rig : console::testing::TestConsole {
  // Runs the menu to its return; the choice, or -99 when the script ran out first.
  int16_t menu(const std::vector<std::string>& items, int attr = 10) {
    int16_t choice = -99;
    try {
      MAINMENU(con, items, choice, attr);
    } catch (const pc::ScriptEnd&) {
      return -99;
    }
    return choice;
  }

  pc::testing::Watch watch{*this};  // looks at (or touches) the machine each time the menu waits
};

std::vector<std::string> list(std::vector<std::string> items) {
  items.insert(items.begin(), "");  // entry 0 is never shown
  return items;
}

std::vector<std::string> six() {
  return list({"DATA ENTRY SCREEN", "PRINT BOOKKEEPING REPORT", "PRINT ENTRIES REPORT", "CALCULATOR",
               "ERASE FILES", "EXIT TO DOS"});
}

// Repeats whole strings, since a border character takes several bytes in UTF-8. A count of zero or
// less gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(MainMenu, SizingAndDrawing) {
  std::string long_item(75, 'L');
  struct Case {
    const char* label;
    std::vector<std::string> items;
    int n, w, top, left;
  } cases[] = {
      {"one item", list({"ONE"}), 1, 50, 10, 13},
      {"six items, empty entries after them", [] {
         auto v = six();
         // With eleven entries the menu's count starts at 9; the empty entries 9, 8 and 7 then
         // bring it down to 6.
         v.resize(11);
         return v;
       }(), 6, 50, 5, 13},
      {"nine items", list({"A", "B", "C", "D", "E", "F", "G", "H", "I"}), 9, 50, 2, 13},
      {"a tenth entry is not shown", list({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}), 9, 50, 2, 13},
      {"an item of 75 characters", list({"SHORT", long_item}), 2, 70, 9, 3},
      {"width 51", list({std::string(51, 'x')}), 1, 51, 10, 12},
      {"width 52", list({std::string(52, 'x')}), 1, 52, 10, 12},
      {"width 53", list({std::string(53, 'x')}), 1, 53, 10, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.keys.enter();
    ASSERT_EQ(rig.menu(c.items), 1);
    // The same sums as the menu's own: six items at width 50 give right = 13 + 50 + 6 = 69 and
    // bottom = 5 + 12 + 2 = 19.
    int right = c.left + c.w + 6, bottom = c.top + 2 * c.n + 2;
    // The title stands over the top border at column 36, wherever the box is.
    EXPECT_EQ(rig.text(c.top, c.left, 36 - c.left), "╔" + repeat("═", 35 - c.left));
    EXPECT_EQ(rig.text(c.top, 36, 11), "PROPLEX 3.0");
    // The title's 11 characters end at column 46, so the border resumes at 47. With right at 69
    // that leaves 23 columns: 22 lines and the corner.
    EXPECT_EQ(rig.text(c.top, 47, right - 46), repeat("═", right - 47) + "╗");
    EXPECT_EQ(rig.text(bottom, c.left, c.w + 7), "╚" + repeat("═", c.w + 5) + "╝");
    for (int r = c.top + 1; r < bottom; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(rig.text(r, c.left, 1), "║");
      EXPECT_EQ(rig.text(r, right, 1), "║");
      EXPECT_EQ(rig.attr(r, right), 10);
    }
    for (int k = 1; k <= c.n; ++k) {
      SCOPED_TRACE(k);
      std::string line = " " + std::to_string(k) + ") " + c.items[static_cast<size_t>(k)].substr(0, 70);
      EXPECT_EQ(rig.text(c.top + 2 * k, c.left + 1, static_cast<int>(line.size())), line);
      // Only item 1 wears the bar, as Enter was the sole key. Attribute 10 is colour 10 on 0;
      // exchanged it becomes 32, because the background keeps just the low three bits of 10.
      EXPECT_EQ(rig.attr(c.top + 2 * k, c.left + 1), k == 1 ? 32 : 10);
    }
    // Items stand on every second row, so the row between the top border and item 1 is blank
    // inside the box.
    EXPECT_EQ(rig.text(c.top + 1, c.left + 1, 1), " ");
    EXPECT_EQ(rig.text(bottom + 1, c.left + 2, 26), "Please Enter Your Choice: ");
    EXPECT_EQ(rig.attr(bottom + 1, c.left + 2), 10);
    EXPECT_EQ(rig.text(bottom + 1, c.left + 28, 1), "▬");
    EXPECT_EQ(rig.attr(bottom + 1, c.left + 28), 10 | 128);
    EXPECT_EQ(rig.text(bottom + 2, c.left, 1), " ");
  }
}

TEST(MainMenu, TheMainLoopsSixItems) {
  Rig rig;
  rig.keys.enter();
  ASSERT_EQ(rig.menu(six()), 1);
  // Rows 5 to 19, columns 13 to 69; items from row 7 and column 14; prompt on row 20.
  EXPECT_EQ(rig.text(5, 13, 1), "╔");
  EXPECT_EQ(rig.text(19, 69, 1), "╝");
  EXPECT_EQ(rig.text(7, 14, 22), " 1) DATA ENTRY SCREEN ");
  EXPECT_EQ(rig.text(17, 14, 15), " 6) EXIT TO DOS");
  EXPECT_EQ(rig.text(20, 15, 26), "Please Enter Your Choice: ");
  EXPECT_EQ(rig.text(20, 41, 1), "▬");
  // The bar covers the item line and one blank after it.
  EXPECT_EQ(rig.attr(7, 35), 32);
  // The number takes 4 characters, the text 17 and the blank 1, so the bar fills columns 14 to 35.
  // Column 36 still has the attribute the screen clear gave it.
  EXPECT_EQ(rig.attr(7, 36), 0x07);
}

TEST(MainMenu, KeyLoop) {
  const pc::PcKey up = ext_key(pc::kScanUp), down = ext_key(pc::kScanDown), home = ext_key(pc::kScanHome),
                  end = ext_key(pc::kScanEnd), enter = char_key(13), esc = char_key(27);
  struct Case {
    const char* label;
    std::vector<pc::PcKey> keys;
    int want;
    int bar;  // the item highlighted on return
  } cases[] = {
      {"Enter takes item 1", {enter}, 1, 1},
      {"Up on item 1 goes to the last", {up, enter}, 6, 6},
      {"Down on the last goes to item 1", {end, down, enter}, 1, 1},
      {"Down twice", {down, down, enter}, 3, 3},
      {"a digit moves the bar only", {char_key('4'), enter}, 4, 4},
      {"then the arrows go on from there", {char_key('4'), up, enter}, 3, 3},
      {"7 with six items does nothing", {down, char_key('7'), enter}, 2, 2},
      {"0 does nothing", {down, char_key('0'), enter}, 2, 2},
      {"Home", {down, down, home, enter}, 1, 1},
      {"End", {end, enter}, 6, 6},
      {"other keys leave the bar", {down, char_key('x'), ext_key(pc::kScanF7), char_key(' '), enter}, 2, 2},
      {"an extended key with the scan code of Enter is not Enter", {ext_key(13), down, enter}, 2, 2},
      {"Esc returns 0", {esc}, 0, 1},
      {"Esc returns 0 whatever is highlighted", {down, down, esc}, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.keys.keys(c.keys);
    EXPECT_EQ(rig.menu(six()), c.want);
    // A menu that returned early would leave keys unread, which the choice alone might not show.
    EXPECT_TRUE(rig.keys.done());
    for (int k = 1; k <= 6; ++k) {
      SCOPED_TRACE(k);
      // Looking at all six lines also catches a bar left behind on an item the keys passed over.
      // With the top border on row 5, item k is on row 5 + 2k.
      EXPECT_EQ(rig.attr(5 + 2 * k, 14), k == c.bar ? 32 : 10);
    }
  }
}

TEST(MainMenu, AKeyWithoutAMeaningStillRedrawsTheBar) {
  Rig rig;
  // The cell is spoiled at the first wait only; doing it again at the wait before Enter would undo
  // the repair the test looks for. set_cell counts from 0, so 6 and 13 are row 7, column 14, and
  // 0x0721 is an exclamation mark in attribute 7.
  int waits = 0;
  rig.watch.on_wait = [&](pc::Machine& m, pc::FrontEnd::Wait) {
    // Before the x arrives, spoil the bar's first cell; the redraw puts it back.
    if (++waits == 1) m.set_cell(0, 6, 13, 0x0721);
  };
  rig.keys.type("x").enter();
  EXPECT_EQ(rig.menu(six()), 1);
  EXPECT_EQ(rig.text(7, 14, 3), " 1)");
  EXPECT_EQ(rig.attr(7, 14), 32);
}

TEST(MainMenu, TheClockRunsWhileNoKeyIsPressed) {
  Rig rig;
  std::vector<std::string> times;
  rig.watch.on_wait = [&](pc::Machine& m, pc::FrontEnd::Wait) {
    std::string t = pc::screen_chars(m, 1, 72, 8);
    // The menu may wait many times within one second, so a reading is kept only when it differs
    // from the last.
    if (times.empty() || times.back() != t) times.push_back(t);
  };
  // Three seconds without a key, starting at 09:30:00, must show four different times before Enter
  // ends the menu.
  rig.keys.pause_ms(3000).enter();
  EXPECT_EQ(rig.menu(six()), 1);
  EXPECT_EQ(rig.text(1, 1, 10), "12-22-2026");
  EXPECT_EQ(rig.attr(1, 1), 10);
  EXPECT_EQ(rig.attr(1, 79), 10);
  EXPECT_EQ(times, std::vector<std::string>({"09:30:00", "09:30:01", "09:30:02", "09:30:03"}));
  EXPECT_EQ(rig.text(1, 72, 8), "09:30:03");
}

TEST(MainMenu, EachCallStartsAfresh) {
  Rig rig;
  // Both calls share this script: the first uses Down and the first Enter, and the second finds
  // just an Enter, so it must return its own starting item.
  rig.keys.ext(pc::kScanDown).enter().enter();
  EXPECT_EQ(rig.menu(six()), 2);
  rig.con.locate(25, 1);
  // Row 25 lies below the prompt on row 20, where the menu draws nothing, so only its screen clear
  // can remove this text.
  rig.con.print("left over");
  EXPECT_EQ(rig.menu(six()), 1);
  EXPECT_EQ(rig.text(25, 1, 9), "         ");
  // Row 9 holds item 2, which had the bar when the first call returned.
  EXPECT_EQ(rig.attr(9, 14), 10);
}

TEST(MainMenu, TheBarExchangesTheColoursOfTheAttribute) {
  struct Case {
    int attr, bar;
  } cases[] = {{10, 32}, {0x1E, devices::MAKEATTR(1, 14)}, {0x9E, devices::MAKEATTR(1, 30)}, {0x70, 0x07}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attr);
    Rig rig;
    rig.keys.ext(pc::kScanDown).enter();
    EXPECT_EQ(rig.menu(six(), c.attr), 2);
    EXPECT_EQ(rig.attr(9, 14), c.bar);
    // Item 1 was highlighted and then restored by the Down key, so splitting the attribute,
    // exchanging twice and joining must give back the same value, blink bit included.
    EXPECT_EQ(rig.attr(7, 14), c.attr);
  }
}

}  // namespace
}  // namespace app
