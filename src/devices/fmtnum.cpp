// FMTNUM works on the digits as text, never on a binary value, so that what
// the screen shows is exactly the console's digits rounded once, half up.
#include "devices/fmtnum.h"

#include <algorithm>
#include <cmath>

#include "console/numtext.h"

namespace devices {
namespace {

struct Picture {
  bool valid = false;
  int width = 0;         // L: the whole picture
  int decimals = 0;      // D
  int int_positions = 0;  // W
  bool point = false;
  bool dollar = false;
  bool plus = false;
  bool commas = false;
  char fill = ' ';
};

constexpr size_t kMaxPicture = 62;

Picture read_picture(std::string_view pic) {
  Picture p;
  p.width = static_cast<int>(pic.size());
  if (pic.empty() || pic.size() > kMaxPicture) return p;
  size_t i = 0;
  auto at = [&](size_t k) { return k < pic.size() ? pic[k] : '\0'; };
  if (at(i) == '+') {
    if (pic.size() == 1) return p;  // a "+" alone
    p.plus = true;
    ++i;
  }
  if (at(i) == '$' && at(i + 1) == '$') {
    p.dollar = true;
    p.int_positions += 1;
    i += 2;
  }
  if (at(i) == '*' && at(i + 1) == '*') {
    p.fill = '*';
    p.int_positions += 2;
    i += 2;
    if (at(i) == '$') {
      p.dollar = true;
      ++i;
    }
  }
  int commas = 0;
  for (; i < pic.size(); ++i) {
    char c = pic[i];
    if (c == '#') {
      if (p.point) ++p.decimals;
      else ++p.int_positions;
    } else if (c == '.') {
      p.point = true;
    } else if (c == ',') {
      if (i > 0 && pic[i - 1] == ',') return p;
      ++commas;
      ++p.int_positions;
    } else {
      return p;  // a single "$" or "*", or a character of no picture
    }
  }
  p.commas = commas == 1;
  p.valid = true;
  return p;
}

// A number text taken apart: sign, the digits before and after the point.
struct Digits {
  bool negative = false;
  std::string whole;
  std::string frac;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

Digits read_number(std::string_view text) {
  Digits d;
  size_t i = 0;
  // The sign position is never a digit; a text without one starts at its first digit.
  if (i < text.size() && (text[i] == '-' || text[i] == ' ' || text[i] == '+')) {
    d.negative = text[i] == '-';
    ++i;
  }
  bool after_point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (is_digit(c)) {
      (after_point ? d.frac : d.whole) += c;
    } else if (c == '.' && !after_point) {
      after_point = true;
    } else {
      break;
    }
  }
  int exp = 0;
  if (i < text.size() && (text[i] == 'D' || text[i] == 'E' || text[i] == 'd' || text[i] == 'e')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    // A double's exponent has at most three digits; more would only ask for a huge text.
    for (int n = 0; n < 3 && i < text.size() && is_digit(text[i]); ++n, ++i) exp = exp * 10 + (text[i] - '0');
    if (exp_negative) exp = -exp;
  }
  if (exp > 0) {
    size_t take = std::min(d.frac.size(), static_cast<size_t>(exp));
    d.whole += d.frac.substr(0, take);
    d.frac.erase(0, take);
    d.whole.append(static_cast<size_t>(exp) - take, '0');
  } else if (exp < 0) {
    size_t shift = static_cast<size_t>(-exp);
    size_t take = std::min(d.whole.size(), shift);
    d.frac.insert(0, d.whole.substr(d.whole.size() - take));
    d.whole.erase(d.whole.size() - take);
    d.frac.insert(0, shift - take, '0');
  }
  return d;
}

// Rounds to `places` decimals, half up on the first dropped digit alone.
void round_to(Digits& d, int places) {
  size_t keep = static_cast<size_t>(places);
  if (d.frac.size() <= keep) {
    d.frac.append(keep - d.frac.size(), '0');
    return;
  }
  bool up = d.frac[keep] >= '5';
  d.frac.resize(keep);
  if (!up) return;
  for (size_t k = d.frac.size(); k-- > 0;) {
    if (d.frac[k] != '9') {
      ++d.frac[k];
      return;
    }
    d.frac[k] = '0';
  }
  for (size_t k = d.whole.size(); k-- > 0;) {
    if (d.whole[k] != '9') {
      ++d.whole[k];
      return;
    }
    d.whole[k] = '0';
  }
  d.whole.insert(0, 1, '1');
}

std::string group(const std::string& whole) {
  std::string out;
  size_t n = whole.size();
  for (size_t k = 0; k < n; ++k) {
    if (k > 0 && (n - k) % 3 == 0) out += ',';
    out += whole[k];
  }
  return out;
}

// The overflow mark of a number far wider than its field, as the printed
// pictures write one: "%", the sign, the digits rounded to what room is left,
// and the power of ten ("%1.000D+300"). Empty when the field is too narrow
// even for that.
std::string exponent_mark(const Digits& d, size_t width) {
  std::string all = d.whole + d.frac;
  const size_t lead = all.find_first_not_of('0');
  if (lead == std::string::npos || lead >= d.whole.size()) return "";
  int exp10 = static_cast<int>(d.whole.size() - lead) - 1;
  all.erase(0, lead);
  for (int pass = 0; pass < 2; ++pass) {
    const std::string tail = "D+" + std::to_string(exp10);
    const size_t fixed = 1 + (d.negative ? 1 : 0) + tail.size();
    if (width < fixed + 1) return "";
    const size_t room = width - fixed;  // the mantissa: one digit, or a digit, the point and more
    const size_t keep = room >= 3 ? room - 1 : 1;
    std::string m = all.substr(0, keep);
    m.resize(keep, '0');
    // Half up on the first digit dropped.
    if (all.size() > keep && all[keep] >= '5') {
      size_t k = keep;
      while (k > 0 && m[k - 1] == '9') m[--k] = '0';
      if (k == 0) {
        // 9.99... became 10.0...: one more power of ten, and the digits again.
        all = "1" + std::string(keep, '0');
        ++exp10;
        continue;
      }
      ++m[k - 1];
    }
    std::string out = "%";
    if (d.negative) out += '-';
    out += m.substr(0, 1);
    if (keep > 1) out += "." + m.substr(1);
    out += tail;
    out.resize(width, ' ');
    return out;
  }
  return "";
}

}  // namespace

std::string FMTNUM(std::string_view number_text, std::string_view picture) {
  Picture p = read_picture(picture);
  // The program passes only pictures of "#" and "."; any other is marked as unusable.
  if (!p.valid) return std::string(picture.size(), '%');
  Digits d = read_number(number_text);
  round_to(d, p.decimals);

  std::string whole = d.whole;
  if (whole.empty() && p.int_positions >= 1) whole = "0";
  if (p.commas) whole = group(whole);

  std::string out;
  if (d.negative) out += '-';
  else if (p.plus) out += '+';
  if (p.dollar) out += '$';
  out += whole;
  if (p.point) out += '.';
  out += d.frac;

  size_t width = static_cast<size_t>(p.width);
  if (out.size() <= width) return std::string(width - out.size(), p.fill) + out;
  // Cut to its last characters, a number more than four digits too wide
  // would show as a small one ("%0000000.00" for 1e16): it gets the printed
  // pictures' mark in powers of ten instead.
  if (static_cast<int>(whole.size()) - p.int_positions > 4)
    if (std::string mark = exponent_mark(d, width); !mark.empty()) return mark;
  return "%" + out.substr(out.size() - (width - 1));
}

std::string no_number_mark(double value) {
  if (std::isnan(value)) return "%NAN";
  return value < 0 ? "%-INF" : "%INF";
}

std::string amount_text(double value, std::string_view picture) {
  // The console writes no text for these (the PC had none), so FMTNUM never sees them.
  if (std::isfinite(value)) return FMTNUM(console::num_text(value), picture);
  std::string mark = no_number_mark(value);
  mark.resize(picture.size(), ' ');
  return mark;
}

}  // namespace devices
