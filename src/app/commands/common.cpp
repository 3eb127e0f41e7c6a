// What the commands share: the line said, the folders bound and opened, the
// books' label.
#include "app/commands/common.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>

#include "app/open_folder.h"
#include "app/program.h"
#include "host/disk/erased_copy.h"
#include "host/shown.h"
#include "records/records.h"

namespace app::commands {

void say(std::FILE* out, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The first vsnprintf uses up args, so the second pass, which writes the text, needs a copy of
  // its own.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // A negative length, which vsnprintf gives on a failed conversion, leaves the line empty. The +
  // 1 below makes room for the closing null, which lands on the string's own terminator.
  std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  // Escaping runs on the finished line, so it covers the arguments as well as the format.
  std::fprintf(out, "%s\n", host::shown(line).c_str());
}

int usage_error(const std::string& line) {
  // The line goes in as an argument, not as the format: a % in a folder's name must not be read as
  // a conversion.
  say(stderr, "%s", line.c_str());
  say(stderr, "%s\n", host::kTryHelp);
  return kBadUsage;
}

namespace {

// The name the system gives the folder at dir (the current one when empty).
std::string system_name(const std::string& dir) {
  // Given a null buffer, realpath allocates the result, which is freed below once copied.
  char* real = ::realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  std::error_code ec;
  if (!real) return dir.empty() ? std::filesystem::current_path(ec).string() : dir;
  std::string name = real;
  std::free(real);
  return name;
}

// Two names of one folder would read its books twice: 0, or kBadUsage (and
// said, both names as typed).
int each_folder_once(const std::vector<Folder>& folders, const std::vector<BoundFolder>& bound) {
  for (size_t i = 0; i < bound.size(); ++i) {
    // Device and inode identify a folder whatever path led to it, so "a" and "a/." match here
    // though their texts differ.
    const pc::FileInfo a = bound[i].disk->stat(".");
    for (size_t j = 0; j < i; ++j) {
      const pc::FileInfo b = bound[j].disk->stat(".");
      if (a.device != b.device || a.inode != b.inode) continue;
      say(stderr, "proplex: '%s' and '%s' name the same folder, whose books would count twice: give it once\n",
                   folders[j].typed.c_str(), folders[i].typed.c_str());
      return kBadUsage;
    }
  }
  return 0;
}

}  // namespace

bool bind_folder(const std::string& named_by, const std::string& dir, BoundFolder& out) {
  out.disk = std::make_unique<host::PosixFileSystem>(dir.empty() ? "." : dir);
  // The status is a negative error number, hence the sign turned for strerror.
  if (int e = out.disk->status()) {
    const std::string why = (dir.empty() ? "." : dir) + ": " + std::strerror(-e);
    if (dir.empty()) usage_error("proplex: the current folder cannot be used: " + why);
    else if (named_by.rfind("--", 0) == 0)
      usage_error("proplex: option '" + named_by + "' needs a folder that can be used: " + why);
    else usage_error("proplex: " + named_by + " names a folder that cannot be used: " + why);
    return false;
  }
  out.path = system_name(dir);
  return true;
}

bool has_books(pc::FileSystem& fs) {
  return fs.stat(records::kCountFile).exists || fs.stat(records::kRentFile).exists;
}

std::string erased_root() {
  const std::string home = host::data_home();
  // Without a data home the result stays empty, since adding to it would give "/erased" at the
  // root of the disk.
  return home.empty() ? "" : home + "/erased";
}

const char* unchangeable(pc::FileSystem& fs, int& err) {
  for (const char* name : {records::kRentFile, records::kCountFile, "."}) {
    // A name that is not there is passed over; any other error ends the search, its sign turned
    // for err.
    if (int r = fs.access(name, true); r != 0 && r != -ENOENT) {
      err = -r;
      return name;
    }
  }
  return nullptr;
}

bool may_be_written(BoundFolder& folder, const std::string& cannot) {
  if (!app::open_to_all(*folder.disk)) return true;
  say(stderr, "%s%s; nothing was changed\n", cannot.c_str(), app::open_to_all_reason(folder.path).c_str());
  return false;
}

std::vector<Folder> folders_of(const host::Options& o) {
  std::vector<Folder> out;
  // The two lists run in step: data_dirs_typed needs an entry for each one in data_dirs.
  for (size_t i = 0; i < o.data_dirs.size(); ++i) out.push_back({o.data_dirs[i], o.data_dirs_typed[i]});
  if (out.empty()) {
    std::error_code ec;
    out.push_back({o.data_dir.empty() ? std::filesystem::current_path(ec).string() : o.data_dir, "."});
  }
  if (!o.year.empty()) {
    for (Folder& f : out) {
      f.path += "/" + o.year;
      f.typed += "/" + o.year;
    }
  }
  return out;
}

std::string of_which(const std::vector<Folder>& folders, size_t i) {
  return folders.size() > 1 ? " of " + folders[i].typed : "";
}

namespace {

// The folder at path, without a slash at its end.
std::filesystem::path folder_path(const std::string& path) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  // A path that ends in a slash has an empty filename: "/srv/elm/" gives "/srv/elm" by its parent.
  // The root is its own parent and stays "/".
  return p.filename().empty() ? p.parent_path() : p;
}

}  // namespace

bool closed_year_folder(const std::string& path) {
  const std::filesystem::path p = folder_path(path);
  std::error_code ec;
  // The name alone is not enough: "loose/2025" counts only if "loose" holds the count file. With
  // ec, a failed lookup gives false instead of throwing.
  return host::is_year(p.filename().string()) && std::filesystem::exists(p.parent_path() / records::kCountFile, ec);
}

std::string books_label(const std::string& path) {
  const std::filesystem::path p = folder_path(path);
  const std::string name = p.filename().string();
  if (closed_year_folder(path)) return p.parent_path().filename().string() + " " + name;
  // Only the root has no name left here, and it is shown as its path.
  return name.empty() ? p.string() : name;
}

std::string books_label(const std::vector<Folder>& folders) {
  std::string out;
  for (const Folder& f : folders) out += (out.empty() ? "" : ", ") + books_label(f.path);
  return out;
}

int open_folders(const host::Options& o, const std::vector<Folder>& folders, const std::string& doing,
                 const std::string& then, OpenedBooks& opened) {
  // The year comes first because with it the folder bound is the year's, inside the one that
  // --data names.
  const std::string named_by = !o.year.empty() ? "--year" : o.data_dirs.empty() ? o.data_named_by : "--data";
  for (const Folder& f : folders) {
    opened.folders.emplace_back();
    if (!bind_folder(named_by, f.path, opened.folders.back())) return kBadUsage;
  }
  // All folders are bound before this check and no books are opened until it passes, so a folder
  // given twice is refused with no reader made.
  if (int status = each_folder_once(folders, opened.folders)) return status;
  for (size_t i = 0; i < folders.size(); ++i) {
    BoundFolder& f = opened.folders[i];
    // For reading this is only a warning and the loop goes on; may_be_written refuses such books.
    if (app::open_to_all(*f.disk)) say(stderr, "proplex: %s\n", app::open_to_all_reason(f.path).c_str());
    std::string error;
    // The reader joins the list before it opens, so on failure it is the last one, and its
    // refusal_status becomes the exit status.
    opened.readers.push_back(std::make_unique<app::BooksReader>(*f.disk, f.path));
    if (!opened.readers.back()->open(then, error)) {
      say(stderr, "proplex: %s%s: %s\n", doing.c_str(), of_which(folders, i).c_str(), error.c_str());
      return opened.readers.back()->refusal_status();
    }
  }
  return 0;
}

}  // namespace app::commands
