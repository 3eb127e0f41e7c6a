// The desk calculator: an adding machine in a framed window over the
// screen. Each entry is typed in a field, ended by its operator, and the
// running total is shown under it like a paper tape, which F7 also sends to
// the printer. Operators apply strictly left to right.
#include "calc/calc.h"

#include <algorithm>
#include <vector>

#include "devices/devices.h"
#include "devices/video.h"
#include "pc/keys.h"
#include "reports/reports.h"

namespace calc {
namespace {

// Border texts, code page 437 (B5 and C6 are the tee ends, CD the double line).
constexpr const char* kTitle = "\xB5 Calculator \xC6";
constexpr const char* kF7ForPrinter = "\xB5 F7 for Printer \xC6";
constexpr const char* kTurnPrinterOn = "\xB5 Turn printer on \xC6";
constexpr const char* kPrinting = "\xCD\xCD\xCD\xCD\xCD\xB5 Print \xC6\xCD\xCD\xCD\xCD\xCD";
constexpr const char* kAnotherOrQuit = "\xB5(A)nother / (Q)uit\xC6";
constexpr const char* kF7ForPrinterAgain = "\xCD\xB5 F7 for Printer \xC6\xCD";

// Tape texts.
constexpr const char* kOverflow = "%%%%%%%%%%%%%%";
constexpr const char* kInfinity = "             \xEC";  // a division by zero
constexpr const char* kEntryPicture = "##########.##";
constexpr const char* kTotalPicture = "###########.##";
constexpr const char* kPrintedTotalPicture = "###########.## *";

constexpr const char* kRefusedNotes = "L16N40N36";

constexpr int kRows = 18, kCols = 22;
constexpr int kFieldAttr = 112;  // black on light grey
constexpr int kDoubleFrame = 2;
constexpr int kActivePage = -1;
// 9.99E10 as a single-precision figure: the largest total the window shows.
constexpr double kTotalLimit = 99899998208.0;

// Print columns of the tape.
constexpr int kPrintOperatorCol = 9;
constexpr int kPrintEntryCol = 12;

void write_at(Console& con, int row, int col, std::string_view text, int attr) {
  con.locate(row, col);
  devices::VIDWRITE(con, text, attr);
}

// A total the window's 14 cells cannot hold. The negative side mirrors the
// positive limit so that no figure runs over the frame; NaN counts too.
bool too_large(double total) { return !(total <= kTotalLimit && total >= -kTotalLimit); }

char operator_of(int key_code) {
  switch (key_code) {
    case kEditPlus: return '+';
    case kEditMinus: return '-';
    case kEditTimes: return '*';
    case kEditDivide: return '/';
    default: return '=';  // "=" and Enter
  }
}

struct Calculator {
  Console& con;
  int T, L, B, R, F, W;
  bool printing = false;
  bool division_failed = false;

  Calculator(Console& c, int top, int left, int attr)
      : con(c), T(top), L(left), B(top + kRows - 1), R(left + kCols - 1), F(top + 2), W(attr) {}

  void border(int col, std::string_view text) { write_at(con, B, col, text, W); }

  // Sends a piece of the tape. A printer that fails switches the tape off
  // and asks for the printer again; the calculation goes on.
  template <class Fn>
  void tape(Fn&& send) {
    if (!printing) return;
    try {
      send();
    } catch (const console::Failure&) {
      end_tape();
      border(L + 2, kTurnPrinterOn);
    }
  }

  // Switches the tape off and ends its print job; false when the printer did not take it.
  bool end_tape() {
    printing = false;
    try {
      con.end_print_job();
      return true;
    } catch (const console::Failure&) {
      return false;
    }
  }

  // F7: the tape off, or on once the printer answers (a key gives up waiting).
  void switch_tape() {
    if (printing) {
      border(L + 2, end_tape() ? kF7ForPrinter : kTurnPrinterOn);
      return;
    }
    bool ready = false;
    std::string key;
    do {
      key = con.inkey();
      ready = devices::PRNREADY(con, 1) != 0;
      con.show_cursor(false);
      border(L + 2, kTurnPrinterOn);
    } while (key.empty() && !ready);
    if (ready) {
      printing = true;
      border(L + 2, kPrinting);
    }
  }

