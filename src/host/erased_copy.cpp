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
#include <utility>
#include <vector>

namespace host {
namespace {

// Copies and compares the data files, found by these relative names in the current folder. The
// copy before an erase goes through pc::FileSystem into a new dated folder; the year's copy uses
// system calls, is built under a temporary name and renamed when complete. Both sync the files
// before the folders that name them, and remove what they made if copying fails. Failures come
// back as false with the reason in why, and steps that must still close or clean up gather the
// first one in a local string.
constexpr const char* kNames[] = {"RENT.XD", "PXMAXREC.XD"};

// Takes a positive errno value; results from pc::FileSystem are negative, so callers negate them.
std::string reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// False, with the reason in why.
bool refused(std::string& why, std::string reason) {
  why = std::move(reason);
  return false;
}

// What a step that gathers its failure in `failed` ends with.
bool ended(const std::string& failed, std::string& why) { return failed.empty() || refused(why, failed); }

// Syncs a folder's entries; 0 or an errno value.
int sync_folder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is taken before close, which could change it.
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// mkdir -p through the disk, private folders; false with why when it cannot.
bool make_folders(pc::FileSystem& disk, const std::string& path, std::string& why) {
  // The search starts at 1 to pass over the leading slash: /home/u/x makes /home, /home/u, then
  // /home/u/x, where no slash is found and the loop ends.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (int r = disk.make_folder(part); r < 0 && r != -EEXIST) return refused(why, reason(part, -r));
    if (slash == std::string::npos) break;
  }
  // EEXIST was let through above and may also mean a plain file, so the last part is checked to be
  // a folder.
  pc::FileInfo info = disk.stat(path);
  if (!info.exists) return refused(why, reason(path, ENOENT));
  if (!info.is_dir) return refused(why, reason(path, ENOTDIR));
  return true;
}

// Copies one file through the disk and syncs the copy, private to the user;
// false with why when it cannot.
bool copy_through(pc::FileSystem& disk, const std::string& from, const std::string& to, std::string& why) {
  int in = disk.open(from, pc::FileSystem::kRead);
  if (in < 0) return refused(why, reason(from, -in));
  int out = disk.open(to, pc::FileSystem::kCreateNew);
  if (out < 0) {
    disk.close(in);
    return refused(why, reason(to, -out));
  }
  std::string failed;
  // The mode is narrowed before any data is written.
  if (int r = disk.chmod(out, 0600); r < 0) failed = reason(to, -r);
  std::vector<char> buf(1 << 16);
  for (int64_t at = 0; failed.empty();) {
    long n = disk.pread(in, buf.data(), buf.size(), at);
    if (n < 0) {
      failed = reason(from, static_cast<int>(-n));
      break;
    }
    if (n == 0) break;
    long w = disk.pwrite(out, buf.data(), static_cast<size_t>(n), at);
    // A short write counts as a full disk and is not continued.
    if (w < 0 || w != n) failed = reason(to, w < 0 ? static_cast<int>(-w) : ENOSPC);
    at += n;
  }
  // Sync and close run even after a failure, so the handle is given back, but the first reason is
  // kept.
  if (int r = disk.fsync(out); failed.empty() && r < 0) failed = reason(to, -r);
  if (int r = disk.close(out); failed.empty() && r < 0) failed = reason(to, -r);
  disk.close(in);
  return ended(failed, why);
}

// Copies one file and syncs the copy, made with mode perms; false with why
// when it cannot.
bool copy_file(const std::string& from, const std::string& to, mode_t perms, std::string& why) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return refused(why, reason(from, errno));
  // O_EXCL refuses a name that exists. The file stays writable by its owner until the data is in.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return refused(why, reason(to, err));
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
    // write may take fewer bytes than asked, so the rest is sent again from done. A failure leaves
    // only this inner loop; the check after it ends the outer one.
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
  // Unlike a mode given to open, fchmod is not cut by the umask. It comes before fsync so that the
  // sync follows the last change.
  if (failed.empty() && perms != 0600 && ::fchmod(out, perms) != 0) failed = reason(to, errno);
  if (failed.empty() && ::fsync(out) != 0) failed = reason(to, errno);
  // Some file systems report a failed write only at close.
  if (::close(out) != 0 && failed.empty()) failed = reason(to, errno);
  ::close(in);
  return ended(failed, why);
}

// Local time, as in 2026-03-09-140507, so names sort by date.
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
  // The loop ends at 0 for the end of the file or at an error other than EINTR; only the first
  // counts as read.
  return n == 0;
}

