// Numbers as the console writes them: a sign position (a blank, or "-"),
// the digits, and for reals the shortest plain or exponent form after
// rounding to 16 (double) or 7 (single) significant digits. Numbers are
// read and written with a point whatever the user's locale says.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

std::string num_text(int64_t n);
inline std::string num_text(int n) { return num_text(static_cast<int64_t>(n)); }
std::string num_text(double x);       // double precision, "D" exponent
std::string num_text_single(float x);  // single precision, "E" exponent

// The value of a text: blanks skipped anywhere, a leading "-", the digits and
// one point; reading stops at any other character; no digits gives 0.
double val(std::string_view text);

// x > 0 and finite, rounded to p significant digits with a 5 in the first
// dropped digit of its exact decimal expansion rounding up: x is about
// digits × 10^exp10, the digits without trailing zeros. Every number the
// program shows or prints is rounded by this one rule.
struct Decimal {
  std::string digits;
  int exp10 = 0;
};
Decimal round_decimal(double x, int p);

// The exponent of a number text: the letter, "+" or "-", at least two digits ("D+16").
std::string exponent_part(char letter, int x10);

// Letters a to z to A to Z; every other byte unchanged.
std::string ucase(std::string_view text);

}  // namespace console
