// Amounts that no field can show, as a damaged or foreign RENT.XD may hold
// them: too many integer digits, NaN, the infinities, minus zero, the smallest
// subnormal and the largest double, each also negative. Every amount of one
// unit holds the value; the table says what the screen shows and the reports
// print, and a change left with Enter in every field keeps its bytes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/harness.h"
#include "records/records.h"

namespace {

using records::RENTREC;
using testing_support::bytes_of;
using testing_support::count_line;
using testing_support::Harness;

struct Odd {
  const char* label;
  uint64_t bits;
  // On the data entry screen: every edited amount, and the rent income (the sum of the twelve months).
  const char* field;
  const char* rent_income;
  // The report of this unit alone: each amount (nullptr: its lines are left out), the three totals.
  const char* item;
  const char* total_income;
  const char* total_expenses;
  const char* cash_flow;
  // The report of all units, where two more units add 1,000.00 to each amount.
  const char* all_item;
  const char* all_total_income;
  const char* all_total_expenses;
  const char* all_cash_flow;
};

const Odd kOdd[] = {
    {"nine integer digits", std::bit_cast<uint64_t>(123456789.0), "%3456789.00", "%1481468.00", "%123,456,789.00",
     "%246,913,578.00", "%1,851,851,835.00", "%-1.604938257D+09", "%123,458,789.00", "%246,917,578.00",
     "%1,851,881,835.00", "%-1.604964257D+09"},
    {"nine integer digits, negative", std::bit_cast<uint64_t>(-123456789.0), "%3456789.00", "%1481468.00",
     "%-123,456,789.00", "%-246,913,578.00", "%-1.851851835D+09", "%1,604,938,257.00", "%-123,454,789.00",
     "%-246,909,578.00", "%-1.851821835D+09", "%1,604,912,257.00"},
    {"NaN", 0x7FF8000000000000, "%NAN       ", "%NAN       ", "%NAN", "%NAN", "%NAN", "%NAN", "%NAN", "%NAN", "%NAN",
     "%NAN"},
    {"NaN with its sign and a payload", 0xFFF80000DEADBEEF, "%NAN       ", "%NAN       ", "%NAN", "%NAN", "%NAN",
     "%NAN", "%NAN", "%NAN", "%NAN", "%NAN"},
    {"signalling NaN", 0x7FF0000000000001, "%NAN       ", "%NAN       ", "%NAN", "%NAN", "%NAN", "%NAN", "%NAN",
     "%NAN", "%NAN", "%NAN"},
    {"infinity", 0x7FF0000000000000, "%INF       ", "%INF       ", "%INF", "%INF", "%INF", "%NAN", "%INF", "%INF",
     "%INF", "%NAN"},
    {"minus infinity", 0xFFF0000000000000, "%-INF      ", "%-INF      ", "%-INF", "%-INF", "%-INF", "%NAN", "%-INF",
     "%-INF", "%-INF", "%NAN"},
    {"minus zero", 0x8000000000000000, "       0.00", "       0.00", nullptr, "        0.00", "        0.00",
     "        0.00", "    2,000.00", "    4,000.00", "   30,000.00", "  -26,000.00"},
    {"smallest subnormal", 0x0000000000000001, "       0.00", "       0.00", "        0.00", "        0.00",
     "        0.00", "       -0.00", "    2,000.00", "    4,000.00", "   30,000.00", "  -26,000.00"},
    {"smallest subnormal, negative", 0x8000000000000001, "      -0.00", "      -0.00", "       -0.00",
     "       -0.00", "       -0.00", "        0.00", "    2,000.00", "    4,000.00", "   30,000.00", "  -26,000.00"},
    {"largest double", 0x7FEFFFFFFFFFFFFF, "%1.798D+308", "%INF       ", "%1.797693135D+308", "%INF", "%INF", "%-INF",
     "%1.797693135D+308", "%INF", "%INF", "%-INF"},
    {"largest double, negative", 0xFFEFFFFFFFFFFFFF, "%-1.80D+308", "%-INF      ", "%-1.79769313D+308", "%-INF",
     "%-INF", "%INF", "%-1.79769313D+308", "%-INF", "%-INF", "%INF"},
};

constexpr const char* kOddName = "ODD 2";

// A unit with every text field filled in, so that Enter keeps them too.
RENTREC filled_unit(const std::string& name) {
  RENTREC r = testing_support::named_unit(name);
  records::set_field(r.TENANTNAME, "TENANT OF " + name);
  records::set_field(r.UNITADDR, "1 MAIN STREET");
  records::set_field(r.UNITCITY, "SALEM");
  records::set_field(r.UNITSTATE, "OREGON");
  records::set_field(r.UNITZIP, "97301");
  return r;
}

RENTREC odd_unit(uint64_t bits) {
  RENTREC r = filled_unit(kOddName);
  for (double& a : r.amount) a = std::bit_cast<double>(bits);
  return r;
}

// Plain units around the odd one: 1,000.00 in every amount of the report.
RENTREC plain_unit(const std::string& name) {
  RENTREC r = filled_unit(name);
  for (int i = 0; i < records::kReportAmounts; ++i) r.amount[static_cast<size_t>(i)] = 1000;
  return r;
}

std::vector<RENTREC> three_units(uint64_t bits) { return {plain_unit("ASH 1"), odd_unit(bits), plain_unit("ELM 3")}; }

// ---- The data entry screen ----

TEST(OddAmounts, ViewShowsEachInItsField) {
  for (const Odd& v : kOdd) {
    SCOPED_TRACE(v.label);
    Harness h;
    h.put_database(three_units(v.bits));
    h.past_title().choose(1).keys.type("V").type(kOddName).enter().type("Y");
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.text(23, 30, 24), "PRINT THIS RECORD? (Y/N)");
    for (int i = 0; i < records::kAmounts; ++i) {
      SCOPED_TRACE(i);
      const bool left = i < records::kTravel;
      const int row = left ? 9 + i : 6 + i - records::kTravel;
      const int col = left ? 20 : 65;
      EXPECT_EQ(h.text(row, col, 11), i == records::kRentIncome ? v.rent_income : v.field);
      for (int c = col; c < col + 11; ++c) EXPECT_EQ(h.attr(row, c), 0x70);
      // Nothing runs on past the field: to the right column's labels, or to the edge.
      const int gap = left ? 20 : 5;
      EXPECT_EQ(h.text(row, col + 11, gap), std::string(static_cast<size_t>(gap), ' '));
    }
    EXPECT_EQ(h.text(22, 51, 15), "PRINT TAG     Y");
  }
}

