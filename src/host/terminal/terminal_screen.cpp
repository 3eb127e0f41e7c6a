// The writer of the terminal's cells: each frame compares the cells wanted
// with the cells the terminal shows and sends only the difference, in the
// fewest bytes its description allows.
#define NCURSES_NOMACROS 1
#include "host/terminal/terminal_screen.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <utility>

#include "pc/bios.h"

namespace host::term {

const std::string& ScreenWriter::param(const std::string& cap, int a, int b) const {
  const ParamKey key{&cap, a, b};
  auto it = params_.find(key);
  if (it != params_.end()) return it->second;
  // Bounded by the moves a terminal's size allows; a new size starts afresh.
  if (params_.size() >= 4096) params_.clear();
  const char* s = cap.empty() ? nullptr : tiparm(cap.c_str(), a, b);
  return params_.emplace(key, s ? std::string(s) : std::string()).first->second;
}

ScreenWriter::ScreenWriter(Caps caps, Depth depth, const std::array<GlyphBytes, 256>& glyphs)
    : caps_(std::move(caps)), depth_(depth), glyphs_(glyphs) {}

void ScreenWriter::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  shown_.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), Look{});
  known_.assign(shown_.size(), false);
  sent_.assign(shown_.size(), 0);
  row_current_.assign(static_cast<size_t>(std::max(rows, 0)), 0);
  forget();
}

void ScreenWriter::forget() {
  cleared_ = false;
  rendition_known_ = false;
  row_known_ = col_known_ = false;
}

void ScreenWriter::place(int top, int left, bool border) {
  top_ = std::max(top, 0);
  left_ = std::max(left, 0);
  border_ = border;
  forget();
}

ScreenWriter::Look ScreenWriter::look_of(uint16_t cell) const {
  Look l;
  l.code = static_cast<uint8_t>(cell & 0xFF);
  l.style = style_of(static_cast<uint8_t>(cell >> 8), depth_);
  if (l.style.invisible) {
    l.code = ' ';
    l.style.invisible = false;
  }
  // The blanks (NUL, blank, 0xFF) are one glyph; their colours stay, as a
  // cursor over one may show its foreground.
  const GlyphBytes& g = glyphs_[l.code];
  if (g.text == " " && !g.line_drawing) l.code = ' ';
  return l;
}

bool ScreenWriter::blank(const Look& look) const {
  return look.code == ' ' && !look.style.reverse && !look.style.underline;
}

ScreenWriter::Rendition ScreenWriter::rendition_for(const Look& look) const {
  return Rendition{look.style, glyphs_[look.code].line_drawing};
}

void ScreenWriter::set_rendition(const Rendition& want, std::string& out) {
  if (rendition_known_ && rendition_ == want) return;
  Style cur = rendition_.style;
  bool line_drawing = rendition_.line_drawing;
  bool colours_known = rendition_known_;
  bool off = !rendition_known_ || (cur.bold && !want.style.bold) || (cur.blink && !want.style.blink) ||
             (cur.reverse && !want.style.reverse) || (cur.underline && !want.style.underline);
  if (off) {
    // Only a reset turns a rendition off; it takes the colours with it.
    out += caps_.sgr0;
    cur = Style{};
    colours_known = false;
    if (!caps_.rmacs.empty() && caps_.sgr0.find(caps_.rmacs) != std::string::npos) line_drawing = false;
    else if (!rendition_known_) line_drawing = !want.line_drawing;  // not known: set it either way
  }
  if (want.style.bold && !cur.bold) out += caps_.bold;
  if (want.style.blink && !cur.blink) out += caps_.blink;
  if (want.style.reverse && !cur.reverse) out += caps_.rev;
  if (want.style.underline && !cur.underline) out += caps_.smul;
  if (depth_ != Depth::kMono) {
    if (!colours_known || cur.fg != want.style.fg) out += param(caps_.setaf, terminal_colour(want.style.fg));
    if (!colours_known || cur.bg != want.style.bg) out += param(caps_.setab, terminal_colour(want.style.bg));
  }
  if (line_drawing != want.line_drawing) out += want.line_drawing ? caps_.smacs : caps_.rmacs;
  rendition_ = want;
  rendition_known_ = true;
}

// Clears in the normal look; the cells are known blank where erasing fills
// with the background set, or where there is no colour to fill with. A
// border the clear did not fill so is written blank, cell by cell.
void ScreenWriter::clear(int frame_rows, std::string& out) {
  Look normal = look_of(pc::kBlankCell);
  set_rendition(Rendition{normal.style, false}, out);
  bool filled = !caps_.clear.empty() && (caps_.bce || depth_ == Depth::kMono);
  out += caps_.clear;
  for (size_t i = 0; i < shown_.size(); ++i) {
    shown_[i] = normal;
    known_[i] = filled;
    sent_[i] = pc::kBlankCell;
  }
  std::fill(row_current_.begin(), row_current_.end(), 0);
  if (!caps_.clear.empty()) {
    row_ = col_ = 0;
    row_known_ = col_known_ = true;
  }
  cleared_ = true;
  if (!border_ || filled) return;
  for (int r = 0; r < rows_; ++r) {
    const bool frame_row = r >= top_ && r < top_ + frame_rows;
    for (int c = 0; c < cols_; ++c) {
      if (frame_row && c == left_) c += pc::kColumns;
      if (c < cols_) put(r, c, normal, out);
    }
  }
}

