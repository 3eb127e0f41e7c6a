// What the reports that answer the landlord's questions share on paper: a
// name from outside as the printer may print it, the line that says whose
// books a page holds, and lines of columns that stay one line however wide
// an amount runs.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace reports {

inline constexpr int kPaperColumns = 80;

// A UTF-8 text from outside (a folder's name) as code page 437 for the
// printer, at most width characters: a character the code page lacks, a
// byte that begins none, and a control character (which the printer would
// obey) each become "?".
std::string printable(std::string_view utf8, size_t width);

// The line naming the books a page holds: "BOOKS: " and their names, cut
// to the page's width.
std::string books_line(std::string_view books);

// Puts text on line from column col (from 1): blanks up to it, or one blank
// where the line already reaches it, so that a piece longer than its field
// pushes the rest along rather than breaking the line.
void put_at(std::string& line, int col, std::string_view text);
// The same with text right-aligned in the width columns from col.
void put_right(std::string& line, int col, int width, std::string_view text);

}  // namespace reports
