// Tests of the arrears: the month as the command line gives it; what each
// unit owes through January, June and December over books that differ, in
// both orders of the books; and the report's page, its heads and rules, and
// its page breaks with one book and with several.
#include "reports/arrears.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/books.h"
#include "support/test_console.h"

namespace reports {
namespace {

using records::RENTREC;

// A unit with its monthly rent and the rent received in each month.
RENTREC rented(const std::string& name, double rent, const std::array<double, kMonths>& months) {
  RENTREC r = testing_support::named_unit(name);
  r.MONTHLYRENT() = rent;
  for (int m = 1; m <= kMonths; ++m) r.MONTHRENT(m) = months[static_cast<size_t>(m - 1)];
  return r;
}

std::array<double, kMonths> every_month(double v) {
  std::array<double, kMonths> a;
  a.fill(v);
  return a;
}

struct Book {
  const char* name;
  std::vector<RENTREC> units;
};

// Three books of a few units each: paid in full, short, paid ahead, no rent
// agreed (but rent received), all zero, and rent of one cent paid in full,
// whose months add up to a hair less than the rent times the months.
std::vector<Book> three_books() {
  RENTREC no_rent = rented("ELM 3", 0, every_month(100));
  return {
      {"north",
       {rented("ELM 1", 500, every_month(500)),
        rented("ELM 2", 500, {500, 200, 0, 500, 500, 500, 500, 500, 500, 500, 500, 500}), no_rent}},
      {"south",
       {rented("OAK 1", 700, {1400, 0, 700, 700, 700, 700, 700, 700, 700, 700, 700, 1000}),
        testing_support::named_unit("OAK 2")}},
      {"east",
       {rented("PINE 1", 0.01, every_month(0.01)),
        rented("PINE 2", 333.33, {333.33, 333.33, 333.33, 333.33, 333.33, 333.33, 333.33, 333.33, 333.33, 333.33,
                                  333.33, 0})}},
  };
}

Arrears arrears_of(const std::vector<Book>& books, int month) {
  Arrears a(month);
  for (const Book& b : books) {
    a.add_book(b.name);
    for (const RENTREC& r : b.units) a.add_unit(r);
  }
  return a;
}

std::string name_of(const ArrearsUnit& u) {
  std::string n = records::field_text(u.UNITNAME);
  return n.substr(0, n.find_last_not_of(' ') + 1);
}

std::string short_months(const Arrears& a, const ArrearsUnit& u) {
  std::string out;
  for (int m = 1; m <= kMonths; ++m)
    if (u.short_month[static_cast<size_t>(m - 1)]) out += (out.empty() ? "" : " ") + std::string(month_abbreviation(m));
  EXPECT_TRUE(std::none_of(u.short_month.begin() + a.MONTH, u.short_month.end(), [](bool s) { return s; }))
      << "a month after the last is short";
  return out;
}

TEST(ParseMonth, NumbersAndNamesInAnyCase) {
  struct Case {
    const char* text;
    int month;  // 0: refused
  } cases[] = {
      {"1", 1},    {"01", 1},   {"6", 6},   {"12", 12},  {"jan", 1},  {"Jun", 6},    {"DEC", 12}, {"sEp", 9},
      {"0", 0},    {"13", 0},   {"00", 0},  {"", 0},     {"123", 0},  {"1x", 0},     {" 1", 0},   {"-1", 0},
      {"JANUARY", 0}, {"ja", 0}, {"JUM", 0}, {"+6", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int month = -1;
    std::string error;
    EXPECT_EQ(parse_month(c.text, month, error), c.month != 0);
    if (c.month != 0) {
      EXPECT_EQ(month, c.month);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(month, -1);
      EXPECT_EQ(error, "'" + std::string(c.text) + "' is not a month: give 1 to 12 or JAN to DEC");
    }
  }
  EXPECT_EQ(month_name(1), "JANUARY");
  EXPECT_EQ(month_name(9), "SEPTEMBER");
  EXPECT_EQ(month_abbreviation(12), "DEC");
}

TEST(Arrears, EachUnitThroughJanuaryJuneAndDecemberInEitherOrderOfTheBooks) {
  // Sums and differences of amounts in binary: near the decimal figures.
  constexpr double kCentDust = 1e-9;
  struct Unit {
    const char* name;
    const char* books;
    double due, received, owed;
    const char* short_in;
  };
  struct Case {
    int month;
    std::vector<Unit> units;  // in the order of north, south, east
    int behind;
    double total_owed;
  };
  const Case cases[] = {
      {1,
       {{"ELM 1", "north", 500, 500, 0, ""},
        {"ELM 2", "north", 500, 500, 0, ""},
        {"OAK 1", "south", 700, 1400, 0, ""},
        {"PINE 1", "east", 0.01, 0.01, 0, ""},
        {"PINE 2", "east", 333.33, 333.33, 0, ""}},
       0,
       0},
      {6,
       {{"ELM 1", "north", 3000, 3000, 0, ""},
        {"ELM 2", "north", 3000, 2200, 800, "FEB MAR"},
        {"OAK 1", "south", 4200, 4200, 0, "FEB"},
        {"PINE 1", "east", 0.06, 0.06, 0, ""},
        {"PINE 2", "east", 1999.98, 1999.98, 0, ""}},
       1,
       800},
      {12,
       {{"ELM 1", "north", 6000, 6000, 0, ""},
        {"ELM 2", "north", 6000, 5200, 800, "FEB MAR"},
        {"OAK 1", "south", 8400, 8700, 0, "FEB"},
        {"PINE 1", "east", 0.12, 0.12, 0, ""},
        {"PINE 2", "east", 3999.96, 3666.63, 333.33, "DEC"}},
       2,
       1133.33},
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE("through month " + std::to_string(c.month) + (reversed ? ", east first" : ", north first"));
      std::vector<Book> books = three_books();
      std::vector<Unit> want = c.units;
      if (reversed) {
        // The books' order, and the units' order within each book kept.
        std::reverse(books.begin(), books.end());
        want.clear();
        for (const Book& b : books)
          for (const Unit& u : c.units)
            if (std::string(u.books) == b.name) want.push_back(u);
      }
      const Arrears a = arrears_of(books, c.month);
      ASSERT_EQ(a.units.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        const ArrearsUnit& u = a.units[i];
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(name_of(u), want[i].name);
        EXPECT_EQ(a.books[static_cast<size_t>(u.book)], want[i].books);
        EXPECT_NEAR(u.due, want[i].due, kCentDust);
        EXPECT_NEAR(u.received, want[i].received, kCentDust);
        EXPECT_NEAR(u.owed, want[i].owed, kCentDust);
        EXPECT_EQ(short_months(a, u), want[i].short_in);
      }
      EXPECT_EQ(a.behind, c.behind);
      EXPECT_NEAR(a.total_owed, c.total_owed, kCentDust);
      EXPECT_EQ(a.no_rent, 2);
    }
  }
}

TEST(Arrears, OwedIsNeverBelowZeroAndADustOfBinaryIsNothingOwed) {
  struct Case {
    const char* label;
    double rent, paid;  // each month
    int month;
    double owed;
  } cases[] = {
      {"ten payments of a cent", 0.01, 0.01, 10, 0},
      {"twelve of 0.08", 0.08, 0.08, 12, 0},
      {"paid more than due", 100, 150, 3, 0},
      {"a cent short in all", 0.02, 0.01, 12, 0.12},
      {"a negative rent agreed", -50, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Arrears a(c.month);
    a.add_book("north");
    a.add_unit(rented("U", c.rent, every_month(c.paid)));
    ASSERT_EQ(a.units.size(), 1u);
    EXPECT_DOUBLE_EQ(a.units[0].owed, c.owed);
    EXPECT_GE(a.units[0].owed, 0.0);
    EXPECT_EQ(a.behind, c.owed > 0 ? 1 : 0);
  }
}

// The printer's lines of a job, each line end taken off.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> out;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without its end";
    if (end == std::string::npos) break;
    out.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::string padded(const std::string& name) { return name + std::string(records::kUnitNameWidth - name.size(), ' '); }

TEST(ArrearsPaper, HeadingUnitsAndTotalsOfTwoBooks) {
  const std::vector<Book> books = three_books();
  console::testing::TestConsole t;
  print_arrears(t.con, arrears_of({books[0], books[1]}, 6), 2024);
  const std::vector<std::string> want = {
      "                             RENTAL ARREARS",
      "                             THROUGH JUNE 2024",
      "BOOKS: north, south",
      "",
      "UNIT NAME                     RENT DUE     RECEIVED         OWED MONTHS SHORT",
      "========================  ============ ============ ============ ============",
      "",
      "BOOKS: north",
      padded("ELM 1") + "     3,000.00     3,000.00         0.00 ......",
      padded("ELM 2") + "     3,000.00     2,200.00       800.00 .FM...",
      "",
      "BOOKS: south",
      padded("OAK 1") + "     4,200.00     4,200.00         0.00 .F....",
      "",
      "UNITS BEHIND                                                   1",
      "TOTAL OWED                                                800.00",
      "UNITS WITHOUT A MONTHLY RENT, LEFT OUT                         2",
      "",
      "MONTHS SHORT: EACH MONTH RECEIVING LESS THAN THE MONTHLY RENT, BY ITS INITIAL",
      "\f",
  };
  EXPECT_EQ(lines_of(t.printer.bytes()), want);
  EXPECT_EQ(t.printer.job_names(), std::vector<pc::PrintJob>{pc::PrintJob::kArrearsReport});
}

TEST(ArrearsPaper, OneBookNamesItOnceAndListsItsUnitsWithoutSubheads) {
  console::testing::TestConsole t;
  Arrears a(1);
  a.add_book("caf\xC3\xA9\x1B[2J");  // an accent the code page has; an escape it must not send
  a.add_unit(rented("ELM 1", 12345678.9, every_month(0)));
  print_arrears(t.con, a, 2025);
  const std::vector<std::string> lines = lines_of(t.printer.bytes());
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[1], "                             THROUGH JANUARY 2025");
  EXPECT_EQ(lines[2], "BOOKS: caf\x82?[2J");
  // An amount too wide for its field pushes the rest of the line along.
  EXPECT_EQ(lines[7], padded("ELM 1") + " %12,345,678.90         0.00 %12,345,678.90 J");
  EXPECT_EQ(t.printer.bytes().find('\x1B'), std::string::npos);
}

// The lines of each page of a job, the form feed's line taken off.
std::vector<std::vector<std::string>> pages_of(const std::string& bytes) {
  std::vector<std::vector<std::string>> pages(1);
  for (const std::string& l : lines_of(bytes)) {
    if (l == "\f") pages.emplace_back();
    else pages.back().push_back(l);
  }
  EXPECT_TRUE(pages.back().empty()) << "the job does not end with a form feed";
  pages.pop_back();
  return pages;
}

TEST(ArrearsPaper, PagesBreakAfterFiftyOneLinesAndABooksNameNeverEndsOne) {
  constexpr int kHeading = 7;
  struct Case {
    const char* label;
    std::vector<int> units;         // of each book
    std::vector<int> units_on_page; // units printed on each page
  } cases[] = {
      {"one unit", {1}, {1}},
      {"a full page: the totals on a page of their own", {44}, {44, 0}},
      {"one unit more", {45}, {44, 1}},
      {"two books", {60, 40}, {43, 41, 16}},
      // The second book's name would be the page's last line: it goes over.
      {"a book beginning at the foot of a page", {42, 5}, {42, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Arrears a(3);
    std::vector<std::string> order;  // every unit line in the order printed
    for (size_t b = 0; b < c.units.size(); ++b) {
      a.add_book("book" + std::to_string(b + 1));
      for (int k = 1; k <= c.units[b]; ++k) {
        const std::string name = "UNIT " + std::to_string(b + 1) + "-" + std::to_string(k);
        a.add_unit(rented(name, 100, every_month(100)));
        order.push_back(padded(name));
      }
    }
    console::testing::TestConsole t;
    print_arrears(t.con, a, 2024);
    const auto pages = pages_of(t.printer.bytes());
    ASSERT_EQ(pages.size(), c.units_on_page.size());
    std::vector<std::string> printed;
    for (size_t p = 0; p < pages.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const auto& lines = pages[p];
      ASSERT_GT(lines.size(), static_cast<size_t>(kHeading));
      EXPECT_EQ(lines[0], "                             RENTAL ARREARS");
      EXPECT_EQ(lines[5].substr(0, 24), "========================");
      int units = 0;
      for (size_t i = kHeading; i < lines.size(); ++i) {
        if (lines[i].rfind("UNIT ", 0) == 0 && lines[i].rfind("UNITS", 0) != 0) {
          printed.push_back(lines[i].substr(0, records::kUnitNameWidth));
          ++units;
        }
      }
      EXPECT_EQ(units, c.units_on_page[p]);
      const bool last = p + 1 == pages.size();
      if (!last) {
        // 51 lines, or fewer where a book's name went over to the next page.
        if (c.units.size() == 1) {
          EXPECT_EQ(lines.size(), 51u);
        }
        EXPECT_LE(lines.size(), 51u);
        EXPECT_EQ(lines.back().rfind("UNIT ", 0), 0u) << "the page ends on " << lines.back();
      }
      // With several books, a page that goes on with a book names it first.
      if (c.units.size() > 1 && units > 0) {
        EXPECT_EQ(lines[kHeading].rfind("BOOKS: book", 0), 0u);
      }
      if (c.units.size() == 1) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("BOOKS: ", 0) == 0; }),
                  1);
      }
      if (last) {
        EXPECT_EQ(lines[lines.size() - 5].rfind("UNITS BEHIND", 0), 0u);
      }
    }
    EXPECT_EQ(printed, order);
  }
}

}  // namespace
}  // namespace reports
