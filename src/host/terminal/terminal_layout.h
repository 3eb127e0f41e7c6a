// How the program's 25 rows are shown on a terminal of 24: row 25 (the
// lock-key indicator, now and then a scrolled line) is merged into row 24
// where row 24 is blank under it; where they clash, the 24 rows shown are
// those that hold the cursor, and of those the ones that drop a blank row.
#pragma once
#include <array>
#include <cstdint>

#include "pc/bios.h"
#include "host/terminal/terminal_style.h"

namespace host::term {

// The cells of one page, row after row.
using Page = std::array<uint16_t, pc::kRows * pc::kColumns>;

// True when the cell shows as nothing on the terminal: a blank, NUL or
// no-break character on the normal background, neither reversed nor underlined.
bool looks_blank(uint16_t cell, Depth depth);

struct Layout {
  int rows = pc::kRows;     // terminal rows used
  int first = 0;            // the program row (from 0) on the terminal's first row
  bool merged = false;      // the last terminal row also shows row 25's cells that are not blank
  Depth depth = Depth::k16; // what counts as blank

  // The cell shown at terminal row r, column c (from 0).
  uint16_t cell(const Page& page, int r, int c) const;
  // The kColumns cells shown on terminal row r, into out.
  void row_cells(const Page& page, int r, uint16_t* out) const;
  // The terminal row that shows program row r (from 0), or -1 when none does.
  int terminal_row(int r) const;
  bool operator==(const Layout&) const = default;
};

// The layout for a terminal of the given rows (24 or more). cursor_row is
// the program row of a visible cursor (from 0), or -1 when none is shown.
Layout lay_out(const Page& page, int terminal_rows, int cursor_row, Depth depth);

}  // namespace host::term
