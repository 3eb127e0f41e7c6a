// TEXTIN: the text field editor. The work text is always the field's width,
// the content followed by blanks; only cells that change are written again.
#include <algorithm>
#include <string>

#include "widgets/field.h"
#include "widgets/widgets.h"

namespace widgets {
namespace {

// The refusal of a key that a digits-only field does not take.
constexpr const char* kRefused = "L16O3EC";

// Extended keys the editor acts on, by scan code.
enum class Act { kNone, kPrevious, kClear, kHome, kUp, kLeft, kRight, kEnd, kNext, kIns, kDel, kWordLeft, kWordRight, kClearToEnd, kRestore };

// Scan codes without a case here come back as kNone, and extended() then ignores the key.
Act action_of(unsigned char scan) {
  switch (scan) {
    case pc::kScanShiftTab: return Act::kPrevious;
    case pc::kScanAltC: return Act::kClear;
    case pc::kScanHome: return Act::kHome;
    case pc::kScanUp: return Act::kUp;
    case pc::kScanLeft: return Act::kLeft;
    case pc::kScanRight: return Act::kRight;
    case pc::kScanEnd: return Act::kEnd;
    case pc::kScanDown: return Act::kNext;
    case pc::kScanIns: return Act::kIns;
    case pc::kScanDel: return Act::kDel;
    case pc::kScanCtrlLeft: return Act::kWordLeft;
    case pc::kScanCtrlRight: return Act::kWordRight;
    case pc::kScanCtrlEnd: return Act::kClearToEnd;
    case pc::kScanAltR: return Act::kRestore;
    default: return Act::kNone;
  }
}

// Cells are counted from 1, and the screen cursor stands on cell pos_. work_ holds max_
// characters, of which the first len_ are the content. Moves are relative, so the field begins
// wherever the cursor was at the start, and drawing relies on field::put leaving the cursor where
// it was. Call start() first and edit() only if it gave true.
class TextEditor {
 public:
  TextEditor(Console& con, const std::string& text, int max_length, bool digits_only, bool upper_case, int attr,
             const TextPick* pick)
      : con_(con), original_(text), max_(max_length), digits_only_(digits_only), upper_(upper_case), attr_(attr),
        pick_(pick) {}

  // False when the text is longer than the field: then nothing was drawn.
  bool start(const std::string& text) {
    // mono_ has to be known before begin(), which sets a cursor shape that depends on it.
    mono_ = field::mono(con_);
    return begin(text);
  }

  // Runs the key loop; the content on return, and how the field was left.
  std::string edit(int& exit_code) {
    exit_ = kExitNext;
    while (!finished_) {
      // Insert mode ends as soon as the cursor has moved past the content, by Right or End for
      // instance.
      if (insert_ && pos_ > len_) set_insert(false);
      // Moving right out of the last cell leaves the field: with max_ 5, Right on cell 5 makes
      // pos_ 6, and exit_ still says next.
      if (pos_ > max_) break;
      std::string key = con_.inkey();
      if (key.empty()) continue;
      if (field::extended(key)) {
        extended(field::scan(key));
      } else if (field::ch(key) < 0x20) {
        control(field::ch(key));
      } else {
        type(field::ch(key));
      }
    }
    set_insert(false);
    con_.show_cursor(false);
    exit_code = exit_;
    // Blanks that were typed count in len_ and are returned; the padding after them is cut off.
    return work_.substr(0, static_cast<size_t>(len_));
  }

 private:
  // Sets pos_ to 1 without moving the cursor, so callers in mid-edit must go_to(1) first.
  // Overwrite mode is on again afterwards.
  bool begin(const std::string& text) {
    exit_ = kExitNext;
    insert_ = false;
    pos_ = 1;
    len_ = static_cast<int>(text.size());
    if (len_ > max_) return false;
    work_ = text;
    work_.resize(static_cast<size_t>(max_), ' ');
    field::put(con_, work_, attr_);
    con_.show_cursor(true);
    set_insert(false);
    return true;
  }

  void set_insert(bool on) {
    insert_ = on;
    int bottom = mono_ ? 13 : 7;
    if (on) con_.cursor_shape(0, bottom);
    else con_.cursor_shape(bottom - 1, bottom);
  }

  // p is not checked; max_ + 1 is allowed and makes edit() leave the field.
  void go_to(int p) {
    field::move(con_, p - pos_);
    pos_ = p;
  }

  char& at(int p) { return work_[static_cast<size_t>(p - 1)]; }

  // The cells from the cursor to the end of the field.
  void redraw_from_cursor() { field::put(con_, std::string_view(work_).substr(static_cast<size_t>(pos_ - 1)), attr_); }

  void finish(int code) {
    exit_ = code;
    finished_ = true;
  }

  // The caller's key: a text it picks fills the field, which is then left.
  bool picked(unsigned char scan) {
    // False passes the key on to the editor's own actions. An empty pick function, as the TEXTIN
    // without a TextPick hands over, ends here too.
    if (!pick_ || !pick_->pick || scan != pick_->scan) return false;
    std::string text;
    if (pick_->pick(text)) {
      // Cut to the field's width, since begin() refuses a longer text and would draw nothing.
      text.resize(std::min(text.size(), static_cast<size_t>(max_)));
      go_to(1);
      begin(text);
      finish(kExitNext);
    } else {
      // pick may have changed the cursor, so it is shown again in the shape of the current mode.
      con_.show_cursor(true);
      set_insert(insert_);
    }
    return true;
  }

