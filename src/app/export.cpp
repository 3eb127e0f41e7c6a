// The CSV export: each record of the books, read in blocks, turned into one
// row as it is read and handed on in pieces, so that the export needs no
// more memory for large books than for small ones.
#include "app/export.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "entry/entry.h"
#include "pc/cp437.h"
#include "records/records.h"

namespace app {
namespace {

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

// The bits of amount i of a record's bytes (little-endian binary64).
uint64_t amount_bits(const uint8_t* rec, int i) {
  const uint8_t* b = rec + records::kAmountsOffset + 8 * i;
  uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, b, sizeof bits);
  } else {
    for (int k = 7; k >= 0; --k) bits = bits << 8 | b[k];
  }
  return bits;
}

// NaN or an infinity: all the exponent's bits set.
constexpr uint64_t kExponent = 0x7FF0000000000000ULL, kExponentOne = uint64_t{1} << 52;
constexpr bool not_finite(uint64_t bits) { return (bits & kExponent) == kExponent; }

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

constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;

// The top bit of each of the eight bytes of w that is zero, and no other.
constexpr uint64_t zero_bytes(uint64_t w) {
  const uint64_t low7 = 0x7F * kOnes;
  return ~(((w & low7) + low7) | w) & kHigh;
}

// Where, in memory order, the last of the eight bytes of w that are not zero lies (w not 0).
constexpr size_t last_byte(uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(63 - std::countl_zero(w)) / 8;
  } else {
    return 7 - static_cast<size_t>(std::countr_zero(w)) / 8;
  }
}

// How many bytes of the field are text: the padding after it cut, blanks
// and zero bytes, or blanks alone when the field is known to hold no zero
// byte. Eight bytes at a time from the end (the first eight overlapping the
// next when N is no multiple of 8).
template <size_t N>
size_t text_length(const char* f, bool blanks_only) {
  if constexpr (N >= 8) {
    for (size_t end = N; end > 0;) {
      const size_t at = end >= 8 ? end - 8 : 0;
      uint64_t w;
      std::memcpy(&w, f + at, 8);
      const uint64_t text = blanks_only ? w ^ (' ' * kOnes) : ~(zero_bytes(w) | zero_bytes(w ^ (' ' * kOnes))) & kHigh;
      if (text != 0) return at + last_byte(text) + 1;
      end = at;
    }
    return 0;
  } else {
    size_t n = N;
    while (n > 0 && (f[n - 1] == ' ' || f[n - 1] == '\0')) --n;
    return n;
  }
}

