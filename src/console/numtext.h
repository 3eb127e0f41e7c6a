// Numbers as the console writes them: a sign position (a blank, or "-"),
// the digits, and for reals the shortest plain or exponent form after
// rounding to 16 (double) or 7 (single) significant digits.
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

// Letters a to z to A to Z; every other byte unchanged.
std::string ucase(std::string_view text);

}  // namespace console
