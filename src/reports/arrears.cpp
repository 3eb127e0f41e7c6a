// The arrears: what each unit with a monthly rent owes through a month, and
// its report on paper in the entries report's manner, heads with rules and
// pages of 51 lines counted.
#include "reports/arrears.h"

#include <cassert>
#include <cctype>
#include <string>

#include "reports/paper.h"
#include "reports/reports.h"

namespace reports {
namespace {

constexpr std::string_view kMonthNames[kMonths] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                                   "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr std::string_view kMonthInitials = "JFMAMJJASOND";

constexpr const char* kTitle = "RENTAL ARREARS";
constexpr const char* kThrough = "THROUGH ";
constexpr const char* kUnitNameHead = "UNIT NAME";
constexpr const char* kDueHead = "RENT DUE";
constexpr const char* kReceivedHead = "RECEIVED";
constexpr const char* kOwedHead = "OWED";
constexpr const char* kShortHead = "MONTHS SHORT";
constexpr const char* kUnitNameRule = "========================";
constexpr const char* kAmountRule = "============";
constexpr const char* kBehind = "UNITS BEHIND";
constexpr const char* kTotalOwed = "TOTAL OWED";
constexpr const char* kNoRent = "UNITS WITHOUT A MONTHLY RENT, LEFT OUT";
constexpr const char* kShortNote = "MONTHS SHORT: EACH MONTH RECEIVING LESS THAN THE MONTHLY RENT, BY ITS INITIAL";
constexpr char kPaid = '.';
constexpr double kHalfCent = 0.005;

constexpr const char* kAmountPicture = "#,###,###.##";
constexpr int kAmountWidth = 12;
constexpr int kTitleCol = 30;
constexpr int kDueCol = 27;
constexpr int kReceivedCol = 40;
constexpr int kOwedCol = 53;
constexpr int kShortCol = 66;
constexpr int kHeadingLines = 7;
constexpr int kPageLines = 50;  // a page breaks once more lines than this are counted
constexpr char kFormFeed = 12;

// The page under way: its heading, and each line counted and the page
// broken as the entries report breaks its pages.
struct Pages {
  console::Console& con;
  const Arrears& a;
  int YEAR;
  int16_t ENTRYLINES = 0;
  bool fresh = false;  // nothing printed under the heading yet

  void heading() {
    con.lprint_tab(kTitleCol);
    con.lprint_line(kTitle);
    con.lprint_tab(kTitleCol);
    con.lprint_line(std::string(kThrough) + std::string(month_name(a.MONTH)) + " " + std::to_string(YEAR));
    std::string names;
    for (const std::string& b : a.books) names += (names.empty() ? "" : ", ") + b;
    con.lprint_line(books_line(names));
    con.lprint_line();
    std::string heads = kUnitNameHead, rules = kUnitNameRule;
    put_right(heads, kDueCol, kAmountWidth, kDueHead);
    put_right(heads, kReceivedCol, kAmountWidth, kReceivedHead);
    put_right(heads, kOwedCol, kAmountWidth, kOwedHead);
    put_at(heads, kShortCol, kShortHead);
    for (int col : {kDueCol, kReceivedCol, kOwedCol, kShortCol}) put_at(rules, col, kAmountRule);
    con.lprint_line(heads);
    con.lprint_line(rules);
    con.lprint_line();
    ENTRYLINES = kHeadingLines;
    fresh = true;
  }

  void page_break() {
    con.lprint_line(std::string(1, kFormFeed));
    heading();
  }

