// The screen model: a parser for the xterm control sequences, writing
// characters into a grid of cells.
#include "screen_model.h"

#include <algorithm>
#include <cstdlib>

#include "pc/cp437.h"

namespace bench {

namespace {

// The line-drawing set that "ESC ( 0" selects.
char32_t dec_graphic(char32_t ch) {
  // Characters outside the table stand for themselves. "lqk" becomes "┌─┐", while digits stay
  // digits.
  switch (ch) {
    case 'j': return U'┘';
    case 'k': return U'┐';
    case 'l': return U'┌';
    case 'm': return U'└';
    case 'n': return U'┼';
    case 'q': return U'─';
    case 't': return U'├';
    case 'u': return U'┤';
    case 'v': return U'┴';
    case 'w': return U'┬';
    case 'x': return U'│';
    case 'a': return U'▒';
    case '~': return U'·';
    default: return ch;
  }
}

// The numbers of a parameter string "1;25"; missing ones are 0.
std::vector<int> numbers(std::string_view p) {
  std::vector<int> out;
  int v = 0;
  bool any = false;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      any = true;
    } else if (c == ';' || c == ':') {
      out.push_back(v);
      v = 0;
      any = false;
    }
  }
  // A trailing separator counts as one more missing number: "5;" gives 5 and 0, ";5" gives 0 and
  // 5, and an empty string gives no numbers at all.
  if (any || !out.empty()) out.push_back(v);
  return out;
}

}  // namespace

// Inside the model rows and columns count from 0, and bottom_ is the last row of the scroll
// region, inclusive. The region starts as the whole screen.
ScreenModel::ScreenModel(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols), U' '), bottom_(rows - 1) {}

std::string ScreenModel::row(int r) const {
  std::string out;
  if (r < 1 || r > rows_) return out;
  for (int c = 0; c < cols_; ++c) out += pc::utf8(cell(r - 1, c));
  return out;
}

std::string ScreenModel::text_at(int r, int c, int len) const {
  std::string out;
  if (r < 1 || r > rows_) return out;
  // The span is clipped to the row, so at column 79 of 80 a length of 5 yields two characters and
  // a longer text does not compare equal.
  for (int i = c - 1; i < c - 1 + len && i < cols_; ++i)
    if (i >= 0) out += pc::utf8(cell(r - 1, i));
  return out;
}

// Rows are searched one by one, so a text that wraps onto the next row is not found.
bool ScreenModel::contains(std::string_view text) const {
  for (int r = 1; r <= rows_; ++r)
    if (row(r).find(text) != std::string::npos) return true;
  return false;
}

int ScreenModel::cells_differing(const ScreenModel& other) const {
  int n = 0;
  size_t size = std::min(cells_.size(), other.cells_.size());
  for (size_t i = 0; i < size; ++i) n += cells_[i] != other.cells_[i];
  return n;
}

