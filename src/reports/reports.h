// The printed reports: the bookkeeping report (all units, or the viewed
// unit) and the entries report, the printer-error handler they name, and the
// printed number pictures.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "records/records.h"

namespace reports {

using console::Console;

// The 17 amounts a report adds up, RENTINCOME to MISC in record order.
using ReportAmounts = std::array<double, records::kReportAmounts>;

struct ReportState {
  int16_t REPORTALL = 0;    // 1 all units, 0 the viewed unit
  ReportAmounts REPTOTAL{};  // sums of the last all-units copy
  // Whose books the page holds (UTF-8), on the line under the title, for the
  // report of one folder's books printed beside others; empty: no such line.
  std::string BOOKS;
};

// How the bookkeeping report adds up, for every report that gives its
// figures, so that they agree with it to the last bit.
// Each of the 17 amounts of rec added to its total (total + amount).
void add_to_totals(ReportAmounts& totals, const records::RENTREC& rec);
// TOTALEXP: the 15 expenses among the report amounts a, added in record order.
double total_expenses(const ReportAmounts& a);
// CASH FLOW: OTHERINCOME - TOTALEXP + RENTINCOME, in that order.
double cash_flow(const ReportAmounts& a, double TOTALEXP);

// A value laid out by a printed picture such as "#,###,###.##" or "###########.## *".
std::string picture(double value, std::string_view pic);

// Main menu item 2 (REPORTALL 1) or the view command's print (REPORTALL 0,
// record FOUNDREC). Returns false only when the one-unit report ended at its
// unit-name check; otherwise the program goes on at the main menu.
bool bookkeeping_report(Console& con, records::Buffers& rec, ReportState& st, int FOUNDREC);
// The same report without the question: COPIES copies (none below 1).
bool print_bookkeeping(Console& con, records::Buffers& rec, ReportState& st, int FOUNDREC, int COPIES);
// Main menu item 3.
void entries_report(Console& con, records::Buffers& rec);
// The entries report itself, once the user has said yes.
void print_entries(Console& con, records::Buffers& rec);
// "PRINTER ERROR HAS OCCURED" until a key, files closed.
void printer_error_handler(Console& con);

}  // namespace reports