  void line(const std::string& text) {
    con.lprint_line(text);
    fresh = false;
    ENTRYLINES = static_cast<int16_t>(ENTRYLINES + 1);
    if (ENTRYLINES > kPageLines) page_break();
  }
};

std::string unit_line(const Arrears& a, const ArrearsUnit& u) {
  std::string line = records::field_text(u.UNITNAME);
  put_at(line, kDueCol, picture(u.due, kAmountPicture));
  put_at(line, kReceivedCol, picture(u.received, kAmountPicture));
  put_at(line, kOwedCol, picture(u.owed, kAmountPicture));
  std::string months;
  for (int m = 1; m <= a.MONTH; ++m) months += u.short_month[static_cast<size_t>(m - 1)] ? kMonthInitials[static_cast<size_t>(m - 1)] : kPaid;
  put_at(line, kShortCol, months);
  return line;
}

std::string count_line(const char* caption, int n) {
  std::string line = caption;
  put_right(line, kOwedCol, kAmountWidth, std::to_string(n));
  return line;
}

}  // namespace

bool parse_month(std::string_view text, int& MONTH, std::string& error) {
  int found = 0;
  if (!text.empty() && text.size() <= 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
      std::isdigit(static_cast<unsigned char>(text.back()))) {
    found = std::stoi(std::string(text));
  } else if (text.size() == 3) {
    for (int m = 1; m <= kMonths && found == 0; ++m) {
      bool same = true;
      for (size_t i = 0; i < 3; ++i) same = same && std::toupper(static_cast<unsigned char>(text[i])) == month_abbreviation(m)[i];
      if (same) found = m;
    }
  }
  if (found < 1 || found > kMonths) {
    // Appended piece by piece: GCC 12 takes "'" + std::string(text) for an overlapping copy at -O3.
    error.assign(1, '\'').append(text).append("' is not a month: give 1 to 12 or JAN to DEC");
    return false;
  }
  MONTH = found;
  return true;
}

std::string_view month_name(int MONTH) {
  assert(MONTH >= 1 && MONTH <= kMonths);
  return kMonthNames[MONTH - 1];
}

std::string_view month_abbreviation(int MONTH) { return month_name(MONTH).substr(0, 3); }

void Arrears::add_book(std::string name) { books.push_back(std::move(name)); }

void Arrears::add_unit(const records::RENTREC& rec) {
  assert(!books.empty() && MONTH >= 1 && MONTH <= kMonths);
  const double rent = rec.amount[records::kMonthlyRent];
  // Exactly 0 (or minus 0): no rent is agreed for the unit.
  if (rent == 0) {
    ++no_rent;
    return;
  }
  ArrearsUnit u;
  u.book = static_cast<int>(books.size()) - 1;
  u.UNITNAME = rec.UNITNAME;
  u.TENANTNAME = rec.TENANTNAME;
  u.MONTHLYRENT = rent;
  u.due = rent * MONTH;
  for (int m = 1; m <= MONTH; ++m) {
    u.received = u.received + rec.MONTHRENT(m);
    u.short_month[static_cast<size_t>(m - 1)] = rec.MONTHRENT(m) < rent;
  }
  // Rent paid in full can add up to a hair less than the rent times the
  // months (ten payments of 0.01 are not 0.1 in binary): less than half a
  // cent, which no screen can type and paper shows as 0.00, is nothing owed.
  const double left = u.due - u.received;
  u.owed = left < kHalfCent ? 0.0 : left;
  if (u.owed > 0) {
    ++behind;
    total_owed = total_owed + u.owed;
  }
  units.push_back(u);
}

void print_arrears(console::Console& con, const Arrears& a, int YEAR) {
  con.name_handler(console::Handler::kPrinterError);
  con.pc.printer().name_job(pc::PrintJob::kArrearsReport);
  con.hold_print_job();
  Pages page{con, a, YEAR};
  page.heading();
  const bool several = a.books.size() > 1;
  int book = -1;
  for (const ArrearsUnit& u : a.units) {
    // With several books, each book's units under its name, again at the
    // top of a page that goes on with them; a name never ends a page.
    if (several && (u.book != book || page.fresh)) {
      if (u.book != book && !page.fresh && page.ENTRYLINES > kPageLines - 2) page.page_break();
      if (!page.fresh) page.line("");
      page.line(books_line(a.books[static_cast<size_t>(u.book)]));
      book = u.book;
    }
    page.line(unit_line(a, u));
  }
  con.lprint_line();
  con.lprint_line(count_line(kBehind, a.behind));
  std::string owed = kTotalOwed;
  put_at(owed, kOwedCol, picture(a.total_owed, kAmountPicture));
  con.lprint_line(owed);
  con.lprint_line(count_line(kNoRent, a.no_rent));
  con.lprint_line();
  con.lprint_line(kShortNote);
  con.lprint_line(std::string(1, kFormFeed));
  con.end_print_job();
}

}  // namespace reports
