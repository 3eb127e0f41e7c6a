// proplex: reads the command line, moves into the folder of the books,
// builds the emulated PC on the real terminal, disk and printer, and runs
// the program; or, without the screen, prints the help or the version,
// makes the sample books, or exports the books as CSV.
#include <unistd.h>

#include <cerrno>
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
#include "app/demo.h"
#include "app/export.h"
#include "app/program.h"
#include "host/erased_copy.h"
#include "host/job_tally.h"
#include "host/options.h"
#include "host/posix_fs.h"
#include "host/printers.h"
#include "host/real_clock.h"
#include "host/terminal.h"
#include "pc/machine.h"
#include "pc/printer.h"
#include "records/records.h"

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

int usage_error(const std::string& line) {
  std::fprintf(stderr, "%s\n%s\n", line.c_str(), host::kTryHelp);
  return kBadUsage;
}

// Into the folder of the books; false (and said) when it cannot be used.
// named_by is the option or the variable that named it.
bool enter_folder(const std::string& named_by, const std::string& dir) {
  if (dir.empty() || ::chdir(dir.c_str()) == 0) return true;
  const std::string why = dir + ": " + std::strerror(errno);
  if (named_by.rfind("--", 0) == 0) usage_error("proplex: option '" + named_by + "' needs a folder that can be used: " + why);
  else usage_error("proplex: " + named_by + " names a folder that cannot be used: " + why);
  return false;
}

bool has_books(pc::FileSystem& fs) {
  return fs.stat(records::kCountFile).exists || fs.stat(records::kRentFile).exists;
}

int export_books(const host::Options& o) {
  host::PosixFileSystem fs;
  std::string csv, error;
  if (!app::export_csv(fs, csv, error)) {
    std::fprintf(stderr, "proplex: cannot export the books: %s\n", error.c_str());
    return 1;
  }
  std::FILE* out = o.output.empty() ? stdout : std::fopen(o.output.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "proplex: cannot write %s: %s\n", o.output.c_str(), std::strerror(errno));
    return 1;
  }
  bool ok = std::fwrite(csv.data(), 1, csv.size(), out) == csv.size();
  ok = std::fflush(out) == 0 && ok;
  int err = errno;
  if (out != stdout) ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "proplex: cannot write %s: %s\n", o.output.empty() ? "the CSV" : o.output.c_str(),
                 std::strerror(err));
    return 1;
  }
  return 0;
}

// The sample books in the current folder, unless it already holds books.
bool make_demo(const std::string& dir) {
  host::RealClock clock;
  host::PosixFileSystem fs;
  if (has_books(fs)) {
    std::fprintf(stderr, "proplex: %s already holds books; they are left as they are\n", dir.c_str());
    return true;
  }
  pc::MemoryPrinter printer;
  pc::Machine machine(clock, fs, printer, pc::Machine::Options{});
  console::Console con(machine);
  try {
    app::write_demo_books(con);
  } catch (const console::Failure& f) {
    std::fprintf(stderr, "proplex: cannot write the sample books in %s: %s %s\n", dir.c_str(), f.what(),
                 f.detail.c_str());
    return false;
  }
  std::fprintf(stderr, "proplex: sample books made in %s\n", dir.c_str());
  return true;
}

int run_program(const host::Options& o) {
  host::TerminalOptions topts;
  topts.mono = o.mono;
  topts.sound = o.sound;
  const std::string erased_root = host::data_home().empty() ? "" : host::data_home() + "/erased";

  std::unique_ptr<pc::Printer> destination;
  try {
    destination = host::make_printer(o.printer, o.paper);
  } catch (const host::BadPrinter& e) {
    return usage_error(std::string("proplex: ") + e.what());
  }
  host::JobTally printer(*destination);

  // The terminal is given back before anything more is said on standard error.
  int stop_signal = 0;
  int status = 0;
  app::Outcome outcome;
  std::error_code ec;
  outcome.folder = std::filesystem::current_path(ec).string();
  try {
    host::RealClock clock;
    host::PosixFileSystem fs;
    std::string refusal;
    if (int refused = app::open_books(fs, refusal)) {
      std::fprintf(stderr, "proplex: %s\n", refusal.c_str());
      return refused;
    }
    host::Terminal terminal(topts);
    pc::Machine machine(clock, fs, printer, pc::Machine::Options{terminal.monochrome()});
    machine.set_front_end(&terminal);
    machine.set_sound(terminal.sound());
    app::Program program(machine);
    program.keep_erased_copy = [&erased_root, &outcome] {
      std::string kept_in;
      std::string why = host::keep_erased_copy(erased_root, std::time(nullptr), kept_in);
      if (!kept_in.empty()) outcome.erased_copies.push_back(kept_in);
      return why;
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
    std::fprintf(stderr, "proplex: %s\n", e.what());
    return 1;
  }
  // Below the last screen: what the user needs to know of this run.
  outcome.jobs_printed = printer.printed();
  outcome.jobs_failed = printer.failed();
  outcome.destination = host::destination_words(o.printer, outcome.folder);
  for (const std::string& line : app::closing_lines(outcome)) std::fprintf(stderr, "%s\n", line.c_str());
  if (stop_signal) {
    std::fprintf(stderr, "proplex: ended by %s\n", strsignal(stop_signal));
    return 128 + stop_signal;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  host::Parsed parsed = host::parse_options(std::vector<std::string>(argv, argv + argc), environment());
  const host::Options& o = parsed.options;
  switch (parsed.action) {
    case host::Action::kError: return usage_error(parsed.error);
    case host::Action::kHelp: std::fputs(host::kHelpText, stdout); return 0;
    case host::Action::kVersion: std::printf("proplex %s\n", PROPLEX_VERSION); return 0;
    case host::Action::kExport:
      if (!enter_folder(o.data_named_by, o.data_dir)) return kBadUsage;
      return export_books(o);
    case host::Action::kDemo: {
      std::error_code ec;
      std::filesystem::create_directories(o.demo_dir, ec);
      if (!enter_folder("--demo", o.demo_dir)) return kBadUsage;
      if (!make_demo(o.demo_dir)) return 1;
      return run_program(o);
    }
    case host::Action::kRun:
      if (!enter_folder(o.data_named_by, o.data_dir)) return kBadUsage;
      return run_program(o);
  }
  return 1;
}