// Removes a folder of data files that a copy left, its files first.
void remove_copy(const std::string& folder) {
  ::chmod(folder.c_str(), 0700);
  // A finished copy's folder is 0555, and without the chmod above its files could not be unlinked.
  // Errors are ignored, as there is often no folder to remove; rmdir leaves one that holds
  // anything else.
  for (const char* name : kNames) ::unlink((folder + "/" + name).c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

// One of the files is enough, and lstat counts a link even when its target is gone.
bool holds_books(const std::string& folder) {
  struct stat st;
  for (const char* name : kNames)
    if (::lstat((folder + "/" + name).c_str(), &st) == 0) return true;
  return false;
}

// A file absent on both sides matches, so two places without books are the same. One that cannot
// be read counts as absent.
bool same_books(const std::string& folder) {
  for (const char* name : kNames) {
    std::string mine, theirs;
    bool have_mine = read_whole(name, mine), have_theirs = read_whole(folder + "/" + name, theirs);
    if (have_mine != have_theirs || mine != theirs) return false;
  }
  return true;
}

// For year 2025 the copy is built in .2025.closing and renamed to 2025, so that name never shows a
// half-made copy.
bool keep_year_copy(const std::string& year, std::string& why) {
  const std::string closing = "." + year + ".closing";
  // Clears what an interrupted close left; otherwise mkdir would fail because the folder exists.
  remove_copy(closing);
  if (::mkdir(closing.c_str(), 0755) != 0) return refused(why, reason(closing, errno));
  std::string failed;
  for (const char* name : kNames) {
    struct stat st;
    if (::stat(name, &st) != 0) {
      if (errno == ENOENT) continue;
      failed = reason(name, errno);
      break;
    }
    if (!copy_file(name, closing + "/" + name, 0444, failed)) break;
  }
  // Only now, since files cannot be created in a folder without write permission.
  if (failed.empty() && ::chmod(closing.c_str(), 0555) != 0) failed = reason(closing, errno);
  if (failed.empty()) {
    if (int err = sync_folder(closing)) failed = reason(closing, err);
  }
  // rename refuses a target folder that has files in it, so an earlier copy of the year is not
  // replaced.
  if (failed.empty() && ::rename(closing.c_str(), year.c_str()) != 0) failed = reason(year, errno);
  if (!failed.empty()) {
    remove_copy(closing);
    return refused(why, failed);
  }
  // Makes the rename last. If this fails the answer is false, but the year's folder stays.
  if (int err = sync_folder(".")) return refused(why, reason(".", err));
  return true;
}

// A relative XDG_DATA_HOME is ignored. Without HOME the password database is asked; an empty
// result means no home was found, and keep_erased_copy refuses it as a root.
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

bool keep_erased_copy(pc::FileSystem& disk, const std::string& root, std::time_t now, std::string& kept_in,
                      std::string& why) {
  // Empty together with a true result means there was nothing to copy.
  kept_in.clear();
  std::vector<const char*> present;
  for (const char* name : kNames)
    if (disk.stat(name).exists) present.push_back(name);
  if (present.empty()) return true;
  if (root.empty()) return refused(why, "no folder to keep a copy in: HOME is not set");
  if (!make_folders(disk, root, why)) return false;

  std::string folder;
  const std::string base = root + "/" + stamp(now);
  // Two copies in the same second get different folders: the plain stamp, then -2, -3 and so on up
  // to -1000.
  for (int n = 1;; ++n) {
    folder = n == 1 ? base : base + "-" + std::to_string(n);
    int r = disk.make_folder(folder);
    if (r == 0) break;
    if (r != -EEXIST || n >= 1000) return refused(why, reason(folder, -r));
  }
  std::string failed;
  for (const char* name : present)
    if (!copy_through(disk, name, folder + "/" + name, failed)) break;
  if (failed.empty()) {
    // The new folder first, for its files' names, then the root, for the folder's own name.
    if (int r = disk.sync_folder(folder); r < 0) failed = reason(folder, -r);
    else if (int pr = disk.sync_folder(root); pr < 0) failed = reason(root, -pr);
  }
  if (!failed.empty()) {
    for (const char* name : kNames) disk.unlink(folder + "/" + name);
    disk.remove_folder(folder);
    return refused(why, failed);
  }
  // Set only once everything is synced, so a caller is never given an incomplete folder.
  kept_in = folder;
  return true;
}

}  // namespace host
