// The command line's arrears and tax summary: their paper run through the
// report routines on a PC that nobody watches, their CSV rows made of the
// export's cells.
#include "app/report_forms.h"

#include "entry/entry.h"
#include "pc/machine.h"
#include "records/records.h"
#include "reports/reports.h"

namespace app {
namespace {

constexpr const char* kDueColumn = "RENT DUE";
constexpr const char* kReceivedColumn = "RENT RECEIVED";
constexpr const char* kOwedColumn = "OWED";
constexpr const char* kShortColumn = "MONTHS SHORT";
constexpr const char* kBehindRow = "UNITS BEHIND";
constexpr const char* kTotalOwedRow = "TOTAL OWED";
constexpr const char* kNoRentRow = "UNITS WITHOUT A MONTHLY RENT, LEFT OUT";
constexpr const char* kLineColumn = "line";
constexpr const char* kDescriptionColumn = "description";
constexpr const char* kTotalColumn = "total";
constexpr const char* kNotKeptCell = "not kept";
constexpr const char* kRowEnd = "\r\n";

// Rows gathered and handed on a piece at a time.
struct Pieces {
  // Held by reference, so the sink must outlive this object; here it is the caller's own
  // parameter.
  const CsvSink& sink;
  std::string out;
  // Turns false at the first piece the sink refuses and never turns back.
  bool ok = true;

