// The 25 program rows on a terminal of 24 or more.
#include "host/terminal/terminal_layout.h"

#include <algorithm>

namespace host::term {

using pc::kColumns;
using pc::kRows;

namespace {

// Both r and c count from 0, with no range check: the caller keeps them inside the page.
uint16_t at(const Page& page, int r, int c) { return page[static_cast<size_t>(r * kColumns + c)]; }

bool row_blank(const Page& page, int r, Depth depth) {
  for (int c = 0; c < kColumns; ++c)
    if (!looks_blank(at(page, r, c), depth)) return false;
  return true;
}

}  // namespace

bool looks_blank(uint16_t cell, Depth depth) {
  auto ch = static_cast<uint8_t>(cell & 0xFF);
  Style s = style_of(static_cast<uint8_t>(cell >> 8), depth);
  // An invisible style hides its character, so in mono 0x0041 counts as empty although it holds an
  // A.
  bool empty_char = ch == 0 || ch == ' ' || ch == 0xFF || s.invisible;
  // The foreground plays no part: 0x0F20 is blank, while 0x1720 has background 1 and is not. In
  // mono the background is not consulted.
  return empty_char && !s.reverse && !s.underline && (depth == Depth::kMono || s.bg == 0);
}

uint16_t Layout::cell(const Page& page, int r, int c) const {
  // Row 25's cell wins where it shows something; elsewhere row 24 shows through.
  if (merged && r == rows - 1) {
    uint16_t low = at(page, kRows - 1, c);
    return looks_blank(low, depth) ? at(page, kRows - 2, c) : low;
  }
  return at(page, first + r, c);
}

void Layout::row_cells(const Page& page, int r, uint16_t* out) const {
  if (merged && r == rows - 1) {
    for (int c = 0; c < kColumns; ++c) out[c] = cell(page, r, c);
    return;
  }
  const uint16_t* from = page.data() + static_cast<size_t>((first + r) * kColumns);
  std::copy(from, from + kColumns, out);
}

int Layout::terminal_row(int r) const {
  // Program rows 23 and 24 both land on terminal row 23 when merged; row 23 gets there through the
  // subtraction below.
  if (merged && r == kRows - 1) return rows - 1;
  int t = r - first;
  return t >= 0 && t < rows ? t : -1;
}

Layout lay_out(const Page& page, int terminal_rows, int cursor_row, Depth depth) {
  Layout l;
  l.depth = depth;
  if (terminal_rows >= kRows) return l;
  l.rows = kRows - 1;
  bool clash = false;
  // One column where both rows show something is enough to rule out the merge.
  for (int c = 0; c < kColumns && !clash; ++c)
    clash = !looks_blank(at(page, kRows - 1, c), depth) && !looks_blank(at(page, kRows - 2, c), depth);
  if (!clash) {
    l.merged = true;
    return l;
  }
  // Rows 1-24 drop row 25; rows 2-25 drop row 1.
  bool top_holds_cursor = cursor_row < kRows - 1;
  // A hidden cursor (-1) passes both tests, so row 1's content decides; row 24 passes only this
  // one, row 0 only the other.
  bool bottom_holds_cursor = cursor_row < 0 || cursor_row >= 1;
  if (top_holds_cursor && bottom_holds_cursor) l.first = row_blank(page, 0, depth) ? 1 : 0;
  else l.first = bottom_holds_cursor ? 1 : 0;
  return l;
}

}  // namespace host::term