// Blanks a run of equal blank cells from the frame's (row, col) with one
// erase, where that is shorter than writing the cells that changed; true
// when it did.
bool ScreenWriter::erase_run(int row, int col, const std::vector<uint16_t>& cells, std::string& out) {
  if (!caps_.bce && depth_ != Depth::kMono) return false;
  const size_t base = static_cast<size_t>(row) * pc::kColumns;
  Look want = look_of(cells[base + static_cast<size_t>(col)]);
  if (!blank(want)) return false;
  const int trow = top_ + row, tcol = left_ + col;
  const int last = std::min(static_cast<int>(pc::kColumns), cols_ - left_);
  int n = 0, changed = 0;
  while (col + n < last && look_of(cells[base + static_cast<size_t>(col + n)]) == want) {
    size_t i = at(trow, tcol + n);
    if (!known_[i] || !(shown_[i] == want)) ++changed;
    ++n;
  }
  bool to_end = tcol + n == cols_;
  std::string erase = to_end && !caps_.el.empty() ? caps_.el : param(caps_.ech, n);
  if (erase.empty() || n < 2) return false;
  // An erase leaves the cursor where it was: past the run costs a move.
  size_t cost = erase.size();
  if (!to_end) {
    std::string past = param(caps_.cuf, n), to = param(caps_.hpa, tcol + n);
    cost += std::min(past.empty() ? size_t{99} : past.size(), to.empty() ? size_t{99} : to.size());
  }
  if (cost >= static_cast<size_t>(changed)) return false;
  move_to(trow, tcol, out);
  set_rendition(rendition_for(want), out);
  out += erase;
  for (int k = 0; k < n; ++k) {
    shown_[at(trow, tcol + k)] = want;
    known_[at(trow, tcol + k)] = true;
  }
  return true;
}

void ScreenWriter::put(int row, int col, const Look& look, std::string& out) {
  const bool last_col = col == cols_ - 1;
  // Without the newline glitch the last cell of the screen would scroll it.
  if (last_col && row == rows_ - 1 && caps_.am && !caps_.xenl) return;
  move_to(row, col, out);
  set_rendition(rendition_for(look), out);
  out += glyphs_[look.code].text;
  shown_[at(row, col)] = look;
  known_[at(row, col)] = true;
  if (!last_col) col_ = col + 1;
  else if (!caps_.am) col_ = col;           // no margins: the cursor stays
  else if (caps_.xenl) col_known_ = false;  // it waits at the margin: only the row is sure
  else row_known_ = col_known_ = false;
}

void ScreenWriter::frame(const std::vector<uint16_t>& cells, std::string& out, uint32_t changed) {
  const int frame_rows = static_cast<int>(cells.size() / pc::kColumns);
  if (!cleared_) clear(frame_rows, out);
  const int rows = std::min(rows_ - top_, frame_rows);
  const int cols = std::min(cols_ - left_, static_cast<int>(pc::kColumns));
  last_cells_.resize(cells.size());
  for (int r = 0; r < rows; ++r) {
    const size_t first = static_cast<size_t>(r) * pc::kColumns;
    auto row = cells.begin() + static_cast<std::ptrdiff_t>(first);
    auto last = last_cells_.begin() + static_cast<std::ptrdiff_t>(first);
    const bool may_differ = r >= 32 || (changed >> r & 1);
    const bool was_current = row_current_[static_cast<size_t>(r)];
    if (was_current && (!may_differ || std::equal(row, row + cols, last))) continue;
    bool current = true;
    for (int c = 0; c < cols; ++c) {
      const uint16_t cell = cells[first + static_cast<size_t>(c)];
      // The row was shown as sent: a cell as in the last frame is shown.
      if (was_current && cell == last[c]) continue;
      size_t i = at(top_ + r, left_ + c);
      if (known_[i] && sent_[i] == cell) continue;  // the cell the terminal was last given
      Look want = look_of(cell);
      if (!(known_[i] && shown_[i] == want) && !erase_run(r, c, cells, out)) put(top_ + r, left_ + c, want, out);
      if (known_[i]) sent_[i] = cell;
      else current = false;
    }
    std::copy(row, row + cols, last);
    row_current_[static_cast<size_t>(r)] = current;
  }
}

