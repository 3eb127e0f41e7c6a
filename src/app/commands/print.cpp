// --print REPORT [--copies N] [--data DIR]... [--year YEAR] [--through
// MONTH] [--each] [-p DEST]: the bookkeeping report, the entries report,
// one unit's report, the arrears or the tax summary of the books of every
// folder, printed without the screen; with --each the bookkeeping report
// or the tax summary of each folder's books alone comes first. Exit
// status: 0 when printed; 1 when the books cannot be read or the printer
// fails; 2 for a printer destination that cannot be, a month that is none,
// or a folder that cannot be used or is named twice; 3 when another copy
// has the books; 4 beside a journal the start would leave alone.
#include <functional>
#include <memory>

#include "app/books_view.h"
#include "app/commands/answers.h"
#include "app/commands/commands.h"
#include "app/print_books.h"
#include "host/printing/job_printer.h"
#include "host/printing/printer_check.h"
#include "host/printing/printer_io.h"
#include "host/printing/printers.h"
#include "host/real_clock.h"
#include "pc/printer.h"

namespace app::commands {
namespace {

std::string report_name(const std::string& report) {
  if (report == "bookkeeping") return "the bookkeeping report";
  if (report == "entries") return "the entries report";
  if (report == "arrears") return "the arrears";
  if (report == "tax-summary") return "the tax summary";
  return "the report of unit '" + report.substr(report.find(':') + 1) + "'";
}

// One job for the printer: the books its pages hold, as a destination
// titles them, and what prints it (false, with the reason, on a failure).
struct Job {
  std::string books;
  std::function<bool(pc::Printer& printer, std::string& error)> print;
};

// The jobs printed in order to the destination of the command line, each
// titled by its books; a failure stops them. The exit status.
int print_jobs(const host::Options& o, const std::vector<Folder>& folders, OpenedBooks& opened,
               const std::string& doing, const std::vector<Job>& jobs) {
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
  std::string error;
  bool ok = true;
  for (size_t i = 0; ok && i < jobs.size(); ++i) {
    if (auto* titled = dynamic_cast<host::JobPrinter*>(printer.get())) titled->set_books(jobs[i].books);
    ok = jobs[i].print(*printer, error);
  }
  printer.reset();
  host::set_printer_log({});
  if (!ok) {
    say(stderr, "proplex: %s: %s\n", doing.c_str(), (reason.empty() ? error : reason).c_str());
    return 1;
  }
  return 0;
}

// The bookkeeping, entries or unit report of the books of every folder,
// each read where they are, one after another, none copied; with --each
// each folder's own bookkeeping report first, its pages naming its books.
int print_books(const host::Options& o, const std::vector<Folder>& folders, OpenedBooks& opened,
                const std::string& doing, pc::Clock& clock) {
  app::BooksView books;
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string error;
    if (!books.add(*opened.readers[i], error)) {
      say(stderr, "proplex: %s: %s\n", doing.c_str(), error.c_str());
      return 1;
    }
  }
  std::vector<Job> jobs;
  for (size_t i = 0; o.each && i < folders.size(); ++i) {
    const std::string label = books_label(folders[i].path);
    jobs.push_back({label, [&, i, label](pc::Printer& printer, std::string& error) {
                      app::BooksView own;
                      return own.add(*opened.readers[i], error) &&
                             app::print_books_report(clock, own, printer, label, o.copies, error);
                    }});
  }
  std::vector<std::string> paths;
  for (const Folder& f : folders) paths.push_back(f.path);
  jobs.push_back({books_label(folders), [&](pc::Printer& printer, std::string& error) {
                    return app::print_report(clock, books, printer, o.print_report, o.copies, error,
                                             app::books_in(paths));
                  }});
  return print_jobs(o, folders, opened, doing, jobs);
}

// The tax summary of every folder's books, a column each; with --each each
// folder's own summary first.
int print_tax_summary(const host::Options& o, const std::vector<Folder>& folders, OpenedBooks& opened,
                      const std::string& doing, pc::Clock& clock) {
  reports::TaxSummary t;
  if (int status = gather(opened, folders, paper_names(folders), doing, t)) return status;
  const int year = books_year(o, clock);
  std::vector<Job> jobs;
  for (size_t i = 0; o.each && i < folders.size(); ++i) {
    jobs.push_back({t.books[i], [&, i](pc::Printer& printer, std::string& error) {
                      return app::print_tax_summary(clock, printer, t.book(i), year, error);
                    }});
  }
  jobs.push_back({books_label(folders), [&](pc::Printer& printer, std::string& error) {
                    return app::print_tax_summary(clock, printer, t, year, error);
                  }});
  return print_jobs(o, folders, opened, doing, jobs);
}

int print_arrears(const host::Options& o, const std::vector<Folder>& folders, OpenedBooks& opened,
                  const std::string& doing, pc::Clock& clock, int month) {
  reports::Arrears a(month);
  if (int status = gather(opened, folders, paper_names(folders), doing, a)) return status;
  const int year = books_year(o, clock);
  return print_jobs(o, folders, opened, doing, {{books_label(folders), [&](pc::Printer& printer, std::string& error) {
                                                   return app::print_arrears(clock, printer, a, year, error);
                                                 }}});
}

int print_report(const host::Options& o) {
  host::RealClock clock;
  int month = 0;
  if (o.print_report == "arrears") {
    if (int status = arrears_month(o, clock, month)) return status;
  }
  const std::vector<Folder> folders = folders_of(o);
  const std::string doing = "cannot print " + report_name(o.print_report);
  OpenedBooks opened;
  if (int status = open_folders(o, folders, doing, "print", opened)) return status;
  // The default printer file lies beside the (first) books, as when the menus print.
  if (std::string why; !host::check_printer(o.printer, opened.folders.front().disk->folder(), why)) {
    say(stderr, "proplex: %s\n", why.c_str());
    return kBadUsage;
  }
  if (o.print_report == "arrears") return print_arrears(o, folders, opened, doing, clock, month);
  if (o.print_report == "tax-summary") return print_tax_summary(o, folders, opened, doing, clock);
  return print_books(o, folders, opened, doing, clock);
}

}  // namespace

const Command kPrint = {host::Action::kPrint, "--print", print_report};

}  // namespace app::commands
