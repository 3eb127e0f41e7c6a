// FMTNUM: the screen's number formatter. Lays out the console's text of a
// number (sign position, digits, optional D or E exponent) in a picture of
// "#", ".", ",", a leading "+", a "$$" pair or a "**" fill: right-aligned,
// rounded half up at the picture's decimals, "%" first when it does not fit
// (in powers of ten, "%1.000D+300", when it is more than four digits too wide).
#pragma once
#include <string>
#include <string_view>

namespace devices {

std::string FMTNUM(std::string_view number_text, std::string_view picture);

// The mark of an amount that is no number at all (NaN, an infinity), which
// only a damaged record holds: "%NAN", "%INF" or "%-INF".
std::string no_number_mark(double value);

// An amount as the screen shows it: FMTNUM of its number text; one that is no
// number shows its mark from the first cell, as wide as the picture.
std::string amount_text(double value, std::string_view picture);

}  // namespace devices
