// The printer destinations' shared write and failure statuses.
#include "host/printing/printer_io.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace host {
namespace {

// Empty until set_printer_log fills it. As a function's static it is built at the first call, so
// it is ready however early a line is logged.
std::function<void(const std::string&)>& log_sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

}  // namespace

void printer_log(const std::string& line) {
  if (log_sink()) {
    log_sink()(line);
    return;
  }
  std::fprintf(stderr, "proplex: %s\n", line.c_str());
  std::fflush(stderr);
}

// An empty function brings standard error back, since printer_log tests the sink before it calls
// it. Whatever log captures by reference must live until it is replaced.
void set_printer_log(std::function<void(const std::string&)> log) { log_sink() = std::move(log); }

std::string folder_name(int fd) {
  char buf[PATH_MAX];
  if (fd == AT_FDCWD) return ::getcwd(buf, sizeof buf) ? buf : "";
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  // readlink cuts a long name without saying so, so a full buffer counts as a failure. A target
  // without a leading "/", such as a pipe's, is no path.
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buf) || buf[0] != '/') return "";
  // A folder that has been removed has a name no more.
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_nlink == 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

std::string path_in(const std::string& folder, const std::string& path) {
  std::string_view p = path;
  while (p.substr(0, 2) == "./") p.remove_prefix(2);
  if (p.empty() || p == ".") return folder.empty() ? "." : folder;
  if (p[0] == '/' || folder.empty()) return std::string(p);
  // The root adds no name of its own: "/" and "out.txt" give "/out.txt", not "//out.txt".
  return (folder == "/" ? "" : folder) + "/" + std::string(p);
}

uint8_t write_error_status(int err) { return err == ENOSPC || err == EDQUOT ? kPrnPaperOut : kPrnWriteError; }

bool may_raise_sigpipe(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool write_all(int fd, std::string_view buf, int stall_ms, bool guard_sigpipe) {
  sigset_t pipe_set, old_mask, pending;
  bool was_pending = false;
  if (guard_sigpipe) {
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
    sigpending(&pending);
    // A SIGPIPE that was already waiting belongs to someone else and must not be taken below.
    was_pending = sigismember(&pending, SIGPIPE) == 1;
  }
  int err = 0;
  while (!buf.empty()) {
    ssize_t w = ::write(fd, buf.data(), buf.size());
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && stall_ms != 0) {
      // Full: wait for room, but not for ever unless the caller waits as long as it takes.
      pollfd p{fd, POLLOUT, 0};
      int r;
      while ((r = ::poll(&p, 1, stall_ms)) < 0 && errno == EINTR) {
      }
      // The wait starts anew after each write, so stall_ms limits one pause, not the whole job.
      // Any other result of poll goes back to write, whose errno gives the reason.
      if (r == 0) {
        err = ETIMEDOUT;
        break;
      }
      continue;
    }
    if (w <= 0) {
      err = w < 0 ? errno : EIO;
      break;
    }
    buf.remove_prefix(static_cast<size_t>(w));
  }
  if (guard_sigpipe) {
    // The signal has to be taken while still blocked; restoring the mask first would deliver it
    // and could end the program.
    if (err == EPIPE && !was_pending) {
      timespec zero{0, 0};
      while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  }
  // Set last, because the signal calls above can change errno.
  errno = err;
  return err == 0;
}

}  // namespace host
