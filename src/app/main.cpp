// proplex: reads the command line, binds a disk to the folder of the
// books, builds the emulated PC on the real terminal, that disk and the
// printer, and runs the program; or, without the screen, prints the help or
// the version, makes the sample books, exports the books as CSV, prints a
// report or closes a year.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/closing.h"
#include "app/books_reader.h"
#include "app/books_view.h"
#include "app/demo.h"
#include "app/export.h"
#include "app/open_folder.h"
#include "app/print_books.h"
#include "app/program.h"
#include "host/erased_copy.h"
#include "host/job_tally.h"
#include "host/options.h"
#include "host/shown.h"
#include "host/posix_fs.h"
#include "host/printer_io.h"
#include "host/printers.h"
#include "host/real_clock.h"
#include "host/sound.h"
#include "host/terminal.h"
#include "pc/machine.h"
#include "pc/printer.h"
#include "records/close_year.h"
#include "records/records.h"
#include "records/settle.h"

#ifndef PROPLEX_VERSION
#define PROPLEX_VERSION "3.0"
#endif

namespace {

constexpr int kBadUsage = 2;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

host::Environment environment() {
  host::Environment e;
  e.home = env("HOME");
  std::error_code ec;
  e.cwd = std::filesystem::current_path(ec).string();
  e.printer = env("PROPLEX_PRINTER");
  e.data = env("PROPLEX_DATA");
  e.no_color = env("NO_COLOR");
  return e;
}

// One line for the user on out, printf's way: a name or an argument from
// outside may hold control characters, which are shown escaped.
[[gnu::format(printf, 2, 3)]] void say(std::FILE* out, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  std::fprintf(out, "%s\n", host::shown(line).c_str());
}

int usage_error(const std::string& line) {
  say(stderr, "%s", line.c_str());
  say(stderr, "%s\n", host::kTryHelp);
  return kBadUsage;
}

// A folder of books, bound: the disk that reaches its files, and its name.
struct BoundFolder {
  std::unique_ptr<host::PosixFileSystem> disk;
  std::string path;  // absolute, as the system names it (its symbolic links followed)
};

// The name the system gives the folder at dir (the current one when empty).
std::string system_name(const std::string& dir) {
  char* real = ::realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  std::error_code ec;
  if (!real) return dir.empty() ? std::filesystem::current_path(ec).string() : dir;
  std::string name = real;
  std::free(real);
  return name;
}

// The folder of the books (the current one when dir is empty) bound to a
// disk; false (and said) when it cannot be used. named_by is the option or
// the variable that named it.
bool bind_folder(const std::string& named_by, const std::string& dir, BoundFolder& out) {
  out.disk = std::make_unique<host::PosixFileSystem>(dir.empty() ? "." : dir);
  if (int e = out.disk->status()) {
    const std::string why = (dir.empty() ? "." : dir) + ": " + std::strerror(-e);
    if (dir.empty()) usage_error("proplex: the current folder cannot be used: " + why);
    else if (named_by.rfind("--", 0) == 0)
      usage_error("proplex: option '" + named_by + "' needs a folder that can be used: " + why);
    else usage_error("proplex: " + named_by + " names a folder that cannot be used: " + why);
    return false;
  }
  out.path = system_name(dir);
  return true;
}

bool has_books(pc::FileSystem& fs) {
  return fs.stat(records::kCountFile).exists || fs.stat(records::kRentFile).exists;
}

// ---- The books of several folders: --export, --print, --year ----

struct Folder {
  std::string path;   // absolute
  std::string typed;  // as given: it names the books in the CSV
};

// The folders whose books are read: every --data in order, or the data
// folder in use; with --year, the folder of that year inside each.
std::vector<Folder> folders_of(const host::Options& o) {
  std::vector<Folder> out;
  for (size_t i = 0; i < o.data_dirs.size(); ++i) out.push_back({o.data_dirs[i], o.data_dirs_typed[i]});
  if (out.empty()) {
    std::error_code ec;
    out.push_back({o.data_dir.empty() ? std::filesystem::current_path(ec).string() : o.data_dir, "."});
  }
  if (!o.year.empty()) {
    for (Folder& f : out) {
      f.path += "/" + o.year;
      f.typed += "/" + o.year;
    }
  }
  return out;
}

bool is_year(const std::string& s) {
  return s.size() == 4 && s.find_first_not_of("0123456789") == std::string::npos && s >= "1900";
}

// How paper names the books of a folder: the folder's name; for a closed
// year (a folder named by its year inside the books) the books' and the year.
std::string books_label(const std::string& path) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  if (p.filename().empty()) p = p.parent_path();
  std::string name = p.filename().string();
  std::error_code ec;
  std::filesystem::path books = p.parent_path();
  if (is_year(name) && std::filesystem::exists(books / records::kCountFile, ec)) {
    return books.filename().string() + " " + name;
  }
  return name.empty() ? p.string() : name;
}

