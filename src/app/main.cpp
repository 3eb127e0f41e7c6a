// proplex: reads the few platform options, builds the emulated PC on the
// real terminal, disk and printer, and runs the program.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "app/program.h"
#include "host/posix_fs.h"
#include "host/printer_dest.h"
#include "host/real_clock.h"
#include "host/terminal.h"
#include "pc/machine.h"

#ifndef PROPLEX_VERSION
#define PROPLEX_VERSION "3.0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: proplex [OPTION]...\n"
    "Bookkeeping for rental units. The data files RENT.XD and PXMAXREC.XD are\n"
    "kept in the current directory.\n"
    "\n"
    "  --printer=DEST  where printed output goes: a file that it is appended to,\n"
    "                  or |COMMAND to pipe each print job to (such as |lp);\n"
    "                  default: the file LPT1.TXT in the current directory\n"
    "  --mono          a monochrome screen, whatever the terminal can show\n"
    "  --sound=MODE    the speaker: auto (default), bell, or off\n"
    "  --help          show this text and exit\n"
    "  --version       show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  std::string printer_dest = "LPT1.TXT";
  host::TerminalOptions topts;
  topts.sound = "auto";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("proplex %s\n", PROPLEX_VERSION);
      return 0;
    } else if (a == "--mono") {
      topts.mono = true;
    } else if (a.rfind("--printer=", 0) == 0 && a.size() > 10) {
      printer_dest = a.substr(10);
    } else if (a.rfind("--sound=", 0) == 0 && (a.substr(8) == "auto" || a.substr(8) == "bell" || a.substr(8) == "off")) {
      topts.sound = a.substr(8);
    } else {
      std::fprintf(stderr, "proplex: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  // The terminal is given back before anything more is said on standard error.
  int stop_signal = 0;
  int status = 0;
  try {
    host::RealClock clock;
    host::PosixFileSystem fs;
    host::DestinationPrinter printer(printer_dest);
    host::Terminal terminal(topts);
    pc::Machine machine(clock, fs, printer, pc::Machine::Options{terminal.monochrome()});
    machine.set_front_end(&terminal);
    machine.set_sound(terminal.sound());
    app::Program program(machine);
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
  } catch (const std::exception& e) {
    // No terminal to take, or a fault: the terminal is already given back.
    std::fprintf(stderr, "proplex: %s\n", e.what());
    return 1;
  }
  if (stop_signal) {
    std::fprintf(stderr, "proplex: ended by %s\n", strsignal(stop_signal));
    return 128 + stop_signal;
  }
  return status;
}
