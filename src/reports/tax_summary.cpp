// The tax summary: the form's lines from the bookkeeping report's sums, and
// its pages. In 80 columns a line holds its number (columns 1-2), its
// caption (4-27) and four fields of 12 (from columns 30, 43, 56 and 69):
// three books and, on the last page, the total after them.
#include "reports/tax_summary.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "reports/paper.h"

namespace reports {

const std::array<TaxLine, kTaxLines> kTaxSummaryLines = {{
    {3, "RENTS RECEIVED", "Rents received", TaxLineKind::kAmounts, {records::kRentIncome, records::kOtherIncome, kNoAmount}},
    {4, "ROYALTIES RECEIVED", "Royalties received", TaxLineKind::kNotKept, {kNoAmount, kNoAmount, kNoAmount}},
    {5, "ADVERTISING", "Advertising", TaxLineKind::kAmounts, {records::kAdvertising, kNoAmount, kNoAmount}},
    {6, "AUTO AND TRAVEL", "Auto and travel", TaxLineKind::kAmounts, {records::kTravel, kNoAmount, kNoAmount}},
    {7, "CLEANING AND MAINTENANCE", "Cleaning and maintenance", TaxLineKind::kAmounts,
     {records::kCleaning, records::kGardening, records::kJanitor}},
    {8, "COMMISSIONS", "Commissions", TaxLineKind::kAmounts, {records::kCommissions, kNoAmount, kNoAmount}},
    {9, "INSURANCE", "Insurance", TaxLineKind::kAmounts, {records::kInsurance, kNoAmount, kNoAmount}},
    {10, "LEGAL/PROFESSIONAL FEES", "Legal and other professional fees", TaxLineKind::kAmounts,
     {records::kLegalAcct, kNoAmount, kNoAmount}},
    {11, "MANAGEMENT FEES", "Management fees", TaxLineKind::kNotKept, {kNoAmount, kNoAmount, kNoAmount}},
    {12, "MORTGAGE INTEREST", "Mortgage interest", TaxLineKind::kAmounts, {records::kMortgageInt, kNoAmount, kNoAmount}},
    {13, "OTHER INTEREST", "Other interest", TaxLineKind::kNotKept, {kNoAmount, kNoAmount, kNoAmount}},
    {14, "REPAIRS", "Repairs", TaxLineKind::kAmounts, {records::kRepairs, kNoAmount, kNoAmount}},
    {15, "SUPPLIES", "Supplies", TaxLineKind::kAmounts, {records::kSupplies, kNoAmount, kNoAmount}},
    {16, "TAXES", "Taxes", TaxLineKind::kAmounts, {records::kTaxes, kNoAmount, kNoAmount}},
    {17, "UTILITIES", "Utilities", TaxLineKind::kAmounts, {records::kUtilities, records::kTelephone, kNoAmount}},
    {18, "DEPRECIATION", "Depreciation expense or depletion", TaxLineKind::kNotKept, {kNoAmount, kNoAmount, kNoAmount}},
    {19, "OTHER", "Other", TaxLineKind::kAmounts, {records::kMisc, kNoAmount, kNoAmount}},
    {20, "TOTAL EXPENSES", "Total expenses", TaxLineKind::kTotalExpenses, {kNoAmount, kNoAmount, kNoAmount}},
    {21, "INCOME OR LOSS", "Income or loss", TaxLineKind::kIncomeOrLoss, {kNoAmount, kNoAmount, kNoAmount}},
}};

namespace {

constexpr const char* kTitle = "TAX SUMMARY FOR ";
constexpr const char* kPageOf = "PAGE ";
constexpr const char* kWorksheet = "A WORKSHEET FOR THE PREPARER OF SCHEDULE E, PART I: THIS IS NOT THE FORM";
constexpr const char* kColumnNames[] = {"A", "B", "C"};
constexpr const char* kTotalHead = "TOTAL";
constexpr const char* kTotalLegend = "ALL THE BOOKS";
constexpr const char* kLineHead = "SCHEDULE E LINE";
constexpr const char* kCaptionRule = "========================";
constexpr const char* kAmountRule = "============";
constexpr const char* kNotKept = "NOT KEPT";
constexpr const char* kRentsNote = "LINE 3 IS THE RENT INCOME AND THE OTHER INCOME OF THE BOOKS, ADDED TOGETHER.";
// The line numbers are typed by hand: a row that changes to or from kNotKept in the table needs
// this text changed too.
constexpr const char* kNotKeptNote = "LINES 4, 11, 13 AND 18 ARE NOT KEPT IN THESE BOOKS.";

// Nine whole-number positions, the point and two decimals make 12 characters, the same as
// kFieldWidth.
constexpr const char* kAmountPicture = "#,###,###.##";
// Tied to the entries of kColumnNames, which are indexed by a book's place on the page, and to the
// paper: three books and the total end exactly at column 80.
constexpr int kBooksPerPage = 3;
constexpr int kTitleCol = 30;
constexpr int kNumberWidth = 2;
constexpr int kCaptionCol = 4;
constexpr int kFirstFieldCol = 30;
constexpr int kFieldWidth = 12;
constexpr int kFieldStep = 13;
constexpr int kLegendNameCol = 8;
constexpr char kDC2 = 18;
constexpr char kFormFeed = 12;

// Counts from 0: field 3 starts at 30 + 3 × 13 = 69 and ends at column 80. The step leaves one
// blank between fields.
constexpr int field_col(int i) { return kFirstFieldCol + i * kFieldStep; }

// The columns of one page: the books from first, and the total on the last page.
struct PageColumns {
  size_t first = 0, count = 0;
  bool total = false;
};

void page_heading(console::Console& con, const TaxSummary& t, const PageColumns& p, int YEAR, int page, int pages) {
  con.lprint_line(std::string(1, kDC2));
  std::string title(static_cast<size_t>(kTitleCol - 1), ' ');
  title += kTitle + std::to_string(YEAR);
  // Right-aligned to column 80: "PAGE 1 OF 2" has 11 characters and so starts at column 70.
  if (pages > 1) {
    put_right(title, 1, kPaperColumns, kPageOf + std::to_string(page) + " OF " + std::to_string(pages));
  }
  con.lprint_line(title);
  con.lprint_line(kWorksheet);
  con.lprint_line();
  // Columns 8 to 80 leave 73 characters for a name; a longer one is cut so that the legend stays
  // on one line.
  const auto name_room = static_cast<size_t>(kPaperColumns - kLegendNameCol + 1);
  for (size_t i = 0; i < p.count; ++i) {
    std::string legend = kColumnNames[i];
    put_at(legend, kLegendNameCol, printable(t.books[p.first + i], name_room));
    con.lprint_line(legend);
  }
  if (p.total) {
    std::string legend = kTotalHead;
    put_at(legend, kLegendNameCol, kTotalLegend);
    con.lprint_line(legend);
  }
  con.lprint_line();
  std::string heads, rules;
  put_at(heads, kCaptionCol, kLineHead);
  put_at(rules, kCaptionCol, kCaptionRule);
  // The total takes the field right after the page's last book, so with one book it stands at
  // column 43, not 69.
  const size_t fields = p.count + (p.total ? 1 : 0);
  for (size_t i = 0; i < fields; ++i) {
    put_right(heads, field_col(static_cast<int>(i)), kFieldWidth, i < p.count ? kColumnNames[i] : kTotalHead);
    put_at(rules, field_col(static_cast<int>(i)), kAmountRule);
  }
  con.lprint_line(heads);
  con.lprint_line(rules);
}

// One line of the form across the page's columns.
std::string form_line(const TaxSummary& t, const PageColumns& p, const TaxLine& l) {
  std::string line;
  put_right(line, 1, kNumberWidth, std::to_string(l.line));
  put_at(line, kCaptionCol, l.caption);
  const size_t fields = p.count + (p.total ? 1 : 0);
  for (size_t i = 0; i < fields; ++i) {
    const int col = field_col(static_cast<int>(i));
    // This has to be tested before tax_line_value is called, which has no figure for such a line
    // and asserts.
    if (l.kind == TaxLineKind::kNotKept) {
      put_right(line, col, kFieldWidth, kNotKept);
    } else {
      // picture already pads an amount to 12 characters, so put_at is enough to align it. A larger
      // one comes out wider, as 12,345,678.90 gives "%12,345,678.90", and pushes the fields after
      // it to the right.
      put_at(line, col, picture(tax_line_value(l, i < p.count ? t.sums[p.first + i] : t.total), kAmountPicture));
    }
  }
  return line;
}

}  // namespace

double tax_line_value(const TaxLine& line, const ReportAmounts& a) {
  switch (line.kind) {
    case TaxLineKind::kAmounts: {
      // The first entry is read without a check, so a kAmounts row must name at least one amount.
      double v = a[static_cast<size_t>(line.from[0])];
      for (size_t i = 1; i < line.from.size() && line.from[i] != kNoAmount; ++i) v = v + a[static_cast<size_t>(line.from[i])];
      return v;
    }
    case TaxLineKind::kTotalExpenses: return total_expenses(a);
    // Worked out from the report amounts, not from the lines above, because adding doubles in
    // another grouping can change the last bits. With other income 300, expenses 6985 and rent
    // 18000 it gives 300 - 6985 + 18000 = 11315.
    case TaxLineKind::kIncomeOrLoss: return cash_flow(a, total_expenses(a));
    case TaxLineKind::kNotKept: break;
  }
  assert(false && "a line the books do not keep has no figure");
  return 0;
}

// books and sums grow together and share one index. The sums start at zero, so a book without
// units still gets its column, and two books of the same name stay apart.
void TaxSummary::add_book(std::string name) {
  books.push_back(std::move(name));
  sums.push_back({});
}

void TaxSummary::add_unit(const records::RENTREC& rec) {
  assert(!sums.empty());
  add_to_totals(sums.back(), rec);
  // Added unit by unit, not from the finished sums of the books: (0.1 + 0.2) + 0.3 and 0.1 + (0.2
  // + 0.3) differ in the last bit. The order of the calls therefore matters.
  add_to_totals(total, rec);
}

TaxSummary TaxSummary::book(size_t i) const {
  assert(i < books.size());
  TaxSummary one;
  one.books = {books[i]};
  one.sums = {sums[i]};
  // Its units' sums are those its column adds, in the same order.
  one.total = sums[i];
  return one;
}

void print_tax_summary(console::Console& con, const TaxSummary& t, int YEAR) {
  con.name_handler(console::Handler::kPrinterError);
  con.pc.printer().name_job(pc::PrintJob::kTaxSummary);
  // The job stays open across all pages until end_print_job below; a return added in between would
  // leave it unended.
  con.hold_print_job();
  // Rounds up: 3 books give 5 / 3 = 1 page, 4 give 6 / 3 = 2. Without books there is still one
  // page, holding only a total column of zeros.
  const int pages = t.books.empty() ? 1 : static_cast<int>((t.books.size() + kBooksPerPage - 1) / kBooksPerPage);
  for (int page = 1; page <= pages; ++page) {
    PageColumns p;
    p.first = static_cast<size_t>((page - 1) * kBooksPerPage);
    // first never passes the number of books, so the subtraction cannot wrap around. With 4 books,
    // page 2 has first 3 and count 1.
    p.count = std::min(t.books.size() - p.first, static_cast<size_t>(kBooksPerPage));
    p.total = page == pages;
    page_heading(con, t, p, YEAR, page, pages);
    for (const TaxLine& l : kTaxSummaryLines) {
      // The totals apart, as the bookkeeping report has them.
      if (l.kind == TaxLineKind::kTotalExpenses || l.kind == TaxLineKind::kIncomeOrLoss) con.lprint_line();
      con.lprint_line(form_line(t, p, l));
    }
    con.lprint_line();
    con.lprint_line(kRentsNote);
    con.lprint_line(kNotKeptNote);
    // Sent after the last page too, as a line of its own, so the next page's heading begins on a
    // new line.
    con.lprint_line(std::string(1, kFormFeed));
  }
  con.end_print_job();
}

}  // namespace reports
