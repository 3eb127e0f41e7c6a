// The CSV export: each record of the books, read in blocks, turned into one
// row as it is read and handed on in pieces, so that the export needs no
// more memory for large books than for small ones.
#include "app/export.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "entry/entry.h"
#include "pc/cp437.h"
#include "records/records.h"

namespace app {
namespace {

using records::RENTREC;

constexpr const char* kBooksLabel = "BOOKS";
// The CSV is handed on in pieces of about this many bytes.
constexpr size_t kPieceBytes = 64 * 1024;

// A text cell: a ' first where a spreadsheet would read a formula, then
// RFC 4180 quoting when it holds a comma, a quote or a line break.
void put_text(std::string& out, const std::string& text) {
  const bool formula = !text.empty() && std::strchr("=+-@\t\r", text[0]) != nullptr;
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    if (formula) out += '\'';
    out += text;
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A text field without its padding (blanks, or the zero bytes of a record
// that was never written), as UTF-8.
template <size_t N>
std::string text_of(const std::array<char, N>& f) {
  std::string s(f.data(), N);
  size_t end = s.find_last_not_of(std::string(" \0", 2));
  s.resize(end == std::string::npos ? 0 : end + 1);
  for (char& c : s) {
    if (c == '\0') c = ' ';
  }
  return pc::cp437_to_utf8(s);
}

// Two decimals, every digit before the point: the largest double has 309.
void put_amount(std::string& out, double v) {
  char buf[400];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string_view s(buf, ec == std::errc() ? static_cast<size_t>(p - buf) : 0);
  out += s == "-0.00" ? "0.00" : s;
}

void put_row(std::string& out, const RENTREC& rec, const std::string* books_cell) {
  if (books_cell != nullptr) {
    put_text(out, *books_cell);
    out += ',';
  }
  for (const std::string& t : {text_of(rec.UNITNAME), text_of(rec.TENANTNAME), text_of(rec.UNITADDR),
                               text_of(rec.UNITCITY), text_of(rec.UNITSTATE), text_of(rec.UNITZIP)}) {
    put_text(out, t);
    out += ',';
  }
  for (double v : rec.amount) {
    put_amount(out, v);
    out += ',';
  }
  std::array<char, 1> tag{rec.PRINTTAG};
  put_text(out, text_of(tag));
  out += "\r\n";
}

}  // namespace

std::string csv_header(bool with_books) {
  std::string out;
  if (with_books) {
    put_text(out, kBooksLabel);
    out += ',';
  }
  for (const char* label : entry::kTextLabels) {
    put_text(out, label);
    out += ',';
  }
  for (const char* label : entry::kAmountLabels) {
    put_text(out, label);
    out += ',';
  }
  put_text(out, entry::kPrintTagLabel);
  out += "\r\n";
  return out;
}

bool check_amounts(BooksReader& books, std::string& error) {
  return books.each_record(
      [&error](int r, const uint8_t* bytes) {
        RENTREC rec = records::deserialize(bytes);
        for (int i = 0; i < records::kAmounts; ++i) {
          if (!std::isfinite(rec.amount[static_cast<size_t>(i)])) {
            error = "record " + std::to_string(r) + ": " + entry::kAmountLabels[i] + " is not an amount";
            return false;
          }
        }
        return true;
      },
      error);
}

bool write_rows(BooksReader& books, const CsvSink& sink, const std::string* books_cell, std::string& error) {
  std::string out;
  out.reserve(kPieceBytes + 4096);
  bool sink_failed = false;
  bool ok = books.each_record(
      [&](int, const uint8_t* bytes) {
        put_row(out, records::deserialize(bytes), books_cell);
        if (out.size() < kPieceBytes) return true;
        if (!sink(out)) {
          sink_failed = true;
          return false;
        }
        out.clear();
        return true;
      },
      error);
  if (ok && !out.empty() && !sink(out)) sink_failed = true;
  if (sink_failed) error = "the CSV could not be written";
  return ok && !sink_failed;
}

bool export_csv(pc::FileSystem& fs, std::string& csv, std::string& error) {
  BooksReader books(fs);
  if (!books.open("export", error) || !check_amounts(books, error)) return false;
  std::string out = csv_header(false);
  if (!write_rows(
          books,
          [&out](std::string_view piece) {
            out += piece;
            return true;
          },
          nullptr, error))
    return false;
  csv = std::move(out);
  return true;
}

}  // namespace app