std::string books_label(const std::vector<Folder>& folders) {
  std::string out;
  for (const Folder& f : folders) out += (out.empty() ? "" : ", ") + books_label(f.path);
  return out;
}

// The books of each folder, each on a disk of its own, opened for reading
// with their locks held, in the order given; 0, or the exit status when one
// cannot be (and said, in one line that begins with doing).
struct OpenedBooks {
  std::vector<BoundFolder> folders;
  std::vector<std::unique_ptr<app::BooksReader>> readers;
};

// Two names of one folder would read its books twice: 0, or kBadUsage (and
// said, both names as typed).
int each_folder_once(const std::vector<Folder>& folders, const std::vector<BoundFolder>& bound) {
  for (size_t i = 0; i < bound.size(); ++i) {
    const pc::FileInfo a = bound[i].disk->stat(".");
    for (size_t j = 0; j < i; ++j) {
      const pc::FileInfo b = bound[j].disk->stat(".");
      if (a.device != b.device || a.inode != b.inode) continue;
      say(stderr, "proplex: '%s' and '%s' name the same folder, whose books would count twice: give it once\n",
                   folders[j].typed.c_str(), folders[i].typed.c_str());
      return kBadUsage;
    }
  }
  return 0;
}

int open_folders(const host::Options& o, const std::vector<Folder>& folders, const std::string& doing,
                 const std::string& then, OpenedBooks& opened) {
  const std::string named_by = !o.year.empty() ? "--year" : o.data_dirs.empty() ? o.data_named_by : "--data";
  for (const Folder& f : folders) {
    opened.folders.emplace_back();
    if (!bind_folder(named_by, f.path, opened.folders.back())) return kBadUsage;
  }
  if (int status = each_folder_once(folders, opened.folders)) return status;
  for (size_t i = 0; i < folders.size(); ++i) {
    BoundFolder& f = opened.folders[i];
    if (app::open_to_all(*f.disk)) say(stderr, "proplex: %s\n", app::open_to_all_reason(f.path).c_str());
    std::string error;
    const std::string which = folders.size() > 1 ? " of " + folders[i].typed : "";
    opened.readers.push_back(std::make_unique<app::BooksReader>(*f.disk));
    if (!opened.readers.back()->open(then, error)) {
      say(stderr, "proplex: %s%s: %s\n", doing.c_str(), which.c_str(), error.c_str());
      return opened.readers.back()->lock_refused() ? app::kStatusBooksInUse : 1;
    }
  }
  return 0;
}

