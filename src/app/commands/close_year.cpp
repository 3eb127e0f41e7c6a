// --close-year YEAR [--yes] [--no-paper] [--data DIR]: the books as they
// stand kept, read-only, in the folder YEAR beside them, with the year's
// reports and CSV made from that copy unless --no-paper, then every amount
// but the monthly rent set to 0; asked first on the terminal unless --yes.
// A year to come is refused, and so is the year under way but in December.
// A close cut short is finished by the same command. Exit status: 0 when closed,
// or closed already; 1 when it cannot be, or is not confirmed; 2 for a
// folder that cannot be used, books every user may write to, or no
// terminal to ask on without --yes; 3 when another copy has the books; 4
// when a file at the journal's name is not this user's, or of other books.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/commands/commands.h"
#include "app/commands/year_paper.h"
#include "app/program.h"
#include "console/failure.h"
#include "host/disk/erased_copy.h"
#include "host/real_clock.h"
#include "host/shown.h"
#include "records/close_year.h"
#include "records/records.h"
#include "records/settle.h"

namespace app::commands {
namespace {

// The close at hand: its year and where its books are and go.
struct Close {
  std::string year;
  int number;          // the year as a number
  std::string dir;     // the books' folder
  std::string kept;    // where the year's copy is kept
  std::string cannot;  // what a refusal begins with
  host::PosixFileSystem& fs;
  // RENT.XD as the copy took it (or as the copy there was read), so that
  // the zeroing need not read the copy again.
  records::close_year::Copied copied{};
  bool paper = true;      // the year's reports and CSV kept with its copy
  std::string paper_size;  // their paper, as --paper gives it
};

// Asks on the terminal; true for y or yes.
bool confirmed(const std::string& question) {
  std::fputs(question.c_str(), stdout);
  std::fflush(stdout);
  char line[64];
  if (!std::fgets(line, sizeof line, stdin)) return false;
  std::string answer = line;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

// A failure of the close in a line: the program's own with what failed, or any other's words.
std::string failure_text(const std::exception& e) {
  const auto* f = dynamic_cast<const console::Failure*>(&e);
  return f ? std::string(f->what()) + ": " + f->detail : e.what();
}

void say_finished(const std::string& dir, int year) {
  say(stdout, "proplex: finished the close of %d begun earlier: its books are kept, read-only, in %s/%d; every "
              "amount but the monthly rent is now 0\n",
      year, dir.c_str(), year);
}

// A year not yet begun has nothing to keep: its books are still to be
// written; the year under way is closed only in its last month, since a
// close early in it is surely meant for the year that ended. True when the
// year may be closed on clock's date; else false, and said.
bool time_to_close(const Close& c, pc::Clock& clock) {
  const std::tm today = clock.local_time();
  const int this_year = today.tm_year + 1900;
  if (c.number < this_year || (c.number == this_year && today.tm_mon == 11)) return true;
  if (c.number > this_year) {
    say(stderr, "%sit has not begun (this is %d); nothing was changed\n", c.cannot.c_str(), this_year);
  } else {
    say(stderr, "%sit has not ended (today is %04d-%02d-%02d); the year that ended is %d; nothing was changed\n",
        c.cannot.c_str(), this_year, today.tm_mon + 1, today.tm_mday, this_year - 1);
  }
  return false;
}

// The books taken for this copy, then a close cut short finished (said,
// and its year in finished) and an update's: 0, or the exit status when
// they cannot be (said).
int settle(Close& c, int& finished) {
  finished = 0;
  std::string why;
  if (int refused = app::open_books(c.fs, why, c.dir)) {
    say(stderr, "%s%s\n", c.cannot.c_str(), why.c_str());
    return refused;
  }
  try {
    records::settle_books(c.fs, &finished);
  } catch (const std::exception& e) {
    if (finished) say_finished(c.dir, finished);
    say(stderr, "%s%s; nothing %swas changed\n", c.cannot.c_str(), failure_text(e).c_str(), finished ? "else " : "");
    return 1;
  }
  if (finished) say_finished(c.dir, finished);
  return 0;
}

// The books whole and ours to change: true, or false and said.
bool may_close(const Close& c, app::BooksReader& books) {
  std::string why;
  if (!books.check("close the year", why)) {
    say(stderr, "%s%s\n", c.cannot.c_str(), why.c_str());
    return false;
  }
  int err = 0;
  if (const char* name = unchangeable(c.fs, err)) {
    say(stderr, "%sthe books in %s may not be changed (%s: %s); nothing was changed\n", c.cannot.c_str(),
        c.dir.c_str(), name, std::strerror(err));
    return false;
  }
  return true;
}

enum class Before { kNever, kCutShort, kDone, kRefused };

// Closed twice: refused, unless the copy is the books themselves, as a
// close cut short after its copy leaves them (then it goes on from there),
// or the books are the copy closed (then there is nothing to do, said
// unless settle finished it just now).
Before closed_before(Close& c, int finished) {
  const pc::FileInfo there = c.fs.stat(c.year);
  if (!there.exists && !there.is_link) return Before::kNever;
  if (!there.is_dir) {
    say(stderr, "%s%s is there and is no folder; nothing was changed\n", c.cannot.c_str(), c.kept.c_str());
    return Before::kRefused;
  }
  if (!host::holds_books(c.fs.folder(), c.year)) return Before::kNever;
  // One read of each tells the books closed from the copy, the same as it, or neither.
  const records::close_year::Compared seen = records::close_year::compare_with_copy(c.fs, c.number, c.copied);
  if (seen.closed) {
    if (finished != c.number)
      say(stdout, "proplex: %s is closed already: its books are kept in %s; nothing was changed\n", c.year.c_str(),
          c.kept.c_str());
    return Before::kDone;
  }
  if (!seen.same) {
    say(stderr, "%s%s holds books already (the year was closed before); nothing was changed\n", c.cannot.c_str(),
        c.kept.c_str());
    return Before::kRefused;
  }
  return Before::kCutShort;
}

// Without --yes, what the close does, asked on the terminal: 0 to go on,
// or the exit status (said).
int ask(const Close& c, const app::BooksReader& books, bool resumed) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    return usage_error("proplex: option '--close-year' changes the books: with no terminal to ask on, add '--yes'");
  }
  std::string plan = "Close " + c.year + " of the books in " + host::shown(c.dir) + " (" +
                     std::to_string(books.count()) + (books.count() == 1 ? " unit" : " units") + "):\n" +
                     (resumed ? "  the copy in " + host::shown(c.kept) + " is there already, and is kept;\n"
                              : "  keep them as they stand, read-only, in " + host::shown(c.kept) + ";\n") +
                     "  then set every amount to 0 but the monthly rent; names, tenants,\n"
                     "  addresses and print tags stay.\n"
                     "Close the year? (y/N) ";
  if (confirmed(plan)) return 0;
  say(stderr, "proplex: %s was not closed; nothing was changed\n", c.year.c_str());
  return 1;
}

// The year's paper made in its copy's folder before the folder is the
// year's: true, or false with why. Reports kept as text are said.
bool keep_paper(const Close& c, int into, std::string& why) {
  YearPaper p;
  p.year = c.number;
  p.books = books_label(c.dir);
  p.label = books_label(c.kept);
  p.paper = c.paper_size;
  std::string as_text;
  const bool made = make_year_paper(into, p, as_text, why);
  if (!as_text.empty())
    say(stderr, "proplex: the reports of %s are kept as text, not PDF: %s\n", c.year.c_str(), as_text.c_str());
  return made;
}

// The year's copy made beside the books: true, or false and said.
bool keep_copy(Close& c) {
  // Another user's copy in the making, or a link, is neither used nor removed.
  if (std::string theirs = records::close_year::not_ours(c.fs, "." + c.year + ".closing"); !theirs.empty()) {
    say(stderr, "%s%s; nothing was changed\n", c.cannot.c_str(), theirs.c_str());
    return false;
  }
  std::string failed;
  const auto rent_copied = [&c](const std::string& name, const char* bytes, size_t n) {
    if (name == records::kRentFile) c.copied.add(bytes, n);
  };
  host::FillCopy paper;
  if (c.paper) paper = [&c](int into, std::string& why) { return keep_paper(c, into, why); };
  if (!host::keep_year_copy(c.fs.folder(), c.year, failed, rent_copied, paper)) {
    say(stderr, "%sthe copy in %s could not be made: %s; nothing was changed\n", c.cannot.c_str(), c.kept.c_str(),
        failed.c_str());
    return false;
  }
  return true;
}

// Every amount but the monthly rent set to 0: true, or false and said.
bool zero(const Close& c) {
  try {
    records::close_year::close_books(c.fs, c.number, c.copied);
    return true;
  } catch (const std::exception& e) {
    say(stderr,
        "proplex: the close of %s was cut short (%s); its copy is kept in %s: give the same "
        "command again to finish it\n",
        c.year.c_str(), failure_text(e).c_str(), c.kept.c_str());
    return false;
  }
}

void say_closed(const Close& c, bool resumed) {
  if (resumed) say_finished(c.dir, c.number);
  else
    say(stdout, "proplex: %s closed: its books are kept, read-only, in %s; every amount but the monthly rent is now 0\n",
        c.year.c_str(), c.kept.c_str());
}

}  // namespace

