// Printed number pictures: "#" positions with an optional comma and a
// decimal point, then an optional tail of literal characters. The value is
// first written at 16 significant digits and only that image is rounded at
// the last decimal, so 2.675 prints as 2.68 although the double lies below.
// Both roundings are the console's, half up, so paper and screen agree.
#include <cmath>
#include <string>

#include "console/numtext.h"
#include "devices/fmtnum.h"
#include "reports/reports.h"

namespace reports {
namespace {

struct Picture {
  int P = 0;          // whole-number positions, commas included
  int D = 0;          // decimals
  bool point = false;
  bool grouping = false;
  std::string tail;   // what follows the last "#"
};

Picture read_picture(std::string_view pic) {
  Picture p;
  size_t last_hash = pic.find_last_of('#');
  size_t end = last_hash == std::string_view::npos ? 0 : last_hash + 1;
  for (size_t i = 0; i < end; ++i) {
    char c = pic[i];
    if (c == '.' && !p.point) {
      p.point = true;
    } else if (c == '#') {
      (p.point ? p.D : p.P)++;
    } else if (c == ',' && !p.point) {
      ++p.P;
      p.grouping = true;
    }
  }
  p.tail = std::string(pic.substr(end));
  return p;
}

// The magnitude m (finite, not negative) at 16 significant digits:
// m = digits × 10^exp10, digits without trailing zeros ("0" for zero).
console::Decimal image16(double m) {
  if (m == 0) return {"0", 0};
  return console::round_decimal(m, 16);
}

// The first k of the digits, rounded half up on the first dropped one; a
// carry out of the first digit raises the power of ten.
std::string rounded_digits(const std::string& digits, size_t k, int& exp10) {
  std::string kept = digits.substr(0, k);
  if (k < digits.size() && digits[k] >= '5') {
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i > 0) {
      ++kept[i - 1];
    } else {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exp10;
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  return kept;
}

// "%" and the value's 16-digit image in exponent form, for heads far too long
// for the field: "%1.5D+10", "%-2D+12". It keeps as many digits as leave it no
// longer than `room`, so that no amount runs further along the line than the
// widest one written out in full.
std::string exponent_form(bool negative, const std::string& digits, int exp10, size_t room) {
  std::string out;
  for (size_t k = digits.size(); k >= 1; --k) {
    int top = exp10 + static_cast<int>(digits.size()) - 1;  // the power of ten of the first digit
    std::string kept = rounded_digits(digits, k, top);
    out = negative ? "%-" : "%";
    out += kept[0];
    if (kept.size() > 1) out += "." + kept.substr(1);
    out += console::exponent_part('D', top);
    if (out.size() <= room) break;
  }
  return out;
}

void group_thousands(std::string& whole) {
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
    whole.insert(static_cast<size_t>(i), ",");
}

// The widest text an amount written out in full may have: "%", a head four
// positions longer than the field, the point and the decimals.
size_t widest_in_full(const Picture& p) { return static_cast<size_t>(1 + p.P + 4 + (p.point ? 1 : 0) + p.D); }

}  // namespace

std::string picture(double value, std::string_view pic) {
  Picture p = read_picture(pic);
  bool negative = value < 0;  // minus zero is not negative

  if (!std::isfinite(value)) {
    // Only a damaged record holds one; show it as an overflow, not as digits.
    return devices::no_number_mark(value) + p.tail;
  }

  console::Decimal image = image16(std::fabs(value));
  const std::string& digits = image.digits;
  int exp10 = image.exp10;

  // Split the image at the point: whole digits, then all decimals written.
  int n = static_cast<int>(digits.size());
  int point_at = n + exp10;  // digits before the point
  std::string whole, frac;
  if (point_at <= 0) {
    frac = std::string(static_cast<size_t>(-point_at), '0') + digits;
  } else if (point_at >= n) {
    whole = digits + std::string(static_cast<size_t>(point_at - n), '0');
  } else {
    whole = digits.substr(0, static_cast<size_t>(point_at));
    frac = digits.substr(static_cast<size_t>(point_at));
  }

  // Round at the D-th decimal, looking only at the first dropped digit.
  bool up = static_cast<int>(frac.size()) > p.D && frac[static_cast<size_t>(p.D)] >= '5';
  frac.resize(static_cast<size_t>(p.D), '0');
  if (up) {
    std::string all = whole + frac;
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
    if (i >= 0) all[static_cast<size_t>(i)]++;
    else all.insert(all.begin(), '1');
    whole = all.substr(0, all.size() - frac.size());
    frac = all.substr(all.size() - frac.size());
  }

  size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? "0" : whole.substr(nz);
  if (p.grouping && whole.size() >= 4) group_thousands(whole);

  std::string head = (negative ? "-" : "") + whole;
  std::string rest = p.point ? "." + frac : frac;
  int over = static_cast<int>(head.size()) - p.P;
  std::string text;
  if (over <= 0) text = std::string(static_cast<size_t>(-over), ' ') + head + rest;
  else if (over <= 4) text = "%" + head + rest;
  else text = exponent_form(negative, digits, exp10, widest_in_full(p));
  return text + p.tail;
}

}  // namespace reports
