// Copies of the data files made before an erase, each in a new dated
// folder, and the read-only copy a year's close keeps beside the books.
#include "host/disk/erased_copy.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "host/disk/posix_fs.h"

namespace host {
namespace {

constexpr const char* kNames[] = {"RENT.XD", "PXMAXREC.XD"};

std::string reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// False, with the reason in why.
bool refused(std::string& why, std::string reason) {
  why = std::move(reason);
  return false;
}

// What a step that gathers its failure in `failed` ends with.
bool ended(const std::string& failed, std::string& why) { return failed.empty() || refused(why, failed); }

// Syncs the entries of the folder at path (from the books' folder open at
// folder); 0 or an errno value.
int sync_folder(int folder, const std::string& path) {
  int fd = ::openat(folder, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// The folder that holds path.
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p through the disk, private folders, each one made synced into the
// folder above it; false with why when it cannot.
bool make_folders(pc::FileSystem& disk, const std::string& path, std::string& why) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    int r = disk.make_folder(part);
    if (r < 0 && r != -EEXIST) return refused(why, reason(part, -r));
    if (r == 0) {
      const std::string parent = parent_of(part);
      if (int s = disk.sync_folder(parent); s < 0) return refused(why, reason(parent, -s));
    }
    if (slash == std::string::npos) break;
  }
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
    if (w < 0 || w != n) failed = reason(to, w < 0 ? static_cast<int>(-w) : ENOSPC);
    at += n;
  }
  if (int r = disk.fsync(out); failed.empty() && r < 0) failed = reason(to, -r);
  if (int r = disk.close(out); failed.empty() && r < 0) failed = reason(to, -r);
  disk.close(in);
  return ended(failed, why);
}

// Copies the file `from` of the books' folder open at folder into the folder
// open at into (named into_name), under the same name, and syncs the copy,
// made with mode perms; each piece, once written, is shown to copied. False
// with why when it cannot.
bool copy_file(int folder, const std::string& from, int into, const std::string& into_name, mode_t perms,
               const CopiedBytes& copied, std::string& why) {
  const std::string to = into_name + "/" + from;
  int in = ::openat(folder, from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return refused(why, reason(from, errno));
  int out = ::openat(into, from.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    if (copied) copied(from, buf.data(), static_cast<size_t>(n));
  }
  if (failed.empty() && perms != 0600 && ::fchmod(out, perms) != 0) failed = reason(to, errno);
  if (failed.empty() && ::fsync(out) != 0) failed = reason(to, errno);
  if (::close(out) != 0 && failed.empty()) failed = reason(to, errno);
  ::close(in);
  return ended(failed, why);
}

std::string stamp(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S", &tm);
  return buf;
}

// The folder at name inside folder, opened, when it is a folder of this
// user's and no symbolic link; -1 otherwise. Through its descriptor nothing
// can lead the copy's files elsewhere.
int open_own_folder(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

// Removes a folder that a copy left, its files first (the data files and
// whatever else the copy was given); a link or another user's folder at the
// name is left alone, and so is a folder in it.
void remove_copy(int folder, const std::string& name) {
  int fd = open_own_folder(folder, name);
  if (fd < 0) return;
  if (::fchmod(fd, 0700) != 0) {
    // Not ours to open up: what can be removed still is.
  }
  std::vector<std::string> files;
  list_names(::dup(fd), files);
  for (const std::string& file : files) ::unlinkat(fd, file.c_str(), 0);
  ::close(fd);
  ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// The same through the disk: 0, or minus the errno value that kept it.
int remove_through(pc::FileSystem& disk, const std::string& folder) {
  for (const char* name : kNames) {
    int r = disk.unlink(folder + "/" + name);
    if (r < 0 && r != -ENOENT) return r;
  }
  return disk.remove_folder(folder);
}

constexpr const char* kPartial = ".partial";

bool is_partial_name(const std::string& name) {
  const size_t n = std::strlen(kPartial);
  return name.size() > n + 1 && name[0] == '.' && name.compare(name.size() - n, n, kPartial) == 0;
}

// A new name base + suffix, then base-2 + suffix, base-3 + suffix ... as
// made(name) takes one (0) or finds it taken (-EEXIST); the name, or empty
// with why.
template <class Make>
std::string first_free(const std::string& base, const std::string& suffix, Make&& made, std::string& why) {
  for (int n = 1;; ++n) {
    const std::string name = (n == 1 ? base : base + "-" + std::to_string(n)) + suffix;
    int r = made(name);
    if (r == 0) return name;
    if (r != -EEXIST || n >= 1000) {
      why = reason(name, -r);
      return "";
    }
  }
}

// The copy made whole in partial, then put at its dated name under root:
// true with its path in kept_in.
bool copy_into(pc::FileSystem& disk, const std::vector<const char*>& present, const std::string& root,
               const std::string& partial, const std::string& base, std::string& kept_in, std::string& failed) {
  for (const char* name : present)
    if (!copy_through(disk, name, partial + "/" + name, failed)) return false;
  if (int r = disk.sync_folder(partial); r < 0) return refused(failed, reason(partial, -r));
  const std::string dated = first_free(
      base, "", [&](const std::string& name) { return disk.rename_new(partial, name); }, failed);
  if (dated.empty()) return false;
  kept_in = dated;
  if (int r = disk.sync_folder(root); r < 0) return refused(failed, reason(root, -r));
  return true;
}

}  // namespace

bool holds_books(int folder, const std::string& name) {
  struct stat st;
  for (const char* file : kNames)
    if (::fstatat(folder, (name + "/" + file).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  return false;
}

bool keep_year_copy(int folder, const std::string& year, std::string& why, const CopiedBytes& copied,
                    const FillCopy& fill) {
  const std::string closing = "." + year + ".closing";
  remove_copy(folder, closing);
  if (::mkdirat(folder, closing.c_str(), 0755) != 0) return refused(why, reason(closing, errno));
  std::string failed;
  const int into = open_own_folder(folder, closing);
  if (into < 0) failed = reason(closing, errno != 0 ? errno : EPERM);
  for (const char* name : kNames) {
    struct stat st;
    if (!failed.empty()) break;
    if (::fstatat(folder, name, &st, 0) != 0) {
      if (errno == ENOENT) continue;
      failed = reason(name, errno);
      break;
    }
    if (!copy_file(folder, name, into, closing, 0444, copied, failed)) break;
  }
  if (failed.empty() && fill && !fill(into, failed) && failed.empty()) failed = reason(closing, EIO);
  if (failed.empty() && ::fchmod(into, 0555) != 0) failed = reason(closing, errno);
  if (failed.empty() && ::fsync(into) != 0 && errno != EINVAL && errno != EROFS) failed = reason(closing, errno);
  if (into >= 0) ::close(into);
  if (failed.empty() && ::renameat(folder, closing.c_str(), folder, year.c_str()) != 0) failed = reason(year, errno);
  if (!failed.empty()) {
    remove_copy(folder, closing);
    return refused(why, failed);
  }
  if (int err = sync_folder(folder, ".")) return refused(why, reason(".", err));
  return true;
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

bool keep_erased_copy(pc::FileSystem& disk, const std::string& root, std::time_t now, std::string& kept_in,
                      std::string& why) {
  kept_in.clear();
  std::vector<const char*> present;
  for (const char* name : kNames)
    if (disk.stat(name).exists) present.push_back(name);
  if (present.empty()) return true;
  if (root.empty()) return refused(why, "no folder to keep a copy in: HOME is not set");
  if (!make_folders(disk, root, why)) return false;
  // Without the lock (a file system that has none) the copy is made all the
  // same; a start then only names what it finds.
  const int guard = disk.lock_folder(root, true);
  if (guard == -EWOULDBLOCK) return refused(why, root + ": another copy of the program is clearing copies away there");
  const std::string base = root + "/" + stamp(now);
  std::string failed;
  // The copy is made under a name of its own until it is whole.
  const std::string partial = first_free(
      root + "/." + stamp(now), kPartial, [&](const std::string& name) { return disk.make_folder(name); }, failed);
  bool kept = !partial.empty() && copy_into(disk, present, root, partial, base, kept_in, failed);
  if (!kept && !partial.empty()) {
    remove_through(disk, kept_in.empty() ? partial : kept_in);
    kept_in.clear();
  }
  if (guard >= 0) disk.unlock_folder(guard);
  return kept || refused(why, failed);
}

PartialCopies clear_partial_copies(pc::FileSystem& disk, const std::string& root) {
  PartialCopies found;
  if (root.empty() || !disk.stat(root).is_dir) return found;
  const int guard = disk.lock_folder(root, false);
  // Another copy of the program is keeping a copy: what is partial may be its.
  if (guard == -EWOULDBLOCK) return found;
  std::vector<std::string> names;
  if (disk.list_folder(root, names) == 0) {
    for (const std::string& name : names) {
      if (!is_partial_name(name)) continue;
      const std::string path = root + "/" + name;
      int r = guard < 0 ? guard : remove_through(disk, path);
      if (r == 0) found.removed.push_back(path);
      else if (guard < 0) found.left.push_back({path, "no lock to tell whether an erase is still making it"});
      else found.left.push_back({path, std::strerror(-r)});
    }
  }
  if (guard >= 0) disk.unlock_folder(guard);
  return found;
}

}  // namespace host
