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

struct ReportState {
  int16_t REPORTALL = 0;                                 // 1 all units, 0 the viewed unit
  std::array<double, records::kReportAmounts> REPTOTAL{};  // sums of the last all-units copy
};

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