// The amounts' bytes after a change of the odd unit with Enter through all 36
// fields. The rent income is no field: it is the total of the twelve months.
TEST(OddAmounts, ChangeWithEnterKeepsEveryByte) {
  for (const Odd& v : kOdd) {
    SCOPED_TRACE(v.label);
    Harness h;
    const std::vector<RENTREC> books = three_units(v.bits);
    h.put_database(books);
    auto& k = h.past_title().choose(1).keys.type("C").type(kOddName).enter().type("Y");
    for (int i = 0; i < 36; ++i) k.enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.text(23, 20, 45), "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)");

    const std::string before = bytes_of(books), after = h.file(records::kRentFile);
    ASSERT_EQ(after.size(), before.size());
    constexpr size_t kOddAt = records::kRecordLength;
    constexpr size_t kRentAt = kOddAt + records::kAmountsOffset;
    EXPECT_EQ(after.substr(0, kRentAt), before.substr(0, kRentAt));
    EXPECT_EQ(after.substr(kRentAt + 8), before.substr(kRentAt + 8));

    double total = books[1].MONTHRENT(1);
    for (int m = 2; m <= 12; ++m) total += books[1].MONTHRENT(m);
    double stored = 0;
    std::memcpy(&stored, after.data() + kRentAt, 8);
    if (std::isnan(total)) EXPECT_TRUE(std::isnan(stored));
    else EXPECT_EQ(std::bit_cast<uint64_t>(stored), std::bit_cast<uint64_t>(total));
    EXPECT_EQ(h.file(records::kCountFile), count_line(3));
  }
}

// Typing over such a field still works: the field then reads as it shows.
TEST(OddAmounts, TypedOverReadsAsTyped) {
  for (const Odd& v : kOdd) {
    SCOPED_TRACE(v.label);
    Harness h;
    h.put_database(three_units(v.bits));
    auto& k = h.past_title().choose(1).keys.type("C").type(kOddName).enter().type("Y");
    for (int i = 0; i < 6; ++i) k.enter();
    k.ext(pc::kScanAltC).type("12.50");  // other income; the field ends after its last decimal
    for (int i = 0; i < 29; ++i) k.enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.record_in(2).OTHERINCOME(), 12.5);
    EXPECT_EQ(std::bit_cast<uint64_t>(h.record_in(2).ADVERTISING()), v.bits);
  }
}