int export_books(const host::Options& o) {
  const std::vector<Folder> folders = folders_of(o);
  OpenedBooks opened;
  if (int status = open_folders(o, folders, "cannot export the books", "export", opened)) return status;
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string error;
    if (!app::check_amounts(*opened.readers[i], error)) {
      say(stderr, "proplex: cannot export the books%s: %s\n",
                   folders.size() > 1 ? (" of " + folders[i].typed).c_str() : "", error.c_str());
      return 1;
    }
  }
  std::FILE* out = o.output.empty() ? stdout : std::fopen(o.output.c_str(), "wb");
  if (!out) {
    say(stderr, "proplex: cannot write %s: %s\n", o.output.c_str(), std::strerror(errno));
    return 1;
  }
  // Written as it is read; a failure to write stops at once.
  int err = 0;
  app::CsvSink sink = [&](std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), out) == piece.size()) return true;
    err = errno;
    return false;
  };
  const bool several = folders.size() > 1;
  bool ok = sink(app::csv_header(several));
  std::string error;
  for (size_t i = 0; ok && i < folders.size(); ++i) {
    ok = app::write_rows(*opened.readers[i], sink, several ? &folders[i].typed : nullptr, error);
  }
  if (ok && std::fflush(out) != 0) {
    ok = false;
    err = errno;
  }
  if (out != stdout && std::fclose(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    std::string why = err != 0 ? std::strerror(err) : error;
    say(stderr, "proplex: cannot write %s: %s\n", o.output.empty() ? "the CSV" : o.output.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

std::string report_name(const std::string& report) {
  if (report == "bookkeeping") return "the bookkeeping report";
  if (report == "entries") return "the entries report";
  return "the report of unit '" + report.substr(report.find(':') + 1) + "'";
}

// --print: the report of the books of every folder, without the screen.
int print_books(const host::Options& o) {
  const std::vector<Folder> folders = folders_of(o);
  const std::string doing = "cannot print " + report_name(o.print_report);
  OpenedBooks opened;
  if (int status = open_folders(o, folders, doing, "print", opened)) return status;
  // Each books read where they are, one after another, none copied.
  app::BooksView books;
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string error;
    if (!books.add(*opened.readers[i], error)) {
      say(stderr, "proplex: %s: %s\n", doing.c_str(), error.c_str());
      return 1;
    }
  }
  // The default printer file lies beside the (first) books, as when the menus print.
  std::unique_ptr<pc::Printer> printer;
  try {
    printer = host::make_printer(o.printer, o.paper, books_label(folders), opened.folders.front().disk->folder());
  } catch (const host::BadPrinter& e) {
    return usage_error(std::string("proplex: ") + e.what());
  }
  // The destination's own reason makes the one line said on a failure.
  std::string reason;
  host::set_printer_log([&reason](const std::string& line) { reason = line; });
  host::RealClock clock;
  std::string error;
  bool ok = app::print_report(clock, books, *printer, o.print_report, o.copies, error);
  printer.reset();
  host::set_printer_log({});
  if (!ok) {
    say(stderr, "proplex: %s: %s\n", doing.c_str(), (reason.empty() ? error : reason).c_str());
    return 1;
  }
  return 0;
}

// Books every user may write to are never written: false, and said after
// `cannot`, when the books of folder are such.
bool may_be_written(BoundFolder& folder, const std::string& cannot) {
  if (!app::open_to_all(*folder.disk)) return true;
  say(stderr, "%s%s; nothing was changed\n", cannot.c_str(), app::open_to_all_reason(folder.path).c_str());
  return false;
}

// ---- --close-year: the year kept beside the books, then its amounts zeroed ----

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

// Finishes a close cut short (said, and its year in finished), then an
// update's; false when either cannot be, said with cannot before it.
bool settled(pc::FileSystem& fs, const std::string& dir, const std::string& cannot, int& finished) {
  finished = 0;
  try {
    records::settle_books(fs, &finished);
  } catch (const std::exception& e) {
    if (finished) say_finished(dir, finished);
    say(stderr, "%s%s; nothing %swas changed\n", cannot.c_str(), failure_text(e).c_str(),
                 finished ? "else " : "");
    return false;
  }
  if (finished) say_finished(dir, finished);
  return true;
}

int close_year(const host::Options& o, BoundFolder& books_folder) {
  const std::string& year = o.close_year;
  const std::string& dir = books_folder.path;
  const std::string kept = dir + "/" + year;
  const std::string cannot = "proplex: cannot close " + year + ": ";
  host::PosixFileSystem& fs = *books_folder.disk;
  if (!may_be_written(books_folder, cannot)) return kBadUsage;
  // A year not yet begun has nothing to keep: its books are still to be written.
  host::RealClock clock;
  const int this_year = clock.local_time().tm_year + 1900;
  if (std::stoi(year) > this_year) {
    say(stderr, "%sit has not begun (this is %d); nothing was changed\n", cannot.c_str(), this_year);
    return 1;
  }
  std::string why;
  if (int refused = app::open_books(fs, why)) {
    say(stderr, "%s%s\n", cannot.c_str(), why.c_str());
    return refused;
  }
  int finished = 0;
  if (!settled(fs, dir, cannot, finished)) return 1;
  app::BooksReader books(fs);
  if (!books.check("close the year", why)) {
    say(stderr, "%s%s\n", cannot.c_str(), why.c_str());
    return 1;
  }
  for (const char* name : {records::kRentFile, records::kCountFile, "."}) {
    if (int r = fs.access(name, true); r != 0 && r != -ENOENT) {
      say(stderr, "%sthe books here may not be changed (%s: %s); nothing was changed\n", cannot.c_str(), name,
                   std::strerror(-r));
      return 1;
    }
  }
  // Closed twice: refused, unless the copy is the books themselves, as a
  // close cut short after its copy leaves them (then it goes on from there),
  // or the books are the copy closed (then there is nothing to do).
  bool resumed = false;
  if (const pc::FileInfo there = fs.stat(year); there.exists || there.is_link) {
    if (!there.is_dir) {
      say(stderr, "%s%s is there and is no folder; nothing was changed\n", cannot.c_str(), kept.c_str());
      return 1;
    }
    if (host::holds_books(fs.folder(), year)) {
      if (records::close_year::closed_from(fs, std::stoi(year))) {
        if (finished != std::stoi(year))
          say(stdout, "proplex: %s is closed already: its books are kept in %s; nothing was changed\n", year.c_str(),
                      kept.c_str());
        return 0;
      }
      if (!host::same_books(fs.folder(), year)) {
        say(stderr, "%s%s holds books already (the year was closed before); nothing was changed\n",
                     cannot.c_str(), kept.c_str());
        return 1;
      }
      resumed = true;
    }
  }
  if (!o.yes) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
      return usage_error("proplex: option '--close-year' changes the books: with no terminal to ask on, add '--yes'");
    }
    std::string plan = "Close " + year + " of the books in " + host::shown(dir) + " (" + std::to_string(books.count()) +
                       (books.count() == 1 ? " unit" : " units") + "):\n" +
                       (resumed ? "  the copy in " + host::shown(kept) + " is there already, and is kept;\n"
                                : "  keep them as they stand, read-only, in " + host::shown(kept) + ";\n") +
                       "  then set every amount to 0 but the monthly rent; names, tenants,\n"
                       "  addresses and print tags stay.\n"
                       "Close the year? (y/N) ";
    if (!confirmed(plan)) {
      say(stderr, "proplex: %s was not closed; nothing was changed\n", year.c_str());
      return 1;
    }
  }
  if (!resumed) {
    // Another user's copy in the making, or a link, is neither used nor removed.
    if (std::string theirs = records::close_year::not_ours(fs, "." + year + ".closing"); !theirs.empty()) {
      say(stderr, "%s%s; nothing was changed\n", cannot.c_str(), theirs.c_str());
      return 1;
    }
    std::string failed;
    if (!host::keep_year_copy(fs.folder(), year, failed)) {
      say(stderr, "%sthe copy in %s could not be made: %s; nothing was changed\n", cannot.c_str(),
                   kept.c_str(), failed.c_str());
      return 1;
    }
  }
  try {
    records::close_year::close_books(fs, std::stoi(year));
  } catch (const std::exception& e) {
    say(stderr,
                 "proplex: the close of %s was cut short (%s); its copy is kept in %s: give the same "
                 "command again to finish it\n",
                 year.c_str(), failure_text(e).c_str(), kept.c_str());
    return 1;
  }
  if (resumed) say_finished(dir, std::stoi(year));
  else
    say(stdout, "proplex: %s closed: its books are kept, read-only, in %s; every amount but the monthly rent is now 0\n",
                year.c_str(), kept.c_str());
  return 0;
}

