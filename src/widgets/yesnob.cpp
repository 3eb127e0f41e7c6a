// YESNOB, the one-cell yes/no answer, and CAPNUM, the lock-key indicator
// in the bottom row that both it and the amount editor keep up to date.
#include <string>

#include "widgets/field.h"
#include "widgets/widgets.h"

namespace widgets {
namespace {

constexpr int kIndicatorRow = 25;
constexpr int kCapsColumn = 69;
constexpr int kNumColumn = 75;
constexpr int kLitAttr = 0x70;  // black on light grey
constexpr const char* kCapsLit = " CAP ";
constexpr const char* kNumLit = " NUM ";
constexpr const char* kUnlit = "     ";

int keyboard_flags(Console& con) { return devices::PEEKB(con, 0, static_cast<int>(pc::kBiosKeyboardFlags)); }

void draw_at(Console& con, int col, const char* text, int attr) {
  con.locate(kIndicatorRow, col);
  field::put(con, text, attr);
}

}  // namespace

// Draws an indicator only when its masked bit, 0x40 or 0x20, differs from the one stored in locks,
// then stores the new one. If something else wipes row 25, it stays blank until the lock changes.
void CAPNUM(Console& con, LockIndicator& locks) {
  int caps = keyboard_flags(con) & pc::kCapsLockBit;
  int num = keyboard_flags(con) & pc::kNumLockBit;
  // draw_at moves the cursor to row 25, so the caller's place is taken first and restored at the
  // end.
  int row = con.csrlin(), col = con.pos();
  if (caps != locks.last_caps) {
    locks.last_caps = caps;
    draw_at(con, kCapsColumn, caps ? kCapsLit : kUnlit, caps ? kLitAttr : console::kNormalAttr);
  }
  if (num != locks.last_num) {
    locks.last_num = num;
    draw_at(con, kNumColumn, num ? kNumLit : kUnlit, num ? kLitAttr : console::kNormalAttr);
  }
  con.locate(row, col);
}

void YESNOB(Console& con, LockIndicator& locks, std::string& answer, int& exit_code, int attr) {
  exit_code = kExitNext;
  field::put(con, answer.empty() ? std::string(" ") : answer, attr);
  con.show_cursor(true);
  for (;;) {
    // inkey gives an empty string when no key waits, so the loop keeps coming round and the
    // indicator follows the locks.
    CAPNUM(con, locks);
    std::string key = con.inkey();
    if (key.empty()) continue;
    // The whole string is compared, so an extended key whose scan code equals one of these letters
    // does not match.
    if (key == "Y" || key == "y" || key == "N" || key == "n") {
      // Clearing bit 0x20 makes a capital: y, 0x79, becomes Y, 0x59; capitals already lack the
      // bit.
      answer = std::string(1, static_cast<char>(key[0] & 0x5F));
      field::put(con, answer, attr);
      break;
    }
    if (key.size() == 1) {
      unsigned char c = field::ch(key);
      if (c == pc::kTab || c == pc::kEnter) break;
      if (c == pc::kEsc) {
        exit_code = kExitEscape;
        break;
      }
      continue;
    }
    if (!field::extended(key)) continue;
    unsigned char s = field::scan(key);
    if (s == pc::kScanDown || s == pc::kScanRight) break;
    if (s == pc::kScanUp || s == pc::kScanLeft || s == pc::kScanShiftTab) {
      exit_code = kExitPrevious;
      break;
    }
  }
  con.show_cursor(false);
}

}  // namespace widgets
