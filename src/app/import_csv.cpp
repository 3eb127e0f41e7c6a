// The export's CSV read back a row at a time: the bytes taken apart into
// cells as RFC 4180 has them, each cell checked and put into its field.
#include "app/import_csv.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

#include "app/export.h"
#include "console/numtext.h"
#include "entry/entry.h"
#include "entry/form.h"
#include "pc/cp437.h"
#include "records/records.h"

namespace app {
namespace {

// The file is read in pieces of this many bytes.
constexpr size_t kPieceBytes = 64 * 1024;
// The bytes of a cell kept; no field or amount needs as many, so a cell that
// goes on beyond them is wrong however it ends.
constexpr size_t kCellRoom = 1024;
// Characters of a cell quoted in a message.
constexpr size_t kShownChars = 24;

constexpr int kFirstAmountColumn = entry::kTextFields;
constexpr int kPrintTagColumn = kFirstAmountColumn + records::kAmounts;
static_assert(kPrintTagColumn + 1 == kCsvColumns);

const char* label(int column) {
  if (column < kFirstAmountColumn) return entry::kTextLabels[column];
  if (column < kPrintTagColumn) return entry::kAmountLabels[column - kFirstAmountColumn];
  return entry::kPrintTagLabel;
}

// A column as a spreadsheet names it: A to Z, then AA, AB, ...
std::string column_name(int column) {
  std::string name;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

std::string hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 15];
  return out;
}

// A cell as a message quotes it: printable ASCII and the characters of code
// page 437 as they are, anything else (a control character, a byte that is
// not UTF-8, a character that could change what a terminal shows) as its
// code, so that a file cannot write to the terminal through a message.
std::string shown(std::string_view cell) {
  std::string out = "\"";
  size_t chars = 0;
  while (!cell.empty() && chars < kShownChars) {
    char32_t c = 0;
    const int n = pc::utf8_decode(cell, c);
    if (n <= 0) {
      out += "\\x" + hex(static_cast<unsigned char>(cell[0]), 2);
      cell.remove_prefix(1);
    } else {
      const std::optional<uint8_t> code = pc::unicode_to_cp437(c);
      const bool plain = code && (c >= 0x80 ? *code >= 0x80 : c >= 0x20 && c < 0x7F);
      out += plain ? std::string(cell.substr(0, static_cast<size_t>(n))) : "U+" + hex(c, c > 0xFFFF ? 6 : 4);
      cell.remove_prefix(static_cast<size_t>(n));
    }
    ++chars;
  }
  if (!cell.empty()) out += "...";
  return out + "\"";
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "1234.50", "-12", "0.125": what the export writes and a spreadsheet saves.
bool plain_decimal(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  const size_t point = s.find('.');
  if (point == std::string_view::npos) return all_digits(s);
  return all_digits(s.substr(0, point)) && all_digits(s.substr(point + 1));
}

// A plain decimal cell as its amount, read as the screen reads a typed one
// (the nearest double, no minus zero); false when the cell is no plain
// decimal. An amount of at most 15 digits is those digits, exact in a
// double, over a power of ten, exact too, and the one division rounds that
// to the nearest double as reading the text does; longer ones are read.
bool plain_amount(std::string_view s, double& value) {
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  const bool minus = i == 1;
  uint64_t digits = 0;
  int count = 0, before = 0, after = -1;  // after: -1 until the point
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      ++count;
      if (after < 0) {
        ++before;
      } else {
        ++after;
      }
    } else if (c == '.' && after < 0) {
      after = 0;
    } else {
      return false;
    }
  }
  if (before == 0 || after == 0) return false;
  if (count > 15) {
    value = console::val(s) + 0.0;
  } else {
    const double v = static_cast<double>(digits) / kTens[after < 0 ? 0 : after];
    value = (minus ? -v : v) + 0.0;
  }
  return true;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

// What is wrong with an amount cell that is not a plain decimal, and what
// to write instead.
std::string amount_problem(std::string_view s) {
  if (s.empty()) return "is empty: write 0 for no amount";
  const std::string cell = shown(s);
  if (s.front() == ' ' || s.back() == ' ') return cell + " has blanks around it: write the number alone";
  if (s.find(',') != std::string_view::npos) {
    return cell + " has a comma: the export writes a point before the decimals and nothing between the thousands"
                  " (1234.50)";
  }
  std::string_view body = s;
  if (body[0] == '-' || body[0] == '+') body.remove_prefix(1);
  if (same_letters(body, "inf") || same_letters(body, "infinity") || same_letters(body, "nan"))
    return cell + " is not a number that an amount can be";
  if (s[0] == '+') return cell + " has a plus: write the number without it";
  if (body.size() > 2 && body[0] == '0' && (body[1] | 0x20) == 'x') return cell + " is hexadecimal: write it in decimal";
  const size_t e = body.find_first_of("eE");
  if (e != std::string_view::npos && e > 0 && plain_decimal(body.substr(0, e)))
    return cell + " has an exponent: write the number in full, as the export does";
  const std::string sign = s[0] == '-' ? "-" : "";
  if (body.size() > 1 && body.back() == '.' && all_digits(body.substr(0, body.size() - 1)))
    return cell + " ends in a point: write " + sign + std::string(body.substr(0, body.size() - 1)) + " or " +
           std::string(s) + "00";
  if (body.size() > 1 && body[0] == '.' && all_digits(body.substr(1)))
    return cell + " has no digit before its point: write " + sign + "0" + std::string(body);
  return cell + " is not a plain decimal number such as 1234.50 or -12";
}

// The character of code page 437 at the head of a text cell that is not
// printable ASCII, into code, and the bytes it takes; 0 when the cell ends within it, -1 (with why) when it
// is none a field may hold.
int text_char(std::string_view cell, uint8_t& code, std::string& why) {
  const auto b = static_cast<unsigned char>(cell[0]);
  char32_t c = 0;
  const int n = pc::utf8_decode(cell, c);
  if (n == 0) return 0;
  if (n < 0) {
    why = "is not UTF-8 (at the byte 0x" + hex(b, 2) + "): save the file as UTF-8";
    return -1;
  }
  const std::optional<uint8_t> cp437 = pc::unicode_to_cp437(c);
  if (c < 0x80 || (cp437 && *cp437 < 0x80)) {
    why = "holds a control character (U+" + hex(c, 4) + "), which no field holds";
    return -1;
  }
  if (!cp437) {
    const std::string code_point = "U+" + hex(c, c > 0xFFFF ? 6 : 4);
    for (int k = 1; k < 0x80; k = k == 0x1F ? 0x7F : k + 1) {
      if (pc::cp437_to_unicode(static_cast<uint8_t>(k)) == c) {
        why = "holds " + code_point + ", the picture of a control code, which no field holds";
        return -1;
      }
    }
    why = "holds " + code_point + ", which code page 437 lacks";
    return -1;
  }
  code = *cp437;
  return n;
}

// A text cell into its field, padded with blanks as the screen pads it;
// what is wrong with it, or nothing. cut: the cell went on beyond its bytes.
std::string put_text_cell(std::string_view cell, bool cut, std::span<char> field) {
  const std::string_view whole = cell;
  if (!cell.empty() && cell[0] == '\'' && formula_like(cell.substr(1))) cell.remove_prefix(1);
  size_t chars = 0, visible = 0;  // the characters, and those up to the last that is not a blank
  std::string why;
  while (!cell.empty()) {
    auto code = static_cast<uint8_t>(cell[0]);
    const int n = code >= 0x20 && code < 0x7F ? 1 : text_char(cell, code, why);
    if (n < 0) return why;
    if (n == 0) {  // the cell ends within a character
      if (cut) break;
      return "is not UTF-8 (at the byte 0x" + hex(static_cast<unsigned char>(cell[0]), 2) + "): save the file as UTF-8";
    }
    cell.remove_prefix(static_cast<size_t>(n));
    if (chars < field.size()) field[chars] = static_cast<char>(code);
    ++chars;
    if (code != ' ') visible = chars;
  }
  if (cut) return shown(whole) + " is wider than its field, which holds " + std::to_string(field.size());
  if (visible > field.size()) {
    return shown(whole) + " is " + std::to_string(visible) + " characters wide; the field holds " +
           std::to_string(field.size());
  }
  for (size_t i = visible; i < field.size(); ++i) field[i] = ' ';
  return {};
}

}  // namespace

