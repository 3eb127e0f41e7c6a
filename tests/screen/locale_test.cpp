// The whole program under a locale whose numbers have a decimal comma
// (de_DE.UTF-8): amounts typed with a point, or with the comma of the
// locale's decimal key, are stored as typed, and the calculator, its tape
// and the reports show and print points.
#include <clocale>
#include <string>
#include <vector>

#include "host/terminal/decimal_key.h"
#include "host/terminal/keydecode.h"
#include "support/harness.h"
#include "support/locale.h"

namespace {

using records::RENTREC;
using testing_support::DecimalCommaLocale;
using testing_support::Harness;

#define NEED_DECIMAL_COMMA(loc) \
  if (!(loc).ok()) GTEST_SKIP() << "no decimal-comma locale: " << (loc).why()

TEST(DecimalCommaLocale, AnAmountTypedWithAPointIsStoredAsTyped) {
  DecimalCommaLocale de;
  NEED_DECIMAL_COMMA(de);
  Harness h;
  h.put_database({});
  auto& k = h.past_title().choose(1).keys;
  k.type("A").type("ELM 1").enter();
  for (int f = 2; f <= 6; ++f) k.enter();
  k.type("12.50");  // other income; the last decimal ends the field
  for (int f = 8; f <= 22; ++f) k.enter();
  k.type("725.25").type("700.75");  // the monthly rent and January
  for (int m = 2; m <= 12; ++m) k.enter();
  k.enter();  // print tag
  EXPECT_EQ(h.run(), std::nullopt);

  RENTREC r = h.record_in(1);
  EXPECT_EQ(r.OTHERINCOME(), 12.5);
  EXPECT_EQ(r.MONTHLYRENT(), 725.25);
  EXPECT_EQ(r.MONTHRENT(1), 700.75);
  EXPECT_EQ(r.RENTINCOME(), 700.75);
  // The stored bytes: 12.5 as a little-endian double at OTHERINCOME's offset.
  EXPECT_EQ(h.file(records::kRentFile).substr(168, 8), std::string("\0\0\0\0\0\0\x29\x40", 8));
  EXPECT_EQ(h.file(records::kCountFile), testing_support::count_line(1));
  EXPECT_EQ(h.text(10, 20, 11), "      12.50");
  EXPECT_EQ(h.text(9, 65, 11), "     725.25");
}

// The PC keys that typed bytes make, as the terminal's decoder hands them on
// under the locale in force.
std::vector<pc::PcKey> typed(const std::string& bytes) {
  host::KeyDecoder d(host::KeyDecoder::Options{.decimal_comma = host::locale_decimal_comma()});
  std::vector<pc::PcKey> out;
  d.feed(bytes, 0, out);
  d.settle(1'000'000'000, out);
  return out;
}

// An add with a tenant and OTHERINCOME typed as the terminal sends them.
void add_with(Harness& h, const std::string& tenant, const std::string& other_income) {
  auto& k = h.past_title().choose(1).keys;
  k.type("A").type("ELM 1").enter().keys(typed(tenant)).enter();
  for (int f = 3; f <= 6; ++f) k.enter();
  k.keys(typed(other_income)).enter();
  for (int f = 8; f <= 36; ++f) k.enter();
}

// The calculator and its tape show points, whether the point or the
// locale's decimal comma was typed.
TEST(DecimalCommaLocale, TheCalculatorTakesEitherAndItsTapeShowsPoints) {
  DecimalCommaLocale de;
  NEED_DECIMAL_COMMA(de);
  struct Case {
    const char* label;
    std::string typed;  // as the terminal sends it, after F7 turns the tape on
    const char *first, *second, *result;
    std::string tape;
  } cases[] = {
      {"points", "1.5*2.25\r", "           1.50", "*          2.25", "=          3.38",
       std::string(10, ' ') + "          1.50 *\r\n" + std::string(8, ' ') + "*  " + "         2.25\r\n" +
           std::string(8, ' ') + "= " + "          3.38 *\r\n"},
      {"the decimal comma", "1,5*2\r", "           1.50", "*          2.00", "=          3.00",
       std::string(10, ' ') + "          1.50 *\r\n" + std::string(8, ' ') + "*  " + "         2.00\r\n" +
           std::string(8, ' ') + "= " + "          3.00 *\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.past_title().choose(4);
    h.keys.ext(pc::kScanF7).keys(typed(c.typed));
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.text(9, 60, 15), c.first);
    EXPECT_EQ(h.text(10, 60, 15), c.second);
    EXPECT_EQ(h.text(11, 60, 15), c.result);
    // The printer test's blank and backspace come first, then the first number.
    EXPECT_EQ(h.printer.bytes(), " \b" + std::string(11, ' ') + "         1.50\r\n" + c.tape);
  }
}

// The locale's decimal key, a comma, is the point in amounts and a comma in texts.
TEST(DecimalCommaLocale, TheDecimalCommaIsThePointInAnAmount) {
  DecimalCommaLocale de;
  NEED_DECIMAL_COMMA(de);
  ASSERT_TRUE(host::locale_decimal_comma());
  Harness h;
  h.put_database({});
  add_with(h, "SMITH, JO", "12,5");
  EXPECT_EQ(h.run(), std::nullopt);
  RENTREC r = h.record_in(1);
  EXPECT_EQ(r.OTHERINCOME(), 12.5);
  EXPECT_EQ(records::field_text(r.TENANTNAME).substr(0, 9), "SMITH, JO");
  EXPECT_EQ(h.text(10, 20, 11), "      12.50");
}

// Where the locale writes a decimal point the comma is no key of an amount:
// "12,50" is 1250.
TEST(DecimalPointLocale, ACommaInAnAmountIsIgnored) {
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  const bool comma = host::locale_decimal_comma();
  Harness h;
  h.put_database({});
  add_with(h, "SMITH, JO", "12,50");
  EXPECT_EQ(h.run(), std::nullopt);
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_FALSE(comma);
  RENTREC r = h.record_in(1);
  EXPECT_EQ(r.OTHERINCOME(), 1250.0);
  EXPECT_EQ(records::field_text(r.TENANTNAME).substr(0, 9), "SMITH, JO");
  EXPECT_EQ(h.text(10, 20, 11), "    1250.00");
}

RENTREC elm_with_fractions() {
  RENTREC elm = testing_support::named_unit("ELM 1");
  elm.MONTHRENT(1) = 1234.5;
  elm.RENTINCOME() = 1234.5;
  elm.OTHERINCOME() = 0.75;
  elm.amount[records::kRepairs] = 99.99;
  return elm;
}

const std::string kElmPage =
    "\x12\r\n"
    "                             RENTAL INCOME AND EXPENSES\r\n"
    "\r\n"
    "\r\n"
    "RENTAL INCOME                                        1,234.50\r\n"
    "OTHER INCOME                                             0.75\r\n"
    "\r\n"
    "TOTAL INCOME                                                        1,235.25\r\n"
    "\r\n"
    "EXPENSES\r\n"
    "\r\n"
    "REPAIRS                                                 99.99\r\n"
    "\r\n"
    "TOTAL EXPENSES                                                         99.99\r\n"
    "\r\n"
    "CASH FLOW                                                           1,135.26\r\n"
    "\f\r\n";

TEST(DecimalCommaLocale, TheReportPrintsPointsAndTakesACountWithOne) {
  DecimalCommaLocale de;
  NEED_DECIMAL_COMMA(de);
  struct Case {
    const char* label;
    const char* copies;  // typed at "HOW MANY COPIES? "
    int pages;
  } cases[] = {
      {"one copy", "1", 1},
      {"a count with a point is rounded", "1.6", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database({elm_with_fractions()});
    h.past_title().choose(2).keys.type(c.copies).enter();
    EXPECT_EQ(h.run(), std::nullopt);
    std::string want;
    for (int p = 0; p < c.pages; ++p) want += kElmPage;
    EXPECT_EQ(h.printer.bytes(), want);
  }
}

}  // namespace
