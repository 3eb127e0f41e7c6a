// The log that standard error goes to while the screen is up.
#include "host/terminal/stderr_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {
namespace {

constexpr off_t kLogLimit = 1 << 20;

bool make_dirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

// The log file: in the user's state directory, else a file of the user's
// own in /tmp, else nowhere; path says which.
int open_log(std::string& path) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
  std::string dir;
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') dir = x;
  else if (const char* h = std::getenv("HOME"); h && *h == '/') dir = std::string(h) + "/.local/state";
  if (!dir.empty()) {
    dir += "/proplex";
    if (make_dirs(dir)) {
      path = dir + "/proplex.log";
      int fd = open(path.c_str(), kFlags, 0600);
      if (fd >= 0) return fd;
    }
  }
  path = "/tmp/proplex-" + std::to_string(getuid()) + ".log";
  int fd = open(path.c_str(), kFlags, 0600);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == getuid() && S_ISREG(st.st_mode)) return fd;
  if (fd >= 0) close(fd);
  path = "/dev/null";
  return open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

}  // namespace

int send_stderr_to_log(std::string& path) {
  int fd = open_log(path);
  // The log is for the last runs only: it starts afresh once it has grown.
  if (struct stat st; fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kLogLimit &&
                      ftruncate(fd, 0) != 0) {
    // A log that cannot be cut is no reason not to run.
  }
  if (fd < 0) return -1;
  std::fflush(stderr);
  int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  dup2(fd, STDERR_FILENO);
  close(fd);
  return saved;
}

void bring_back_stderr(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
}

}  // namespace host