// The sample books in the current folder, unless it already holds books.
// --repair: the count made anew from RENT.XD's units when the count file is
// missing or damaged, under the journal; a sound one is left alone.
int repair_books(BoundFolder& books) {
  host::PosixFileSystem& fs = *books.disk;
  if (!may_be_written(books, "proplex: cannot repair the books: ")) return kBadUsage;
  std::string why;
  if (int refused = app::open_books(fs, why)) {
    // A journal left alone first needs what its line says; the repair can follow.
    say(stderr, "proplex: cannot repair the books: %s%s\n", why.c_str(),
        refused == app::kStatusForeignJournal ? "; then run proplex --repair again" : "");
    return refused;
  }
  host::RealClock clock;
  pc::MemoryPrinter printer;
  pc::Machine machine(clock, fs, printer, pc::Machine::Options{});
  console::Console con(machine);
  try {
    bool changed = false;
    std::string said = records::repair_count(con, changed);
    say(stderr, "proplex: %s\n", said.c_str());
    return 0;
  } catch (const console::Failure& f) {
    const records::Trouble t = records::trouble_of(con, f);
    say(stderr, "proplex: cannot repair the books: %s (%s: %s); %s\n", t.what.c_str(), f.what(),
                 f.detail.c_str(), t.then.c_str());
    return 1;
  }
}