// The parser state lives in members because a read can end anywhere, even inside a control
// sequence or a UTF-8 character. The next call carries on from there.
void ScreenModel::feed(std::string_view bytes) {
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::kGround:
        if (utf8_left_ > 0) {
          if ((b & 0xC0) == 0x80) {
            // Each continuation byte adds six bits: E2 94 8C goes from 0x02 through 0x94 to
            // 0x250C, which is "┌".
            utf8_ = (utf8_ << 6) | (b & 0x3F);
            if (--utf8_left_ == 0) put(utf8_);
            continue;
          }
          // The character was cut short. A replacement is drawn and the same byte is then handled
          // below, so an ESC here still starts its sequence.
          utf8_left_ = 0;
          put(U'\uFFFD');
        }
        if (b == 0x1B) {
          state_ = State::kEsc;
        } else if (b < 0x20 || b == 0x7F) {
          control(b);
        } else if (b < 0x80) {
          put(dec_graphics_ ? dec_graphic(b) : b);
        } else if ((b & 0xE0) == 0xC0) {
          utf8_ = b & 0x1F;
          utf8_left_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
          utf8_ = b & 0x0F;
          utf8_left_ = 2;
        } else if ((b & 0xF8) == 0xF0) {
          utf8_ = b & 0x07;
          utf8_left_ = 3;
        } else {
          put(U'\uFFFD');
        }
        break;
      case State::kEsc:
        esc(b);
        break;
      case State::kEscCharset:
        dec_graphics_ = b == '0';
        state_ = State::kGround;
        break;
      case State::kCsi:
        // A byte in this range ends the sequence. The ones before it, digits, separators and
        // markers, were collected in params_.
        if (b >= 0x40 && b <= 0x7E) {
          state_ = State::kGround;
          csi(static_cast<char>(b), params_);
        } else if (b == 0x1B) {
          state_ = State::kEsc;
        } else if (b < 0x20) {
          control(b);  // controls inside a sequence act at once
        } else {
          params_ += static_cast<char>(b);
        }
        break;
      case State::kOsc:
        // The text of the string is dropped, so a window title changes no cell. BEL ends it, as
        // does ESC with a backslash.
        if (b == 0x07) state_ = State::kGround;
        else if (b == 0x1B) state_ = State::kOscEsc;
        break;
      case State::kOscEsc:
        state_ = b == '\\' ? State::kGround : State::kOsc;
        break;
      case State::kString:
        // BEL does not end this kind of string; an ESC is needed first.
        if (b == 0x1B) state_ = State::kOscEsc;
        break;
    }
  }
}

void ScreenModel::esc(uint8_t b) {
  // Ground is the default outcome, so an unknown byte simply ends the sequence; the cases that
  // expect more bytes set another state.
  state_ = State::kGround;
  switch (b) {
    case '[': state_ = State::kCsi; params_.clear(); break;
    case ']': state_ = State::kOsc; break;
    case 'P': case 'X': case '^': case '_': state_ = State::kString; break;
    case '(': state_ = State::kEscCharset; break;
    case ')': case '*': case '+': case '#': case '%': state_ = State::kEscCharset; break;
    case '7': saved_r_ = cur_r_; saved_c_ = cur_c_; break;
    case '8': cur_r_ = saved_r_; cur_c_ = saved_c_; wrap_pending_ = false; break;
    case 'D': wrap_pending_ = false; line_feed(); break;
    case 'E': wrap_pending_ = false; cur_c_ = 0; line_feed(); break;
    case 'M':
      wrap_pending_ = false;
      // At the top margin the region moves down and a blank row opens there; elsewhere the cursor
      // just moves up and stops at row 0.
      if (cur_r_ == top_) scroll_down(top_, bottom_, 1);
      else if (cur_r_ > 0) --cur_r_;
      break;
    case 'c':
      std::fill(cells_.begin(), cells_.end(), U' ');
      cur_r_ = cur_c_ = 0;
      top_ = 0;
      bottom_ = rows_ - 1;
      break;
    default: break;  // ESC = and ESC > (keypad modes) and others change no cell
  }
}

void ScreenModel::control(uint8_t b) {
  switch (b) {
    case 0x08:
      wrap_pending_ = false;
      if (cur_c_ > 0) --cur_c_;
      break;
    case 0x09:
      wrap_pending_ = false;
      // Stops lie at every eighth column: from 10 the cursor goes to 16, and from 79 on an
      // 80-column screen it stays at 79. No cell is written.
      cur_c_ = std::min(cols_ - 1, (cur_c_ / 8 + 1) * 8);
      break;
    case 0x0A: case 0x0B: case 0x0C:
      wrap_pending_ = false;
      line_feed();
      break;
    case 0x0D:
      wrap_pending_ = false;
      cur_c_ = 0;
      break;
    case 0x0E: dec_graphics_ = true; break;
    case 0x0F: dec_graphics_ = false; break;
    default: break;  // the bell and the rest draw nothing
  }
}

void ScreenModel::put(char32_t ch) {
  // The wrap is delayed until another character comes. After the 80th character the cursor stays
  // in the last column, so a carriage return and line feed there do not skip a row, and filling
  // the bottom right cell does not scroll. With autowrap off, further characters overwrite the
  // last column.
  if (wrap_pending_ && autowrap_) {
    cur_c_ = 0;
    line_feed();
  }
  wrap_pending_ = false;
  cell(cur_r_, cur_c_) = ch;
  last_ = ch;
  if (cur_c_ == cols_ - 1) wrap_pending_ = true;
  else ++cur_c_;
}

