// Tests of FMTNUM: numbers laid out by picture, as a table of cases.
#include "devices/fmtnum.h"

#include <gtest/gtest.h>

#include <limits>

#include "console/numtext.h"

namespace devices {
namespace {

// Checks the picture formatter with tables whose rows pair an input and a picture with the exact
// text expected, blanks included. Each loop opens a SCOPED_TRACE, so a failing row names itself,
// and the EXPECT checks let the remaining rows run. Rows either hand a number text straight to
// FMTNUM, or start from a double that passes through console::num_text or amount_text, so those
// results also depend on how a double becomes text. The tests share no state and can run in any
// order.
struct Case {
  const char* label;
  // The first character is normally the sign position: a blank for a non-negative value, a minus
  // for a negative one. The exponent, where there is one, follows a D.
  const char* number;
  const char* picture;
  const char* result;
};

TEST(Fmtnum, LaysOutNumberTexts) {
  // In the picture of eight positions, a point and two decimals, -12.345 drops its last 5, rounds
  // to 12.35 and gets five blanks before the minus to fill 11 cells. When 1234.50 needs seven
  // cells and the picture has six, one cell goes to the percent sign and the last five characters,
  // 34.50, stay.
  const Case cases[] = {
      {"decimals completed with zeros", " 1234.5", "########.##", "    1234.50"},
      {"no integer digits: a lone 0", " .5", "########.##", "       0.50"},
      {"zero", " 0", "########.##", "       0.00"},
      {"first dropped 5 rounds up, sign floats", "-12.345", "########.##", "     -12.35"},
      {"first dropped digit 4", " 12.344", "###.##", " 12.34"},
      {"no decimal places, no point", " 123.5", "###########", "        124"},
      {"carry makes it too wide", " 9.996", "#.##", "%.00"},
      {"too many digits", " 1234.5", "###.##", "%34.50"},
      {"the sign alone does not fit", "-123.45", "###.##", "%23.45"},
      {"sign kept on a value rounded to zero", "-.001", "#.##", "%.00"},
      {"comma grouping", " 1234", "#,###", "1,234"},
      {"no comma for three digits", " 123", "#,###", "  123"},
      {"carry digit is grouped", " 999.996", "#,###.##", "1,000.00"},
      {"asterisk fill and dollar", " 12.5", "**$###.##", "***$12.50"},
      {"dollar with blank fill", " 12.5", "$$###.##", "  $12.50"},
      {"plus for a non-negative value", " 12.5", "+###.##", " +12.50"},
      {"minus beats plus", "-12.5", "+###.##", " -12.50"},
      {"plus on zero", " 0", "+#.#", "+0.0"},
      {"negative exponent", " 1D-03", "#.###", "0.001"},
      {"negative exponent with rounding", " 1.5D-03", "#.###", "0.002"},
      {"exponent then round up", " 5D-02", "#.#", "0.1"},
      {"point written without decimals", " 1.23456789", "##.", " 1."},
      {"no integer positions", " 7", ".##", "%00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FMTNUM(c.number, c.picture), c.result);
  }
}

TEST(Fmtnum, OtherForms) {
  // These rows pin the less obvious choices. A second comma, as in "#,###,###", turns grouping off
  // but still counts as a position, so 1234567 comes out with two blanks before it. Grouping of
  // -1234 in five cells needs six characters, so the percent sign replaces the minus and the 1.
  const Case cases[] = {
      {"carry out of a fraction only", " .996", "#.##", "1.00"},
      {"below one with no integer position", " .5", ".##", ".50"},
      {"positive exponent fills with zeros", " 1.5D+03", "#####", " 1500"},
      {"positive exponent shorter than the fraction", " 1.2345D+02", "###.##", "123.45"},
      {"sixteen-digit exponent form", " 1D+16", "###################", "  10000000000000000"},
      {"two commas: positions but no grouping", " 1234567", "#,###,###", "  1234567"},
      {"grouping of a long number", " 1234567", "##,######", "1,234,567"},
      {"negative grouped overflow", "-1234", "#,###", "%,234"},
      {"fill also stands left of the sign", "-5", "**##", "**-5"},
      {"dollar does not fit", " 1234", "$$##", "%234"},
      {"only the first dropped digit decides", " 0.0049999", "#.##", "0.00"},
      {"negative rounds by its magnitude", "-2.5", "##", "-3"},
      {"a second point changes nothing", " 1.25", "#.#.#", " 1.25"},
      {"text without a sign position", "42", "###", " 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FMTNUM(c.number, c.picture), c.result);
  }
}

TEST(Fmtnum, UnusablePicturesAreMarked) {
  // Each picture breaks the accepted form in its own way, so the number is not laid out at all and
  // every cell of the picture becomes a percent sign.
  const char* bad[] = {"+", "$###", "*###", "#,,###", "##x.##", "$$$##", "***##", "**$$##", "#+#"};
  for (const char* pic : bad) {
    SCOPED_TRACE(pic);
    EXPECT_EQ(FMTNUM(" 1", pic), std::string(std::string_view(pic).size(), '%'));
  }
  EXPECT_EQ(FMTNUM(" 1", ""), "");
  // Together with the next check this fixes the length limit: 62 characters are still laid out, 63
  // are refused.
  EXPECT_EQ(FMTNUM(" 1", std::string(63, '#')), std::string(63, '%'));
  EXPECT_EQ(FMTNUM(" 1", std::string(62, '#')), std::string(61, ' ') + "1");
}

TEST(Fmtnum, TakesTheConsolesNumberTexts) {
  struct Value {
    const char* label;
    double value;
    const char* result;
  };
  // The largest amount fills all 11 cells exactly. 1e16 would need 17 digits, a point and two
  // decimals, 20 characters in 11 cells; nine too many is past the limit of four, so the power of
  // ten is shown.
  const Value cases[] = {
      {"a cent", 0.01, "       0.01"},
      {"half a cent rounds up", 0.005, "       0.01"},
      {"largest amount of the field", 99999999.99, "99999999.99"},
      {"negative amount", -1234.56, "   -1234.56"},
      {"tiny value in exponent form", 1.5e-17, "       0.00"},
      {"large value in exponent form", 1e16, "%1.0000D+16"},
  };
  for (const Value& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FMTNUM(console::num_text(c.value), "########.##"), c.result);
  }
}

// Amounts as the screen shows them: through the console's text, except those
// that have none, which show their mark from the first cell.
TEST(Fmtnum, AmountTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Value {
    const char* label;
    double value;
    const char* picture;
    const char* result;
  };
  // Marks start at the first cell and are completed with blanks on the right, unlike numbers,
  // which are right-aligned. A field shorter than the mark cuts it, so minus infinity in two cells
  // leaves "%-". The sign of a zero or of a NaN is dropped.
  const Value cases[] = {
      {"an amount", 1234.5, "########.##", "    1234.50"},
      {"minus zero", -0.0, "########.##", "       0.00"},
      {"the smallest subnormal", std::numeric_limits<double>::denorm_min(), "########.##", "       0.00"},
      {"the largest double", std::numeric_limits<double>::max(), "########.##", "%1.798D+308"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "########.##", "%NAN       "},
      {"NaN with its sign", -std::numeric_limits<double>::quiet_NaN(), "########.##", "%NAN       "},
      {"infinity", inf, "########.##", "%INF       "},
      {"minus infinity", -inf, "########.##", "%-INF      "},
      {"a field narrower than the mark", -inf, "##", "%-"},
  };
  for (const Value& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(amount_text(c.value, c.picture), c.result);
  }
}

}  // namespace
}  // namespace devices

namespace devices {
namespace {

// A number far wider than its field never shows as a small one: more than
// four digits too wide, it is marked in powers of ten; up to four, the last
// characters stay, as ever.
TEST(Fmtnum, FarTooWideIsMarkedInPowersOfTen) {
  // 123456789012 with two decimals takes 15 characters, four more than the 11 cells, so its last
  // ten stay after the percent sign. One digit more switches to the exponent form, whose mantissa
  // takes as many decimals as the cells left allow: "%" and "D+12" use five of 11, leaving six for
  // 1.2346.
  struct Wide {
    const char* label;
    const char* text;
    const char* picture;
    const char* result;
  } cases[] = {
      {"four digits too wide: the last characters", " 123456789012", "########.##", "%6789012.00"},
      {"five digits too wide", " 1234567890123", "########.##", "%1.2346D+12"},
      {"1e300", " 1D+300", "########.##", "%1.000D+300"},
      {"negative", "-1D+300", "########.##", "%-1.00D+300"},
      {"rounded up into the next power", " 9.99999D+20", "########.##", "%1.0000D+21"},
      {"a field with room for one digit only", " 1D+300", "#####.#", "%1D+300"},
      {"a field too narrow for the mark: the last characters", " 1D+300", "#.#", "%.0"},
      {"a small picture of the editor", " 123456789", "###.##", "%1D+8 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FMTNUM(c.text, c.picture), c.result);
    // The width must hold for short marks too: "%1D+8" has five characters and gets a blank to
    // fill the six cells.
    EXPECT_EQ(FMTNUM(c.text, c.picture).size(), std::string(c.picture).size());
  }
}

}  // namespace
}  // namespace devices
