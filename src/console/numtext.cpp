#include "console/numtext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace console {
namespace {

// Digits and exponent of x rounded to p significant digits: x = digits × 10^e,
// digits without trailing zeros.
void round_digits(double x, int p, std::string& digits, int& e) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", p - 1, x);
  // buf: d.ddddde±XX
  std::string s(buf);
  size_t epos = s.find('e');
  int x10 = std::atoi(s.c_str() + epos + 1);
  digits.clear();
  for (size_t i = 0; i < epos; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  e = x10 - static_cast<int>(digits.size() - 1);
}

std::string real_text(double x, int p, char exp_letter) {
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

std::string num_text(double x) { return real_text(x, 16, 'D'); }

std::string num_text_single(float x) { return real_text(static_cast<double>(x), 7, 'E'); }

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
