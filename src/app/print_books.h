// Reports printed from the command line, without the screen: the books of
// one or more folders seen as one set of books (app/books_view.h), then the
// report run on an emulated PC that nobody watches, so that the bytes that
// reach the printer are exactly those the menus print.
#pragma once
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/filesystem.h"
#include "pc/printer.h"

namespace app {

// How a failure names the books of these folders: "the books in /a", "the
// books in /a, /b and /c".
std::string books_in(const std::vector<std::string>& folders);

// Prints report from the books on disk to printer, copies times where the
// report has copies. unit:NAME prints each unit that the search of the
// view finds for NAME typed (the same capitals, the same blanks). False,
// with a one-line reason, when no unit is found (the line names the books
// as books says them, books_in(), or "the books" where it is empty) or the
// printer or the disk failed (what went out stays printed).
bool print_report(pc::Clock& clock, pc::FileSystem& disk, pc::Printer& printer, const std::string& report, int copies,
                  std::string& error, const std::string& books = "");

}  // namespace app
