// Tests of the tax summary: every line of the form against three properties
// summed by hand, in both orders of the books; the income or loss against
// the bookkeeping report's cash flow to the last bit over amounts binary
// cannot hold; and its pages, three properties to a page with the total on
// the last.
#include "reports/tax_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/books.h"
#include "support/test_console.h"

namespace reports {
namespace {

using records::RENTREC;

RENTREC unit_with(const std::string& name, std::initializer_list<std::pair<records::Amount, double>> amounts) {
  RENTREC r = testing_support::named_unit(name);
  for (const auto& [which, value] : amounts) r.amount[which] = value;
  return r;
}

struct Book {
  std::string name;
  std::vector<RENTREC> units;
};

// Three properties whose sums are exact in binary, so that every line can
// be summed by hand.
std::vector<Book> three_properties() {
  using namespace records;
  return {
      {"north",
       {unit_with("N1", {{kRentIncome, 12000}, {kOtherIncome, 300}, {kAdvertising, 100}, {kCleaning, 200},
                         {kGardening, 50}, {kInsurance, 400}, {kMortgageInt, 3000}, {kJanitor, 25},
                         {kLegalAcct, 150}, {kRepairs, 800}, {kSupplies, 60}, {kTaxes, 1200}, {kTelephone, 90},
                         {kTravel, 70}, {kUtilities, 500}, {kMisc, 40}}),
        unit_with("N2", {{kRentIncome, 6000}, {kCleaning, 100}, {kRepairs, 200}})}},
      {"south",
       {unit_with("S1", {{kRentIncome, 9000}, {kCommissions, 450}, {kInsurance, 300}, {kJanitor, 600},
                         {kRepairs, 2500}, {kTaxes, 900}})}},
      {"east",
       {unit_with("E1", {{kRentIncome, 4800}, {kOtherIncome, 1200}, {kAdvertising, 35.5}, {kTravel, 120.25},
                         {kMisc, 10}}),
        unit_with("E2", {{kUtilities, 250}, {kTelephone, 49.5}, {kLegalAcct, 800}}), unit_with("E3", {})}},
  };
}

TaxSummary summary_of(const std::vector<Book>& books) {
  TaxSummary t;
  for (const Book& b : books) {
    t.add_book(b.name);
    for (const RENTREC& r : b.units) t.add_unit(r);
  }
  return t;
}

const TaxLine& line_of(int number) {
  const auto it = std::find_if(kTaxSummaryLines.begin(), kTaxSummaryLines.end(),
                               [number](const TaxLine& l) { return l.line == number; });
  EXPECT_NE(it, kTaxSummaryLines.end()) << "no line " << number;
  return *it;
}

TEST(TaxSummary, EveryLineOfThreePropertiesSummedByHandInEitherOrder) {
  struct Row {
    int line;
    std::optional<double> north, south, east, total;  // none: not kept
  };
  const std::optional<double> kNotKept;
  const Row rows[] = {
      {3, 18300, 9000, 6000, 33300},     {4, kNotKept, kNotKept, kNotKept, kNotKept},
      {5, 100, 0, 35.5, 135.5},          {6, 70, 0, 120.25, 190.25},
      {7, 375, 600, 0, 975},             {8, 0, 450, 0, 450},
      {9, 400, 300, 0, 700},             {10, 150, 0, 800, 950},
      {11, kNotKept, kNotKept, kNotKept, kNotKept},
      {12, 3000, 0, 0, 3000},            {13, kNotKept, kNotKept, kNotKept, kNotKept},
      {14, 1000, 2500, 0, 3500},         {15, 60, 0, 0, 60},
      {16, 1200, 900, 0, 2100},          {17, 590, 0, 299.5, 889.5},
      {18, kNotKept, kNotKept, kNotKept, kNotKept},
      {19, 40, 0, 10, 50},               {20, 6985, 4750, 1265.25, 13000.25},
      {21, 11315, 4250, 4734.75, 20299.75},
  };
  // The form's lines, each once, in order.
  std::vector<int> numbers;
  for (const TaxLine& l : kTaxSummaryLines) numbers.push_back(l.line);
  EXPECT_EQ(numbers, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "east first" : "north first");
    std::vector<Book> books = three_properties();
    if (reversed) std::reverse(books.begin(), books.end());
    const TaxSummary t = summary_of(books);
    ASSERT_EQ(t.books.size(), 3u);
    for (const Row& r : rows) {
      SCOPED_TRACE("line " + std::to_string(r.line));
      const TaxLine& l = line_of(r.line);
      EXPECT_EQ(l.kind == TaxLineKind::kNotKept, !r.total.has_value());
      if (!r.total) continue;
      for (size_t i = 0; i < t.books.size(); ++i) {
        const std::optional<double> want = t.books[i] == "north" ? r.north : t.books[i] == "south" ? r.south : r.east;
        EXPECT_EQ(tax_line_value(l, t.sums[i]), *want) << t.books[i];
      }
      EXPECT_EQ(tax_line_value(l, t.total), *r.total);
    }
  }
}

// Two books whose sums binary cannot hold exactly: the order of the
// additions shows in the last bits, and regrouping the expenses by the
// form's lines would give other figures.
std::vector<Book> inexact_books() {
  using namespace records;
  return {
      {"a",
       {unit_with("A1", {{kRentIncome, 0.1}, {kOtherIncome, 0.2}, {kAdvertising, 0.1}, {kCleaning, 0.2},
                         {kGardening, 0.1}, {kJanitor, 0.2}, {kUtilities, 0.3}, {kTelephone, 0.1}}),
        unit_with("A2", {{kRentIncome, 0.2}, {kCleaning, 0.1}, {kMisc, 0.7}, {kRepairs, 0.3}})}},
      {"b",
       {unit_with("B1", {{kRentIncome, 1e15 + 0.01}, {kOtherIncome, 0.2}, {kCleaning, 0.3}, {kGardening, 0.1},
                         {kJanitor, 0.6}, {kUtilities, 0.1}, {kTelephone, 0.2}, {kAdvertising, 0.3}}),
        unit_with("B2", {{kRentIncome, 0.3}, {kTaxes, 0.1}, {kTravel, 0.2}, {kAdvertising, 1e15 + 0.01}})}},
  };
}

// The bookkeeping report's figures worked out here, as it works them out:
// each amount summed over the units in order, the fifteen expenses added in
// record order, then OTHERINCOME - TOTALEXP + RENTINCOME.
struct Figures {
  double TOTALEXP, cash_flow;
};
Figures figures_of(const std::vector<const RENTREC*>& units) {
  std::array<double, records::kReportAmounts> sum{};
  for (const RENTREC* u : units)
    for (int i = 0; i < records::kReportAmounts; ++i) sum[static_cast<size_t>(i)] += u->amount[static_cast<size_t>(i)];
  double TOTALEXP = 0;
  for (int i = records::kAdvertising; i <= records::kMisc; ++i) TOTALEXP += sum[static_cast<size_t>(i)];
  return {TOTALEXP, sum[records::kOtherIncome] - TOTALEXP + sum[records::kRentIncome]};
}

// Line 3 less lines 5 to 19 added one after the other: what the last line
// would be if it were worked out from the form's lines.
double regrouped_income(const ReportAmounts& a) {
  double expenses = 0;
  for (const TaxLine& l : kTaxSummaryLines)
    if (l.kind == TaxLineKind::kAmounts && l.line != 3) expenses = expenses + tax_line_value(l, a);
  return tax_line_value(line_of(3), a) - expenses;
}

// The printed field of a line that begins with caption: what follows the caption, blanks cut.
std::string printed_after(const std::string& bytes, const std::string& caption, size_t field = 0) {
  const size_t at = bytes.find("\r\n" + caption);
  if (at == std::string::npos) return "(no " + caption + ")";
  std::string line = bytes.substr(at + 2, bytes.find("\r\n", at + 2) - at - 2).substr(caption.size());
  std::vector<std::string> fields;
  for (size_t i = 0; i < line.size();) {
    const size_t start = line.find_first_not_of(' ', i);
    if (start == std::string::npos) break;
    const size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    i = end;
  }
  return field < fields.size() ? fields[field] : "(no field " + std::to_string(field) + ")";
}

// The bookkeeping report of units, printed on a test PC.
std::string bookkeeping_page(const std::vector<RENTREC>& units) {
  console::testing::TestConsole t;
  testing_support::put_database(t.fs, units);
  records::Buffers rec;
  ReportState st;
  st.REPORTALL = 1;
  print_bookkeeping(t.con, rec, st, 0, 1);
  return t.printer.bytes();
}

TEST(TaxSummary, IncomeOrLossIsTheBookkeepingReportsCashFlowToTheLastBit) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "b first" : "a first");
    std::vector<Book> books = inexact_books();
    if (reversed) std::reverse(books.begin(), books.end());
    const TaxSummary t = summary_of(books);
    std::vector<const RENTREC*> all;
    std::vector<RENTREC> gathered;
    for (size_t b = 0; b < books.size(); ++b) {
      SCOPED_TRACE(books[b].name);
      std::vector<const RENTREC*> own;
      for (const RENTREC& u : books[b].units) {
        own.push_back(&u);
        all.push_back(&u);
        gathered.push_back(u);
      }
      const Figures f = figures_of(own);
      EXPECT_EQ(tax_line_value(line_of(20), t.sums[b]), f.TOTALEXP);
      EXPECT_EQ(tax_line_value(line_of(21), t.sums[b]), f.cash_flow);
      EXPECT_NE(regrouped_income(t.sums[b]), f.cash_flow) << "the books are to show what regrouping would change";
    }
    const Figures f = figures_of(all);
    EXPECT_EQ(tax_line_value(line_of(20), t.total), f.TOTALEXP);
    EXPECT_EQ(tax_line_value(line_of(21), t.total), f.cash_flow);
    EXPECT_NE(regrouped_income(t.total), f.cash_flow);
    // The two on paper: the bookkeeping report of the books together, and
    // the total column of the summary (after the columns A and B).
    console::testing::TestConsole paper;
    print_tax_summary(paper.con, t, 2024);
    const std::string cash_flow = printed_after(bookkeeping_page(gathered), "CASH FLOW");
    EXPECT_EQ(printed_after(paper.printer.bytes(), "21 INCOME OR LOSS", 2), cash_flow);
    EXPECT_EQ(cash_flow, reversed ? "-3.00" : "-3.13");
  }
}

