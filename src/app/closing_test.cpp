// The closing lines as a table: what each outcome says, that a run that
// did nothing says only where the books are, and that a closed year's books
// say so.
#include "app/closing.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Checks closing_lines against a table: each case gives an Outcome and the full list of lines
// expected from it. Fields a case leaves out keep the defaults of Outcome, so a case shows just
// what sets it apart, and a line that appears without its cause fails the comparison. The cases
// cover the three forms of the books' line, then jobs, failures with and without a log, and the
// copies of erases, alone and together.
TEST(ClosingLines, EachOutcomeItsLine) {
  // The folder is part of this line, so it is built for each case; the words must match those in
  // closing_lines to the letter.
  auto make = [](const std::string& folder) { return "proplex: to make them in " + folder + ": ERASE FILES on the main menu"; };
  // Follows the line from make wherever there are no books; it names no folder, so one constant
  // serves every case.
  const std::string kFind = "proplex: to open books kept elsewhere: proplex --data DIR, or PROPLEX_DATA=DIR";
  struct Case {
    // Used only to name the case in a failure's trace.
    const char* label;
    // Filled by designated initializers, which C++20 wants in the order the members are declared:
    // reordering the fields of Outcome means reordering them in these cases too.
    Outcome outcome;
    // In the order closing_lines adds them. With 3 jobs printed and 1 failed, that is the books'
    // line, the printed line, then the failed line.
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing done", {.folder = "/srv/books", .books = true}, {"proplex: the books are in /srv/books"}},
      {"no books",
       {.folder = "/home/ann", .books = false},
       {"proplex: there are no books in /home/ann", make("/home/ann"), kFind}},
      {"a closed year",
       {.folder = "/home/ann/books/2026", .books = true, .closed_year = "2026"},
       {"proplex: the books of 2026 (closed, read-only) are in /home/ann/books/2026"}},
      {"a closed year reprinted beside its books",
       {.folder = "/b/2025",
        .books = true,
        .closed_year = "2025",
        .jobs_printed = 1,
        .destination = "the file /b/LPT1.TXT"},
       {"proplex: the books of 2025 (closed, read-only) are in /b/2025",
        "proplex: 1 job printed to the file /b/LPT1.TXT"}},
      {"a closed year's folder without books",
       {.folder = "/b/2024", .books = false, .closed_year = "2024"},
       {"proplex: there are no books in /b/2024", make("/b/2024"), kFind}},
      {"one job",
       {.folder = "/b", .books = true, .jobs_printed = 1, .destination = "the file /b/LPT1.TXT"},
       {"proplex: the books are in /b", "proplex: 1 job printed to the file /b/LPT1.TXT"}},
      {"jobs and a failure",
       {.folder = "/b",
        .books = true,
        .jobs_printed = 3,
        .jobs_failed = 1,
        .destination = "the CUPS queue office",
        .log = "/home/ann/.local/state/proplex/proplex.log"},
       {"proplex: the books are in /b", "proplex: 3 jobs printed to the CUPS queue office",
        "proplex: 1 job could not be printed to the CUPS queue office; the reason is in the log, "
        "/home/ann/.local/state/proplex/proplex.log"}},
      {"two failures, none printed",
       {.folder = "/b", .books = true, .jobs_failed = 2, .destination = "the command 'lp'", .log = "/tmp/l.log"},
       {"proplex: the books are in /b",
        "proplex: 2 jobs could not be printed to the command 'lp'; the reason is in the log, /tmp/l.log"}},
      {"a failure with no log",
       {.folder = "/b", .books = true, .jobs_failed = 1, .destination = "the file /b/LPT1.TXT", .log = "/dev/null"},
       {"proplex: the books are in /b",
        "proplex: 1 job could not be printed to the file /b/LPT1.TXT; no log could be kept to say why"}},
      {"two erases",
       {.folder = "/b", .books = true, .erased_copies = {"/e/2026-12-26-101500", "/e/2026-12-26-101500-2"}},
       {"proplex: the books are in /b", "proplex: the erase kept a copy of the books in /e/2026-12-26-101500",
        "proplex: the erase kept a copy of the books in /e/2026-12-26-101500-2"}},
      {"books every user may write to",
       {.folder = "/tmp/books", .books = true, .open_to_all = true},
       {"proplex: the books are in /tmp/books",
        "proplex: every user may write to /tmp/books, so the books there are only read, never written: move them "
        "into a folder of your own to change them"}},
      {"copies an erase was stopped in the middle of",
       {.folder = "/b",
        .books = true,
        .erased_copies = {"/e/2026-12-26-101500"},
        .partial_copies_removed = {"/e/.2026-12-24-090000.partial"},
        .partial_copies_left = {{"/e/.2026-12-25-090000.partial", "Directory not empty"}}},
       {"proplex: the books are in /b", "proplex: the erase kept a copy of the books in /e/2026-12-26-101500",
        "proplex: an erase's copy that was cut short, never whole, was removed: /e/.2026-12-24-090000.partial",
        "proplex: an erase's copy that was cut short is not whole; it is left in /e/.2026-12-25-090000.partial "
        "(Directory not empty)"}},
      {"books gone after printing",
       {.folder = "/b", .books = false, .jobs_printed = 2, .destination = "PDF files in /b"},
       {"proplex: there are no books in /b", make("/b"), kFind, "proplex: 2 jobs printed to PDF files in /b"}},
  };
  // EXPECT_EQ does not end the test, so one run reports every case that differs.
  for (const Case& c : cases) {
    // Lasts to the end of this pass of the loop, so a failure carries the label of its own case.
    SCOPED_TRACE(c.label);
    // Compares whole vectors: a missing, extra or misplaced line fails as surely as a changed
    // word.
    EXPECT_EQ(closing_lines(c.outcome), c.lines);
  }
}

}  // namespace
}  // namespace app
