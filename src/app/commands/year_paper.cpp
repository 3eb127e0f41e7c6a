// The closed year's paper: each report run through the program's own report
// routines on the year's copy, into a file of its name in the copy's
// folder, then the CSV; each file synced and made read-only once whole.
#include "app/commands/year_paper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/books_reader.h"
#include "app/books_view.h"
#include "app/export.h"
#include "app/print_books.h"
#include "app/report_forms.h"
#include "host/disk/posix_fs.h"
#include "host/printing/printer_io.h"
#include "host/printing/text_printer.h"
#include "host/real_clock.h"

namespace app::commands {
namespace {

enum class Report { kBookkeeping, kEntries, kTaxSummary, kArrears };

struct Sheet {
  const char* stem;  // the file's name before the year
  Report report;
};
constexpr Sheet kSheets[] = {{"bookkeeping-report", Report::kBookkeeping},
                             {"entries-report", Report::kEntries},
                             {"tax-summary", Report::kTaxSummary},
                             {"arrears", Report::kArrears}};
constexpr const char* kCsvStem = "books";
// The arrears of a closed year: through its last month.
constexpr int kDecember = 12;
// A file of the paper once whole: for anyone to read, for no one to change.
constexpr mode_t kReadOnly = 0444;

std::string file_of(const char* stem, int year, const char* extension) {
  return std::string(stem) + "-" + std::to_string(year) + extension;
}

// False, with why naming the file.
bool refused(std::string& why, const std::string& name, const std::string& reason) {
  why = name + ": " + reason;
  return false;
}

// The whole file at name made read-only and durable, its mode too.
bool seal(int into, const std::string& name, std::string& why) {
  const int fd = ::openat(into, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return refused(why, name, std::strerror(errno));
  int err = ::fchmod(fd, kReadOnly) == 0 && ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err == 0 || refused(why, name, std::strerror(err));
}

// The year's copy, read where it is: checked as books once, then read by
// each report in turn.
struct Copy {
  explicit Copy(int into) : disk(host::PosixFileSystem::Descriptor{::dup(into)}), reader(disk) {}
  host::PosixFileSystem disk;
  BooksReader reader;
  BooksView view;
};

// The printer of one report's file: a PDF of that name, or a text file.
std::unique_ptr<pc::Printer> sheet_printer(int into, const YearPaper& p, const std::string& font,
                                           const std::string& name) {
  if (font.empty()) {
    auto text = std::make_unique<host::TextPrinter>(name);
    text->set_folder(into);
    return text;
  }
  const host::Paper paper = host::paper_named(p.paper).value_or(host::locale_paper());
  auto pdf = std::make_unique<host::PdfPrinter>(".", paper, font, p.libraries);
  pdf->set_folder(into);
  pdf->set_file_name(name);
  pdf->set_books(p.label);
  return pdf;
}

// Runs the report onto printer: false with the reason in error.
bool run_report(Report report, Copy& copy, const YearPaper& p, pc::Printer& printer, std::string& error) {
  host::RealClock clock;
  switch (report) {
    case Report::kBookkeeping: return print_report(clock, copy.view, printer, "bookkeeping", 1, error);
    case Report::kEntries: return print_report(clock, copy.view, printer, "entries", 1, error);
    case Report::kTaxSummary: {
      reports::TaxSummary t;
      return add_books(copy.reader, p.books, t, error) && print_tax_summary(clock, printer, t, p.year, error);
    }
    case Report::kArrears: {
      reports::Arrears a(kDecember);
      return add_books(copy.reader, p.books, a, error) && print_arrears(clock, printer, a, p.year, error);
    }
  }
  return false;
}

// One report into its file, whole and sealed.
bool print_sheet(const Sheet& sheet, Copy& copy, const YearPaper& p, const std::string& font, int into,
                 std::string& why) {
  const std::string name = file_of(sheet.stem, p.year, font.empty() ? ".txt" : ".pdf");
  // The destination's own line says best why its file could not be made.
  std::string reason, error;
  host::set_printer_log([&reason](const std::string& line) { reason = line; });
  std::unique_ptr<pc::Printer> printer = sheet_printer(into, p, font, name);
  bool printed = run_report(sheet.report, copy, p, *printer, error);
  printer.reset();
  host::set_printer_log({});
  if (printed) return seal(into, name, why);
  // The destination's line names the file by its path.
  if (reason.empty()) return refused(why, name, error);
  why = reason;
  return false;
}

// The books as --export csv writes them, into its file, whole and sealed.
bool write_books_csv(Copy& copy, int year, int into, std::string& why) {
  const std::string name = file_of(kCsvStem, year, ".csv");
  std::string error;
  if (!check_amounts(copy.reader, error)) return refused(why, name, error);
  const int fd = ::openat(into, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return refused(why, name, std::strerror(errno));
  int err = 0;
  const CsvSink sink = [fd, &err](std::string_view piece) {
    if (host::write_all(fd, piece, 0, false)) return true;
    err = errno;
    return false;
  };
  bool written = sink(csv_header(false)) && write_rows(copy.reader, sink, nullptr, error);
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) return refused(why, name, err != 0 ? std::strerror(err) : error);
  return seal(into, name, why);
}

}  // namespace

std::vector<std::string> paper_files(int year, bool pdf) {
  std::vector<std::string> names;
  for (const Sheet& sheet : kSheets) names.push_back(file_of(sheet.stem, year, pdf ? ".pdf" : ".txt"));
  names.push_back(file_of(kCsvStem, year, ".csv"));
  return names;
}

bool make_year_paper(int into, const YearPaper& p, std::string& as_text, std::string& why) {
  as_text.clear();
  std::string font;
  if (!host::can_make_pdfs(font, as_text, p.libraries)) font.clear();
  Copy copy(into);
  std::string error;
  if (int e = copy.disk.status()) return refused(why, "the year's copy", std::strerror(-e));
  if (!copy.reader.check("make the year's paper", error) || !copy.view.add(copy.reader, error))
    return refused(why, "the year's copy", error);
  for (const Sheet& sheet : kSheets)
    if (!print_sheet(sheet, copy, p, font, into, why)) return false;
  return write_books_csv(copy, p.year, into, why);
}

}  // namespace app::commands
