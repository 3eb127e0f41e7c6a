// --export FORM [-o FILE] [--data DIR]... [--year YEAR] [--through MONTH]:
// as CSV, on standard output or into FILE, without the screen, the books
// of each folder: every record (csv), what each unit owes through a month
// (arrears), or the lines of the tax form, a column for each folder and
// their total (tax-summary). Exit status: 0 when all is written; 1 when
// the books cannot be read or the CSV cannot be written; 2 for a month
// that is none, or a folder that cannot be used or is named twice; 3 when
// another copy has the books.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/commands/answers.h"
#include "app/commands/commands.h"
#include "app/export.h"
#include "host/real_clock.h"

namespace app::commands {
namespace {

// Hands the CSV's pieces to a sink; false when the sink failed, or with
// why in error when the books could not be read.
using Rows = std::function<bool(const app::CsvSink& sink, std::string& error)>;

// Every record's amounts fit the CSV: true, or false and said.
bool amounts_fit(const std::vector<Folder>& folders, OpenedBooks& opened, const std::string& doing) {
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string error;
    if (!app::check_amounts(*opened.readers[i], error)) {
      say(stderr, "proplex: %s%s: %s\n", doing.c_str(), of_which(folders, i).c_str(), error.c_str());
      return false;
    }
  }
  return true;
}

// The rows onto out, written as they come; a failure to write stops at
// once. True when all is written; else false, with the error number of the
// write that failed in err, or 0 and why in error when the books could not
// be read.
bool write_csv(const Rows& rows, std::FILE* out, int& err, std::string& error) {
  err = 0;
  app::CsvSink sink = [&](std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), out) == piece.size()) return true;
    err = errno;
    return false;
  };
  bool ok = rows(sink, error);
  if (ok && std::fflush(out) != 0) {
    ok = false;
    err = errno;
  }
  if (out != stdout && std::fclose(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  return ok;
}

// The rows into --output's file or onto standard output: the exit status.
int write_out(const host::Options& o, const Rows& rows) {
  std::FILE* out = o.output.empty() ? stdout : std::fopen(o.output.c_str(), "wb");
  if (!out) {
    say(stderr, "proplex: cannot write %s: %s\n", o.output.c_str(), std::strerror(errno));
    return 1;
  }
  int err = 0;
  std::string error;
  if (!write_csv(rows, out, err, error)) {
    std::string why = err != 0 ? std::strerror(err) : error;
    say(stderr, "proplex: cannot write %s: %s\n", o.output.empty() ? "the CSV" : o.output.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

// Every record of each folder's books, read as they are written.
Rows record_rows(const std::vector<Folder>& folders, OpenedBooks& opened) {
  return [&folders, &opened](const app::CsvSink& sink, std::string& error) {
    const bool several = folders.size() > 1;
    bool ok = sink(app::csv_header(several));
    for (size_t i = 0; ok && i < folders.size(); ++i) {
      ok = app::write_rows(*opened.readers[i], sink, several ? &folders[i].typed : nullptr, error);
    }
    return ok;
  };
}

int export_books(const host::Options& o) {
  host::RealClock clock;
  int month = 0;
  if (o.export_format == "arrears") {
    if (int status = arrears_month(o, clock, month)) return status;
  }
  const std::string doing = o.export_format == "arrears"       ? "cannot export the arrears"
                            : o.export_format == "tax-summary" ? "cannot export the tax summary"
                                                               : "cannot export the books";
  const std::vector<Folder> folders = folders_of(o);
  OpenedBooks opened;
  if (int status = open_folders(o, folders, doing, "export", opened)) return status;
  if (!amounts_fit(folders, opened, doing)) return 1;
  if (o.export_format == "arrears") {
    reports::Arrears a(month);
    if (int status = gather(opened, folders, csv_names(o, folders), doing, a)) return status;
    const int year = books_year(o, clock);
    return write_out(o, [&](const app::CsvSink& sink, std::string&) { return app::write_arrears_csv(a, year, sink); });
  }
  if (o.export_format == "tax-summary") {
    reports::TaxSummary t;
    if (int status = gather(opened, folders, csv_names(o, folders), doing, t)) return status;
    return write_out(o, [&](const app::CsvSink& sink, std::string&) { return app::write_tax_summary_csv(t, sink); });
  }
  return write_out(o, record_rows(folders, opened));
}

}  // namespace

const Command kExport = {host::Action::kExport, "--export", export_books};

}  // namespace app::commands
