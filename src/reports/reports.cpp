#include "reports/reports.h"

namespace reports {

// Not built yet.
bool bookkeeping_report(Console&, records::Buffers&, ReportState&, int) { return true; }
void entries_report(Console&, records::Buffers&) {}
void printer_error_handler(Console&) {}

}  // namespace reports