bool make_demo(const std::string& dir, pc::FileSystem& fs) {
  host::RealClock clock;
  if (has_books(fs)) {
    say(stderr, "proplex: %s already holds books; they are left as they are\n", dir.c_str());
    return true;
  }
  pc::MemoryPrinter printer;
  pc::Machine machine(clock, fs, printer, pc::Machine::Options{});
  console::Console con(machine);
  try {
    app::write_demo_books(con);
  } catch (const console::Failure& f) {
    say(stderr, "proplex: cannot write the sample books in %s: %s %s\n", dir.c_str(), f.what(),
                 f.detail.c_str());
    return false;
  }
  say(stderr, "proplex: sample books made in %s\n", dir.c_str());
  return true;
}

// The speaker's sound device for --sound (auto, bell or off): null for off;
// the terminal's bell where no device plays.
std::unique_ptr<pc::SoundSink> make_sound(const std::string& mode, host::Terminal& terminal) {
  auto ring = [&terminal] { terminal.ring_bell(); };
  if (mode == "off") return nullptr;
  if (mode == "bell") return host::make_bell_sound(ring);
  return host::make_auto_sound(ring);
}

// What the screen runs on: the books' disk, or in a folder every user may
// write to, the same disk that only reads.
struct ScreenDisk {
  explicit ScreenDisk(BoundFolder& books) : posix(*books.disk), read_only(posix), open_to_all(app::open_to_all(posix)) {}
  pc::FileSystem& disk() { return open_to_all ? static_cast<pc::FileSystem&>(read_only) : posix; }
  host::PosixFileSystem& posix;
  pc::ReadOnlyFileSystem read_only;
  bool open_to_all;
};

// Clears away what erases stopped in the middle of left of their copies,
// for the closing lines to tell.
void clear_erased_copies(pc::FileSystem& disk, const std::string& root, app::Outcome& outcome) {
  host::PartialCopies found = host::clear_partial_copies(disk, root);
  outcome.partial_copies_removed = std::move(found.removed);
  outcome.partial_copies_left = std::move(found.left);
}

