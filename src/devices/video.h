// Direct video: routines that read and write the cells of the screen in the
// video memory, in a chosen attribute, without moving the cursor. Rows and
// columns count from 1. Attribute 255 writes characters only (VIDATTR stores
// it as it is). Page -1 is the active page. Runs that pass the last column
// go on at the first column of the next row; nothing is clipped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace devices {

using console::Console;

// Detects the adapter once (segment B000 for monochrome, B800 for colour).
void VIDINIT(Console& con);
// Text from the page's cursor, into that page.
void VIDPRINT(Console& con, std::string_view text, int attr, int page);
// Text from the active page's cursor, into page 0.
void VIDWRITE(Console& con, std::string_view text, int attr);
// Characters first..first+width-1 (from 1) of count strings, on consecutive
// rows from page 0's cursor; short strings are completed with blanks.
void VIDROWS(Console& con, const std::string* rows, int count, int first, int width, int attr);
// Frame styles: 1 single, 2 double, 3 double horizontal, 4 double vertical; any other byte is the character.
void VIDBOX(Console& con, int top, int left, int bottom, int right, int style, int attr, int page);
void VIDFILL(Console& con, int top, int left, int bottom, int right, int attr, int page);
// Blanks from the active page's cursor to the end of its row.
void VIDCLEOL(Console& con, int attr);
void VIDATTR(Console& con, int top, int left, int bottom, int right, int attr, int page);
// Whole cells of a rectangle of page 0, row after row.
void VIDSAVE(Console& con, int top, int left, int bottom, int right, std::vector<uint16_t>& buffer);
void VIDREST(Console& con, int top, int left, int bottom, int right, const std::vector<uint16_t>& buffer);
// Replaces the characters of text (keeping its length) with those of page 0 from (row, col).
void VIDREAD(Console& con, int row, int col, std::string& text);
// Scrolls a rectangle up; freed rows get blank characters and keep their attributes.
void VIDSCRUP(Console& con, int top, int left, int bottom, int right, int lines, int page);

}  // namespace devices
