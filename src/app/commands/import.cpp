// --import csv FILE [--data DIR] [--apply]: the books brought in from what
// --export csv wrote of one folder (FILE, or - for standard input), every
// cell checked. Without --apply: the file weighed against the books, what
// bringing it in would do said, nothing changed. With --apply: an earlier
// update cut short settled first, as a start settles it; then the books
// become the file's units, in its order, in one update under the journal,
// after a copy of the books as they were is kept where the erase keeps its
// copies. A folder with no books gets books of the file's units. Exit
// status: 0 when the file is good (and with --apply, brought in, or the
// books already); 1 when the file has errors (each said, nothing written)
// or cannot be read, or the books cannot be read or changed, or an update
// of them is to be settled first (without --apply); 2 for a folder that
// cannot be used, a closed year's folder, or books every user may write
// to; 3 when another copy has the books; 4 when a file at the journal's
// names is not this user's, or of other books.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/commands/commands.h"
#include "app/import.h"
#include "app/program.h"
#include "console/failure.h"
#include "host/disk/erased_copy.h"
#include "records/journal.h"
#include "records/records.h"
#include "records/settle.h"

namespace app::commands {
namespace {

constexpr const char* kCannot = "proplex: cannot bring books in: ";

// The file named, open to read: standard input for "-".
class Input {
 public:
  ~Input() {
    if (fd_ > STDIN_FILENO) ::close(fd_);
  }
  // False, with why, when it cannot be opened.
  bool open(const std::string& file, std::string& why) {
    name_ = file == "-" ? "standard input" : file;
    fd_ = file == "-" ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) why = std::strerror(errno);
    return fd_ >= 0;
  }
  const std::string& name() const { return name_; }
  app::CsvSource source() const {
    return [fd = fd_](char* into, size_t room) -> long {
      for (;;) {
        const ssize_t n = ::read(fd, into, room);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -errno;
      }
    };
  }

 private:
  int fd_ = -1;
  std::string name_;
};

std::string failure_text(const console::Failure& f) {
  return f.detail + ": " + (f.err ? std::strerror(f.err) : f.what());
}

// The file's errors, one a line, and that nothing was changed: status 1.
int say_errors(const Input& in, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) say(stderr, "proplex: %s: %s\n", in.name().c_str(), line.c_str());
  say(stderr, "%snothing was changed\n", kCannot);
  return 1;
}

int dry_run(BoundFolder& folder, const Input& in) {
  app::BooksReader books(*folder.disk);
  std::string error;
  if (!books.open("bring books in", error) && !books.no_books()) {
    say(stderr, "%s%s\n", kCannot, error.c_str());
    return books.refusal_status();
  }
  std::vector<std::string> out, err;
  if (app::import_dry_run(in.source(), books.no_books() ? nullptr : &books, out, err) != 0) return say_errors(in, err);
  for (const std::string& line : out) say(stdout, "%s\n", line.c_str());
  return 0;
}

// The books taken for this copy and what an earlier update left settled, as
// a start settles it: 0, or the exit status (said).
int take_books(pc::FileSystem& fs) {
  std::string why;
  if (int refused = app::open_books(fs, why)) {
    say(stderr, "%s%s\n", kCannot, why.c_str());
    return refused;
  }
  try {
    if (records::settle_books(fs).what == records::journal::Settled::kImported)
      say(stdout, "proplex: finished the import begun earlier, before this one\n");
  } catch (const console::Failure& f) {
    say(stderr, "%swhat an earlier update left could not be settled (%s); nothing was changed\n", kCannot,
        failure_text(f).c_str());
    return 1;
  }
  return 0;
}

// The books whole, or none (held: whether there are any), and ours to
// change: true, or false and said.
bool may_replace(pc::FileSystem& fs, app::BooksReader& books, bool held) {
  std::string why;
  if (held && !books.check("bring books in", why)) {
    say(stderr, "%s%s\n", kCannot, why.c_str());
    return false;
  }
  int err = 0;
  if (const char* name = unchangeable(fs, err)) {
    say(stderr, "%sthe books here may not be changed (%s: %s); nothing was changed\n", kCannot, name,
        std::strerror(err));
    return false;
  }
  return true;
}