CsvSource stream_source(std::istream& in) {
  return [&in](char* into, size_t room) -> long {
    in.read(into, static_cast<std::streamsize>(room));
    if (in.bad()) return -EIO;
    return static_cast<long>(in.gcount());
  };
}

void CappedLines::add(std::string line) {
  if (lines.size() < kListed) {
    lines.push_back(std::move(line));
  } else {
    ++more;
  }
}

CsvImportReader::CsvImportReader(CsvSource source) : source_(std::move(source)), buf_(kPieceBytes) {
  cell_.reserve(kCellRoom);
}

size_t CsvImportReader::read_at(size_t at) {
  const long n = source_(buf_.data() + at, buf_.size() - at);
  if (n < 0) failure_ = std::string("the file could not be read: ") + std::strerror(static_cast<int>(-n));
  if (n <= 0) at_end_ = true;
  return n > 0 ? static_cast<size_t>(n) : 0;
}

bool CsvImportReader::refill() {
  if (at_end_) return false;
  const size_t n = read_at(0);
  if (n == 0) return false;
  pos_ = 0;
  end_ = n;
  return true;
}

inline int CsvImportReader::get() {
  if (pos_ == end_ && !refill()) return -1;
  return static_cast<unsigned char>(buf_[pos_++]);
}

bool CsvImportReader::next(records::RENTREC& rec) {
  if (!started_) {
    started_ = true;
    // The first bytes together, to know a byte order mark by.
    while (!at_end_ && end_ < 3) end_ += read_at(end_);
    const auto* head = reinterpret_cast<const unsigned char*>(buf_.data());
    if (end_ >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) pos_ = 3;
    if (end_ >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
      errors_.add("row 1: the file is UTF-16: save it as UTF-8, as the export writes it");
      at_end_ = true;
      end_ = pos_ = 0;
      return false;
    }
    if (!read_row()) {
      if (failure_.empty()) errors_.add("row 1: the file is empty: the export's header is missing");
      return false;
    }
  }
  rec = records::cleared_record();
  rec.PRINTTAG = ' ';
  rec_ = &rec;
  file_rent_income_ = 0;
  return read_row() && failure_.empty();
}

