#include "reports/reports.h"

namespace reports {

// Not built yet.
std::string picture(double, std::string_view pic) { return std::string(pic.size(), '?'); }
bool bookkeeping_report(Console&, records::Buffers&, ReportState&, int) { return true; }
void entries_report(Console&, records::Buffers&) {}
void printer_error_handler(Console&) {}

}  // namespace reports
