// The commands of the command line, one file each, found through one
// table: the screen on the books, the sample books, the export, a report
// printed, a year closed, the count repaired, books brought in, the help
// and the version.
// A new command is a file here that defines its entry, and that entry in
// the table (commands.cpp); the option that asks for it is in the option
// table (host/options.cpp).
#pragma once
#include "app/commands/common.h"
#include "host/options.h"
#include "pc/clock.h"

namespace app::commands {

struct Command {
  host::Action action;  // what the command line asks for to run it
  const char* name;     // as the user knows it
  // Runs it on what the command line gave: the exit status.
  int (*run)(const host::Options& o);
};

extern const Command kScreen;     // screen.cpp
extern const Command kDemo;       // demo.cpp
extern const Command kExport;     // export.cpp
extern const Command kPrint;      // print.cpp
extern const Command kCloseYear;  // close_year.cpp
extern const Command kRepair;     // repair.cpp
extern const Command kImport;     // import.cpp
extern const Command kHelp;       // about.cpp
extern const Command kVersion;    // about.cpp

// Every command, in the order the help tells them.
const std::vector<const Command*>& command_table();

// The command that runs what the command line asks for; null for an error.
const Command* command_for(host::Action action);

// The screen on the bound books, as the screen and the sample books run it.
int run_screen(const host::Options& o, BoundFolder& books);

// The year's close as --close-year runs it, on the date clock gives (the
// command gives it the machine's own clock): the exit status.
int close_year(const host::Options& o, pc::Clock& clock);

}  // namespace app::commands
