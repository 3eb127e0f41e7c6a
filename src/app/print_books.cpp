// The command line's reports: the report run through the program's own
// report routines on a PC without a screen.
#include "app/print_books.h"

#include "app/report_forms.h"
#include "entry/entry.h"
#include "pc/cp437.h"
#include "records/records.h"
#include "reports/reports.h"

namespace app {
namespace {

// Joins the raw records of several books into one string, writes that and the total to a memory
// disk, and runs a report on a machine built for that one call. The disk is filled when disk is
// called, so that comes after the last add. print_report takes whatever is not one of the two
// fixed names for a unit, and cuts off the prefix unchecked, so known_report has to accept the
// name first.
constexpr const char* kUnitPrefix = "unit:";

// The one-unit report of every unit the view's search finds for name, in
// record order; false, with why, when there is none.
bool print_units(console::Console& con, const std::string& name, int copies, const std::string& books,
                 std::string& error) {
  entry::UnitName wanted{};
  if (!entry::typed_unit_name(pc::utf8_to_cp437(name), wanted)) {
    error = "a unit name has at most " + std::to_string(wanted.size()) + " characters";
    return false;
  }
  records::Buffers rec;
  reports::ReportState st;
  int16_t count = 0;
  records::READCOUNT(con, count);
  int found = 0;
  // The records file stays open from one unit of the name to the next:
  // the report of a unit opens and closes the files itself.
  int f = -1;
  for (int k = 1; k <= count; ++k) {
    if (f < 0) f = con.open_records(records::kRentFile, records::kRecordLength);
    records::read_record(con, f, k, rec.scratch);
    if (!entry::search_finds(rec.scratch, wanted)) continue;
    con.close(f);
    f = -1;
    ++found;
    rec.current = rec.scratch;
    st.REPORTALL = 0;
    reports::print_bookkeeping(con, rec, st, k, copies);
  }
  if (f >= 0) con.close(f);
  if (found > 0) return true;
  error = "no unit is named '" + name + "' in " + (books.empty() ? std::string("the books") : books);
  return false;
}

}  // namespace

std::string books_in(const std::vector<std::string>& folders) {
  std::string out = "the books in ";
  for (size_t i = 0; i < folders.size(); ++i)
    out += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + folders[i];
  return out;
}

bool print_report(pc::Clock& clock, pc::FileSystem& disk, pc::Printer& printer, const std::string& report, int copies,
                  std::string& error, const std::string& books) {
  // Where the unit is not there, that is said rather than a failure of the disk or the printer.
  std::string not_found;
  bool ran = run_on_pc(
      clock, disk, printer,
      [&](console::Console& con) {
        records::Buffers rec;
        reports::ReportState st;
        if (report == "bookkeeping") {
          st.REPORTALL = 1;
          reports::print_bookkeeping(con, rec, st, 0, copies);
        } else if (report == "entries") {
          reports::print_entries(con, rec);
        } else {
          print_units(con, report.substr(std::string(kUnitPrefix).size()), copies, books, not_found);
        }
      },
      error);
  if (ran && !not_found.empty()) error = not_found;
  return ran && not_found.empty();
}

}  // namespace app
