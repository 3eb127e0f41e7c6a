// Numbers as the console writes them, the value of a text, and upper case.
#include "console/numtext.h"

#include <gtest/gtest.h>

#include <limits>

namespace console {
namespace {

// to_chars writes the minus itself, so only numbers from 0 up get a blank in front. The lowest
// int64_t has no positive counterpart; num_text passes it on without negating it, which would
// overflow.
TEST(NumText, Integers) {
  struct Case {
    int64_t n;
    const char* want;
  } cases[] = {
      {0, " 0"}, {5, " 5"}, {100, " 100"}, {-12, "-12"}, {32767, " 32767"}, {-32768, "-32768"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(num_text(c.n), c.want);
  }
}

// The plain form may fill at most 16 places: 1e15 is the digit 1 with exp10 15 and just fits,
// while 1e16 would take 17 and becomes 1D+16. Below one, exp10 may go down to -16, so 1.5e-17, the
// digits 15 with exp10 -18, needs an exponent. Exact halves go up: 12345678901234.125 ends in .13,
// where half-to-even would give .12.
TEST(NumText, DoublesKeepSixteenDigits) {
  struct Case {
    const char* label;
    double x;
    const char* want;
  } cases[] = {
      {"zero", 0.0, " 0"},
      {"minus zero", -0.0, " 0"},
      {"one half", 0.5, " .5"},
      {"hundred", 100.0, " 100"},
      {"minus twelve", -12.0, "-12"},
      {"1234.5", 1234.5, " 1234.5"},
      {"0.001", 0.001, " .001"},
      {"12345678.9", 12345678.9, " 12345678.9"},
      {"a third", 1.0 / 3, " .3333333333333333"},
      {"two thirds: the seventeenth digit is a 2", 2.0 / 3, " .6666666666666666"},
      {"a sixth rounds up", 1.0 / 6, " .1666666666666667"},
      {"1e15 still plain", 1e15, " 1000000000000000"},
      {"1e16", 1e16, " 1D+16"},
      {"1.5e-17", 1.5e-17, " 1.5D-17"},
      {"-1.5e-17", -1.5e-17, "-1.5D-17"},
      {"1e-16 still plain", 1e-16, " .0000000000000001"},
      {"seventeen digits", 123456789012345678.0, " 1.234567890123457D+17"},
      {"an exact half rounds up", 1234567890123456.5, " 1234567890123457"},
      {"an exact half after an even digit rounds up", 12345678901234.125, " 12345678901234.13"},
      {"an exact half far below one", 0x1p-24, " 5.960464477539063D-08"},
      {"just under ten", 9.999999999999999, " 9.999999999999998"},
      {"large exponent", 1e300, " 1D+300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(num_text(c.x), c.want);
  }
}

// Rounding to 7 digits hides what widening the float to double brings out: 0.1f is then about
// 0.10000000149 and still prints as .1.
TEST(NumText, SinglesKeepSevenDigits) {
  struct Case {
    const char* label;
    float x;
    const char* want;
  } cases[] = {
      {"12345678", 12345678.0f, " 1.234568E+07"},
      {"seven digits", 1234567.0f, " 1234567"},
      {"1e7", 1e7f, " 1E+07"},
      {"one half", 0.5f, " .5"},
      {"a tenth", 0.1f, " .1"},
      {"hundred", 100.0f, " 100"},
      {"minus twelve", -12.0f, "-12"},
      {"an exact half rounds up", 1234566.5f, " 1234567"},
      {"rounding carries into a new digit", 99999.999f, " 100000"},
      {"small", 1e-8f, " 1E-08"},
      {"1.5e-7", 1.5e-7f, " 1.5E-07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(num_text_single(c.x), c.want);
  }
}

// real_text swaps these values before it asks for digits, since round_decimal needs a finite x
// above 0. An infinite single takes the largest float, not the largest double.
TEST(NumText, ValuesWithoutAPcFormShowAsTheLargestOrZero) {
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(num_text(inf), " 1.797693134862316D+308");
  EXPECT_EQ(num_text(-inf), "-1.797693134862316D+308");
  EXPECT_EQ(num_text(std::numeric_limits<double>::quiet_NaN()), " 0");
  EXPECT_EQ(num_text_single(std::numeric_limits<float>::infinity()), " 3.402823E+38");
}

// A blank is skipped even between digits, but a second point, a comma or an exponent letter ends
// the number. A leading "+" stops the reading before any digit, so "+5" gives 0.
TEST(Val, ReadsTheNumberATextSpells) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"12", 12},          {" 1 2 . 5 ", 12.5}, {"-3.5", -3.5},   {" - 5", -5},
      {"1.2.3", 1.2},      {"12abc", 12},       {"abc", 0},       {"", 0},
      {".", 0},            {"-", 0},            {".25", 0.25},    {"+5", 0},
      {"1e3", 1},          {"--5", 0},          {"007", 7},       {"1,000", 1},
      {"12,50", 12},       {"12.50", 12.5},     {"-.5", -0.5},    {"5.", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_DOUBLE_EQ(val(c.text), c.want);
  }
}

// When from_chars reports out of range, val looks for a digit 1 to 9 ahead of the point: found
// means infinity, otherwise 0.
TEST(Val, DigitsBeyondADoublesRange) {
  std::string huge(400, '9');
  EXPECT_EQ(val(huge), std::numeric_limits<double>::infinity());
  EXPECT_EQ(val("-" + huge), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(val("." + std::string(400, '0') + "1"), 0.0);
  // This one is in range, and the .5 is far too small to change the nearest double.
  EXPECT_EQ(val("1" + std::string(300, '0') + ".5"), 1e300);
}

// Bytes above 127 must fall outside a to z whether char is signed or not.
TEST(Ucase, OnlyTheLettersAToZChange) {
  EXPECT_EQ(ucase("abc xyz 19-b"), "ABC XYZ 19-B");
  EXPECT_EQ(ucase("\x84\x81{}`~"), "\x84\x81{}`~");  // ä ü and the neighbours of a-z stay
  EXPECT_EQ(ucase(""), "");
}

}  // namespace
}  // namespace console
