// A closed year's paper, kept with its books for the accountant: the
// bookkeeping report, the entries report, the tax summary and the arrears
// through December as PDF (as text where no PDF can be made here), and the
// books as CSV, each file named by what it holds and the year
// ("tax-summary-2026.pdf", "books-2026.csv"). It is made from the year's
// copy in the folder the copy is made in, before that folder takes the
// year's name (host/erased_copy.h), each file synced and made read-only:
// the year's folder holds all of it or does not exist.
#pragma once
#include <string>
#include <vector>

#include "host/printing/pdf_printer.h"

namespace app::commands {

struct YearPaper {
  int year = 0;
  std::string books;  // the books' name in the tax summary and the arrears ("maple")
  std::string label;  // the year's books as the PDFs' footers name them ("maple 2026")
  std::string paper;  // "a4" or "letter"; empty: the locale's
  host::PdfLibraries libraries;  // what PDFs are made with
};

// The paper's files in the order they are made: the four reports (PDF, or
// text), then the CSV.
std::vector<std::string> paper_files(int year, bool pdf);

// Makes the paper in the folder open at into, from the books there (the
// year's copy, whole). Where PDFs cannot be made the reports are text, and
// as_text says why. False, with why naming the file, when a file cannot be
// made whole; what was made of it stays, for the caller to remove with the
// folder.
bool make_year_paper(int into, const YearPaper& p, std::string& as_text, std::string& why);

}  // namespace app::commands
