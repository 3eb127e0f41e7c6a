// What the commands share: saying a line to the user, the folders of the
// books and their binding to a disk, the refusal of one folder named twice
// and of books every user may write to, and how paper names the books.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/books_reader.h"
#include "host/options.h"
#include "host/disk/posix_fs.h"

namespace app::commands {

// The exit status of a command line that cannot be taken as it is.
inline constexpr int kBadUsage = 2;

// One line for the user on out, printf's way: a name or an argument from
// outside may hold control characters, which are shown escaped.
[[gnu::format(printf, 2, 3)]] void say(std::FILE* out, const char* format, ...);

// The line on standard error, then the hint to --help: kBadUsage.
int usage_error(const std::string& line);

// A folder of books, bound: the disk that reaches its files, and its name.
struct BoundFolder {
  std::unique_ptr<host::PosixFileSystem> disk;
  std::string path;  // absolute, as the system names it (its symbolic links followed)
};

// The folder of the books (the current one when dir is empty) bound to a
// disk; false (and said) when it cannot be used. named_by is the option or
// the variable that named it.
bool bind_folder(const std::string& named_by, const std::string& dir, BoundFolder& out);

bool has_books(pc::FileSystem& fs);

// Where the copies of the books kept before an erase or an import go, under
// the program's data home; empty when there is none.
std::string erased_root();

// The books' two files and their folder, each one this user may change or
// not there: null; else the first that may not be changed, with the error
// number in err.
const char* unchangeable(pc::FileSystem& fs, int& err);

// Books every user may write to are never written: false, and said after
// `cannot`, when the books of folder are such.
bool may_be_written(BoundFolder& folder, const std::string& cannot);

// ---- The books of several folders: --export, --print, --year ----

struct Folder {
  std::string path;   // absolute
  std::string typed;  // as given: it names the books in the CSV
};

// The folders whose books are read: every --data in order, or the data
// folder in use; with --year, the folder of that year inside each.
std::vector<Folder> folders_of(const host::Options& o);

// " of " and folder i as typed, for a line about one of several folders;
// empty for the only one.
std::string of_which(const std::vector<Folder>& folders, size_t i);

// A closed year's folder: one named by its year inside a folder of books.
bool closed_year_folder(const std::string& path);

// How paper names the books of a folder: the folder's name; for a closed
// year (a folder named by its year inside the books) the books' and the
// year. Of several folders, their names in order.
std::string books_label(const std::string& path);
std::string books_label(const std::vector<Folder>& folders);

// The books of each folder, each on a disk of its own, opened for reading
// with their locks held, in the order given.
struct OpenedBooks {
  std::vector<BoundFolder> folders;
  std::vector<std::unique_ptr<app::BooksReader>> readers;
};

// Opens the books of every folder to read for `then` ("export", "print"):
// 0, or the exit status when one cannot be (and said, in one line that
// begins with doing).
int open_folders(const host::Options& o, const std::vector<Folder>& folders, const std::string& doing,
                 const std::string& then, OpenedBooks& opened);

}  // namespace app::commands