void ScreenModel::line_feed() {
  // Only the bottom margin scrolls. A cursor below the region moves down and stops at the last
  // row.
  if (cur_r_ == bottom_) scroll_up(top_, bottom_, 1);
  else if (cur_r_ < rows_ - 1) ++cur_r_;
}

void ScreenModel::scroll_up(int top, int bottom, int n) {
  n = std::min(n, bottom - top + 1);
  // Going downwards reads each source row before it is overwritten. With rows 2 to 5 and n of 2,
  // row 2 takes 4, row 3 takes 5, and 4 and 5 become blank.
  for (int r = top; r <= bottom; ++r)
    for (int c = 0; c < cols_; ++c) cell(r, c) = r + n <= bottom ? cell(r + n, c) : U' ';
}

void ScreenModel::scroll_down(int top, int bottom, int n) {
  n = std::min(n, bottom - top + 1);
  // The order is the reverse of scroll_up for the same reason: with rows 2 to 5 and n of 2, row 5
  // takes 3, row 4 takes 2, then 3 and 2 become blank.
  for (int r = bottom; r >= top; --r)
    for (int c = 0; c < cols_; ++c) cell(r, c) = r - n >= top ? cell(r - n, c) : U' ';
}

void ScreenModel::clear_cells(int r, int c0, int c1) {
  // Both ends are inclusive and clipped to the row, so callers may pass a range that runs past the
  // edge.
  for (int c = std::max(c0, 0); c <= std::min(c1, cols_ - 1); ++c) cell(r, c) = U' ';
}

