// Copies of the data files made before an erase, each in a new dated
// folder, and the read-only copy a year's close keeps beside the books.
#include "host/erased_copy.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {
namespace {

constexpr const char* kNames[] = {"RENT.XD", "PXMAXREC.XD"};

std::string reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// Syncs a folder's entries; 0 or an errno value.
int sync_folder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// mkdir -p, private folders; "" or the reason.
std::string make_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return reason(part, errno);
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return reason(path, errno);
  if (!S_ISDIR(st.st_mode)) return reason(path, ENOTDIR);
  return "";
}

// Copies one file and syncs the copy, made with mode perms; "" or the reason.
std::string copy_file(const std::string& from, const std::string& to, mode_t perms = 0600) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return reason(from, errno);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return reason(to, err);
  }
  std::string failed;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = reason(from, errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        failed = reason(to, errno);
        break;
      }
      done += w;
    }
    if (!failed.empty()) break;
  }
  if (failed.empty() && perms != 0600 && ::fchmod(out, perms) != 0) failed = reason(to, errno);
  if (failed.empty() && ::fsync(out) != 0) failed = reason(to, errno);
  if (::close(out) != 0 && failed.empty()) failed = reason(to, errno);
  ::close(in);
  return failed;
}

std::string stamp(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S", &tm);
  return buf;
}

// The whole of a file, or nothing (false) when it is not there or cannot be read.
bool read_whole(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buf[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return n == 0;
}

// Removes a folder of data files that a copy left, its files first.
void remove_copy(const std::string& folder) {
  ::chmod(folder.c_str(), 0700);
  for (const char* name : kNames) ::unlink((folder + "/" + name).c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

bool holds_books(const std::string& folder) {
  struct stat st;
  for (const char* name : kNames)
    if (::lstat((folder + "/" + name).c_str(), &st) == 0) return true;
  return false;
}

bool same_books(const std::string& folder) {
  for (const char* name : kNames) {
    std::string mine, theirs;
    bool have_mine = read_whole(name, mine), have_theirs = read_whole(folder + "/" + name, theirs);
    if (have_mine != have_theirs || mine != theirs) return false;
  }
  return true;
}

std::string keep_year_copy(const std::string& year) {
  const std::string closing = "." + year + ".closing";
  remove_copy(closing);
  if (::mkdir(closing.c_str(), 0755) != 0) return reason(closing, errno);
  std::string failed;
  for (const char* name : kNames) {
    struct stat st;
    if (::stat(name, &st) != 0) {
      if (errno == ENOENT) continue;
      failed = reason(name, errno);
      break;
    }
    failed = copy_file(name, closing + "/" + name, 0444);
    if (!failed.empty()) break;
  }
  if (failed.empty() && ::chmod(closing.c_str(), 0555) != 0) failed = reason(closing, errno);
  if (failed.empty()) {
    if (int err = sync_folder(closing)) failed = reason(closing, err);
  }
  if (failed.empty() && ::rename(closing.c_str(), year.c_str()) != 0) failed = reason(year, errno);
  if (!failed.empty()) {
    remove_copy(closing);
    return failed;
  }
  if (int err = sync_folder(".")) return reason(".", err);
  return "";
}

std::string data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/proplex";
  const char* home = std::getenv("HOME");
  std::string h = home && home[0] ? home : "";
  if (h.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  return h.empty() ? "" : h + "/.local/share/proplex";
}

std::string keep_erased_copy(const std::string& root, std::time_t now, std::string& kept_in) {
  kept_in.clear();
  std::vector<const char*> present;
  for (const char* name : kNames) {
    struct stat st;
    if (::stat(name, &st) == 0) present.push_back(name);
    else if (errno != ENOENT) return reason(name, errno);
  }
  if (present.empty()) return "";
  if (root.empty()) return "no folder to keep a copy in: HOME is not set";
  if (std::string r = make_folders(root); !r.empty()) return r;

  std::string folder;
  const std::string base = root + "/" + stamp(now);
  for (int n = 1;; ++n) {
    folder = n == 1 ? base : base + "-" + std::to_string(n);
    if (::mkdir(folder.c_str(), 0700) == 0) break;
    if (errno != EEXIST || n >= 1000) return reason(folder, errno);
  }
  std::string failed;
  for (const char* name : present) {
    failed = copy_file(name, folder + "/" + name);
    if (!failed.empty()) break;
  }
  if (failed.empty()) {
    if (int err = sync_folder(folder); err) failed = reason(folder, err);
    else if (int perr = sync_folder(root); perr) failed = reason(root, perr);
  }
  if (!failed.empty()) {
    for (const char* name : kNames) ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
    return failed;
  }
  kept_in = folder;
  return "";
}

}  // namespace host