  void show_entry(int row, double entry) {
    std::string text = reports::picture(entry, kEntryPicture);
    con.locate(row, L + 5);
    con.print(text);
    devices::VIDATTR(con, row, L + 3, row, L + 19, W, kActivePage);
    tape([&] {
      con.lprint_tab(kPrintEntryCol);
      con.lprint_line(text);
    });
  }

  // The total on the row under the entry: a blank before the first, "=" before the others.
  void show_total(int row, double total) {
    int r = row + 1;
    bool first = r == F;
    write_at(con, r, L + 3, first ? " " : "=", W);
    if (too_large(total)) {
      con.play(kRefusedNotes);
      write_at(con, r, L + 4, kOverflow, W);
    } else {
      if (division_failed) {
        write_at(con, r, L + 4, kInfinity, W);
      } else {
        con.locate(r, L + 4);
        con.print(reports::picture(total, kTotalPicture));
      }
      devices::VIDATTR(con, r, L + 2, r, L + 19, W, kActivePage);
    }
    tape([&] {
      con.lprint_tab(kPrintOperatorCol);
      con.lprint(first ? "  " : "= ");
      con.lprint_line(division_failed ? std::string(kInfinity) : reports::picture(total, kPrintedTotalPicture));
    });
  }

  // To the next entry row, scrolling the tape when it reaches the bottom.
  void advance(int& row, char& pending, char op) {
    row += 2;
    pending = op;
    if (row > B - 2) {
      devices::VIDSCRUP(con, T + 2, L + 1, B - 1, R - 1, 2, kActivePage);
      row = B - 2;
    }
    std::string text(1, op);
    write_at(con, row, L + 3, text, W);
    tape([&] {
      con.lprint_tab(kPrintOperatorCol);
      con.lprint(text);
    });
  }

  double combine(double total, double entry, char op) {
    switch (op) {
      case '+': return total + entry;
      case '-': return total - entry;
      case '*': return total * entry;
      case '/':
        if (entry != 0) return total / entry;
        division_failed = true;
        return 0;
      default: return total;
    }
  }

  // One calculation from its first entry; false when Esc closed the calculator.
  bool calculation() {
    double total = 0;
    int row = F;
    char pending = '=';
    for (;;) {
      con.show_cursor(true);
      division_failed = false;
      int key = 0, col = L + 5;
      std::string line;
      CALCEDIT(con, kFieldAttr, key, line, row, col);
      double entry = console::val(line);
      if (key == kEditF7) {
        switch_tape();
        continue;
      }
      if (key == kEditEsc) return false;
      char op = operator_of(key);
      show_entry(row, entry);
      if (row == F) {
        // The first number stands again as the total, on its own row.
        total = entry;
        pending = op;
        row = F - 1;
        show_total(row, total);
        advance(row, pending, op);
        continue;
      }
      if (pending == '=') {
        // The entry after "=" only closes the calculation.
        show_total(row, total);
        return true;
      }
      total = combine(total, entry, pending);
      show_total(row, total);
      if (key == kEditEnter) return true;
      advance(row, pending, op);
    }
  }

  // The end prompt; true for another calculation. A key typed ahead closes.
  bool another() {
    con.show_cursor(false);
    border(L + 1, kAnotherOrQuit);
    if (!con.inkey().empty()) return false;
    for (;;) {
      std::string key = console::ucase(con.inkey());
      if (key == "Q" || key == "\x1B") return false;
      if (key == "A") break;
    }
    devices::VIDFILL(con, T + 1, L + 1, B - 1, R - 1, W, kActivePage);
    border(L + 1, kF7ForPrinterAgain);
    return true;
  }