// True when one of the N bytes at f is not printable ASCII, or is a comma
// or a quote: sixteen at a time in the vector registers (the last sixteen
// overlapping the others when N is no multiple of 16).
using Bytes16 = uint8_t __attribute__((vector_size(16)));
template <size_t N>
bool unusual_bytes(const char* f) {
  static_assert(N >= 16);
  Bytes16 any{};
  for (size_t i = 0; i < N; i += 16) {
    Bytes16 v;
    std::memcpy(&v, f + std::min(i, N - 16), 16);
    constexpr uint8_t kBlank = ' ', kPrintable = 0x7F - ' ', kComma = ',', kQuote = '"';
    any |= reinterpret_cast<Bytes16>(static_cast<Bytes16>(v - kBlank) >= kPrintable) |
           reinterpret_cast<Bytes16>(v == kComma) | reinterpret_cast<Bytes16>(v == kQuote);
  }
  uint64_t halves[2];
  std::memcpy(halves, &any, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// A text field as its cell at p, written as put_text writes its UTF-8: the
// padding (blanks, or the zero bytes of a record never written) cut. No
// byte of code page 437 becomes a line break or a Tab in UTF-8, and none
// but the comma and the quote themselves become them. At most 3 x N + 3
// bytes.
// With plain, the field's bytes are known to be none of those above and
// are written as they are; those of any other field come out the same
// one by one.
template <size_t N>
char* put_field(char* p, const char* f, const Utf8Table& t, bool plain) {
  const size_t n = text_length<N>(f, plain);
  const bool formula = formula_like(std::string_view(f, n));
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

// The digits of the usual amount written two at a time: std::to_chars
// takes 2.25x as long over the whole export of 32,767 units.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr uint64_t kPowers[] = {1,
                                10,
                                100,
                                1000,
                                10000,
                                100000,
                                1000000,
                                10000000,
                                100000000,
                                1000000000,
                                10000000000,
                                100000000000,
                                1000000000000,
                                10000000000000,
                                100000000000000,
                                1000000000000000,
                                10000000000000000,
                                100000000000000000,
                                1000000000000000000};

// The amount of bits in whole cents, exactly, in integers, for |v| below
// 2^52: |v| is m x 2^-k with m below 2^53, so m x 100 fits 64 bits, and
// shifting it right by k with the bits shifted out compared to a half
// rounds half to even as printf does.
uint64_t cents_of(uint64_t bits) {
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (biased != 0 ? uint64_t{1} << 52 : 0);
  const int k = 1075 - (biased != 0 ? biased : 1);  // |v| = m x 2^-k, k > 0
  const uint64_t scaled = m * 100;
  if (k >= 64) return 0;
  const uint64_t cents = scaled >> k;
  const uint64_t rest = scaled & ((uint64_t{1} << k) - 1), half = uint64_t{1} << (k - 1);
  return cents + (rest > half || (rest == half && (cents & 1) != 0));
}

uint64_t pair_of(uint32_t two) {
  uint16_t v;
  std::memcpy(&v, kPairs + 2 * two, 2);
  return uint64_t{v};
}

// The digits of whole (below 2^52: at most 16) at p, none before the
// first that is not 0 but for 0 itself; returns the end.
char* put_whole(char* p, uint64_t whole) {
  // Their count from the bits they need: 1233/4096 is log10(2) close enough for that range.
  const int guess = (std::bit_width(whole | 1) * 1233) >> 12;
  const int digits = guess + ((whole | 1) >= kPowers[guess] ? 1 : 0);
  if (std::endian::native == std::endian::little && whole < 100000000) {
    // Eight digits at once, in memory order in one word, without a branch
    // that the digits decide: the leading zeros shifted out, the word
    // written whole (the row has room).
    const auto below = static_cast<uint32_t>(whole);  // 32-bit sums are enough and cheaper
    const uint32_t high = below / 10000, low = below % 10000;
    uint64_t eight = pair_of(high / 100) | pair_of(high % 100) << 16 | pair_of(low / 100) << 32 | pair_of(low % 100) << 48;
    eight >>= 8 * (8 - digits);
    std::memcpy(p, &eight, 8);
    return p + digits;
  }
  // Written from the last digit back to p.
  char* d = p + digits;
  while (whole >= 100) {
    const auto two = static_cast<unsigned>(whole % 100);
    whole /= 100;
    d -= 2;
    std::memcpy(d, kPairs + 2 * two, 2);
  }
  if (whole >= 10) std::memcpy(d - 2, kPairs + 2 * whole, 2);
  else d[-1] = static_cast<char>('0' + whole);
  return p + digits;
}

// Two decimals of the exact value at p, rounded half to even as printf
// rounds, every digit before the point (the largest double has 309); no
// "-0.00". NaN and infinities never come here (the export refuses them).
// At most kAmountRoom bytes.
constexpr size_t kAmountRoom = 320;
char* put_amount(char* p, uint64_t bits) {
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  if (biased >= 1023 + 52) {
    auto [q, ec] = std::to_chars(p, p + kAmountRoom, std::bit_cast<double>(bits), std::chars_format::fixed, 2);
    return ec == std::errc() ? q : p;
  }
  const uint64_t cents = cents_of(bits);
  // No minus before an amount that shows as nothing.
  if ((bits >> 63) != 0 && cents != 0) *p++ = '-';
  p = put_whole(p, cents / 100);
  p[0] = '.';
  std::memcpy(p + 1, kPairs + 2 * (cents % 100), 2);
  return p + 3;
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
  // The texts, one after the other before the amounts, mostly plain: known
  // so for all at once.
  static_assert(records::kUnitZipOffset + records::kUnitZipWidth == records::kAmountsOffset);
  const bool plain = !unusual_bytes<records::kAmountsOffset>(text);
  p = put_field<records::kUnitNameWidth>(p, text + records::kUnitNameOffset, t, plain);
  *p++ = ',';
  p = put_field<records::kTenantNameWidth>(p, text + records::kTenantNameOffset, t, plain);
  *p++ = ',';
  p = put_field<records::kUnitAddrWidth>(p, text + records::kUnitAddrOffset, t, plain);
  *p++ = ',';
  p = put_field<records::kUnitCityWidth>(p, text + records::kUnitCityOffset, t, plain);
  *p++ = ',';
  p = put_field<records::kUnitStateWidth>(p, text + records::kUnitStateOffset, t, plain);
  *p++ = ',';
  p = put_field<records::kUnitZipWidth>(p, text + records::kUnitZipOffset, t, plain);
  *p++ = ',';
  // Most amounts are 0, and a unit's monthly rents mostly one amount: the
  // cell written last, with its comma, is copied from where it was written.
  constexpr size_t kCopied = 32;
  uint64_t last = 0;
  const char* last_cell = nullptr;  // none yet, or too long to copy
  size_t last_len = 0;
  for (int i = 0; i < records::kAmounts; ++i) {
    const uint64_t bits = amount_bits(rec, i);
    if ((bits << 1) == 0) {  // 0 or minus 0
      std::memcpy(p, "0.00,\0\0", 8);  // the row has room; the cell is its first 5 bytes
      p += 5;
    } else if (last_cell != nullptr && bits == last) {
      // All read before any is written: the bytes read may reach past p.
      char cell[kCopied];
      std::memcpy(cell, last_cell, kCopied);
      std::memcpy(p, cell, kCopied);  // the row has room; the cell is its first last_len bytes
      p += last_len;
    } else {
      char* start = p;
      p = put_amount(p, bits);
      *p++ = ',';
      last = bits;
      last_len = static_cast<size_t>(p - start);
      last_cell = last_len <= kCopied ? start : nullptr;
    }
  }
  p = put_field<1>(p, text + records::kPrintTagOffset, t, false);
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

}  // namespace

std::string csv_amount(double amount) {
  std::string cell;
  put_amount_cell(cell, amount);
  return cell;
}

std::string csv_header(bool with_books) {
  std::string out;
  if (with_books) {
    put_text(out, kBooksColumn);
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

void put_text_cell(std::string& out, const std::string& text) { put_text(out, text); }

template <size_t N>
void put_field_cell(std::string& out, const std::array<char, N>& field) {
  // Room for put_field's widest cell, and for the four bytes it copies of a character's last.
  char cell[4 * N + 4];
  out.append(cell, static_cast<size_t>(put_field<N>(cell, field.data(), utf8_table(), false) - cell));
}
template void put_field_cell(std::string&, const std::array<char, records::kUnitNameWidth>&);
template void put_field_cell(std::string&, const std::array<char, records::kTenantNameWidth>&);

void put_amount_cell(std::string& out, double amount) {
  // put_amount may write a word past the cell's end.
  char cell[kAmountRoom + 8];
  out.append(cell, static_cast<size_t>(put_amount(cell, std::bit_cast<uint64_t>(amount)) - cell));
}

bool check_amounts(BooksReader& books, std::string& error) {
  return books.each_record(
      [&error](int r, const uint8_t* bytes) {
        // All 30 at once, without a branch (an exponent of all ones plus
        // one reaches the sign bit); which one only for the message.
        uint64_t carries = 0;
        for (int i = 0; i < records::kAmounts; ++i) carries |= (amount_bits(bytes, i) & kExponent) + kExponentOne;
        if ((carries >> 63) == 0) return true;
        int i = 0;
        while (!not_finite(amount_bits(bytes, i))) ++i;
        error = "record " + std::to_string(r) + ": " + entry::kAmountLabels[i] + " is not an amount";
        return false;
      },
      error);
}

bool write_rows(BooksReader& books, const CsvSink& sink, const std::string* books_cell, std::string& error) {
  // The books' cell is the same in every row: written once.
  std::string cell;
  if (books_cell != nullptr) put_text(cell, *books_cell);
  std::vector<char> buf(kCsvPieceBytes + kRowRoom + cell.size() + 1);
  char* const start = buf.data();
  char* p = start;
  bool sink_failed = false;
  bool ok = books.each_record(
      [&](int, const uint8_t* bytes) {
        p = put_row(p, bytes, books_cell != nullptr ? &cell : nullptr);
        if (static_cast<size_t>(p - start) < kCsvPieceBytes) return true;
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
