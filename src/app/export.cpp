// The CSV export: each record of the books, read in blocks, turned into one
// row as it is read and handed on in pieces, so that the export needs no
// more memory for large books than for small ones.
#include "app/export.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "entry/entry.h"
#include "pc/cp437.h"
#include "records/records.h"

namespace app {
namespace {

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

// Amount i of a record's bytes (little-endian binary64).
double amount_at(const uint8_t* rec, int i) {
  const uint8_t* b = rec + records::kAmountsOffset + 8 * i;
  uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, b, sizeof bits);
  } else {
    for (int k = 7; k >= 0; --k) bits = bits << 8 | b[k];
  }
  return std::bit_cast<double>(bits);
}

// The UTF-8 of each code page 437 byte, a NUL (padding within a field) as a blank.
struct Utf8Table {
  Utf8Table() {
    for (int c = 0; c < 256; ++c) {
      std::string u = pc::cp437_to_utf8(std::string(1, c == 0 ? ' ' : static_cast<char>(c)));
      len[c] = static_cast<uint8_t>(u.size());
      std::memcpy(bytes[c], u.data(), u.size());
    }
  }
  char bytes[256][4];
  uint8_t len[256];
};

const Utf8Table& utf8_table() {
  static const Utf8Table table;
  return table;
}

// A text field as its cell at p, written as put_text writes its UTF-8: the
// padding (blanks, or the zero bytes of a record never written) cut. No
// byte of code page 437 becomes a line break or a Tab in UTF-8, and none
// but the comma and the quote themselves become them. At most 3 x N + 3
// bytes.
// True when one of the eight bytes of w is not printable ASCII, or is a
// comma or a quote (bytes that are zero, below a blank, at or above DEL).
constexpr bool unusual_byte(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t below_blank = (w - 0x20 * kOnes) & ~w & kHigh;
  return ((w & kHigh) | below_blank | has_zero(w ^ (0x7F * kOnes)) | has_zero(w ^ (',' * kOnes)) |
          has_zero(w ^ ('"' * kOnes))) != 0;
}

template <size_t N>
char* put_field(char* p, const char* f, const Utf8Table& t) {
  // Over the whole width at once (the padding is neither), eight bytes at a
  // time: most text is printable ASCII without a comma or a quote, written
  // as it is.
  bool plain = true;
  if constexpr (N >= 8) {
    for (size_t i = 0; i < N; i += 8) {
      uint64_t w;
      std::memcpy(&w, f + std::min(i, N - 8), 8);
      plain = plain && !unusual_byte(w);
    }
  } else {
    for (size_t i = 0; i < N; ++i) plain = plain && !unusual_byte(0x2020202020202000ULL | static_cast<uint8_t>(f[i]));
  }
  // Blank padding eight bytes at a time, then the rest (zero bytes too).
  size_t n = N;
  while (n >= 8 && std::memcmp(f + n - 8, "        ", 8) == 0) n -= 8;
  while (n > 0 && (f[n - 1] == ' ' || f[n - 1] == '\0')) --n;
  const bool formula = n > 0 && (f[0] == '=' || f[0] == '+' || f[0] == '-' || f[0] == '@');
  if (plain) {
    if (formula) *p++ = '\'';
    std::memcpy(p, f, N);  // the whole width at once: the row has room; the text ends at n
    return p + n;
  }
  bool quote = false;
  for (size_t i = 0; i < n; ++i) quote = quote || f[i] == ',' || f[i] == '"';
  if (quote) *p++ = '"';
  if (formula) *p++ = '\'';
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(f[i]);
    if (c < 0x80 && c >= 0x20) {
      if (c == '"') *p++ = '"';
      *p++ = static_cast<char>(c);
    } else {
      std::memcpy(p, t.bytes[c], 4);
      p += t.len[c];
    }
  }
  if (quote) *p++ = '"';
  return p;
}

