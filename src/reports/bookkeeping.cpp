// The bookkeeping report: income, expenses and cash flow, summed over all
// units (main menu) or for the viewed unit (data entry's view command), one
// page per copy; and the printer-error handler both reports name. The sums
// are made by routines of their own, which the other reports of the amounts
// share.
#include <algorithm>
#include <string>

#include "devices/devices.h"
#include "entry/entry.h"
#include "reports/paper.h"
#include "reports/reports.h"

namespace reports {
namespace {

using records::RENTREC;

constexpr const char* kCopiesPrompt = "HOW MANY COPIES? ";
constexpr const char* kPrinting = "PRINTING REPORT.............";
constexpr const char* kTitle = "RENTAL INCOME AND EXPENSES";
constexpr const char* kRentalIncome = "RENTAL INCOME";
constexpr const char* kOtherIncome = "OTHER INCOME";
constexpr const char* kTotalIncome = "TOTAL INCOME";
constexpr const char* kExpensesHead = "EXPENSES";
constexpr const char* kTotalExpenses = "TOTAL EXPENSES";
constexpr const char* kCashFlow = "CASH FLOW";
constexpr const char* kPrinterError = "PRINTER ERROR HAS OCCURED";
constexpr const char* kHitAnyKey = "HIT ANY KEY...";

// The report's own captions of the expenses, in record order.
constexpr const char* kExpenseCaptions[records::kExpenses] = {
    "ADVERTISING",      "CLEANING",        "COMMISIONS",        "GARDENING",
    "INSURANCE",        "MORTGAGE INTEREST", "JANITOR/HEATING", "LEGAL/ACCOUNTING",
    "REPAIRS",          "SUPPLIES",        "TAXES/LICENSES",    "TELEPHONE/TELEGRAPH",
    "TRAVEL/TRANSPORTATION", "UTILITIES",  "MISCELLANEOUS/OTHER",
};

constexpr const char* kAmountPicture = "#,###,###.##";
constexpr int kTitleCol = 30;
constexpr int kItemCol = 50;   // a single amount
constexpr int kTotalCol = 65;  // a total
constexpr char kDC2 = 18;
constexpr char kFormFeed = 12;

void zero_totals(ReportState& st) { st.REPTOTAL.fill(0.0); }

void totals_into_record(const ReportState& st, RENTREC& rec) {
  for (int i = 0; i < records::kReportAmounts; ++i) rec.amount[static_cast<size_t>(i)] = st.REPTOTAL[static_cast<size_t>(i)];
}

// The report amounts of a record, the first 17 of its amounts.
ReportAmounts report_amounts(const RENTREC& rec) {
  ReportAmounts a;
  std::copy_n(rec.amount.begin(), a.size(), a.begin());
  return a;
}

void amount_line(Console& con, const char* caption, int col, double value) {
  con.lprint(caption);
  con.lprint_tab(col);
  con.lprint_line(picture(value, kAmountPicture));
}

// One copy: the page, from the DC2 line to the form feed.
void print_page(Console& con, const ReportState& st, const RENTREC& rec, double TOTALEXP) {
  const auto& a = rec.amount;
  con.lprint_line(std::string(1, kDC2));
  con.lprint_tab(kTitleCol);
  con.lprint_line(kTitle);
  con.lprint_line();
  if (!st.BOOKS.empty()) con.lprint_line(books_line(st.BOOKS));
  if (st.REPORTALL == 0) con.lprint_line(records::field_text(rec.UNITNAME));
  con.lprint_line();
  // Exactly zero (or minus zero) leaves a line out; a negative amount prints.
  if (a[records::kRentIncome] != 0) amount_line(con, kRentalIncome, kItemCol, a[records::kRentIncome]);
  if (a[records::kOtherIncome] != 0) amount_line(con, kOtherIncome, kItemCol, a[records::kOtherIncome]);
  con.lprint_line();
  amount_line(con, kTotalIncome, kTotalCol, a[records::kRentIncome] + a[records::kOtherIncome]);
  con.lprint_line();
  con.lprint_line(kExpensesHead);
  con.lprint_line();
  for (int i = 0; i < records::kExpenses; ++i) {
    double e = a[static_cast<size_t>(records::kAdvertising + i)];
    if (e != 0) amount_line(con, kExpenseCaptions[i], kItemCol, e);
  }
  con.lprint_line();
  amount_line(con, kTotalExpenses, kTotalCol, TOTALEXP);
  con.lprint_line();
  amount_line(con, kCashFlow, kTotalCol, cash_flow(report_amounts(rec), TOTALEXP));
  con.lprint_line(std::string(1, kFormFeed));
}

}  // namespace

void add_to_totals(ReportAmounts& totals, const RENTREC& rec) {
  for (size_t i = 0; i < totals.size(); ++i) totals[i] = totals[i] + rec.amount[i];
}

double total_expenses(const ReportAmounts& a) {
  double TOTALEXP = 0;
  for (int i = 0; i < records::kExpenses; ++i) TOTALEXP = TOTALEXP + a[static_cast<size_t>(records::kAdvertising + i)];
  return TOTALEXP;
}

double cash_flow(const ReportAmounts& a, double TOTALEXP) {
  return a[records::kOtherIncome] - TOTALEXP + a[records::kRentIncome];
}

bool bookkeeping_report(Console& con, records::Buffers& rec, ReportState& st, int FOUNDREC) {
  con.cls();
  con.locate(15, 30);
  int16_t COPIES = con.input_int(kCopiesPrompt);
  return print_bookkeeping(con, rec, st, FOUNDREC, COPIES);
}

bool print_bookkeeping(Console& con, records::Buffers& rec, ReportState& st, int FOUNDREC, int COPIES) {
  for (int copy = 1; copy <= COPIES; ++copy) {
    con.close_all();
    // A file failure while the records are read shows the not-found notice.
    con.name_handler(console::Handler::kRecordNotFound);
    zero_totals(st);
    int16_t RECCOUNT = 0;
    records::READCOUNT(con, RECCOUNT);
    if (st.REPORTALL == 1) {
      // One open for the pass, the records read in blocks; none when there are no records.
      if (RECCOUNT > 0) {
        int f = con.open_records(records::kRentFile, records::kRecordLength);
        for (int k = 1; k <= RECCOUNT; ++k) {
          records::read_record(con, f, k, rec.scratch);
          rec.current = rec.scratch;
          add_to_totals(st.REPTOTAL, rec.current);
        }
        con.close(f);
      }
      totals_into_record(st, rec.current);
    } else {
      int f = con.open_records(records::kRentFile, records::kRecordLength);
      records::read_record(con, f, FOUNDREC, rec.scratch);
      con.close(f);
      // The record may have changed under the viewed number since it was found.
      if (rec.scratch.UNITNAME != rec.current.UNITNAME) {
        entry::record_not_found(con);
        return false;
      }
      rec.current = rec.scratch;
    }

    con.name_handler(console::Handler::kPrinterError);
    con.locate(15, 25);
    con.print_line(kPrinting);
    double TOTALEXP = total_expenses(report_amounts(rec.current));
    con.pc.printer().name_job(pc::PrintJob::kBookkeepingReport);
    if (st.REPORTALL != 1) con.pc.printer().name_unit(records::field_text(rec.current.UNITNAME));
    con.hold_print_job();
    print_page(con, st, rec.current, TOTALEXP);
    con.end_print_job();
    con.close_all();
  }
  return true;
}

void printer_error_handler(Console& con) {
  // A file failure can stop a report between two printed lines: its job ends here.
  con.abandon_print_job();
  con.cls();
  con.locate(15, 35);
  devices::SOUNDFX(con, devices::kWarningSound);
  con.print_line(kPrinterError);
  con.locate(16, 35);
  con.print_line(kHitAnyKey);
  while (con.inkey().empty()) {
  }
  con.close_all();
}

}  // namespace reports
