// Copies of the data files made before an erase, each in a new dated folder.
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

// Copies one file and syncs the copy; "" or the reason.
std::string copy_file(const std::string& from, const std::string& to) {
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

}  // namespace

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
