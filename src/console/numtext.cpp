// Number texts as the console prints and reads them: STR$-style texts of
// integers and reals, VAL, and upper-casing.
#include "console/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace console {
namespace {

// The first `count` significant digits of x > 0, correctly rounded, as
// to_chars writes them (locale-free); the power of ten of the first goes to x10.
std::string leading_digits(double x, int count, int& x10) {
  // 767 significant digits hold any double exactly; the rest is room for "d.", "e-324".
  char buf[800];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, std::min(count - 1, 780));
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t epos = s.find('e');
  std::from_chars(s.data() + epos + 2, s.data() + s.size(), x10);
  if (s[epos + 1] == '-') x10 = -x10;
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c != '.') digits += c;
  return digits;
}

}  // namespace

Decimal round_decimal(double x, int p) {
  constexpr int kGuard = 24;
  int x10 = 0;
  std::string all = leading_digits(x, p + kGuard, x10);
  std::string dropped = all.substr(static_cast<size_t>(p));
  if (dropped == "5" + std::string(kGuard - 1, '0') || dropped == "4" + std::string(kGuard - 1, '9')) {
    // Too close to the middle to trust the guard digits' own rounding: a
    // double's exact decimal expansion never has more than 767 digits.
    all = leading_digits(x, 781, x10);
  }
  Decimal d;
  d.digits = all.substr(0, static_cast<size_t>(p));
  if (all[static_cast<size_t>(p)] >= '5') {
    int i = p - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      d.digits.pop_back();
      ++x10;
    }
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.exp10 = x10 - static_cast<int>(d.digits.size() - 1);
  return d;
}

namespace {

std::string real_text(double x, int p, char exp_letter, double largest) {
  // The PC's numbers have no infinity and no NaN; should one ever arise it is
  // shown as the largest number of its kind (or 0) rather than as garbage.
  if (std::isnan(x)) x = 0;
  if (std::isinf(x)) x = std::copysign(largest, x);
  std::string out = std::signbit(x) && x != 0 ? "-" : " ";
  double m = std::fabs(x);
  if (m == 0) return out + "0";
  Decimal r = round_decimal(m, p);
  const std::string& d = r.digits;
  int e = r.exp10;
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
  return out + exponent_part(exp_letter, n + e - 1);
}

}  // namespace

std::string num_text(int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  std::string digits(buf, r.ptr);
  return n < 0 ? digits : " " + digits;
}

std::string exponent_part(char letter, int x10) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, x10 < 0 ? -x10 : x10);
  std::string digits(buf, r.ptr);
  if (digits.size() < 2) digits.insert(0, "0");
  return letter + std::string(x10 < 0 ? "-" : "+") + digits;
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
  double v = 0;
  if (std::from_chars(num.data(), num.data() + num.size(), v).ec == std::errc::result_out_of_range) {
    // Digits beyond a double's range read as infinity, below it as 0.
    bool large = num.find_first_of("123456789") < num.find('.');
    v = large ? std::numeric_limits<double>::infinity() : 0.0;
    if (num[0] == '-') v = -v;
  }
  return v;
}

std::string ucase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace console