// ---- The printed reports ----

constexpr int kItemCol = 50, kTotalCol = 65;
// No amount runs further than the widest one written out in full at the totals' column.
constexpr size_t kWidestLine = kTotalCol - 1 + 17;

std::string at_col(const std::string& caption, int col, const std::string& amount) {
  return caption + std::string(static_cast<size_t>(col - 1) - caption.size(), ' ') + amount;
}

// The page of the bookkeeping report with the same text in every amount line.
std::string page(const char* unit_name, const char* item, const char* total_income, const char* total_expenses,
                 const char* cash_flow) {
  const char* const expenses[] = {
      "ADVERTISING", "CLEANING",       "COMMISIONS",          "GARDENING",
      "INSURANCE",   "MORTGAGE INTEREST", "JANITOR/HEATING", "LEGAL/ACCOUNTING",
      "REPAIRS",     "SUPPLIES",       "TAXES/LICENSES",      "TELEPHONE/TELEGRAPH",
      "TRAVEL/TRANSPORTATION", "UTILITIES", "MISCELLANEOUS/OTHER",
  };
  std::vector<std::string> lines = {"\x12", std::string(29, ' ') + "RENTAL INCOME AND EXPENSES", ""};
  if (unit_name) lines.push_back(unit_name);
  lines.push_back("");
  if (item) {
    lines.push_back(at_col("RENTAL INCOME", kItemCol, item));
    lines.push_back(at_col("OTHER INCOME", kItemCol, item));
  }
  lines.insert(lines.end(), {"", at_col("TOTAL INCOME", kTotalCol, total_income), "", "EXPENSES", ""});
  if (item)
    for (const char* e : expenses) lines.push_back(at_col(e, kItemCol, item));
  lines.insert(lines.end(), {"", at_col("TOTAL EXPENSES", kTotalCol, total_expenses), "",
                             at_col("CASH FLOW", kTotalCol, cash_flow), "\f"});
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

size_t longest_line(const std::string& printed) {
  size_t longest = 0, start = 0;
  for (size_t end; (end = printed.find("\r\n", start)) != std::string::npos; start = end + 2)
    longest = std::max(longest, end - start);
  return longest;
}

TEST(OddAmounts, BookkeepingReportOfTheUnit) {
  for (const Odd& v : kOdd) {
    SCOPED_TRACE(v.label);
    Harness h;
    h.put_database(three_units(v.bits));
    h.past_title().choose(1).keys.type("V").type(kOddName).enter().type("Y").type("Y").type("1").enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.printer.bytes(),
              page("ODD 2                    ", v.item, v.total_income, v.total_expenses, v.cash_flow));
    EXPECT_LE(longest_line(h.printer.bytes()), kWidestLine);
    EXPECT_EQ(h.text(20, 15, 26), "Please Enter Your Choice: ");
  }
}

TEST(OddAmounts, BookkeepingReportOfAllUnits) {
  for (const Odd& v : kOdd) {
    SCOPED_TRACE(v.label);
    Harness h;
    h.put_database(three_units(v.bits));
    h.past_title().choose(2).keys.type("2").enter();  // two copies: each sums afresh
    EXPECT_EQ(h.run(), std::nullopt);
    const std::string one =
        page(nullptr, v.all_item, v.all_total_income, v.all_total_expenses, v.all_cash_flow);
    EXPECT_EQ(h.printer.bytes(), one + one);
    EXPECT_LE(longest_line(h.printer.bytes()), kWidestLine);
    EXPECT_EQ(h.text(20, 15, 26), "Please Enter Your Choice: ");
  }
}

TEST(OddAmounts, EntriesReportListsTheUnits) {
  const std::string dots(32, '.');
  std::string want;
  for (const std::string& l :
       {std::string(29, ' ') + "RENTAL DATABASE ENTRIES", std::string(),
        at_col("UNIT NAME", 60, "PRINT TAG OPTION"), at_col(std::string(24, '='), 60, std::string(17, '=')),
        std::string(), "ASH 1" + std::string(21, ' ') + dots + " YES", "ODD 2" + std::string(21, ' ') + dots + " YES",
        "ELM 3" + std::string(21, ' ') + dots + " YES", std::string("\f")})
    want += l + "\r\n";
  for (const Odd& v : kOdd) {
    SCOPED_TRACE(v.label);
    Harness h;
    h.put_database(three_units(v.bits));
    h.past_title().choose(3).keys.type("Y").enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.printer.bytes(), want);
  }
}

}  // namespace