void ScreenModel::csi(char final, std::string_view params) {
  char marker = !params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '=' || params[0] == '<')
                    ? params[0] : 0;
  // Such a byte makes a different command of the same final: "CSI 3 @" inserts cells, but with a
  // space before the @ it does not.
  bool intermediate = params.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos;
  std::vector<int> p = numbers(marker ? params.substr(1) : params);
  // A missing number and a 0 both mean the default, so "CSI 0 A" moves up one row. J and K read p
  // directly, because 0 is a mode of its own there.
  auto arg = [&](size_t i, int dflt) { return i < p.size() && p[i] != 0 ? p[i] : dflt; };
  if (intermediate) return;  // cursor shape and the like
  if (marker == '?') {
    if (final != 'h' && final != 'l') return;
    bool on = final == 'h';
    // One sequence may switch several modes, as "?7;25h" does.
    for (int mode : p) {
      switch (mode) {
        case 1: app_cursor_ = on; break;
        case 7: autowrap_ = on; break;
        case 25: cursor_visible_ = on; break;
        // One grid serves both the normal and the alternate screen, so switching either way starts
        // from blanks.
        case 47: case 1047: case 1049:
          std::fill(cells_.begin(), cells_.end(), U' ');
          break;
        default: break;
      }
    }
    return;
  }
  if (marker) return;  // queries and replies
  // Repeating a character must keep the pending wrap: after a full row the copies belong on the
  // next row, not over the last column.
  if (final != 'b') wrap_pending_ = false;
  switch (final) {
    case 'H': case 'f':
      // Positions arrive counted from 1 and are clamped, so "99;99" on a 25 by 80 screen lands in
      // the last cell and no parameters mean the top left.
      cur_r_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      cur_c_ = std::clamp(arg(1, 1) - 1, 0, cols_ - 1);
      break;
    case 'd': cur_r_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1); break;
    case 'G': case '`': cur_c_ = std::clamp(arg(0, 1) - 1, 0, cols_ - 1); break;
    // The top margin stops a cursor that starts at or below it. With top_ at 5, moving up 9 from
    // row 7 ends at 5, but from row 3 it ends at 0.
    case 'A': cur_r_ = std::max(cur_r_ - arg(0, 1), cur_r_ >= top_ ? top_ : 0); break;
    case 'B': case 'e': cur_r_ = std::min(cur_r_ + arg(0, 1), cur_r_ <= bottom_ ? bottom_ : rows_ - 1); break;
    case 'C': case 'a': cur_c_ = std::min(cur_c_ + arg(0, 1), cols_ - 1); break;
    case 'D': cur_c_ = std::max(cur_c_ - arg(0, 1), 0); break;
    case 'E': cur_r_ = std::min(cur_r_ + arg(0, 1), rows_ - 1); cur_c_ = 0; break;
    case 'F': cur_r_ = std::max(cur_r_ - arg(0, 1), 0); cur_c_ = 0; break;
    case 'J': {
      int mode = p.empty() ? 0 : p[0];
      // The cursor's own cell is erased in both partial modes, and the cursor stays where it is.
      if (mode == 0) {
        clear_cells(cur_r_, cur_c_, cols_ - 1);
        for (int r = cur_r_ + 1; r < rows_; ++r) clear_cells(r, 0, cols_ - 1);
      } else if (mode == 1) {
        for (int r = 0; r < cur_r_; ++r) clear_cells(r, 0, cols_ - 1);
        clear_cells(cur_r_, 0, cur_c_);
      } else {
        std::fill(cells_.begin(), cells_.end(), U' ');
      }
      break;
    }
    case 'K': {
      int mode = p.empty() ? 0 : p[0];
      if (mode == 0) clear_cells(cur_r_, cur_c_, cols_ - 1);
      else if (mode == 1) clear_cells(cur_r_, 0, cur_c_);
      else clear_cells(cur_r_, 0, cols_ - 1);
      break;
    }
    case 'X': clear_cells(cur_r_, cur_c_, cur_c_ + arg(0, 1) - 1); break;
    case '@': {
      int n = std::min(arg(0, 1), cols_ - cur_c_);
      // Copying from the right end keeps cells from being overwritten before they are read. With n
      // of 3 at column 10, 79 takes 76 and so on down to 13 taking 10; then 10 to 12 are cleared.
      for (int c = cols_ - 1; c >= cur_c_ + n; --c) cell(cur_r_, c) = cell(cur_r_, c - n);
      clear_cells(cur_r_, cur_c_, cur_c_ + n - 1);
      break;
    }
    case 'P': {
      int n = std::min(arg(0, 1), cols_ - cur_c_);
      // The rest of the row moves left, so this copy runs from the left: with n of 3 at column 10,
      // 10 takes 13, and 77 to 79 become blank.
      for (int c = cur_c_; c < cols_; ++c) cell(cur_r_, c) = c + n < cols_ ? cell(cur_r_, c + n) : U' ';
      break;
    }
    case 'L':
      // Inserting rows is a scroll of the part from the cursor to the bottom margin. Outside the
      // region it does nothing.
      if (cur_r_ >= top_ && cur_r_ <= bottom_) scroll_down(cur_r_, bottom_, arg(0, 1));
      break;
    case 'M':
      if (cur_r_ >= top_ && cur_r_ <= bottom_) scroll_up(cur_r_, bottom_, arg(0, 1));
      break;
    case 'S': scroll_up(top_, bottom_, arg(0, 1)); break;
    case 'T': scroll_down(top_, bottom_, arg(0, 1)); break;
    case 'b':
      for (int i = arg(0, 1); i > 0; --i) put(last_);
      break;
    case 'r':
      top_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      // The bottom is kept at or below the top, so the region has at least one row. "5;20" gives
      // rows 4 to 19, and no parameters restore the whole screen.
      bottom_ = std::clamp(arg(1, rows_) - 1, top_, rows_ - 1);
      cur_r_ = cur_c_ = 0;
      break;
    // This shares its saved position with ESC 7 and ESC 8, so either pair can restore what the
    // other saved.
    case 's': saved_r_ = cur_r_; saved_c_ = cur_c_; break;
    case 'u': cur_r_ = saved_r_; cur_c_ = saved_c_; break;
    default: break;  // colours (m), modes (h, l), window operations (t) and reports draw nothing
  }
}

}  // namespace bench
