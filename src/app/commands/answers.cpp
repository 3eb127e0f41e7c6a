// The arrears and the tax summary of the command line: their year and
// month, and the names of the books in them.
#include "app/commands/answers.h"

#include "reports/arrears.h"

namespace app::commands {

int books_year(const host::Options& o, pc::Clock& clock) {
  return o.year.empty() ? clock.local_time().tm_year + 1900 : std::stoi(o.year);
}

int arrears_month(const host::Options& o, pc::Clock& clock, int& month) {
  if (o.through.empty()) {
    month = o.year.empty() ? clock.local_time().tm_mon + 1 : reports::kMonths;
    return 0;
  }
  std::string error;
  if (reports::parse_month(o.through, month, error)) return 0;
  return usage_error("proplex: option '--through' takes 1 to 12 or JAN to DEC, not '" + o.through + "'");
}

std::vector<std::string> paper_names(const std::vector<Folder>& folders) {
  std::vector<std::string> names;
  for (const Folder& f : folders) names.push_back(books_label(f.path));
  return names;
}

std::vector<std::string> csv_names(const host::Options& o, const std::vector<Folder>& folders) {
  // The one folder no --data named is the current one or PROPLEX_DATA's,
  // which "." would not tell apart.
  if (o.data_dirs.empty()) return paper_names(folders);
  std::vector<std::string> names;
  for (const Folder& f : folders) names.push_back(f.typed);
  return names;
}

}  // namespace app::commands