// The books are the file's units already, byte for byte, and no longer.
bool already(pc::FileSystem& fs, const app::ImportSummary& s) {
  if (!s.weighed || s.added || s.removed || s.changed) return false;
  if (fs.stat(records::kRentFile).size != static_cast<int64_t>(s.units) * records::kRecordLength) return false;
  const std::string line = records::journal::count_line(s.units);
  const int fd = fs.open(records::kCountFile, pc::FileSystem::kRead);
  if (fd < 0) return false;
  std::string bytes(line.size() + 1, '\0');
  const long n = fs.pread(fd, bytes.data(), bytes.size(), 0);
  fs.close(fd);
  return n == static_cast<long>(line.size()) && bytes.compare(0, line.size(), line) == 0;
}

// Keeps a copy of the books as they are where the erase keeps its copies:
// true with its folder in kept_in (empty for a folder without books), or
// false and said.
bool keep_copy(pc::FileSystem& fs, std::string& kept_in) {
  std::string why;
  if (host::keep_erased_copy(fs, erased_root(), std::time(nullptr), kept_in, why)) return true;
  say(stderr, "%sno copy of the books as they are could be kept (%s); nothing was changed\n", kCannot, why.c_str());
  return false;
}

// The staged units made the books: true, or false and said.
bool bring_in(pc::FileSystem& fs, records::journal::Staged& staged, const std::string& kept_in) {
  try {
    records::journal::replace_records(fs, staged);
    return true;
  } catch (const console::Failure& f) {
    const bool under_way = fs.stat(records::journal::kJournalNames[0]).exists;
    say(stderr, "%s%s; %s%s\n", kCannot, failure_text(f).c_str(),
        under_way ? "the import is under way: the next start, or the same command, finishes it"
                  : "nothing was changed",
        kept_in.empty() ? "" : ("; the books as they were are kept in " + kept_in).c_str());
    return false;
  }
}

int apply(BoundFolder& folder, const Input& in) {
  pc::FileSystem& fs = *folder.disk;
  if (int status = take_books(fs)) return status;
  app::BooksReader books(fs);
  const bool weigh = has_books(fs);
  if (!may_replace(fs, books, weigh)) return 1;
  std::unique_ptr<records::journal::Staged> staged;
  std::string failed;
  try {
    staged = std::make_unique<records::journal::Staged>(fs);
  } catch (const console::Failure& f) {
    say(stderr, "%s%s; nothing was changed\n", kCannot, failure_text(f).c_str());
    return 1;
  }
  const app::RecordSink sink = [&](int, const records::RecordBytes& bytes) {
    try {
      staged->add(bytes.data());
      return true;
    } catch (const console::Failure& f) {
      failed = failure_text(f);
      return false;
    }
  };
  const app::ImportSummary s = app::read_import(in.source(), weigh ? &books : nullptr, sink);
  if (!s.ok() && failed.empty()) return say_errors(in, app::error_lines(s));
  if (!s.ok()) {
    say(stderr, "%sthe units could not be staged (%s); nothing was changed\n", kCannot, failed.c_str());
    return 1;
  }
  if (already(fs, s)) {
    say(stdout, "proplex: the books hold the file's units already; nothing was changed\n");
    return 0;
  }
  std::string kept_in;
  if (!keep_copy(fs, kept_in) || !bring_in(fs, *staged, kept_in)) return 1;
  for (const std::string& line : app::summary_lines(s, true)) say(stdout, "%s\n", line.c_str());
  say(stdout, "proplex: the books are the file's %d %s now%s\n", s.units, s.units == 1 ? "unit" : "units",
      kept_in.empty() ? "" : ("; the books before were kept in " + kept_in).c_str());
  return 0;
}

int import_books(const host::Options& o) {
  BoundFolder folder;
  if (!bind_folder(o.data_named_by, o.data_dir, folder)) return kBadUsage;
  if (closed_year_folder(folder.path)) {
    say(stderr, "%s%s holds a closed year's books, which are kept as they were closed; nothing was changed\n",
        kCannot, folder.path.c_str());
    return kBadUsage;
  }
  if (!may_be_written(folder, kCannot)) return kBadUsage;
  Input in;
  std::string why;
  if (!in.open(o.import_file, why)) {
    say(stderr, "%s%s: %s\n", kCannot, in.name().c_str(), why.c_str());
    return 1;
  }
  return o.apply ? apply(folder, in) : dry_run(folder, in);
}

}  // namespace

const Command kImport = {host::Action::kImport, "--import", import_books};

}  // namespace app::commands