// One row of the CSV (which a quoted line break may spread over lines),
// each cell handled as it ends. False when the file ends before it begins.
bool CsvImportReader::read_row() {
  int c = get();
  if (c < 0) return false;
  ++row_;
  cells_ = 0;
  pending_.clear();
  auto keep = [this](int byte) {
    if (cell_.size() < kCellRoom) {
      cell_ += static_cast<char>(byte);
    } else {
      cell_cut_ = true;
    }
  };
  for (;;) {
    cell_.clear();
    cell_cut_ = false;
    bool stray_quote = false;
    if (c == '"') {
      const int opened = cells_;
      for (;;) {
        c = get();
        if (c < 0) {
          if (failure_.empty()) {
            problem(opened, "a quote opened here is not closed before the file ends");
            unclosed_ = std::move(pending_.back());
          }
          end_row();
          return true;
        }
        if (c == '"' && (c = get()) != '"') break;
        keep(c);
      }
      if (c >= 0 && c != ',' && c != '\r' && c != '\n') {
        stray_quote = true;
        while (c >= 0 && c != ',' && c != '\r' && c != '\n') c = get();
      }
    } else {
      if (c >= 0) {
        --pos_;  // c again, with the bytes after it, a run at a time
        c = plain_cell();
      }
      stray_quote = c == '"';
      for (; c >= 0 && c != ',' && c != '\r' && c != '\n'; c = get()) keep(c);
    }
    end_cell(stray_quote);
    if (c == ',') {
      c = get();
      continue;
    }
    if (c == '\r') {
      c = get();
      if (c != '\n') {
        if (c >= 0) --pos_;
        pending_.push_back("row " + std::to_string(row_) + ": its line ends in a CR alone, not in CR LF or LF");
      }
    }
    end_row();
    return true;
  }
}

