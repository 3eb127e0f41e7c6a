// The screen (no command asked for) [--data DIR] [--year YEAR] [-p DEST]
// [--mono] [--sound MODE] [--no-center]: the program on the real terminal,
// the books' disk and the printer, until the exit screen; then what the
// user needs to know of the run, below the last screen. Exit status: 0
// after the exit screen; 1 after a failure; 2 for a folder that cannot be
// used or a printer destination that cannot be; 3 when another copy has
// the books; 4 when a file at the journal's name is not this user's, or of
// other books; 128 + the signal that ended it.
#include <cstring>
#include <ctime>
#include <memory>

#include "app/closing.h"
#include "app/commands/commands.h"
#include "app/open_folder.h"
#include "app/program.h"
#include "host/disk/erased_copy.h"
#include "host/printing/job_tally.h"
#include "host/printing/printer_check.h"
#include "host/printing/printers.h"
#include "host/real_clock.h"
#include "host/sound/sound.h"
#include "host/terminal/terminal.h"
#include "pc/machine.h"

namespace app::commands {
namespace {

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

host::TerminalOptions terminal_options(const host::Options& o, const BoundFolder& books) {
  host::TerminalOptions topts;
  topts.mono = o.mono;
  topts.center = !o.no_center;
  topts.title = "Proplex - " + books_label(books.path) + (o.year.empty() ? "" : " (closed, read-only)");
  return topts;
}

// How a run on the terminal ended.
struct Ended {
  int status = 0;       // the program's exit status
  int stop_signal = 0;  // the signal that asked it to end at once, or 0
  bool refused = false; // the start was refused, and said: status tells why
};

// The program run on the terminal to its end; what the closing lines tell
// goes into outcome. A refused start is said before the terminal is taken.
Ended run_on_terminal(const host::Options& o, BoundFolder& books, pc::Printer& printer, app::Outcome& outcome) {
  const std::string erased = erased_root();
  Ended ended;
  host::RealClock clock;
  ScreenDisk screen_disk(books);
  pc::FileSystem& fs = screen_disk.disk();
  outcome.open_to_all = screen_disk.open_to_all;
  std::string refusal;
  if (int refused = app::open_books(fs, refusal, books.path)) {
    say(stderr, "proplex: %s\n", refusal.c_str());
    return {refused, 0, true};
  }
  clear_erased_copies(*books.disk, erased, outcome);
  host::Terminal terminal(terminal_options(o, books));
  std::unique_ptr<pc::SoundSink> sound = make_sound(o.sound, terminal);  // goes before the terminal does
  pc::Machine machine(clock, fs, printer, pc::Machine::Options{terminal.monochrome()});
  machine.set_front_end(&terminal);
  machine.set_sound(sound.get());
  app::Program program(machine);
  program.keep_erased_copy = [&fs, &erased, &outcome](std::string& kept_in, std::string& why) {
    bool kept = host::keep_erased_copy(fs, erased, std::time(nullptr), kept_in, why);
    if (!kept_in.empty()) outcome.erased_copies.push_back(kept_in);
    return kept;
  };
  try {
    ended.status = app::run(program);
    terminal.finish(machine);
  } catch (const host::TerminalStop& stop) {
    // Asked to end at once: what is open is closed, as on the normal exit.
    ended.stop_signal = stop.signal;
    try {
      if (program.con.in_print_job()) program.con.abandon_print_job();
      program.con.close_all();
    } catch (const console::Failure&) {
    }
  }
  outcome.books = has_books(fs);
  outcome.log = terminal.log_path();
  return ended;
}

// The screen on the books of the folder in use; a closed year's opens as
// read-only books do.
int screen(const host::Options& o) {
  BoundFolder books;
  if (!o.year.empty() && !bind_folder("--year", folders_of(o).front().path, books)) return kBadUsage;
  if (o.year.empty() && !bind_folder(o.data_named_by, o.data_dir, books)) return kBadUsage;
  return run_screen(o, books);
}

}  // namespace

int run_screen(const host::Options& o, BoundFolder& books) {
  // Where a printer file or folder named without a path lands (the default
  // LPT1.TXT, a bare pdf) and a printer command starts: beside the books; a
  // closed year's folder is read-only, so beside the books it was kept from.
  BoundFolder kept_from;
  if (!o.year.empty() && !bind_folder(o.data_named_by, o.data_dir, kept_from)) return kBadUsage;
  const BoundFolder& printing = o.year.empty() ? books : kept_from;
  // A destination that cannot take a job is told now, not at the first print.
  if (std::string why; !host::check_printer(o.printer, printing.disk->folder(), why, host::PrintingFrom::kScreen)) {
    say(stderr, "proplex: %s\n", why.c_str());
    return kBadUsage;
  }
  std::unique_ptr<pc::Printer> destination;
  try {
    destination = host::make_printer(o.printer, o.paper, books_label(books.path), printing.disk->folder());
  } catch (const host::BadPrinter& e) {
    return usage_error(std::string("proplex: ") + e.what());
  }
  host::JobTally printer(*destination);
  // The terminal is given back before anything more is said on standard error.
  Ended ended;
  app::Outcome outcome;
  outcome.folder = books.path;
  outcome.closed_year = o.year;
  try {
    ended = run_on_terminal(o, books, printer, outcome);
  } catch (const std::exception& e) {
    // No terminal to take, or a fault: the terminal is already given back.
    say(stderr, "proplex: %s\n", e.what());
    return 1;
  }
  if (ended.refused) return ended.status;
  // Below the last screen: what the user needs to know of this run.
  outcome.jobs_printed = printer.printed();
  outcome.jobs_failed = printer.failed();
  outcome.destination = host::destination_words(o.printer, printing.path);
  for (const std::string& line : app::closing_lines(outcome)) say(stderr, "%s\n", line.c_str());
  if (ended.stop_signal) {
    say(stderr, "proplex: ended by %s\n", strsignal(ended.stop_signal));
    return 128 + ended.stop_signal;
  }
  return ended.status;
}

const Command kScreen = {host::Action::kRun, "the screen", screen};

}  // namespace app::commands
