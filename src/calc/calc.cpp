// The desk calculator: an adding machine in a framed window over the
// screen. Each entry is typed in a field, ended by its operator, and the
// running total is shown under it like a paper tape, which F7 also sends to
// the printer. Operators apply strictly left to right.
#include "calc/calc.h"

#include <algorithm>
#include <cmath>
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

// A total shown as overflow: above the limit (or no number at all), or a
// negative figure that would run into the right frame. A negative total
// needs no limit of its own, only room: its figure, "%" and all, may fill
// the cells from the total's column to the frame, 999,999,999,999.99 at most;
// the exponent form of one far larger counts as not fitting.
constexpr size_t kTotalRoom = kCols - 5;
bool shows_overflow(double total) {
  if (!(total <= kTotalLimit)) return true;
  if (total >= 0) return false;
  if (!std::isfinite(total)) return true;
  std::string figure = reports::picture(total, kTotalPicture);
  return figure.size() > kTotalRoom || figure.find('D') != std::string::npos;
}

char operator_of(int key_code) {
  switch (key_code) {
    case kEditPlus: return '+';
    case kEditMinus: return '-';
    case kEditTimes: return '*';
    case kEditDivide: return '/';
    default: return '=';  // "=" and Enter
  }
}

}  // namespace

double combine(double total, char op, double entry, bool& divided_by_zero) {
  switch (op) {
    case '+': return total + entry;
    case '-': return total - entry;
    case '*': return total * entry;
    case '/':
      if (entry != 0) return total / entry;
      divided_by_zero = true;
      return 0;
    default: return total;
  }
}

namespace {

struct Calculator {
  Console& con;
  int top, left;       // the window's corner
  int bottom, right;   // its lower border row and right border column
  int first_row;       // the row of a calculation's first entry
  int attr;            // frame, texts and tape
  bool printing = false;
  bool division_failed = false;

  Calculator(Console& c, int window_top, int window_left, int window_attr)
      : con(c),
        top(window_top),
        left(window_left),
        bottom(window_top + kRows - 1),
        right(window_left + kCols - 1),
        first_row(window_top + 2),
        attr(window_attr) {}

  void border(int col, std::string_view text) { write_at(con, bottom, col, text, attr); }

  // Sends a piece of the tape. A printer that fails switches the tape off
  // and asks for the printer again; the calculation goes on.
  template <class Fn>
  void tape(Fn&& send) {
    if (!printing) return;
    try {
      send();
    } catch (const console::Failure&) {
      end_tape();
      border(left + 2, kTurnPrinterOn);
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
      border(left + 2, end_tape() ? kF7ForPrinter : kTurnPrinterOn);
      return;
    }
    // The printer test's blank starts the tape's job.
    con.pc.printer().name_job(pc::PrintJob::kCalculatorTape);
    bool ready = false;
    std::string key;
    do {
      key = con.inkey();
      ready = devices::PRNREADY(con, 1) != 0;
      con.show_cursor(false);
      border(left + 2, kTurnPrinterOn);
    } while (key.empty() && !ready);
    if (ready) {
      printing = true;
      border(left + 2, kPrinting);
    }
  }

  void show_entry(int row, double entry) {
    std::string text = reports::picture(entry, kEntryPicture);
    con.locate(row, left + 5);
    con.print(text);
    devices::VIDATTR(con, row, left + 3, row, left + 19, attr, kActivePage);
    tape([&] {
      con.lprint_tab(kPrintEntryCol);
      con.lprint_line(text);
    });
  }

  // The total on the row under the entry: a blank before the first, "=" before the others.
  void show_total(int row, double total) {
    int r = row + 1;
    bool first = r == first_row;
    write_at(con, r, left + 3, first ? " " : "=", attr);
    if (shows_overflow(total)) {
      con.play(kRefusedNotes);
      write_at(con, r, left + 4, kOverflow, attr);
    } else {
      if (division_failed) {
        write_at(con, r, left + 4, kInfinity, attr);
      } else {
        con.locate(r, left + 4);
        con.print(reports::picture(total, kTotalPicture));
      }
      devices::VIDATTR(con, r, left + 2, r, left + 19, attr, kActivePage);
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
    if (row > bottom - 2) {
      devices::VIDSCRUP(con, top + 2, left + 1, bottom - 1, right - 1, 2, kActivePage);
      row = bottom - 2;
    }
    std::string text(1, op);
    write_at(con, row, left + 3, text, attr);
    tape([&] {
      con.lprint_tab(kPrintOperatorCol);
      con.lprint(text);
    });
  }

  // One calculation from its first entry; false when Esc closed the calculator.
  bool calculation() {
    double total = 0;
    int row = first_row;
    char pending = '=';
    for (;;) {
      con.show_cursor(true);
      division_failed = false;
      int key = 0, col = left + 5;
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
      if (row == first_row) {
        // The first number stands again as the total, on its own row.
        total = entry;
        pending = op;
        row = first_row - 1;
        show_total(row, total);
        advance(row, pending, op);
        continue;
      }
      if (pending == '=') {
        // The entry after "=" only closes the calculation.
        show_total(row, total);
        return true;
      }
      total = combine(total, pending, entry, division_failed);
      show_total(row, total);
      if (key == kEditEnter) return true;
      advance(row, pending, op);
    }
  }

  // The end prompt; true for another calculation. A key typed ahead closes.
  bool another() {
    con.show_cursor(false);
    border(left + 1, kAnotherOrQuit);
    if (!con.inkey().empty()) return false;
    for (;;) {
      std::string key = console::ucase(con.inkey());
      if (key == "Q" || key == "\x1B") return false;
      if (key == "A") break;
    }
    devices::VIDFILL(con, top + 1, left + 1, bottom - 1, right - 1, attr, kActivePage);
    border(left + 1, kF7ForPrinterAgain);
    return true;
  }

  // A tape the printer did not take is not closed over in silence: the
  // request for the printer stays up until a key.
  void close_tape() {
    if (!printing || end_tape()) return;
    con.show_cursor(false);
    border(left + 2, kTurnPrinterOn);
    while (con.inkey().empty()) {
    }
  }
};

bool is_extended(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }

// The entry field of CALCEDIT: 13 cells of one row, the cursor in them, and
// whether typing inserts or overwrites.
struct EntryField {
  Console& con;
  int attr, row, first, last;
  int cur;
  bool insert = false;
  std::string line;  // the field's characters as the screen holds them

