// The pass over an import's file, with the books now read alongside it a
// block at a time, and the dry run's report.
#include "app/import.h"

#include <cstring>

#include "app/export.h"

namespace app {
namespace {

// Only 1 takes the singular, so a count of 0 reads "0 units".
std::string counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "13 to 14", or "13" alone.
std::string run_text(int first, int last) {
  return first == last ? std::to_string(first) : std::to_string(first) + " to " + std::to_string(last);
}

// "2 added (13 to 14)": the records' numbers after the count where there are any.
std::string figure(int n, const char* what, const std::string& records) {
  return std::to_string(n) + " " + what + (n > 0 ? " (" + records + ")" : "");
}

// A line of the totals: after, and now (or before) where the books were weighed.
std::string total_line(const char* label, double after, const ImportSummary& s, double now, const char* then) {
  return std::string(label) + " " + csv_amount(after) + (s.weighed ? " (" + std::string(then) + " " + csv_amount(now) + ")" : "");
}

}  // namespace

void BookTotals::add(const records::RENTREC& rec) {
  // Position i of sums belongs to position i of the record's amounts, and the other methods pick
  // their figures out by those same positions.
  for (size_t i = 0; i < sums.size(); ++i) sums[i] = sums[i] + rec.amount[i];
}

double BookTotals::income() const { return sums[records::kRentIncome] + sums[records::kOtherIncome]; }

double BookTotals::expenses() const {
  double total = 0;
  // The expenses are kExpenses amounts side by side from kAdvertising on, so this holds only while
  // the record keeps them together in that order.
  for (int i = 0; i < records::kExpenses; ++i) total = total + sums[static_cast<size_t>(records::kAdvertising + i)];
  return total;
}

double BookTotals::cash_flow() const {
  // Not income() less expenses(): floating-point sums depend on their order, so regrouping these
  // terms could change the last bits of the figure.
  return sums[records::kOtherIncome] - expenses() + sums[records::kRentIncome];
}

// Records must come in ascending order: 2, 5, 6 gives the runs 2 to 2 and 5 to 6. Once kListed
// runs are kept, a record that does not extend the last one is counted in more, and so is every
// record after it; more therefore counts records, not runs.
void RecordRuns::add(int record) {
  if (!runs.empty() && more == 0 && runs.back().second == record - 1) {
    runs.back().second = record;
  } else if (more == 0 && runs.size() < CappedLines::kListed) {
    runs.emplace_back(record, record);
  } else {
    ++more;
  }
}

std::string RecordRuns::text() const {
  std::string out;
  for (const auto& [first, last] : runs) out += (out.empty() ? "" : ", ") + run_text(first, last);
  if (more > 0) out += " and " + std::to_string(more) + " more";
  return out;
}

ImportSummary read_import(const CsvSource& source, BooksReader* books, const RecordSink& sink) {
  ImportSummary s;
  CsvImportReader reader(source);
  records::RENTREC rec;
  records::RecordBytes bytes{};
  bool ended = false, sink_failed = false;
  // The file's next unit into bytes: summed, and handed on while nothing is wrong.
  auto next = [&] {
    // ended is tested first, so the reader is not asked again after the file's end or a sink's
    // failure.
    if (ended || !reader.next(rec)) {
      ended = true;
      return false;
    }
    s.after.add(rec);
    bytes = records::serialize(rec);
    // The reader has already checked this row, so a row with an error is itself held back, as are
    // all rows after it. When the sink fails, the unit in hand still counts as read, and the next
    // call returns false.
    if (sink && reader.errors().count() == 0 && !sink(reader.units(), bytes)) {
      sink_failed = true;
      ended = true;
    }
    return true;
  };
  if (books != nullptr) {
    s.weighed = true;
    s.books_units = books->count();
    records::RENTREC was;
    std::string error;
    // The books set the pace here: each of their records pulls one unit from the file, which keeps
    // record k beside unit k.
    const bool read = books->each_record(
        [&](int k, const uint8_t* old) {
          records::deserialize_into(old, was);
          s.now.add(was);
          if (!next()) {
            ++s.removed;
          } else if (std::memcmp(bytes.data(), old, bytes.size()) != 0) {
            // bytes holds the unit that next() has just read. The comparison uses the stored
            // bytes, while the decoded record serves only the totals.
            ++s.changed;
            s.changed_records.add(k);
          }
          // True even after the file has run out, so that the books' remaining records are counted
          // as removed and still summed into now.
          return true;
        },
        error);
    if (!read) s.failure = error;
  }
  // Units left once the books' records are used up are the added ones. With no books, this loop
  // reads the whole file and added stays 0.
  while (s.failure.empty() && next()) {
    if (books != nullptr) ++s.added;
  }
  s.units = reader.units();
  s.errors = reader.errors();
  s.rent_income = reader.rent_income_notes();
  // The first cause found is kept: the books, then the file, then the sink.
  if (s.failure.empty()) s.failure = reader.failure();
  if (s.failure.empty() && sink_failed) s.failure = "the units could not be written";
  return s;
}

std::vector<std::string> summary_lines(const ImportSummary& s, bool applied) {
  const char* then = applied ? "before" : "now";
  std::vector<std::string> out;
  // The header is row 1, so unit n stands in row n + 1: 3 units are rows 2 to 4.
  out.push_back(counted(s.units, "unit", "units") + " read" +
                (s.units > 0 ? std::string(s.units == 1 ? " (row " : " (rows ") + run_text(2, s.units + 1) + " of the file)"
                             : ""));
  if (s.weighed) {
    // The records that both sides have. With 12 in the books and 14 in the file, kept is 12 and
    // the added ones are 13 to 14. With nothing added the range would run backwards, but figure()
    // leaves it out at a count of 0.
    const int kept = s.books_units - s.removed;
    out.push_back("Against the " + counted(s.books_units, "unit", "units") + " of the books " + then +
                  ", record by record: " +
                  figure(s.added, "added", run_text(kept + 1, s.units)) + ", " +
                  figure(s.removed, "removed", run_text(s.units + 1, s.books_units)) + ", " +
                  figure(s.changed, "changed", s.changed_records.text()) + ", " +
                  std::to_string(kept - s.changed) + " as they are");
  }
  out.push_back(total_line("TOTAL INCOME", s.after.income(), s, s.now.income(), then));
  out.push_back(total_line("TOTAL EXPENSES", s.after.expenses(), s, s.now.expenses(), then));
  out.push_back(total_line("CASH FLOW", s.after.cash_flow(), s, s.now.cash_flow(), then));
  if (s.rent_income.count() > 0) {
    out.push_back("RENT INCOME is stored as the months add up, as every edit stores it, in " +
                  counted(s.rent_income.count(), "row", "rows") + ":");
    for (const std::string& line : s.rent_income.lines) out.push_back("  " + line);
    if (s.rent_income.more > 0) out.push_back("  and " + counted(s.rent_income.more, "more row", "more rows"));
  }
  return out;
}

std::vector<std::string> error_lines(const ImportSummary& s) {
  std::vector<std::string> out = s.errors.lines;
  if (s.errors.more > 0) out.push_back("and " + counted(s.errors.more, "more error", "more errors"));
  if (!s.failure.empty()) out.push_back(s.failure);
  return out;
}

int import_dry_run(const CsvSource& source, BooksReader* books, std::vector<std::string>& out,
                   std::vector<std::string>& err) {
  // The empty sink tests false in read_import, so no record is handed on.
  const ImportSummary s = read_import(source, books, {});
  if (!s.ok()) {
    err = error_lines(s);
    return 1;
  }
  out = summary_lines(s);
  if (!books) out.push_back("The folder holds no books yet: --apply makes them, of the file's units.");
  out.push_back("Nothing has been changed: --apply brings the units in.");
  return 0;
}

}  // namespace app
