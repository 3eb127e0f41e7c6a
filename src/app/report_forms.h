// The arrears and the tax summary as the command line gives them: gathered
// from the books of each folder, printed on a PC without a screen so that
// every destination gets the bytes the reports print, or written as CSV in
// the export's cells; and the bookkeeping report of one folder's books with
// each page naming them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "app/books_reader.h"
#include "app/export.h"
#include "console/console.h"
#include "pc/clock.h"
#include "pc/filesystem.h"
#include "pc/printer.h"
#include "records/rentrec.h"
#include "reports/arrears.h"
#include "reports/tax_summary.h"

namespace app {

// Adds the books (opened) to the answer (reports::Arrears or
// reports::TaxSummary) as books named name, their units in record order.
// False, with the reason, when a block of them cannot be read.
template <class Answer>
bool add_books(BooksReader& books, const std::string& name, Answer& answer, std::string& error) {
  answer.add_book(name);
  records::RENTREC rec;
  return books.each_record(
      [&](int, const uint8_t* bytes) {
        records::deserialize_into(bytes, rec);
        answer.add_unit(rec);
        return true;
      },
      error);
}

// Runs report on a PC without a screen, its disk and printer those given,
// so that every destination gets the bytes the report sends. False, with
// the failure's one-line reason, when the disk or the printer failed (what
// went out stays printed).
bool run_on_pc(pc::Clock& clock, pc::FileSystem& disk, pc::Printer& printer,
               const std::function<void(console::Console&)>& report, std::string& error);

// On paper, through YEAR's heading. False, with a one-line reason, when the
// printer failed (what went out stays printed).
bool print_arrears(pc::Clock& clock, pc::Printer& printer, const reports::Arrears& a, int year, std::string& error);
bool print_tax_summary(pc::Clock& clock, pc::Printer& printer, const reports::TaxSummary& t, int year,
                       std::string& error);
// The bookkeeping report of the books on disk, copies times, each page
// naming them as books on the line under its title. False, with a one-line
// reason, when the disk or the printer failed.
bool print_books_report(pc::Clock& clock, pc::FileSystem& disk, pc::Printer& printer, const std::string& books,
                        int copies, std::string& error);

// As CSV (the export's cells, CR LF line ends) handed to sink in pieces.
// The arrears: a header row, a row for each unit (BOOKS first when there
// are several books), then the units behind, the total owed and the units
// left out, each in the column it is about. The tax summary: a row for each
// line of the form, a column for each of the books and the total. False
// when the sink failed.
bool write_arrears_csv(const reports::Arrears& a, int year, const CsvSink& sink);
bool write_tax_summary_csv(const reports::TaxSummary& t, const CsvSink& sink);

}  // namespace app