  EntryField(Console& c, int a, int r, int col)
      : con(c), attr(a), row(r), first(col), last(col + kEntryCells - 1), cur(col) {}

  void blank() {
    con.show_cursor(false);
    write_at(con, row, first, std::string(kEntryCells, ' '), attr);
  }

  void read_line() {
    line.assign(kEntryCells, ' ');
    devices::VIDREAD(con, row, first, line);
  }

  // The cursor on its cell, a line in overwrite mode and a block in insert mode.
  void show_cursor() {
    cur = std::clamp(cur, first, last);
    con.locate(row, cur);
    con.cursor_shape(insert ? 0 : 7, 7);
    con.show_cursor(true);
  }

  std::string next_key() {
    std::string key;
    do {
      key = con.inkey_number();
    } while (key.empty());
    return key;
  }

  size_t at() const { return static_cast<size_t>(cur - first); }

  // An extended key: F7 ends the entry (code), the others move or delete.
  // True when the field's text is to be read again.
  bool edit_extended(uint8_t scan, int& code) {
    switch (scan) {
      case pc::kScanF7: code = kEditF7; return false;
      case pc::kScanEnd: {
        size_t end = line.find_last_not_of(' ');
        cur = end == std::string::npos ? first : std::min(last, first + static_cast<int>(end) + 1);
        return true;
      }
      case pc::kScanHome: cur = first; return true;
      case pc::kScanIns: insert = !insert; return false;
      case pc::kScanDel: write_at(con, row, cur, line.substr(at() + 1) + " ", attr); return true;
      case pc::kScanRight: ++cur; return false;
      case pc::kScanLeft: --cur; return false;
      default: return false;
    }
  }

  // A character: an operator, Esc or Enter ends the entry (code); Backspace,
  // digits and the point edit. The text is read again after any other.
  bool edit_char(char ch, int& code) {
    switch (ch) {
      case '+': code = kEditPlus; break;
      case '-': code = kEditMinus; break;
      case '*': code = kEditTimes; break;
      case '/': code = kEditDivide; break;
      case '=': code = kEditEquals; break;
      case pc::kEsc: code = kEditEsc; break;
      case pc::kEnter: code = kEditEnter; break;
      case pc::kBackspace: backspace(); break;
      default:
        if ((ch >= '0' && ch <= '9') || ch == '.') type(ch);
        break;
    }
    return true;
  }

  // The rest of the field does not move; in the last cell a blank under the
  // cursor means the one before goes.
  void backspace() {
    if (cur == first) return;
    if (cur < last || line[at()] == ' ') --cur;
    write_at(con, row, cur, " ", attr);
  }

  void type(char ch) {
    if (insert && cur < last) write_at(con, row, cur + 1, line.substr(at(), line.size() - at() - 1), attr);
    write_at(con, row, cur, std::string(1, ch), attr);
    ++cur;
  }

  // An entry too large may not leave the field, whatever key ends it.
  bool may_end() {
    if (console::val(line) <= kEntryLimit) return true;
    con.play(kRefusedNotes);
    return false;
  }
};

}  // namespace

void CALCEDIT(Console& con, int attr, int& key_code, std::string& line, int row, int& col) {
  EntryField field(con, attr, row, col);
  field.blank();
  field.read_line();
  for (;;) {
    field.show_cursor();
    std::string key = field.next_key();
    int code = 0;
    bool read_again = is_extended(key) ? field.edit_extended(static_cast<uint8_t>(key[1]), code)
                                       : field.edit_char(key[0], code);
    if (code != 0) {
      if (!field.may_end()) continue;
      key_code = code;
      line = field.line;
      col = field.cur;
      return;
    }
    if (read_again) field.read_line();
  }
}

void CALC(Console& con, int top, int left, int foreground, int background) {
  int saved_row = con.csrlin(), saved_col = con.pos();
  Calculator c(con, top, left, devices::MAKEATTR(foreground, background));
  std::vector<uint16_t> saved;
  devices::VIDSAVE(con, c.top, c.left, c.bottom, c.right, saved);
  devices::VIDFILL(con, c.top, c.left, c.bottom, c.right, c.attr, kActivePage);
  devices::VIDBOX(con, c.top, c.left, c.bottom, c.right, kDoubleFrame, c.attr, kActivePage);
  write_at(con, c.top, c.left + 4, kTitle, c.attr);
  c.border(c.left + 2, kF7ForPrinter);

  while (c.calculation() && c.another()) {
  }

  c.close_tape();
  devices::VIDREST(con, c.top, c.left, c.bottom, c.right, saved);
  saved.clear();
  con.locate(saved_row, saved_col);
}

}  // namespace calc