// One book taken out of a summary of several is that book summed alone: the
// same sums to the last bit, the same page to the last byte; its total is
// its own, not the one of all the books.
TEST(TaxSummary, OneBookTakenOutIsThatBookSummedAlone) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    std::vector<Book> books = inexact_books();
    for (Book& b : three_properties()) books.push_back(b);
    if (reversed) std::reverse(books.begin(), books.end());
    const TaxSummary t = summary_of(books);
    for (size_t b = 0; b < books.size(); ++b) {
      SCOPED_TRACE(books[b].name);
      const TaxSummary alone = summary_of({books[b]});
      const TaxSummary taken = t.book(b);
      EXPECT_EQ(taken.books, std::vector<std::string>{books[b].name});
      EXPECT_EQ(taken.sums, alone.sums);
      EXPECT_EQ(taken.total, alone.total);
      EXPECT_NE(taken.total, t.total);
      console::testing::TestConsole taken_paper, alone_paper;
      print_tax_summary(taken_paper.con, taken, 2024);
      print_tax_summary(alone_paper.con, alone, 2024);
      EXPECT_EQ(taken_paper.printer.bytes(), alone_paper.printer.bytes());
      EXPECT_NE(taken_paper.printer.bytes().find("A      " + books[b].name), std::string::npos);
    }
  }
}

