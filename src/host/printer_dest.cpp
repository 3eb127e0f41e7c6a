// The printer destinations of the real machine: a file appended to, or a
// command started for each job and piped to.
#include "host/printer_dest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "pc/bios.h"

namespace host {

using pc::kPrnIoError;
using pc::kPrnOutOfPaper;
using pc::kPrnReady;
using pc::kPrnSelected;
using pc::kPrnTimeout;

namespace {

constexpr uint8_t kNotReady = kPrnSelected | kPrnIoError | kPrnTimeout;  // cannot open or start
constexpr uint8_t kWriteError = kPrnSelected | kPrnIoError;
constexpr uint8_t kPaperOut = kPrnSelected | kPrnIoError | kPrnOutOfPaper;  // disk full
constexpr size_t kMaxHeld = 4096;  // a line longer than this goes out in pieces

// Writes all of buf; false with errno set when the destination refuses it.
// A command that has gone away must not kill the program with SIGPIPE: the
// signal is held back for the write and a pending one it raised is taken.
bool write_all(int fd, const char* buf, size_t n) {
  sigset_t pipe_set, old_mask, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  bool ok = true;
  int err = 0;
  while (n > 0) {
    ssize_t w = ::write(fd, buf, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      err = errno;
      break;
    }
    buf += w;
    n -= static_cast<size_t>(w);
  }
  if (!ok && err == EPIPE && !was_pending) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = err;
  return ok;
}

}  // namespace

DestinationPrinter::DestinationPrinter(std::string dest) {
  if (!dest.empty() && dest[0] == '|') {
    pipe_ = true;
    target_ = dest.substr(1);
  } else {
    target_ = std::move(dest);
  }
}

DestinationPrinter::~DestinationPrinter() { end_job(); }

bool DestinationPrinter::start_job() {
  in_job_ = true;
  error_ = 0;
  line_.clear();
  visible_ = false;
  if (!pipe_) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    return fd_ >= 0;
  }

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  // The screen belongs to the program: what the command writes to a
  // terminal ("request id is ...") is dropped.
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  bool quiet_out = ::isatty(1) == 1, quiet_err = ::isatty(2) == 1;
  const char* cmd = target_.c_str();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::dup2(ends[0], 0);
    if (null_fd >= 0 && quiet_out) ::dup2(null_fd, 1);
    if (null_fd >= 0 && quiet_err) ::dup2(null_fd, 2);
    ::close_range(3, ~0u, 0);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execl("/bin/sh", "sh", "-c", cmd, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[0]);
  if (null_fd >= 0) ::close(null_fd);
  if (pid < 0) {
    ::close(ends[1]);
    return false;
  }
  child_ = pid;
  fd_ = ends[1];
  return true;
}

bool DestinationPrinter::flush() {
  if (line_.empty()) return true;
  bool ok = write_all(fd_, line_.data(), line_.size());
  int err = errno;
  line_.clear();
  if (!ok) error_ = err == ENOSPC || err == EDQUOT ? kPaperOut : kWriteError;
  return ok;
}

uint8_t DestinationPrinter::send(uint8_t byte) {
  // Nothing has gone out of a job that could not start, so the next byte
  // tries again: a printer that is switched on becomes ready.
  if (!in_job_ && !start_job()) {
    in_job_ = false;
    return kNotReady;
  }
  if (error_) return error_;
  line_ += static_cast<char>(byte);
  if (byte != ' ' && byte != 8) visible_ = true;
  bool hold = pipe_ && !visible_;
  if (!hold && (byte == '\n' || line_.size() >= kMaxHeld)) flush();
  return error_ ? error_ : kPrnReady;
}

uint8_t DestinationPrinter::status() { return error_ ? error_ : kPrnReady; }

void DestinationPrinter::close_fd() {
  if (fd_ < 0) return;
  if (::close(fd_) != 0 && !error_) error_ = errno == ENOSPC || errno == EDQUOT ? kPaperOut : kWriteError;
  fd_ = -1;
}

bool DestinationPrinter::reap_child() {
  if (child_ < 0) return true;
  int st = 0;
  pid_t r;
  while ((r = ::waitpid(child_, &st, 0)) < 0 && errno == EINTR) {
  }
  child_ = -1;
  return r > 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

uint8_t DestinationPrinter::end_job() {
  if (!in_job_) return kPrnReady;
  if (pipe_ && !visible_) line_.clear();
  if (!error_ && fd_ >= 0) flush();
  close_fd();  // the command sees the end of its input
  if (!reap_child() && !error_) error_ = kWriteError;
  in_job_ = false;
  uint8_t result = error_ ? error_ : kPrnReady;
  error_ = 0;
  line_.clear();
  return result;
}

}  // namespace host
