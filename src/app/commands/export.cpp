// --export csv [-o FILE] [--data DIR]... [--year YEAR]: every record of the
// books of each folder as CSV, on standard output or into FILE, without the
// screen. Exit status: 0 when all is written; 1 when the books cannot be
// read or the CSV cannot be written; 2 for a folder that cannot be used or
// named twice; 3 when another copy has the books.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/commands/commands.h"
#include "app/export.h"

namespace app::commands {
namespace {

// Every record's amounts fit the CSV: true, or false and said.
bool amounts_fit(const std::vector<Folder>& folders, OpenedBooks& opened) {
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string error;
    if (!app::check_amounts(*opened.readers[i], error)) {
      say(stderr, "proplex: cannot export the books%s: %s\n",
          folders.size() > 1 ? (" of " + folders[i].typed).c_str() : "", error.c_str());
      return false;
    }
  }
  return true;
}

// The CSV of every folder's books onto out, written as it is read; a
// failure to write stops at once. True when all is written; else false,
// with the error number of the write that failed in err, or 0 and why in
// error when the books could not be read.
bool write_csv(const std::vector<Folder>& folders, OpenedBooks& opened, std::FILE* out, int& err,
               std::string& error) {
  err = 0;
  app::CsvSink sink = [&](std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), out) == piece.size()) return true;
    err = errno;
    return false;
  };
  const bool several = folders.size() > 1;
  bool ok = sink(app::csv_header(several));
  for (size_t i = 0; ok && i < folders.size(); ++i) {
    ok = app::write_rows(*opened.readers[i], sink, several ? &folders[i].typed : nullptr, error);
  }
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

int export_books(const host::Options& o) {
  const std::vector<Folder> folders = folders_of(o);
  OpenedBooks opened;
  if (int status = open_folders(o, folders, "cannot export the books", "export", opened)) return status;
  if (!amounts_fit(folders, opened)) return 1;
  std::FILE* out = o.output.empty() ? stdout : std::fopen(o.output.c_str(), "wb");
  if (!out) {
    say(stderr, "proplex: cannot write %s: %s\n", o.output.c_str(), std::strerror(errno));
    return 1;
  }
  int err = 0;
  std::string error;
  if (!write_csv(folders, opened, out, err, error)) {
    std::string why = err != 0 ? std::strerror(err) : error;
    say(stderr, "proplex: cannot write %s: %s\n", o.output.empty() ? "the CSV" : o.output.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

const Command kExport = {host::Action::kExport, "--export", export_books};

}  // namespace app::commands
