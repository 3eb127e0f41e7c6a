// NUMIN: the amount editor. The field shows the value through its picture;
// a value below 1 is typed like on a pocket calculator, the digits entering
// at the units position and pushing the earlier ones left until the point.
#include <cmath>
#include <string>

#include "console/numtext.h"
#include "devices/fmtnum.h"
#include "widgets/field.h"
#include "widgets/widgets.h"

namespace widgets {
namespace {

// The overflow mark of a picture: the value did not fit the field.
constexpr char kOverflow = '%';

std::string picture_of(int digits, int decimals) {
  std::string pic(static_cast<size_t>(digits), '#');
  if (decimals > 0) pic += "." + std::string(static_cast<size_t>(decimals), '#');
  return pic;
}

// Digits of the whole part of |value|, for a value of 1 or more; an infinite
// value is wider than any field.
int whole_digits(double value) {
  if (!std::isfinite(value)) return 1000;
  double t = std::trunc(std::fabs(value));
  int n = 0;
  while (t >= 1) {
    t = std::floor(t / 10);
    ++n;
  }
  return n;
}

class NumEditor {
 public:
  NumEditor(Console& con, LockIndicator& locks, double value, int digits, int decimals, int attr)
      : con_(con), locks_(locks), passed_(value), digits_(digits), decimals_(decimals), attr_(attr) {}

  double edit(int& exit_code) {
    start(passed_);
    while (!finished_) {
      CAPNUM(con_, locks_);
      if (pos_ > length()) break;
      if (at(pos_) == '.') go_to(pos_ + 1);
      std::string key = con_.inkey_number();
      if (key.empty()) continue;
      if (field::extended(key)) extended(field::scan(key));
      else printable_or_control(field::ch(key));
    }
    con_.show_cursor(false);
    exit_code = exit_;
    return read_value();
  }

 private:
  void start(double value) {
    text_ = devices::amount_text(value, picture_of(digits_, decimals_));
    size_t first = text_.find_first_not_of(' ');
    if (first != std::string::npos && text_[first] == '0') text_[first] = ' ';
    exit_ = kExitNext;
    entry_ = true;
    int p = digits_;
    // A value that is no number starts on its mark, like one too wide for the field.
    if (!std::isfinite(value) || std::fabs(value) >= 1) {
      entry_ = false;
      p = digits_ - whole_digits(value) + 1;
      // A value wider than its field starts on the overflow mark.
      if (p < 1) p = 1;
    }
    field::put(con_, text_, attr_);
    pos_ = 1;
    go_to(p);
    con_.show_cursor(true);
  }

  int length() const { return static_cast<int>(text_.size()); }
  char& at(int p) { return text_[static_cast<size_t>(p - 1)]; }

  void go_to(int p) {
    field::move(con_, p - pos_);
    pos_ = p;
  }

  void finish(int code) {
    exit_ = code;
    finished_ = true;
  }

  void extended(unsigned char scan) {
    switch (scan) {
      case pc::kScanShiftTab:
      case pc::kScanUp: finish(kExitPrevious); break;
      case pc::kScanAltC:
        go_to(1);
        start(0);
        edited_ = true;
        break;
      case pc::kScanLeft: move_left(); break;
      case pc::kScanRight:
        entry_ = false;
        go_to(pos_ + 1);
        break;
      case pc::kScanDown: finish(kExitNext); break;
      case pc::kScanDel:
        entry_ = false;
        blank_out();
        break;
      default: break;
    }
  }

  void printable_or_control(unsigned char c) {
    switch (c) {
      case pc::kBackspace: move_left(); return;
      case pc::kTab:
      case pc::kEnter: finish(kExitNext); return;
      case pc::kEsc: finish(kExitEscape); return;
      default: break;
    }
    if (c >= '0' && c <= '9') {
      type(static_cast<char>(c));
    } else if (c == '-') {
      bool first_cell = pos_ == 1;
      if (first_cell || (text_.find('-') == std::string::npos && at(pos_ - 1) == ' ')) type('-');
    } else if (c == '.') {
      if (decimals_ != 0 && entry_) {
        entry_ = false;
        go_to(pos_ + 2);
      }
    } else if (c == ' ') {
      entry_ = false;
      blank_out();
    }
  }

  void move_left() {
    entry_ = false;
    if (at(pos_) == ' ' || at(pos_) == '-') return;
    if (pos_ > 1) {
      go_to(pos_ - 1);
      if (pos_ == digits_ + 1) go_to(pos_ - 1);
    }
  }

  // Digits go only from the left end of the number, one after another.
  void blank_out() {
    if (pos_ != 1 && at(pos_ - 1) != ' ') return;
    edited_ = true;
    at(pos_) = ' ';
    field::put(con_, " ", attr_);
    go_to(pos_ + 1);
  }

  void type(char c) {
    edited_ = true;
    field::put(con_, std::string_view(&c, 1), attr_);
    if (!entry_) {
      at(pos_) = c;
      go_to(pos_ + 1);
      return;
    }
    // Calculator style: the integer positions move one left, c enters at the units.
    go_to(1);
    for (int i = 1; i <= digits_ - 1; ++i) {
      at(i) = at(i + 1);
      field::put(con_, std::string_view(&at(i), 1), attr_);
      go_to(pos_ + 1);
    }
    at(digits_) = c;
    field::put(con_, std::string_view(&c, 1), attr_);
    if (at(1) != ' ') {
      entry_ = false;
      go_to(pos_ + 1);
    }
  }

  double read_value() const {
    // A field still showing the overflow mark cannot be read back; the value stays as passed.
    if (text_.find(kOverflow) != std::string::npos) return passed_;
    // Minus zero and the subnormals show as a zero they are not; untouched, they
    // come back as they were rather than as that zero.
    bool shown_as_zero = std::fpclassify(passed_) == FP_SUBNORMAL || (passed_ == 0 && std::signbit(passed_));
    if (!edited_ && shown_as_zero) return passed_;
    // No minus zero: "-" alone reads as 0.
    return console::val(text_) + 0.0;
  }

  Console& con_;
  LockIndicator& locks_;
  const double passed_;
  const int digits_;
  const int decimals_;
  const int attr_;
  std::string text_;
  int pos_ = 1;
  bool entry_ = true;
  bool edited_ = false;  // a key has changed the field's text
  int exit_ = kExitNext;
  bool finished_ = false;
};

}  // namespace

void NUMIN(Console& con, LockIndicator& locks, double& value, int& digits, int decimals, int& exit_code, int attr) {
  if (digits < 1) digits = 1;
  NumEditor ed(con, locks, value, digits, decimals < 0 ? 0 : decimals, attr);
  value = ed.edit(exit_code);
}

}  // namespace widgets