// The pages of a job, the form feed's line taken off each.
std::vector<std::vector<std::string>> pages_of(const std::string& bytes) {
  std::vector<std::vector<std::string>> pages(1);
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without its end";
      break;
    }
    const std::string line = bytes.substr(at, end - at);
    if (line == "\f") pages.emplace_back();
    else pages.back().push_back(line);
    at = end + 2;
  }
  EXPECT_TRUE(pages.back().empty()) << "the job does not end with a form feed";
  pages.pop_back();
  return pages;
}

TEST(TaxSummaryPaper, ThreePropertiesAndTheirTotalOnOnePage) {
  console::testing::TestConsole t;
  print_tax_summary(t.con, summary_of(three_properties()), 2024);
  const std::vector<std::string> want = {
      "\x12",
      "                             TAX SUMMARY FOR 2024",
      "A WORKSHEET FOR THE PREPARER OF SCHEDULE E, PART I: THIS IS NOT THE FORM",
      "",
      "A      north",
      "B      south",
      "C      east",
      "TOTAL  ALL THE BOOKS",
      "",
      "   SCHEDULE E LINE                      A            B            C        TOTAL",
      "   ========================  ============ ============ ============ ============",
      " 3 RENTS RECEIVED               18,300.00     9,000.00     6,000.00    33,300.00",
      " 4 ROYALTIES RECEIVED            NOT KEPT     NOT KEPT     NOT KEPT     NOT KEPT",
      " 5 ADVERTISING                     100.00         0.00        35.50       135.50",
      " 6 AUTO AND TRAVEL                  70.00         0.00       120.25       190.25",
      " 7 CLEANING AND MAINTENANCE        375.00       600.00         0.00       975.00",
      " 8 COMMISSIONS                       0.00       450.00         0.00       450.00",
      " 9 INSURANCE                       400.00       300.00         0.00       700.00",
      "10 LEGAL/PROFESSIONAL FEES         150.00         0.00       800.00       950.00",
      "11 MANAGEMENT FEES               NOT KEPT     NOT KEPT     NOT KEPT     NOT KEPT",
      "12 MORTGAGE INTEREST             3,000.00         0.00         0.00     3,000.00",
      "13 OTHER INTEREST                NOT KEPT     NOT KEPT     NOT KEPT     NOT KEPT",
      "14 REPAIRS                       1,000.00     2,500.00         0.00     3,500.00",
      "15 SUPPLIES                         60.00         0.00         0.00        60.00",
      "16 TAXES                         1,200.00       900.00         0.00     2,100.00",
      "17 UTILITIES                       590.00         0.00       299.50       889.50",
      "18 DEPRECIATION                  NOT KEPT     NOT KEPT     NOT KEPT     NOT KEPT",
      "19 OTHER                            40.00         0.00        10.00        50.00",
      "",
      "20 TOTAL EXPENSES                6,985.00     4,750.00     1,265.25    13,000.25",
      "",
      "21 INCOME OR LOSS               11,315.00     4,250.00     4,734.75    20,299.75",
      "",
      "LINE 3 IS THE RENT INCOME AND THE OTHER INCOME OF THE BOOKS, ADDED TOGETHER.",
      "LINES 4, 11, 13 AND 18 ARE NOT KEPT IN THESE BOOKS.",
  };
  const auto pages = pages_of(t.printer.bytes());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], want);
  for (const std::string& l : pages[0]) EXPECT_LE(l.size(), 80u) << l;
  EXPECT_EQ(t.printer.job_names(), std::vector<pc::PrintJob>{pc::PrintJob::kTaxSummary});
}

