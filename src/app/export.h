// The books as CSV for a spreadsheet or an accountant: a header row of the
// data entry screen's labels, then one row per record in record order.
// Text is UTF-8 (the record's code page 437, its padding blanks cut),
// amounts have a decimal point and two decimals whatever the locale, written
// in full however large, and quoting follows RFC 4180 (CR LF line ends). A
// text cell that a spreadsheet would take for a formula (one beginning with
// =, +, -, @, Tab or CR) is written with a ' before it, so that it shows as
// the text it is; amounts stay numbers. So is a record's text that begins
// with 's and then one of those, so that the ' taken off again gives back
// the text itself.
//
// Books of several folders go into one CSV with a first column, BOOKS,
// naming the books each row comes from.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "app/books_reader.h"
#include "pc/filesystem.h"

namespace app {

// True when the export writes a ' before this text of a record: its first
// character that is not a ' is one that makes a spreadsheet read a formula.
inline bool formula_like(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == '\'') ++i;
  return i < text.size() && (text[i] == '=' || text[i] == '+' || text[i] == '-' || text[i] == '@');
}

// An amount as its cell: its exact value rounded to two decimals as printf
// rounds (half to even), every digit before the point, no "-0.00".
std::string csv_amount(double amount);

// Takes the next piece of the CSV; false when it could not be written.
using CsvSink = std::function<bool(std::string_view)>;
// The CSV is handed on in pieces of about this many bytes.
inline constexpr size_t kCsvPieceBytes = 64 * 1024;

// Before the first row goes out, so that a refusal leaves nothing written:
// false, with the reason, when an amount of the books is not a number.
bool check_amounts(BooksReader& books, std::string& error);

// The rows of books that open() has checked, each after books_cell and a
// comma when books_cell is given, handed to sink in pieces as they are
// read. False, with the reason, when the disk or the sink fails.
bool write_rows(BooksReader& books, const CsvSink& sink, const std::string* books_cell, std::string& error);

// The header row; with_books puts the BOOKS column first.
std::string csv_header(bool with_books);

// The books of fs as one CSV in csv (the header first); false with the reason.
bool export_csv(pc::FileSystem& fs, std::string& csv, std::string& error);

// The header of the column naming the books of each row.
inline constexpr const char* kBooksColumn = "BOOKS";

// Single cells as the rows above have them, appended to out, for the other
// CSV forms of the books: a text (UTF-8); a text field of a record (code
// page 437, its padding cut), for the widths of UNITNAME and TENANTNAME; an
// amount.
void put_text_cell(std::string& out, const std::string& text);
template <size_t N>
void put_field_cell(std::string& out, const std::array<char, N>& field);
void put_amount_cell(std::string& out, double amount);

}  // namespace app
