// MAINMENU: the boxed menu with its running clock and highlight bar.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "app/program.h"
#include "devices/devices.h"
#include "devices/video.h"

namespace app {
namespace {

// Sizes a box from the items, draws it from the top border down, then polls the keyboard until
// Enter or Esc. The drawing steps down by ending a line and then locating row 0, which keeps the
// current row and moves only the column. From then on the caller's choice is both the result and
// the place of the bar: redraw reads it, so the old line is restored before choice changes and the
// new one highlighted after.
constexpr const char* kTitle = "PROPLEX 3.0";
constexpr const char* kPrompt = "Please Enter Your Choice: ";
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD', kVertical = '\xBA', kPromptMark = '\x16';

std::string item_line(const std::vector<std::string>& items, int k) {
  return console::num_text(k) + ") " + items[static_cast<size_t>(k)].substr(0, 70);
}

}  // namespace

void MAINMENU(Console& con, const std::vector<std::string>& items, int16_t& choice, int attr) {
  using devices::VIDWRITE;
  // Sizing.
  int n = std::min(static_cast<int>(items.size()) - 1, 9);
  while (n > 0 && items[static_cast<size_t>(n)].empty()) --n;
  assert(n >= 1 && "the menu needs an item among entries 1 to 9");
  int w = 50;
  for (int k = 1; k <= n; ++k) w = std::max(w, std::min(static_cast<int>(items[static_cast<size_t>(k)].size()), 70));
  // One item puts the top border on row 10 and nine put it on row 2, which leaves row 1 free for
  // the date and time.
  int top = 11 - n;
  // Halves go to the even number in the default rounding mode: widths 51 and 53 give 12.5 and
  // 11.5, and both start the box at column 12. The widest, 70, runs from column 3 to 79.
  int left = static_cast<int>(std::nearbyint(38 - w / 2.0));
  int right = left + w + 6;

  // Drawing.
  con.cls();
  con.locate(top, left);
  VIDWRITE(con, std::string(1, kTopLeft) + std::string(static_cast<size_t>(w + 5), kHorizontal) + kTopRight, attr);
  con.locate(top, 36);
  VIDWRITE(con, kTitle, attr);
  for (int r = 2; r <= 2 * n + 2; ++r) {
    con.print_line();
    con.locate(0, left);
    VIDWRITE(con, std::string(1, kVertical), attr);
    if (r % 2 == 1) {
      con.locate(0, left + 1);
      VIDWRITE(con, item_line(items, (r - 1) / 2), attr);
    }
    con.locate(0, right);
    VIDWRITE(con, std::string(1, kVertical), attr);
  }
  con.print_line();
  con.locate(0, left);
  VIDWRITE(con, std::string(1, kBottomLeft) + std::string(static_cast<size_t>(w + 5), kHorizontal) + kBottomRight, attr);
  con.print_line();
  con.locate(0, left + 2);
  VIDWRITE(con, kPrompt, attr);
  con.locate(0, left + 28);
  VIDWRITE(con, std::string(1, kPromptMark), attr | 128);

  // Each redraw exchanges the colours, so redraws alternate bar and normal look.
  int fg, bg;
  devices::SPLITATR(attr, fg, bg);
  auto redraw = [&] {
    std::swap(fg, bg);
    con.locate(top + 2 * choice, left + 1);
    // A full item takes 4 characters of number and 70 of text; with this blank that is 75, exactly
    // the w + 5 columns between the borders.
    VIDWRITE(con, item_line(items, choice) + " ", devices::MAKEATTR(fg, bg));
  };

  choice = 1;
  redraw();
  for (;;) {
    std::string key;
    while (key.empty()) {
      con.locate(1, 1);
      VIDWRITE(con, con.date_text(), attr);
      con.locate(1, 72);
      VIDWRITE(con, con.time_text(), attr);
      key = con.inkey();
    }
    if (key == "\r") return;
    // The bar stays drawn on its item; only the result becomes 0.
    if (key == "\x1b") {
      choice = 0;
      return;
    }
    redraw();
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '9' && key[0] - '0' <= n) {
      choice = static_cast<int16_t>(key[0] - '0');
    } else if (key.size() == 2 && key[0] == '\0') {
      switch (static_cast<uint8_t>(key[1])) {
        case pc::kScanUp: choice = static_cast<int16_t>(choice - 1 < 1 ? n : choice - 1); break;
        case pc::kScanDown: choice = static_cast<int16_t>(choice + 1 > n ? 1 : choice + 1); break;
        case pc::kScanHome: choice = 1; break;
        case pc::kScanEnd: choice = static_cast<int16_t>(n); break;
        default: break;
      }
    }
    redraw();
  }
}

}  // namespace app