int run_program(const host::Options& o, BoundFolder& books) {
  host::TerminalOptions topts;
  topts.mono = o.mono;
  topts.center = !o.no_center;
  topts.title = "Proplex - " + books_label(books.path) +
                (o.year.empty() ? "" : " (closed, read-only)");
  const std::string erased_root = host::data_home().empty() ? "" : host::data_home() + "/erased";

  std::unique_ptr<pc::Printer> destination;
  try {
    destination = host::make_printer(o.printer, o.paper, books_label(books.path), books.disk->folder());
  } catch (const host::BadPrinter& e) {
    return usage_error(std::string("proplex: ") + e.what());
  }
  host::JobTally printer(*destination);

  // The terminal is given back before anything more is said on standard error.
  int stop_signal = 0;
  int status = 0;
  app::Outcome outcome;
  outcome.folder = books.path;
  try {
    host::RealClock clock;
    ScreenDisk screen_disk(books);
    pc::FileSystem& fs = screen_disk.disk();
    outcome.open_to_all = screen_disk.open_to_all;
    std::string refusal;
    if (int refused = app::open_books(fs, refusal)) {
      say(stderr, "proplex: %s\n", refusal.c_str());
      return refused;
    }
    clear_erased_copies(*books.disk, erased_root, outcome);
    host::Terminal terminal(topts);
    std::unique_ptr<pc::SoundSink> sound = make_sound(o.sound, terminal);  // goes before the terminal does
    pc::Machine machine(clock, fs, printer, pc::Machine::Options{terminal.monochrome()});
    machine.set_front_end(&terminal);
    machine.set_sound(sound.get());
    app::Program program(machine);
    program.keep_erased_copy = [&fs, &erased_root, &outcome](std::string& kept_in, std::string& why) {
      bool kept = host::keep_erased_copy(fs, erased_root, std::time(nullptr), kept_in, why);
      if (!kept_in.empty()) outcome.erased_copies.push_back(kept_in);
      return kept;
    };
    try {
      status = app::run(program);
      terminal.finish(machine);
    } catch (const host::TerminalStop& stop) {
      // Asked to end at once: what is open is closed, as on the normal exit.
      stop_signal = stop.signal;
      try {
        if (program.con.in_print_job()) program.con.abandon_print_job();
        program.con.close_all();
      } catch (const console::Failure&) {
      }
    }
    outcome.books = has_books(fs);
    outcome.log = terminal.log_path();
  } catch (const std::exception& e) {
    // No terminal to take, or a fault: the terminal is already given back.
    say(stderr, "proplex: %s\n", e.what());
    return 1;
  }
  // Below the last screen: what the user needs to know of this run.
  outcome.jobs_printed = printer.printed();
  outcome.jobs_failed = printer.failed();
  outcome.destination = host::destination_words(o.printer, outcome.folder);
  for (const std::string& line : app::closing_lines(outcome)) say(stderr, "%s\n", line.c_str());
  if (stop_signal) {
    say(stderr, "proplex: ended by %s\n", strsignal(stop_signal));
    return 128 + stop_signal;
  }
  return status;
}

// What the command line asks, done: the exit status.
int run_options(const host::Parsed& parsed) {
  const host::Options& o = parsed.options;
  BoundFolder books;
  switch (parsed.action) {
    case host::Action::kError: return usage_error(parsed.error);
    case host::Action::kHelp: std::fputs(host::kHelpText, stdout); return 0;
    case host::Action::kVersion: std::printf("proplex %s\n", PROPLEX_VERSION); return 0;
    case host::Action::kExport: return export_books(o);
    case host::Action::kPrint: return print_books(o);
    case host::Action::kCloseYear:
      if (!bind_folder(o.data_named_by, o.data_dir, books)) return kBadUsage;
      return close_year(o, books);
    case host::Action::kRepair:
      if (!bind_folder(o.data_named_by, o.data_dir, books)) return kBadUsage;
      return repair_books(books);
    case host::Action::kDemo: {
      std::error_code ec;
      std::filesystem::create_directories(o.demo_dir, ec);
      if (!bind_folder("--demo", o.demo_dir, books)) return kBadUsage;
      if (!has_books(*books.disk) && !may_be_written(books, "proplex: cannot make the sample books: ")) return kBadUsage;
      if (!make_demo(o.demo_dir, *books.disk)) return 1;
      return run_program(o, books);
    }
    case host::Action::kRun:
      // A closed year opens as read-only books do.
      if (!o.year.empty() && !bind_folder("--year", folders_of(o).front().path, books)) return kBadUsage;
      if (o.year.empty() && !bind_folder(o.data_named_by, o.data_dir, books)) return kBadUsage;
      return run_program(o, books);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Past the file size limit (ulimit -f) a write is to fail with EFBIG, which
  // the program tells like a full disk, not to end it with the books half
  // written and the terminal left raw.
  std::signal(SIGXFSZ, SIG_IGN);
  // Whatever is thrown and not caught on its way (memory that ran out, a
  // fault of a library) ends the program with a line, never an abort.
  try {
    return run_options(host::parse_options(std::vector<std::string>(argv, argv + argc), environment()));
  } catch (const std::bad_alloc&) {
    std::fputs("proplex: out of memory\n", stderr);
  } catch (const std::exception& e) {
    say(stderr, "proplex: %s\n", e.what());
  } catch (...) {
    std::fputs("proplex: an unexpected failure ended the program\n", stderr);
  }
  return 1;
}
