// The year's figures as the lines of the income and expense section of the
// US tax form for supplemental rental income (Schedule E), one column for
// each book (a book is a property) and one for all of them: the bookkeeping
// report's sums regrouped, so that the last line is its cash flow to the
// last bit; and that summary on paper.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/rentrec.h"
#include "reports/reports.h"

namespace reports {

enum class TaxLineKind {
  kAmounts,        // report amounts added together
  kNotKept,        // the books keep nothing for the line
  kTotalExpenses,  // TOTALEXP
  kIncomeOrLoss,   // the cash flow
};

// No further report amount in TaxLine::from.
inline constexpr int kNoAmount = -1;

struct TaxLine {
  int line;                 // the form's line number
  const char* caption;      // on paper, at most 24 characters
  const char* description;  // in the CSV, in the form's words
  TaxLineKind kind;
  std::array<int, 3> from;  // kAmounts: the report amounts added, in this order
};

inline constexpr int kTaxLines = 19;  // lines 3 to 21
extern const std::array<TaxLine, kTaxLines> kTaxSummaryLines;

// The figure of a line that is kept, from the report amounts a.
double tax_line_value(const TaxLine& line, const ReportAmounts& a);

struct TaxSummary {
  // The units added next are of these books (their name as the export gives it).
  void add_book(std::string name);
  // The next unit of the books added last.
  void add_unit(const records::RENTREC& rec);
  // The summary of the books added i-th alone, as if none other were added.
  TaxSummary book(size_t i) const;

  std::vector<std::string> books;    // in the order added
  std::vector<ReportAmounts> sums;   // each book's, as the report of its books alone adds them
  ReportAmounts total{};             // over every unit in the order added, as the report of all the books adds them
};

// The summary on the console's printer, a job of its own: three books to a
// page, each page a worksheet of the form's columns A, B and C naming the
// books in them, and the total column after the books of the last page.
void print_tax_summary(console::Console& con, const TaxSummary& t, int YEAR);

}  // namespace reports
