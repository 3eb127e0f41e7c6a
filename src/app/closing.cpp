// The closing lines, worded once.
#include "app/closing.h"

#include "app/open_folder.h"

namespace app {
namespace {

// Turns what a run did, held in an Outcome, into lines of text in a fixed order: first where the
// books are or how to get some, then each thing that happened. Nothing is printed or looked up on
// the disk by closing_lines itself, and fields left at their defaults add no line. The count is
// worded here for both job lines, so 1 gives "1 job" and 3 gives "3 jobs".
std::string jobs(int n) { return std::to_string(n) + (n == 1 ? " job" : " jobs"); }

}  // namespace

std::vector<std::string> closing_lines(const Outcome& o) {
  std::vector<std::string> lines;
  // The year counts only while the folder holds books: with closed_year "2024" and books false,
  // the last branch runs and the year goes unsaid.
  if (o.books && !o.closed_year.empty()) {
    lines.push_back("proplex: the books of " + o.closed_year + " (closed, read-only) are in " + o.folder);
  } else if (o.books) {
    lines.push_back("proplex: the books are in " + o.folder);
  } else {
    lines.push_back("proplex: there are no books in " + o.folder);
    lines.push_back("proplex: to make them in " + o.folder + ": ERASE FILES on the main menu");
    lines.push_back("proplex: to open books kept elsewhere: proplex --data DIR, or PROPLEX_DATA=DIR");
  }
  if (o.open_to_all) lines.push_back("proplex: " + open_to_all_reason(o.folder));
  if (o.jobs_printed > 0) lines.push_back("proplex: " + jobs(o.jobs_printed) + " printed to " + o.destination);
  // Not an else of the line above: 3 printed and 1 failed give both lines.
  if (o.jobs_failed > 0) {
    // Where no log could be opened the reason went nowhere.
    const bool logged = !o.log.empty() && o.log != "/dev/null";
    lines.push_back("proplex: " + jobs(o.jobs_failed) + " could not be printed to " + o.destination +
                    (logged ? "; the reason is in the log, " + o.log : "; no log could be kept to say why"));
  }
  for (const std::string& copy : o.erased_copies) {
    lines.push_back("proplex: the erase kept a copy of the books in " + copy);
  }
  for (const std::string& copy : o.partial_copies_removed) {
    lines.push_back("proplex: an erase's copy that was cut short, never whole, was removed: " + copy);
  }
  for (const auto& [copy, why] : o.partial_copies_left) {
    lines.push_back("proplex: an erase's copy that was cut short is not whole; it is left in " + copy + " (" + why +
                    ")");
  }
  return lines;
}

}  // namespace app