TEST(TaxSummaryPaper, FourPropertiesTakeTwoPagesTheTotalOnTheSecond) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "west first" : "west last");
    std::vector<Book> books = three_properties();
    books.push_back({"west", {unit_with("W1", {{records::kRentIncome, 1000}, {records::kRepairs, 99.99}})}});
    if (reversed) std::rotate(books.rbegin(), books.rbegin() + 1, books.rend());
    const TaxSummary t = summary_of(books);
    console::testing::TestConsole paper;
    print_tax_summary(paper.con, t, 2023);
    const auto pages = pages_of(paper.printer.bytes());
    ASSERT_EQ(pages.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const auto& lines = pages[p];
      ASSERT_GE(lines.size(), 12u);
      EXPECT_EQ(lines[0], "\x12");
      EXPECT_EQ(lines[1], "                             TAX SUMMARY FOR 2023" + std::string(20, ' ') + "PAGE " +
                              std::to_string(p + 1) + " OF 2");
      EXPECT_EQ(lines[2], "A WORKSHEET FOR THE PREPARER OF SCHEDULE E, PART I: THIS IS NOT THE FORM");
    }
    // The first page: the first three books, in the order given, and no total.
    EXPECT_EQ(std::vector<std::string>(pages[0].begin() + 4, pages[0].begin() + 7),
              (std::vector<std::string>{"A      " + books[0].name, "B      " + books[1].name, "C      " + books[2].name}));
    EXPECT_EQ(pages[0][8], "   SCHEDULE E LINE                      A            B            C");
    // The second: the fourth in column A, then the total of all four.
    EXPECT_EQ(std::vector<std::string>(pages[1].begin() + 4, pages[1].begin() + 6),
              (std::vector<std::string>{"A      " + books[3].name, "TOTAL  ALL THE BOOKS"}));
    EXPECT_EQ(pages[1][7], "   SCHEDULE E LINE                      A        TOTAL");
    EXPECT_EQ(pages[1][8], "   ========================  ============ ============");
    if (reversed) {
      EXPECT_EQ(pages[1][9], " 3 RENTS RECEIVED                6,000.00    34,300.00");
      EXPECT_EQ(pages[0].back(), "LINES 4, 11, 13 AND 18 ARE NOT KEPT IN THESE BOOKS.");
      EXPECT_EQ(pages[0][pages[0].size() - 4], "21 INCOME OR LOSS                  900.01    11,315.00     4,250.00");
    } else {
      EXPECT_EQ(pages[1][9], " 3 RENTS RECEIVED                1,000.00    34,300.00");
      EXPECT_EQ(pages[0][pages[0].size() - 4], "21 INCOME OR LOSS               11,315.00     4,250.00     4,734.75");
    }
    EXPECT_EQ(pages[1][10], " 4 ROYALTIES RECEIVED            NOT KEPT     NOT KEPT");
    EXPECT_EQ(pages[1][pages[1].size() - 4].substr(42), "   21,199.76");
  }
}

}  // namespace
}  // namespace reports
