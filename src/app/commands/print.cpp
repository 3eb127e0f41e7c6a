// --print REPORT [--copies N] [--data DIR]... [--year YEAR] [-p DEST]: the
// bookkeeping report, the entries report or one unit's report of the books
// of every folder, printed without the screen. Exit status: 0 when printed;
// 1 when the books cannot be read or the printer fails; 2 for a printer
// destination that cannot be, or a folder that cannot be used or is named
// twice; 3 when another copy has the books.
#include <memory>

#include "app/books_view.h"
#include "app/commands/commands.h"
#include "app/print_books.h"
#include "host/printing/printer_io.h"
#include "host/printing/printer_check.h"
#include "host/printing/printers.h"
#include "host/real_clock.h"
#include "pc/printer.h"

namespace app::commands {
namespace {

std::string report_name(const std::string& report) {
  if (report == "bookkeeping") return "the bookkeeping report";
  if (report == "entries") return "the entries report";
  return "the report of unit '" + report.substr(report.find(':') + 1) + "'";
}

int print_books(const host::Options& o) {
  const std::vector<Folder> folders = folders_of(o);
  const std::string doing = "cannot print " + report_name(o.print_report);
  OpenedBooks opened;
  if (int status = open_folders(o, folders, doing, "print", opened)) return status;
  // The default printer file lies beside the (first) books, as when the menus print.
  if (std::string why; !host::check_printer(o.printer, opened.folders.front().disk->folder(), why)) {
    say(stderr, "proplex: %s\n", why.c_str());
    return kBadUsage;
  }
  // Each books read where they are, one after another, none copied.
  app::BooksView books;
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string error;
    if (!books.add(*opened.readers[i], error)) {
      say(stderr, "proplex: %s: %s\n", doing.c_str(), error.c_str());
      return 1;
    }
  }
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
  std::vector<std::string> paths;
  for (const Folder& f : folders) paths.push_back(f.path);
  bool ok = app::print_report(clock, books, *printer, o.print_report, o.copies, error, app::books_in(paths));
  printer.reset();
  host::set_printer_log({});
  if (!ok) {
    say(stderr, "proplex: %s: %s\n", doing.c_str(), (reason.empty() ? error : reason).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

const Command kPrint = {host::Action::kPrint, "--print", print_books};

}  // namespace app::commands
