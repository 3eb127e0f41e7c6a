// The command line's reports: the report run through the program's own
// report routines on a PC without a screen.
#include "app/print_books.h"

#include "console/console.h"
#include "pc/cp437.h"
#include "records/records.h"
#include "reports/reports.h"

namespace app {
namespace {

constexpr const char* kUnitPrefix = "unit:";

}  // namespace

bool known_report(const std::string& report) {
  return report == "bookkeeping" || report == "entries" ||
         (report.rfind(kUnitPrefix, 0) == 0 && report.size() > std::string(kUnitPrefix).size());
}

bool print_report(pc::Clock& clock, pc::FileSystem& disk, pc::Printer& printer, const std::string& report, int copies,
                  std::string& error) {
  pc::Machine machine(clock, disk, printer, pc::Machine::Options{});
  console::Console con(machine);
  records::Buffers rec;
  reports::ReportState st;
  try {
    if (report == "bookkeeping") {
      st.REPORTALL = 1;
      reports::print_bookkeeping(con, rec, st, 0, copies);
    } else if (report == "entries") {
      reports::print_entries(con, rec);
    } else {
      // Every unit of that name, as the view finds them, in record order.
      std::string name = pc::utf8_to_cp437(report.substr(std::string(kUnitPrefix).size()));
      records::RENTREC wanted{};
      if (name.size() > wanted.UNITNAME.size()) {
        error = "a unit name has at most " + std::to_string(wanted.UNITNAME.size()) + " characters";
        return false;
      }
      records::set_field(wanted.UNITNAME, name);
      int16_t count = 0;
      records::READCOUNT(con, count);
      int found = 0;
      // The records file stays open from one unit of the name to the next:
      // the report of a unit opens and closes the files itself.
      int f = -1;
      for (int k = 1; k <= count; ++k) {
        if (f < 0) f = con.open_records(records::kRentFile, records::kRecordLength);
        records::read_record(con, f, k, rec.scratch);
        if (rec.scratch.UNITNAME != wanted.UNITNAME) continue;
        con.close(f);
        f = -1;
        ++found;
        rec.current = rec.scratch;
        st.REPORTALL = 0;
        reports::print_bookkeeping(con, rec, st, k, copies);
      }
      if (f >= 0) con.close(f);
      if (found == 0) {
        error = "no unit is named '" + report.substr(std::string(kUnitPrefix).size()) + "' in the books";
        return false;
      }
    }
    con.close_all();
  } catch (const console::Failure& f) {
    con.abandon_print_job();
    error = f.what();
    if (!f.detail.empty()) error += ": " + f.detail;
    return false;
  }
  return true;
}

}  // namespace app