// Two decimals of the exact value at p, rounded half to even as printf
// rounds, every digit before the point (the largest double has 309); no
// "-0.00". NaN and infinities never come here (the export refuses them).
// At most kAmountRoom bytes.
constexpr size_t kAmountRoom = 320;
char* put_amount(char* p, double v) {
  // The usual amount in whole cents, exactly, in integers: |v| is m x 2^-k
  // with m below 2^53, so m x 100 fits 64 bits, and shifting it right by k
  // with the bits shifted out compared to a half rounds as printf does.
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  if ((bits << 1) == 0) {  // 0 or minus 0, the most common of all
    std::memcpy(p, "0.00", 4);
    return p + 4;
  }
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  if (biased < 1023 + 52) {
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (biased != 0 ? uint64_t{1} << 52 : 0);
    const int k = 1075 - (biased != 0 ? biased : 1);  // |v| = m x 2^-k, k > 0
    const uint64_t scaled = m * 100;
    uint64_t cents = 0;
    if (k < 64) {
      cents = scaled >> k;
      const uint64_t rest = scaled & ((uint64_t{1} << k) - 1), half = uint64_t{1} << (k - 1);
      if (rest > half || (rest == half && (cents & 1) != 0)) ++cents;
    }
    // No minus before an amount that shows as nothing.
    if ((bits >> 63) != 0 && cents != 0) *p++ = '-';
    // The digits two at a time, from the right.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // The whole units, written from their last digit back to p.
    uint64_t whole = cents / 100;
    const auto hundredths = static_cast<unsigned>(cents % 100);
    int digits = 1;
    for (uint64_t limit = 10; digits < 19 && whole >= limit; limit *= 10) ++digits;
    char* d = p + digits;
    p = d;
    while (whole >= 100) {
      const auto pair = static_cast<unsigned>(whole % 100);
      whole /= 100;
      *--d = kPairs[2 * pair + 1];
      *--d = kPairs[2 * pair];
    }
    if (whole >= 10) {
      *--d = kPairs[2 * whole + 1];
      *--d = kPairs[2 * whole];
    } else {
      *--d = static_cast<char>('0' + whole);
    }
    *p++ = '.';
    *p++ = kPairs[2 * hundredths];
    *p++ = kPairs[2 * hundredths + 1];
    return p;
  }
  auto [q, ec] = std::to_chars(p, p + kAmountRoom, v, std::chars_format::fixed, 2);
  return ec == std::errc() ? q : p;
}

// The most bytes a row takes: every text byte three bytes of UTF-8 (or a
// doubled quote), quotes and a ' around each, 30 amounts, commas, CR LF.
constexpr size_t kRowRoom = 3 * 161 + 7 * 3 + records::kAmounts * (kAmountRoom + 1) + 8;

char* put_row(char* p, const uint8_t* rec, const std::string* books_cell) {
  const Utf8Table& t = utf8_table();
  if (books_cell != nullptr) {
    std::memcpy(p, books_cell->data(), books_cell->size());
    p += books_cell->size();
    *p++ = ',';
  }
  const char* text = reinterpret_cast<const char*>(rec);
  p = put_field<records::kUnitNameWidth>(p, text + records::kUnitNameOffset, t);
  *p++ = ',';
  p = put_field<records::kTenantNameWidth>(p, text + records::kTenantNameOffset, t);
  *p++ = ',';
  p = put_field<records::kUnitAddrWidth>(p, text + records::kUnitAddrOffset, t);
  *p++ = ',';
  p = put_field<records::kUnitCityWidth>(p, text + records::kUnitCityOffset, t);
  *p++ = ',';
  p = put_field<records::kUnitStateWidth>(p, text + records::kUnitStateOffset, t);
  *p++ = ',';
  p = put_field<records::kUnitZipWidth>(p, text + records::kUnitZipOffset, t);
  *p++ = ',';
  // A unit's monthly rents are mostly one amount: one written is copied.
  uint64_t last = 0;
  char last_text[24];
  size_t last_len = 0;  // 0: none yet, or too long to copy
  for (int i = 0; i < records::kAmounts; ++i) {
    const uint64_t bits = std::bit_cast<uint64_t>(amount_at(rec, i));
    if (last_len != 0 && bits == last) {
      std::memcpy(p, last_text, sizeof last_text);  // the row has room; the amount is its first last_len bytes
      p += last_len;
    } else {
      char* start = p;
      p = put_amount(p, std::bit_cast<double>(bits));
      last = bits;
      last_len = static_cast<size_t>(p - start) <= sizeof last_text ? static_cast<size_t>(p - start) : 0;
      if (last_len != 0) std::memcpy(last_text, start, sizeof last_text);
    }
    *p++ = ',';
  }
  p = put_field<1>(p, text + records::kPrintTagOffset, t);
  *p++ = '\r';
  *p++ = '\n';
  return p;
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
        for (int i = 0; i < records::kAmounts; ++i) {
          if (!std::isfinite(amount_at(bytes, i))) {
            error = "record " + std::to_string(r) + ": " + entry::kAmountLabels[i] + " is not an amount";
            return false;
          }
        }
        return true;
      },
      error);
}

bool write_rows(BooksReader& books, const CsvSink& sink, const std::string* books_cell, std::string& error) {
  // The books' cell is the same in every row: written once.
  std::string cell;
  if (books_cell != nullptr) put_text(cell, *books_cell);
  std::vector<char> buf(kPieceBytes + kRowRoom + cell.size() + 1);
  char* const start = buf.data();
  char* p = start;
  bool sink_failed = false;
  bool ok = books.each_record(
      [&](int, const uint8_t* bytes) {
        p = put_row(p, bytes, books_cell != nullptr ? &cell : nullptr);
        if (static_cast<size_t>(p - start) < kPieceBytes) return true;
        if (!sink(std::string_view(start, static_cast<size_t>(p - start)))) {
          sink_failed = true;
          return false;
        }
        p = start;
        return true;
      },
      error);
  if (ok && p != start && !sink(std::string_view(start, static_cast<size_t>(p - start)))) sink_failed = true;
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
