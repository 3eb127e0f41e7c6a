// FMTNUM: the screen's number formatter. Lays out the console's text of a
// number (sign position, digits, optional D or E exponent) in a picture of
// "#", ".", ",", a leading "+", a "$$" pair or a "**" fill: right-aligned,
// rounded half up at the picture's decimals, "%" first when it does not fit.
#pragma once
#include <string>
#include <string_view>

namespace devices {

std::string FMTNUM(std::string_view number_text, std::string_view picture);

}  // namespace devices