  // A tape the printer did not take is not closed over in silence: the
  // request for the printer stays up until a key.
  void close_tape() {
    if (!printing || end_tape()) return;
    con.show_cursor(false);
    border(L + 2, kTurnPrinterOn);
    while (con.inkey().empty()) {
    }
  }
};

bool is_extended(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }

}  // namespace

void CALCEDIT(Console& con, int attr, int& key_code, std::string& line, int row, int& col) {
  const int first = col, last = col + kEntryCells - 1;
  con.show_cursor(false);
  write_at(con, row, first, std::string(kEntryCells, ' '), attr);
  bool insert = false;
  int cur = first;
  for (;;) {
    line.assign(kEntryCells, ' ');
    devices::VIDREAD(con, row, first, line);
    bool changed = false;
    while (!changed) {
      cur = std::clamp(cur, first, last);
      con.locate(row, cur);
      con.cursor_shape(insert ? 0 : 7, 7);
      con.show_cursor(true);
      std::string key;
      do {
        key = con.inkey();
      } while (key.empty());

      int code = 0;
      size_t at = static_cast<size_t>(cur - first);
      if (is_extended(key)) {
        switch (static_cast<uint8_t>(key[1])) {
          case pc::kScanF7: code = kEditF7; break;
          case pc::kScanEnd: {
            size_t end = line.find_last_not_of(' ');
            cur = end == std::string::npos ? first : std::min(last, first + static_cast<int>(end) + 1);
            changed = true;
            break;
          }
          case pc::kScanHome:
            cur = first;
            changed = true;
            break;
          case pc::kScanIns: insert = !insert; break;
          case pc::kScanDel:
            write_at(con, row, cur, line.substr(at + 1) + " ", attr);
            changed = true;
            break;
          case pc::kScanRight: ++cur; break;
          case pc::kScanLeft: --cur; break;
          default: break;
        }
      } else {
        char ch = key[0];
        changed = true;
        switch (ch) {
          case '+': code = kEditPlus; break;
          case '-': code = kEditMinus; break;
          case '*': code = kEditTimes; break;
          case '/': code = kEditDivide; break;
          case '=': code = kEditEquals; break;
          case pc::kEsc: code = kEditEsc; break;
          case pc::kEnter: code = kEditEnter; break;
          case pc::kBackspace:
            if (cur == first) break;
            // In the last cell a blank under the cursor means the one before goes.
            if (cur < last || line[at] == ' ') --cur;
            write_at(con, row, cur, " ", attr);
            break;
          default:
            if ((ch >= '0' && ch <= '9') || ch == '.') {
              if (insert && cur < last) write_at(con, row, cur + 1, line.substr(at, line.size() - at - 1), attr);
              write_at(con, row, cur, std::string(1, ch), attr);
              ++cur;
            }
            break;
        }
      }
      if (code == 0) continue;
      changed = false;  // an ending key edits nothing
      if (console::val(line) > kEntryLimit) {
        con.play(kRefusedNotes);
        continue;
      }
      key_code = code;
      col = cur;
      return;
    }
  }
}

void CALC(Console& con, int top, int left, int foreground, int background) {
  int saved_row = con.csrlin(), saved_col = con.pos();
  Calculator c(con, top, left, devices::MAKEATTR(foreground, background));
  std::vector<uint16_t> saved;
  devices::VIDSAVE(con, c.T, c.L, c.B, c.R, saved);
  devices::VIDFILL(con, c.T, c.L, c.B, c.R, c.W, kActivePage);
  devices::VIDBOX(con, c.T, c.L, c.B, c.R, kDoubleFrame, c.W, kActivePage);
  write_at(con, c.T, c.L + 4, kTitle, c.W);
  c.border(c.L + 2, kF7ForPrinter);

  while (c.calculation() && c.another()) {
  }

  c.close_tape();
  devices::VIDREST(con, c.T, c.L, c.B, c.R, saved);
  saved.clear();
  con.locate(saved_row, saved_col);
}

}  // namespace calc
