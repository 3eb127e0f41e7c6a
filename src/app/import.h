// Books brought in from the CSV that the export writes: one pass over the
// file that checks every cell, weighs the file's units against the books now
// and hands the units' records on, and the dry run's report in lines.
//
// How the units are weighed: unit k of the file against record k of the
// books. Records past the books' count are added, records of the books past
// the file's are removed, and of the rest a record is changed when any of
// its 401 bytes would change (a NUL that a blank would replace included).
#pragma once
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/books_reader.h"
#include "app/import_csv.h"
#include "records/rentrec.h"

namespace app {

// The figures the bookkeeping report prints from the sums of its amounts.
struct BookTotals {
  std::array<double, records::kReportAmounts> sums{};  // RENT INCOME .. MISCELLANIOUS, summed as the report sums them
  void add(const records::RENTREC& rec);
  double income() const;     // TOTAL INCOME
  double expenses() const;   // TOTAL EXPENSES
  double cash_flow() const;  // CASH FLOW
};

// Record numbers in runs ("2, 5 to 9"): the first runs kept, the rest counted.
struct RecordRuns {
  std::vector<std::pair<int, int>> runs;
  int more = 0;  // records in runs not kept
  void add(int record);
  std::string text() const;
};

struct ImportSummary {
  int units = 0;  // rows after the header
  CappedLines errors;
  CappedLines rent_income;  // rows whose RENT INCOME is not the months' sum
  // Why the file, the books or the sink failed; empty when nothing did.
  std::string failure;
  // Against the books now, when they were given.
  bool weighed = false;
  int books_units = 0;
  int added = 0, removed = 0, changed = 0;
  RecordRuns changed_records;
  BookTotals now, after;

  bool ok() const { return failure.empty() && errors.count() == 0; }
};

// Takes record n of the import (from 1, in file order) and its 401 bytes;
// false when it could not be kept.
using RecordSink = std::function<bool(int record, const records::RecordBytes& bytes)>;

// Reads the file through: every cell checked, the units weighed against
// books when given (opened), and, while no error has been found, each
// unit's record handed to sink when given. A sink is handed the records
// before the last row has been read: they count only when the summary is
// ok(), and nothing of them may reach the books otherwise.
ImportSummary read_import(const CsvSource& source, BooksReader* books, const RecordSink& sink);

// The dry run's report: what bringing the file in would do to the books;
// once they are brought in (applied), what it did to the books before.
std::vector<std::string> summary_lines(const ImportSummary& summary, bool applied = false);
// The errors, one a line, then how many more there were and that nothing
// was written.
std::vector<std::string> error_lines(const ImportSummary& summary);

// The dry run over books opened, or null for a folder that holds none: the
// lines for standard output and 0, or the lines of the errors for standard
// error and 1. Changes nothing.
int import_dry_run(const CsvSource& source, BooksReader* books, std::vector<std::string>& out,
                   std::vector<std::string>& err);

}  // namespace app
