// Number texts as the console prints and reads them: STR$-style texts of
// integers and reals, VAL, and upper-casing.
#include "console/numtext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace console {
namespace {

// The decimal digits of x > 0 as printf writes them with `decimals` digits
// after the first; the power of ten of the first digit goes to x10.
std::string printed_digits(double x, int decimals, int& x10) {
  std::string buf(static_cast<size_t>(decimals) + 32, '\0');
  int len = std::snprintf(buf.data(), buf.size(), "%.*e", decimals, x);
  buf.resize(static_cast<size_t>(len));
  size_t epos = buf.find('e');
  x10 = std::atoi(buf.c_str() + epos + 1);
  std::string digits;
  for (size_t i = 0; i < epos; ++i)
    if (buf[i] >= '0' && buf[i] <= '9') digits += buf[i];
  return digits;
}

// Digits and exponent of x > 0 rounded to p significant digits, a 5 in the
// first dropped digit rounding up: x = digits × 10^e, no trailing zeros.
void round_digits(double x, int p, std::string& digits, int& e) {
  constexpr int kGuard = 24;
  int x10 = 0;
  std::string all = printed_digits(x, p - 1 + kGuard, x10);
  std::string dropped = all.substr(static_cast<size_t>(p));
  if (dropped == "5" + std::string(kGuard - 1, '0') || dropped == "4" + std::string(kGuard - 1, '9')) {
    // Too close to the middle to trust the guard digits' own rounding: a
    // double's exact decimal expansion never has more than 767 digits.
    all = printed_digits(x, 780, x10);
  }
  digits = all.substr(0, static_cast<size_t>(p));
  if (all[static_cast<size_t>(p)] >= '5') {
    int i = p - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++x10;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  e = x10 - static_cast<int>(digits.size() - 1);
}

std::string real_text(double x, int p, char exp_letter, double largest) {
  // The PC's numbers have no infinity and no NaN; should one ever arise it is
  // shown as the largest number of its kind (or 0) rather than as garbage.
  if (std::isnan(x)) x = 0;
  if (std::isinf(x)) x = std::copysign(largest, x);
  std::string out = std::signbit(x) && x != 0 ? "-" : " ";
  double m = std::fabs(x);
  if (m == 0) return out + "0";
  std::string d;
  int e;
  round_digits(m, p, d, e);
  int n = static_cast<int>(d.size());
  if (std::abs(e) <= p && n + e <= p) {
    if (n + e > 0) {
      if (e >= 0) {
        out += d + std::string(static_cast<size_t>(e), '0');
      } else {
        out += d.substr(0, static_cast<size_t>(n + e));
        out += ".";
        out += d.substr(static_cast<size_t>(n + e));
      }
    } else {
      out += ".";
      out += std::string(static_cast<size_t>(-(n + e)), '0');
      out += d;
    }
    return out;
  }
  out += d.substr(0, 1);
  if (n > 1) out += "." + d.substr(1);
  int x10 = n + e - 1;
  out += exp_letter;
  out += x10 < 0 ? '-' : '+';
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", std::abs(x10));
  out += buf;
  return out;
}

}  // namespace

std::string num_text(int64_t n) {
  if (n < 0) return "-" + std::to_string(-static_cast<uint64_t>(n));
  return " " + std::to_string(n);
}

std::string num_text(double x) { return real_text(x, 16, 'D', std::numeric_limits<double>::max()); }

std::string num_text_single(float x) {
  return real_text(static_cast<double>(x), 7, 'E', static_cast<double>(std::numeric_limits<float>::max()));
}

double val(std::string_view text) {
  std::string num;
  bool seen_point = false, any_digit = false;
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  skip();
  if (i < text.size() && text[i] == '-') {
    num += '-';
    ++i;
  }
  for (;; ++i) {
    skip();
    if (i >= text.size()) break;
    char c = text[i];
    if (c >= '0' && c <= '9') {
      num += c;
      any_digit = true;
    } else if (c == '.' && !seen_point) {
      num += c;
      seen_point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return 0;
  return std::strtod(num.c_str(), nullptr);
}

std::string ucase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace console