int close_year(const host::Options& o, pc::Clock& clock) {
  BoundFolder folder;
  if (!bind_folder(o.data_named_by, o.data_dir, folder)) return kBadUsage;
  Close c{o.close_year, std::stoi(o.close_year), folder.path, folder.path + "/" + o.close_year,
          "proplex: cannot close " + o.close_year + ": ", *folder.disk};
  c.paper = !o.no_paper;
  c.paper_size = o.paper;
  if (!may_be_written(folder, c.cannot)) return kBadUsage;
  if (!time_to_close(c, clock)) return 1;
  int finished = 0;
  if (int status = settle(c, finished)) return status;
  app::BooksReader books(c.fs, c.dir);
  if (!may_close(c, books)) return 1;
  const Before before = closed_before(c, finished);
  if (before == Before::kDone) return 0;
  if (before == Before::kRefused) return 1;
  const bool resumed = before == Before::kCutShort;
  if (!o.yes) {
    if (int status = ask(c, books, resumed)) return status;
  }
  if (!resumed && !keep_copy(c)) return 1;
  if (!zero(c)) return 1;
  say_closed(c, resumed);
  return 0;
}

namespace {

int close_year_now(const host::Options& o) {
  host::RealClock clock;
  return close_year(o, clock);
}

}  // namespace

const Command kCloseYear = {host::Action::kCloseYear, "--close-year", close_year_now};

}  // namespace app::commands
