// Tests of the printed number pictures: values laid out, rounded and marked
// as overflow, as a table of cases; and the one rounding that paper and
// screen share.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "console/numtext.h"
#include "devices/fmtnum.h"
#include "reports/reports.h"

namespace reports {
namespace {

// Compares whole printed strings, leading blanks included, so a wrong width fails as surely as a
// wrong digit. Each row of the first table gives a value, a picture and the text expected, with a
// label that names the row in a failure. The second test sends the same value through the printed
// picture and through the screen's FMTNUM and expects one text from both. The last covers
// infinities and NaN, which bypass the digit layout altogether.
struct Case {
  const char* label;
  double value;
  const char* pic;
  const char* text;
};

TEST(Picture, LaysOutValues) {
  // Nine whole positions, commas included, and two decimals. Sign, digits and commas together form
  // the head: 1234.5 has the head "1,234", five long, so four blanks go before it. A head one to
  // four too long prints in full after "%"; a longer one takes the exponent form.
  const char* kAmount = "#,###,###.##";
  const char* kCalc13 = "##########.##";
  const char* kCalc14 = "###########.##";
  // The blank and star after the last "#" are literal. They are appended to whatever the value
  // became, overflow marks included.
  const char* kTape = "###########.## *";
  // Three rules explain the less obvious rows. The sign is settled before rounding, so -0.001
  // keeps its minus while minus zero has none. Rounding starts from 16 significant digits:
  // 9999999.995 becomes 9999999.994999999, whose first dropped digit is 4, but 1.005 becomes
  // 1.005000000000000 and rounds up. The exponent form has 1 + 9 + 4 + 1 + 2 = 17 characters of
  // room under kAmount, so 12345678901.25 keeps eleven digits, "%1.2345678901D+10".
  const Case cases[] = {
      {"grouped thousands", 1234.5, kAmount, "    1,234.50"},
      {"below one gets a lone 0", 0.5, kAmount, "        0.50"},
      {"zero", 0.0, kAmount, "        0.00"},
      {"minus zero has no sign", -0.0, kAmount, "        0.00"},
      {"sign right before the first digit", -1234.5, kAmount, "   -1,234.50"},
      {"negative rounding to zero keeps its sign", -0.001, kAmount, "       -0.00"},
      {"tiny negative of double arithmetic", -0.0000000001, kAmount, "       -0.00"},
      {"largest that fits", 9999999.99, kAmount, "9,999,999.99"},
      {"first dropped digit 4", 9999999.994, kAmount, "9,999,999.99"},
      {"16-digit image ends ...4999999", 9999999.995, kAmount, "9,999,999.99"},
      {"carry into a new digit overflows", 9999999.996, kAmount, "%10,000,000.00"},
      {"eight whole digits overflow", 12345678.9, kAmount, "%12,345,678.90"},
      {"smallest negative that fits", -999999.99, kAmount, " -999,999.99"},
      {"the sign takes a position", -1000000.0, kAmount, "%-1,000,000.00"},
      {"negative overflow in full", -1234567.0, kAmount, "%-1,234,567.00"},
      {"head four longer than the field", 1234567890.0, kAmount, "%1,234,567,890.00"},
      {"head five longer: exponent form", 1e10, kAmount, "%1D+10"},
      {"exponent form keeps the digits that leave it no wider than a full form", 12345678901.25, kAmount,
       "%1.2345678901D+10"},
      {"a carry in the exponent form", 99999999999999.99, kAmount, "%1D+14"},
      {"an exact half dropped in the exponent form rounds up", 123456789015.0, kAmount, "%1.2345678902D+11"},
      {"an exact half dropped in the negative exponent form rounds up", -12345678905.0, kAmount,
       "%-1.234567891D+10"},
      {"an exact half dropped carries through nines", 199999999995.0, kAmount, "%2D+11"},
      {"negative exponent form", -1234567890.0, kAmount, "%-1.23456789D+09"},
      {"no comma below four digits", 999.5, kAmount, "      999.50"},
      {"carry digit is grouped", 999.996, kAmount, "    1,000.00"},
      {"image 1.005000000000000 rounds up", 1.005, kAmount, "        1.01"},
      {"half a cent exactly", 0.125, kAmount, "        0.13"},
      {"far below a cent", 1e-20, kAmount, "        0.00"},
      {"only the first dropped digit counts", 0.0049999, kAmount, "        0.00"},
      {"2.675 by its image", 2.675, kCalc13, "         2.68"},
      {"calculator overflow", 12345678901.5, kCalc13, "%12345678901.50"},
      {"calculator field, no grouping", 1234567.0, kCalc13, "   1234567.00"},
      {"wide field", 0.0, kCalc14, "          0.00"},
      {"wide field, all positions", -1234567890.5, kCalc14, "-1234567890.50"},
      {"tape tail", 2.5, kTape, "          2.50 *"},
      {"tail follows an overflow", 123456789012.5, kTape, "%123456789012.50 *"},
      {"tail follows the exponent form", 1e20, kTape, "%1D+20 *"},
      {"no decimals, no point", 123.5, "#####", "  124"},
      {"the largest double", std::numeric_limits<double>::max(), kAmount, "%1.797693135D+308"},
      {"the largest double, negative", -std::numeric_limits<double>::max(), kAmount, "%-1.79769313D+308"},
      {"the largest double on the tape", std::numeric_limits<double>::max(), kTape, "%1.79769313486D+308 *"},
      {"the smallest subnormal", std::numeric_limits<double>::denorm_min(), kAmount, "        0.00"},
      {"the smallest subnormal, negative", -std::numeric_limits<double>::denorm_min(), kAmount, "       -0.00"},
      {"nine integer digits", -123456789.0, kAmount, "%-123,456,789.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(picture(c.value, c.pic), c.text);
  }
}

// Doubles that lie exactly halfway at their seventeenth digit: the 16-digit
// image rounds up, so a printed picture, the console's text and FMTNUM on the
// screen all show the same last digit, whatever the magnitude.
TEST(Picture, ExactHalvesRoundUpOnPaperAndScreenAlike) {
  // These values are exact in binary and have 17 significant digits, the last a 5. Rounding halves
  // to even would turn 12345678901234.125 into ...234.12; half up gives ...234.13.
  struct Half {
    double value;
    const char* pic;
    const char* text;
  } cases[] = {
      {12345678901234.125, "##############.##", "12345678901234.13"},
      {58424730043367.125, "##############.##", "58424730043367.13"},
      {233889026386488.25, "###############.#", "233889026386488.3"},
      {1234567890123456.5, "################", "1234567890123457"},
      {3188899200910.8125, "#############.###", "3188899200910.813"},
      {1268567.3291015625, "#######.#########", "1268567.329101563"},
      {339.95489501953125, "###.#############", "339.9548950195313"},
      {8.5848541259765625, "#.###############", "8.584854125976563"},
      {0.60672760009765625, "#.################", "0.6067276000976563"},
      {0x1p-24, "#.#######################", "0.00000005960464477539063"},
  };
  for (const Half& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(picture(c.value, c.pic), c.text) << "printed";
    // FMTNUM takes text, so the value passes through num_text first, and that conversion is where
    // the screen's rounding to 16 digits is tested.
    EXPECT_EQ(devices::FMTNUM(console::num_text(c.value), c.pic), c.text) << "on the screen";
    // The extra "#" gives the minus sign a position of its own; without it, values that fill the
    // picture would print as overflow.
    EXPECT_EQ(picture(-c.value, std::string("#") + c.pic), std::string("-") + c.text) << "negative, printed";
  }
  // The calculator's tape and window, with the value from the report of the fault.
  EXPECT_EQ(picture(12345678901234.125, "###########.## *"), "%12345678901234.13 *");
  // Paper and screen share the last digit but not the overflow layout. The picture has 11 whole
  // positions for 14 digits: paper prints them all after "%", while the screen keeps to the
  // picture's 14 characters, "%" and the last ten whole digits.
  EXPECT_EQ(devices::FMTNUM(console::num_text(12345678901234.125), "###########.##"), "%5678901234.13");
}

// The mark is not padded to the picture's width, but the tail still follows it.
TEST(Picture, NonFiniteValuesShowAsOverflow) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(picture(inf, "#,###,###.##"), "%INF");
  EXPECT_EQ(picture(-inf, "###########.## *"), "%-INF *");
  EXPECT_EQ(picture(std::nan(""), "#,###,###.##"), "%NAN");
  // A NaN's sign bit must not show, unlike the sign of an infinity.
  EXPECT_EQ(picture(-std::nan(""), "#,###,###.##"), "%NAN");
}

}  // namespace
}  // namespace reports