  // The size is looked at only after a row's end, so a piece holds whole rows and may run past
  // kCsvPieceBytes by part of its last row.
  void row_done() {
    out += kRowEnd;
    if (out.size() >= kCsvPieceBytes) flush();
  }
  // The text is dropped even after a refusal, so the rows still to come neither reach the sink nor
  // pile up in memory. With nothing gathered the sink isn't called, and the result still tells
  // whether an earlier piece failed.
  bool flush() {
    if (ok && !out.empty()) ok = sink(out);
    out.clear();
    return ok;
  }
};

// The books column is there only for more than one set of books. unit_row and summary_row must go
// by the same condition, or their cells slide out from under these heads.
void arrears_header(std::string& out, bool several) {
  if (several) {
    put_text_cell(out, kBooksColumn);
    out += ',';
  }
  for (const char* head : {entry::kTextLabels[0], entry::kTextLabels[1], entry::kAmountLabels[records::kMonthlyRent],
                           kDueColumn, kReceivedColumn, kOwedColumn}) {
    put_text_cell(out, head);
    out += ',';
  }
  put_text_cell(out, kShortColumn);
}

void unit_row(std::string& out, const reports::Arrears& a, const reports::ArrearsUnit& u) {
  if (a.books.size() > 1) {
    put_text_cell(out, a.books[static_cast<size_t>(u.book)]);
    out += ',';
  }
  put_field_cell(out, u.UNITNAME);
  out += ',';
  put_field_cell(out, u.TENANTNAME);
  for (double v : {u.MONTHLYRENT, u.due, u.received, u.owed}) {
    out += ',';
    put_amount_cell(out, v);
  }
  out += ',';
  std::string months;
  // Months count from 1 and short_month from 0, hence m - 1. With MONTH 3 and the flags of months
  // 1 and 3 set, the cell holds those two abbreviations with one blank between; months after MONTH
  // are not looked at.
  for (int m = 1; m <= a.MONTH; ++m) {
    if (u.short_month[static_cast<size_t>(m - 1)]) months += (months.empty() ? "" : " ") + std::string(reports::month_abbreviation(m));
  }
  put_text_cell(out, months);
}

// A summary row: its label where the unit's name goes, its figure in the
// column given (1 MONTHLY RENT ... 4 OWED), the other cells empty.
void summary_row(std::string& out, bool several, const std::string& label, int column, const std::string& figure) {
  if (several) out += ',';
  put_text_cell(out, label);
  out += ',';  // the tenant's
  // Five columns follow the tenant's, the last being MONTHS SHORT. For column 4 and figure 3 the
  // row is the label, five commas, 3 and one more comma: seven cells, as in the header. The figure
  // goes in unquoted, so it must already be a fit cell.
  for (int c = 1; c <= 5; ++c) {
    out += ',';
    if (c == column) out += figure;
  }
}

}  // namespace

bool run_on_pc(pc::Clock& clock, pc::FileSystem& disk, pc::Printer& printer,
               const std::function<void(console::Console&)>& report, std::string& error) {
  pc::Machine machine(clock, disk, printer, pc::Machine::Options{});
  console::Console con(machine);
  try {
    report(con);
    // Inside the try, so that a failure while closing is reported like one in the report itself.
    con.close_all();
  } catch (const console::Failure& f) {
    // A failure may have left the report in the middle of its printing. Only console::Failure is
    // taken here; any other exception goes on to the caller.
    con.abandon_print_job();
    error = f.what();
    if (!f.detail.empty()) error += ": " + f.detail;
    return false;
  }
  return true;
}

bool print_arrears(pc::Clock& clock, pc::Printer& printer, const reports::Arrears& a, int year, std::string& error) {
  // The figures come ready in a, so the machine gets an empty disk in memory and the books aren't
  // opened again.
  pc::MemoryFileSystem no_disk;
  return run_on_pc(clock, no_disk, printer, [&](console::Console& con) { reports::print_arrears(con, a, year); }, error);
}

bool print_tax_summary(pc::Clock& clock, pc::Printer& printer, const reports::TaxSummary& t, int year,
                       std::string& error) {
  pc::MemoryFileSystem no_disk;
  return run_on_pc(clock, no_disk, printer, [&](console::Console& con) { reports::print_tax_summary(con, t, year); }, error);
}

bool print_books_report(pc::Clock& clock, pc::FileSystem& disk, pc::Printer& printer, const std::string& books,
                        int copies, std::string& error) {
  return run_on_pc(
      clock, disk, printer,
      [&](console::Console& con) {
        records::Buffers rec;
        reports::ReportState st;
        // All units, with record number 0, as print_report asks for its bookkeeping report; here
        // the report is also given the books' names.
        st.REPORTALL = 1;
        st.BOOKS = books;
        reports::print_bookkeeping(con, rec, st, 0, copies);
      },
      error);
}

bool write_arrears_csv(const reports::Arrears& a, int year, const CsvSink& sink) {
  Pieces csv{sink};
  const bool several = a.books.size() > 1;
  arrears_header(csv.out, several);
  csv.row_done();
  for (const reports::ArrearsUnit& u : a.units) {
    unit_row(csv.out, a, u);
    csv.row_done();
  }
  const std::string through = " THROUGH " + std::string(reports::month_name(a.MONTH)) + " " + std::to_string(year);
  // put_amount_cell adds to the string it is given, so the total is made apart and handed over as
  // a finished figure.
  std::string owed;
  put_amount_cell(owed, a.total_owed);
  summary_row(csv.out, several, kBehindRow + through, 4, std::to_string(a.behind));
  csv.row_done();
  summary_row(csv.out, several, kTotalOwedRow + through, 4, owed);
  csv.row_done();
  // This count stands under MONTHLY RENT, the figure these units lack, and not under OWED like the
  // two above.
  summary_row(csv.out, several, kNoRentRow, 1, std::to_string(a.no_rent));
  csv.row_done();
  // Hands on what is left since the last full piece; false if the sink refused any piece, early or
  // late.
  return csv.flush();
}

bool write_tax_summary_csv(const reports::TaxSummary& t, const CsvSink& sink) {
  Pieces csv{sink};
  put_text_cell(csv.out, kLineColumn);
  csv.out += ',';
  put_text_cell(csv.out, kDescriptionColumn);
  for (const std::string& b : t.books) {
    csv.out += ',';
    put_text_cell(csv.out, b);
  }
  csv.out += ',';
  put_text_cell(csv.out, kTotalColumn);
  csv.row_done();
  for (const reports::TaxLine& l : reports::kTaxSummaryLines) {
    csv.out += std::to_string(l.line) + ",";
    put_text_cell(csv.out, l.description);
    // Runs one past the last book for the total column: with two books, i = 0 and 1 take sums[0]
    // and sums[1], and i = 2 takes t.total. sums therefore needs an entry for each book.
    for (size_t i = 0; i <= t.books.size(); ++i) {
      csv.out += ',';
      // Such a line has the words in every column, the total's too, and no value is asked for.
      if (l.kind == reports::TaxLineKind::kNotKept) {
        put_text_cell(csv.out, kNotKeptCell);
      } else {
        put_amount_cell(csv.out, reports::tax_line_value(l, i < t.books.size() ? t.sums[i] : t.total));
      }
    }
    csv.row_done();
  }
  return csv.flush();
}

}  // namespace app
