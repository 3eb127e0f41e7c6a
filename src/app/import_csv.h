// Reading back what the CSV export of one folder writes (app/export.h): its
// header, its 37 columns, RFC 4180 quoting, CR LF or LF line ends, the '
// before a text a spreadsheet would take for a formula, UTF-8 with or
// without a byte order mark. Each row becomes a unit's record as the
// program writes it: texts in code page 437 padded with blanks, the amounts
// as their nearest doubles, RENT INCOME the sum of the months as every edit
// makes it.
//
// The file is read in pieces and a row at a time, so that reading 32,767
// units takes no more memory than reading one. Every cell is checked, and
// every error is told with its row and column as a spreadsheet shows them
// (the header is row 1, columns are A, B, ...).
//
// What a cell may hold:
// - a text: the characters of code page 437 but those of the control codes
//   (below the blank, and 127): the ones the screen takes as typed. At
//   most as many as its field is wide once the blanks after them are cut. Control characters, and the pictures
//   the program shows for control codes, are refused: a form feed or an
//   escape in a unit's name would reach the printer as a command.
// - an amount: a plain decimal number, a minus before it where it is
//   negative, a point before its decimals where it has any ("-1234.50",
//   "1200", "0.125"), as the export writes one and a spreadsheet saves
//   one. Refused, each with what to write instead: "12,50" and "1,234.50"
//   (commas), "1e3" (an exponent), "0x10", " 12" (blanks), "12." (no digit
//   after the point), ".5" (none before it), "+5" (a plus), "inf", "nan",
//   an empty cell (write 0) and a number beyond a double's range. "-0"
//   reads as 0, as the screen reads it.
// - the print tag: one character, or none (stored as a blank).
#pragma once
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "records/rentrec.h"

namespace app {

// The next bytes of the file into `into`, at most room of them: how many,
// 0 at its end, or -errno when it cannot be read.
using CsvSource = std::function<long(char* into, size_t room)>;
// The bytes of a stream opened in binary mode, as a source.
CsvSource stream_source(std::istream& in);

// Lines of one kind: the first kListed kept, the rest only counted, so that
// a file that is wrong throughout does not print a line for every cell.
struct CappedLines {
  static constexpr int kListed = 20;
  std::vector<std::string> lines;
  int more = 0;
  void add(std::string line);
  int count() const { return static_cast<int>(lines.size()) + more; }
};

// The columns of a row, as the export writes them.
inline constexpr int kCsvColumns = 6 + records::kAmounts + 1;

class CsvImportReader {
 public:
  explicit CsvImportReader(CsvSource source);

  // The record of the next row after the header, in file order. Every row
  // gives one, a row with errors too (what is wrong left blank or 0), so
  // that the k-th record is always the file's unit k. False at the end of
  // the file, or once it cannot be read (failure() says why).
  bool next(records::RENTREC& rec);

  // The rows after the header read so far.
  int units() const { return units_; }
  // Every error found so far, one line each: "row R, column C (NAME): ...",
  // or "row R: ..." for what is wrong with a row as a whole.
  const CappedLines& errors() const { return errors_; }
  // The rows whose RENT INCOME is not what the months add up to (the sum is
  // stored, as every edit stores it).
  const CappedLines& rent_income_notes() const { return notes_; }
  // Why the file could not be read to its end; empty when it could.
  const std::string& failure() const { return failure_; }

 private:
  int get();
  // Reads into the buffer from at on: the bytes read, 0 at the end or on a failure.
  size_t read_at(size_t at);
  bool refill();
  bool read_row();
  // A cell that does not begin with a quote, from pos_ up to the byte that
  // ends it or a quote: that byte, or -1 at the file's end.
  int plain_cell();
  void end_cell(bool stray_quote);
  void end_row();
  void header_cell(int column);
  void data_cell(int column);
  void problem(int column, const std::string& what);

  CsvSource source_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  bool at_end_ = false;
  bool started_ = false;

  // The row being read: its number, its cells so far, the cell being read
  // (its first bytes, and whether it went on beyond them).
  int row_ = 0;
  int cells_ = 0;
  std::string cell_;
  bool cell_cut_ = false;
  std::vector<std::string> pending_;  // the row's cell errors, told once its width is known
  std::string unclosed_;              // a quote left open at the file's end, told whatever the width
  bool books_first_ = false;          // the header begins with the BOOKS of several folders
  records::RENTREC* rec_ = nullptr;
  double file_rent_income_ = 0;

  int units_ = 0;
  CappedLines errors_, notes_;
  std::string failure_;
};

}  // namespace app
