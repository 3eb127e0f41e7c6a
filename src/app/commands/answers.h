// What --print and --export share of the arrears and the tax summary: the
// year they are of, the month the arrears go through, how each folder's
// books are named on paper and in a CSV, and every folder's books added to
// the answer in the order given.
#pragma once
#include <string>
#include <vector>

#include "app/commands/common.h"
#include "app/report_forms.h"
#include "host/options.h"
#include "pc/clock.h"

namespace app::commands {

// The year the books are of: --year's, else the clock's.
int books_year(const host::Options& o, pc::Clock& clock);

// The month the arrears go through into month: --through's; else December
// of a closed year (--year), else the clock's month, whose rent is due at
// its start. 0, or kBadUsage (and said) for a --through that is no month.
int arrears_month(const host::Options& o, pc::Clock& clock, int& month);

// How each folder's books are named: on paper by their label; in a CSV as
// the export names them (each --data as typed), or by their label where no
// --data named the folder.
std::vector<std::string> paper_names(const std::vector<Folder>& folders);
std::vector<std::string> csv_names(const host::Options& o, const std::vector<Folder>& folders);

// Adds the books of every folder opened, in order, each named by names, to
// answer (reports::Arrears or reports::TaxSummary): 0, or 1 when a folder's
// books cannot be read, said in one line that begins with doing.
template <class Answer>
int gather(OpenedBooks& opened, const std::vector<Folder>& folders, const std::vector<std::string>& names,
           const std::string& doing, Answer& answer) {
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string error;
    if (!app::add_books(*opened.readers[i], names[i], answer, error)) {
      say(stderr, "proplex: %s%s: %s\n", doing.c_str(), of_which(folders, i).c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace app::commands