int CsvImportReader::plain_cell() {
  for (;;) {
    const char* from = buf_.data() + pos_;
    const char* const end = buf_.data() + end_;
    const char* p = from;
    while (p < end && *p != ',' && *p != '\r' && *p != '\n' && *p != '"') ++p;
    const size_t room = kCellRoom - cell_.size(), n = static_cast<size_t>(p - from);
    cell_.append(from, std::min(n, room));
    cell_cut_ = cell_cut_ || n > room;
    pos_ = static_cast<size_t>(p - buf_.data());
    if (p < end) return static_cast<unsigned char>(buf_[pos_++]);
    if (!refill()) return -1;
  }
}

void CsvImportReader::problem(int column, const std::string& what) {
  std::string line = "row " + std::to_string(row_) + ", column " + column_name(column);
  if (column < kCsvColumns) line += std::string(" (") + label(column) + ")";
  pending_.push_back(line + ": " + what);
}

void CsvImportReader::end_cell(bool stray_quote) {
  const int column = cells_++;
  if (column >= kCsvColumns) return;
  if (stray_quote) {
    problem(column, "holds a quote that is not doubled in a quoted cell");
  } else if (row_ == 1) {
    header_cell(column);
  } else {
    data_cell(column);
  }
}

void CsvImportReader::header_cell(int column) {
  if (column == 0) books_first_ = cell_ == kBooksColumn;
  if (cell_ != label(column)) problem(column, "the header reads " + shown(cell_) + " here");
}

void CsvImportReader::data_cell(int column) {
  std::string why;
  if (column < kFirstAmountColumn) {
    why = put_text_cell(cell_, cell_cut_, entry::text_field(*rec_, column));
  } else if (column < kPrintTagColumn) {
    double& amount = rec_->amount[static_cast<size_t>(column - kFirstAmountColumn)];
    if (cell_cut_) {
      why = shown(cell_) + " is too long to be an amount";
    } else if (!plain_amount(cell_, amount)) {
      why = amount_problem(cell_);
    } else {
      if (!std::isfinite(amount)) {
        why = shown(cell_) + " is too large for an amount";
        amount = 0;
      }
      if (column == kFirstAmountColumn + records::kRentIncome) file_rent_income_ = amount;
    }
  } else {
    why = put_text_cell(cell_, cell_cut_, std::span<char>(&rec_->PRINTTAG, 1));
  }
  if (!why.empty()) problem(column, why);
}

void CsvImportReader::end_row() {
  if (!failure_.empty()) return;  // the row was cut off where the file could not be read
  auto row_name = [this] { return "row " + std::to_string(row_); };
  const bool header = row_ == 1;
  if (!header) ++units_;
  if (!unclosed_.empty()) {
    errors_.add(std::move(unclosed_));
    unclosed_.clear();
    return;
  }
  if (cells_ != kCsvColumns) {
    if (header && books_first_) {
      errors_.add(row_name() + ": the CSV of several folders (BOOKS first): export the one folder alone to bring it in");
    } else if (!header && cells_ == 1 && cell_.empty() && !cell_cut_) {
      errors_.add(row_name() + ": an empty line, where the export writes a unit's row");
    } else {
      errors_.add(row_name() + ": " + std::to_string(cells_) + (cells_ == 1 ? " column" : " columns") + ", where the export writes " +
                  std::to_string(kCsvColumns));
    }
    return;
  }
  const bool sound = pending_.empty();
  for (std::string& line : pending_) errors_.add(std::move(line));
  if (header) return;
  if (units_ == records::kMaxRecords + 1) {
    errors_.add(row_name() + ": more than " + std::to_string(records::kMaxRecords) + " units, the most that books hold");
  }
  entry::rent_total(*rec_);
  if (sound && file_rent_income_ != rec_->RENTINCOME() &&
      csv_amount(file_rent_income_) != csv_amount(rec_->RENTINCOME())) {
    notes_.add(row_name() + ": RENT INCOME reads " + csv_amount(file_rent_income_) + ", the months add up to " +
               csv_amount(rec_->RENTINCOME()));
  }
}

}  // namespace app