  void extended(unsigned char scan) {
    // The caller's key goes first and so overrides an editor action on the same scan code.
    if (picked(scan)) return;
    switch (action_of(scan)) {
      case Act::kNone: break;
      case Act::kPrevious:
      case Act::kUp: finish(kExitPrevious); break;
      case Act::kNext: finish(kExitNext); break;
      case Act::kClear:
        go_to(1);
        begin(std::string());
        break;
      case Act::kRestore:
        go_to(1);
        // original_ passed the length check when editing began, so this start() cannot refuse it.
        start(original_);
        break;
      case Act::kHome: go_to(1); break;
      case Act::kLeft:
        if (pos_ == 1) finish(kExitPrevious);
        else go_to(pos_ - 1);
        break;
      // Right may run on over the blanks behind the content. Typing there takes the gap in: "AB"
      // with X typed in cell 5 becomes "AB  X", length 5.
      case Act::kRight: go_to(pos_ + 1); break;
      case Act::kEnd: go_to(len_ + 1); break;
      case Act::kIns:
        // Insert mode needs the cursor on the content and a free cell at the end; otherwise Ins
        // does nothing.
        if (insert_) set_insert(false);
        else if (pos_ <= len_ && len_ < max_) set_insert(true);
        break;
      case Act::kDel: del(); break;
      case Act::kWordLeft: word_left(); break;
      case Act::kWordRight: word_right(); break;
      case Act::kClearToEnd:
        if (pos_ <= len_) {
          int n = len_ - pos_ + 1;
          field::put(con_, std::string(static_cast<size_t>(n), ' '), attr_);
          // work_ must be blanked along with the screen, or old characters would return to the
          // content when something is typed further right.
          for (int p = pos_; p <= len_; ++p) at(p) = ' ';
          len_ = pos_ - 1;
        }
        break;
    }
  }

  void control(unsigned char c) {
    switch (c) {
      case pc::kBackspace:
        // Beyond the cell after the content this only moves the cursor, because del() finds
        // nothing there.
        if (pos_ > 1) {
          go_to(pos_ - 1);
          del();
        }
        break;
      case pc::kTab:
      case pc::kEnter: finish(kExitNext); break;
      case pc::kEsc: finish(kExitEscape); break;
      default: break;
    }
  }

  void del() {
    if (pos_ > len_) return;
    work_.erase(static_cast<size_t>(pos_ - 1), 1);
    // The blank keeps work_ at max_ characters and wipes the last cell in the redraw.
    work_.push_back(' ');
    redraw_from_cursor();
    --len_;
  }

  // Skips blanks first, then the word before them: in "AB CD" from cell 4 to cell 1.
  void word_left() {
    if (pos_ <= 1) return;
    int p = pos_;
    while (p > 1 && at(p - 1) == ' ') --p;
    while (p > 1 && at(p - 1) != ' ') --p;
    go_to(p);
  }

  // Goes to the start of the next word, in "AB CD" from cell 1 to cell 4; without a next word the
  // cursor stays.
  void word_right() {
    int p = pos_;
    while (p <= len_ && at(p) != ' ') ++p;
    if (p > len_) return;
    while (p <= len_ && at(p) == ' ') ++p;
    if (p > len_) return;
    go_to(p);
  }

  void type(unsigned char c) {
    if (upper_) c = capital(c);
    if (digits_only_ && (c < '0' || c > '9')) {
      con_.play(kRefused);
      return;
    }
    const char cell = static_cast<char>(c);
    field::put(con_, std::string_view(&cell, 1), attr_);
    int q = pos_;
    // The cursor moves on before work_ changes, so that the insert branch redraws only what lies
    // right of the new cell.
    go_to(pos_ + 1);
    if (!insert_) {
      at(q) = cell;
      if (q > len_) len_ = q;
      if (q == max_) finish(kExitNext);
      return;
    }
    ++len_;
    work_.insert(static_cast<size_t>(q - 1), 1, cell);
    // The character dropped is a blank, because insert mode runs only while len_ is below max_.
    work_.pop_back();
    // With X typed in cell 2 of "ABC", pos_ is 3 and len_ is 4, so the two cells "BC" are written
    // again.
    if (len_ >= pos_) field::put(con_, std::string_view(work_).substr(static_cast<size_t>(pos_ - 1), static_cast<size_t>(len_ - pos_ + 1)), attr_);
    // A field filled by inserting is left at once, even with the cursor in the middle.
    if (len_ == max_) finish(kExitNext);
  }

  Console& con_;
  const std::string original_;
  const int max_;
  const bool digits_only_;
  const bool upper_;
  const int attr_;
  const TextPick* pick_;
  bool mono_ = false;
  std::string work_;
  int pos_ = 1;
  int len_ = 0;
  bool insert_ = false;
  int exit_ = kExitNext;
  bool finished_ = false;
};

}  // namespace

void TEXTIN(Console& con, std::string& text, int max_length, int digits_only, int upper_case, int& exit_code, int attr) {
  TEXTIN(con, text, max_length, digits_only, upper_case, exit_code, attr, TextPick{});
}

void TEXTIN(Console& con, std::string& text, int max_length, int digits_only, int upper_case, int& exit_code, int attr,
            const TextPick& pick) {
  // Set before the length check, so a text that is too long also returns with a valid exit code.
  exit_code = kExitNext;
  TextEditor ed(con, text, max_length, digits_only != 0, upper_case != 0, attr, &pick);
  if (!ed.start(text)) return;
  text = ed.edit(exit_code);
}

}  // namespace widgets