// The cheapest way along one row from from_col (-1: not known) to to_col:
// to a column, back to the margin and on, a step or count back or forward,
// or the cells in between written again where they are in the rendition set.
bool ScreenWriter::horizontal(int row, int from_col, int to_col, std::string& move) const {
  if (from_col == to_col) {
    move.clear();
    return true;
  }
  bool found = false;
  auto consider = [&](std::string s, bool ok) {
    if (ok && (!found || s.size() < move.size())) {
      move = std::move(s);
      found = true;
    }
  };
  auto forward = [&](int from, std::string lead) {
    if (from == to_col) {
      consider(lead, true);
      return;
    }
    consider(lead + param(caps_.cuf, to_col - from), !caps_.cuf.empty());
    if (!rendition_known_) return;
    std::string again = lead;
    for (int c = from; c < to_col; ++c) {
      size_t i = at(row, c);
      if (!known_[i] || !(rendition_for(shown_[i]) == rendition_)) return;
      again += glyphs_[shown_[i].code].text;
      if (found && again.size() >= move.size()) return;
    }
    consider(again, true);
  };
  consider(param(caps_.hpa, to_col), !caps_.hpa.empty());
  if (!caps_.cr.empty()) forward(0, caps_.cr);
  if (from_col >= 0 && to_col > from_col) forward(from_col, "");
  if (from_col >= 0 && to_col < from_col) {
    int n = from_col - to_col;
    consider(param(caps_.cub, n), !caps_.cub.empty());
    if (!caps_.cub1.empty() && n <= 8) {
      std::string back;
      for (int k = 0; k < n; ++k) back += caps_.cub1;
      consider(back, true);
    }
  }
  return found;
}

void ScreenWriter::move_to(int row, int col, std::string& out) {
  if (row_known_ && col_known_ && row_ == row && col_ == col) return;
  // Where moving with a rendition set is not safe, the rendition ends first.
  const Style& s = rendition_.style;
  if (!caps_.msgr && rendition_known_ && (s.bold || s.blink || s.reverse || s.underline || rendition_.line_drawing)) {
    out += caps_.sgr0;
    rendition_known_ = false;
  }
  std::string best = param(caps_.cup, row, col), move;
  if (row == 0 && col == 0 && !caps_.home.empty() && caps_.home.size() < best.size()) best = caps_.home;
  int from_col = col_known_ ? col_ : -1;
  auto consider = [&](const std::string& vertical) {
    if (horizontal(row, from_col, col, move) && vertical.size() + move.size() < best.size()) best = vertical + move;
  };
  if (row_known_ && row_ == row) {
    consider("");
  } else {
    if (!caps_.vpa.empty()) consider(param(caps_.vpa, row));
    if (row_known_ && row < row_ && !caps_.cuu.empty()) consider(param(caps_.cuu, row_ - row));
    if (row_known_ && row > row_ && !caps_.cud.empty()) consider(param(caps_.cud, row - row_));
  }
  out += best;
  row_ = row;
  col_ = col;
  row_known_ = col_known_ = true;
}

void ScreenWriter::plain(std::string& out) {
  out += caps_.sgr0;
  if (!rendition_known_ || rendition_.line_drawing) out += caps_.rmacs;
  rendition_known_ = false;
}

bool load_description(int fd) {
  int err = 0;
  return setupterm(nullptr, fd, &err) == OK && err == 1;
}

void unload_description() {
  if (cur_term) del_curterm(cur_term);
  cur_term = nullptr;
}

Caps caps_of_description() {
  auto str = [](const char* name) {
    char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? std::string() : std::string(s);
  };
  auto flag = [](const char* name) { return tigetflag(name) > 0; };
  Caps c;
  c.cup = str("cup");
  c.home = str("home");
  c.hpa = str("hpa");
  c.vpa = str("vpa");
  c.cub1 = str("cub1");
  c.cr = str("cr");
  c.cub = str("cub");
  c.cuf = str("cuf");
  c.cuu = str("cuu");
  c.cud = str("cud");
  c.sgr0 = str("sgr0");
  c.bold = str("bold");
  c.blink = str("blink");
  c.rev = str("rev");
  c.smul = str("smul");
  c.setaf = str("setaf");
  c.setab = str("setab");
  c.smacs = str("smacs");
  c.rmacs = str("rmacs");
  c.ech = str("ech");
  c.el = str("el");
  c.clear = str("clear");
  c.bce = flag("bce");
  c.am = flag("am");
  c.xenl = flag("xenl");
  c.msgr = flag("msgr");
  // Padding marks ($<...>) are for terminals that need time; these do not wait.
  for (std::string* s : {&c.cup, &c.home, &c.hpa, &c.vpa, &c.cub1, &c.cr, &c.cub, &c.cuf, &c.cuu, &c.cud, &c.sgr0, &c.bold,
                         &c.blink, &c.rev, &c.smul, &c.setaf, &c.setab, &c.smacs, &c.rmacs, &c.ech, &c.el, &c.clear}) {
    for (size_t at = s->find("$<"); at != std::string::npos; at = s->find("$<", at)) {
      size_t end = s->find('>', at);
      if (end == std::string::npos) break;
      s->erase(at, end - at + 1);
    }
  }
  return c;
}

}  // namespace host::term
