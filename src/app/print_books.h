// Reports printed from the command line, without the screen: the books of
// one or more folders seen as one set of books (app/books_view.h), then the
// report run on an emulated PC that nobody watches, so that the bytes that
// reach the printer are exactly those the menus print.
#pragma once
#include <string>

#include "pc/clock.h"
#include "pc/filesystem.h"
#include "pc/printer.h"

namespace app {

// True when report is one the command line can print: "bookkeeping" (all
// units), "entries", or "unit:NAME" (the one-unit report of each unit of
// that name).
bool known_report(const std::string& report);

// Prints report from the books on disk to printer, copies times where the
// report has copies. False, with a one-line reason, when the unit is not
// there or the printer or the disk failed (what went out stays printed).
bool print_report(pc::Clock& clock, pc::FileSystem& disk, pc::Printer& printer, const std::string& report, int copies,
                  std::string& error);

}  // namespace app
