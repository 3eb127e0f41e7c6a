// The printer destinations of the real machine: a file appended to,
// standard output, or a command started for each job and piped to.
#include "host/printing/printer_dest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "host/printing/printer_io.h"
#include "host/printing/printers.h"
#include "pc/bios.h"

namespace host {

using pc::kPrnReady;

namespace {

constexpr size_t kMaxHeld = 4096;  // a line longer than this goes out in pieces
constexpr size_t kHeldPiece = 64 * 1024;  // a held job goes out in pieces this large

// A destination that takes nothing for too long is one that is not there.
uint8_t status_for(int err) { return err == ETIMEDOUT ? kPrnNotReady : write_error_status(err); }

std::string reason(int err) {
  if (err == ENXIO) return "nothing reads from it";
  return std::strerror(err);
}

void nap_ms(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) < 0 && errno == EINTR) {
  }
}

// True once the process has ended; it is left unreaped.
bool ended(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
    if (errno != EINTR) return true;  // no such child: nothing to wait for
  return info.si_pid == pid;
}

// Waits up to wait_ms for the process to end, in short naps at first: most
// commands end as soon as their input does.
bool wait_for_end(pid_t pid, int wait_ms) {
  for (int waited = 0, nap = 1; !ended(pid); waited += nap, nap = std::min(nap * 2, 50)) {
    if (waited >= wait_ms) return false;
    nap_ms(nap);
  }
  return true;
}

}  // namespace

DestinationPrinter::DestinationPrinter(std::string dest, Timeouts timeouts) : timeouts_(timeouts) {
  if (!dest.empty() && dest[0] == '|') {
    pipe_ = true;
    target_ = dest.substr(1);
  } else {
    stdout_ = dest == kStandardOutput;
    target_ = std::move(dest);
  }
}

DestinationPrinter::~DestinationPrinter() { end_job(); }

bool DestinationPrinter::start_job() {
  in_job_ = true;
  error_ = 0;
  line_.clear();
  visible_ = false;
  if (stdout_) {
    fd_ = STDOUT_FILENO;
    guard_sigpipe_ = may_raise_sigpipe(fd_);
    return true;
  }
  if (!pipe_) {
    // Not blocking: a FIFO that no one reads fails at once instead of waiting for a reader.
    fd_ = ::openat(folder_, target_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd_ < 0) log("cannot be opened: " + reason(errno));
    guard_sigpipe_ = fd_ >= 0 && may_raise_sigpipe(fd_);
    return fd_ >= 0;
  }

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    log("cannot be started: " + reason(errno));
    return false;
  }
  // The screen belongs to the program: what the command writes to a
  // terminal ("request id is ...") is dropped.
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  bool quiet_out = ::isatty(1) == 1, quiet_err = ::isatty(2) == 1;
  const char* cmd = target_.c_str();
  const int folder = folder_;
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec. A group of its own,
    // so that a command that does not end can be stopped with all it started.
    ::setpgid(0, 0);
    // The command's relative names mean what they mean in the books' folder.
    if (folder != AT_FDCWD && ::fchdir(folder) != 0) ::_exit(127);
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
    log("cannot be started: " + reason(errno));
    ::close(ends[1]);
    return false;
  }
  ::setpgid(pid, pid);  // as the child does, whichever runs first
  child_ = pid;
  fd_ = ends[1];
  guard_sigpipe_ = true;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool DestinationPrinter::flush() {
  if (line_.empty()) return true;
  bool ok = write_all(fd_, line_, stdout_ ? -1 : timeouts_.stall_ms, guard_sigpipe_);
  int err = errno;
  line_.clear();
  if (!ok) {
    error_ = status_for(err);
    if (err == ETIMEDOUT) log("took nothing for " + std::to_string(timeouts_.stall_ms) + " ms");
    else log("cannot be written: " + reason(err));
  }
  return ok;
}

uint8_t DestinationPrinter::send(uint8_t byte) {
  // Nothing has gone out of a job that could not start, so the next byte
  // tries again: a printer that is switched on becomes ready.
  if (!in_job_ && !start_job()) {
    in_job_ = false;
    return kPrnNotReady;
  }
  if (error_) return error_;
  line_ += static_cast<char>(byte);
  if (byte != ' ' && byte != 8) visible_ = true;
  bool hold = pipe_ && !visible_;
  if (!hold && (held_ ? line_.size() >= kHeldPiece : byte == '\n' || line_.size() >= kMaxHeld)) flush();
  return error_ ? error_ : kPrnReady;
}

void DestinationPrinter::hold_job() {
  held_ = true;
  line_.reserve(kHeldPiece);  // grown once, not by doubling through the job
}

uint8_t DestinationPrinter::send_text(std::string_view text) {
  // Most of a held job: text that joins the piece under way, and no more.
  if (held_ && in_job_ && !error_ && visible_ && line_.size() + text.size() <= kHeldPiece) {
    line_ += text;
    return kPrnReady;
  }
  if (!held_) return Printer::send_text(text);
  if (!in_job_ && !start_job()) {
    in_job_ = false;
    return kPrnNotReady;
  }
  if (error_) return error_;
  // The piece goes out before it would grow past its size, so the job never holds more.
  if ((!pipe_ || visible_) && line_.size() + text.size() > kHeldPiece && !line_.empty()) flush();
  if (error_) return error_;
  line_ += text;
  for (size_t i = 0; !visible_ && i < text.size(); ++i) visible_ = text[i] != ' ' && text[i] != 8;
  return kPrnReady;
}

uint8_t DestinationPrinter::status() { return error_ ? error_ : kPrnReady; }

void DestinationPrinter::close_fd() {
  if (fd_ < 0) return;
  if (stdout_) {
    fd_ = -1;
    return;
  }
  if (::close(fd_) != 0 && !error_) {
    error_ = status_for(errno);
    log("cannot be written: " + reason(errno));
  }
  fd_ = -1;
}

bool DestinationPrinter::reap_child(int wait_ms) {
  if (child_ < 0) return true;
  pid_t pid = child_;
  child_ = -1;
  bool stopped = false;
  if (!wait_for_end(pid, wait_ms)) {
    log("was still running " + std::to_string(wait_ms) + " ms after its job ended; stopped");
    // The command is not yet reaped, so its group is still its own to signal.
    ::kill(-pid, SIGTERM);
    if (!wait_for_end(pid, 1000)) ::kill(-pid, SIGKILL);
    ::kill(-pid, SIGKILL);  // and whatever it started
    stopped = true;
  }
  int st = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
  }
  if (stopped) return false;
  if (r < 0) {
    log("could not be waited for: " + reason(errno));
    return false;
  }
  if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return true;
  if (WIFEXITED(st)) log("ended with exit status " + std::to_string(WEXITSTATUS(st)));
  else if (WIFSIGNALED(st)) log("was ended by signal " + std::to_string(WTERMSIG(st)) + " (" + strsignal(WTERMSIG(st)) + ")");
  return false;
}

void DestinationPrinter::log(const std::string& what) {
  // A printer that stays off line is asked again and again (the calculator
  // waits for it): its reason is logged once, until it changes.
  if (what == last_logged_) return;
  last_logged_ = what;
  if (stdout_) printer_log("printer standard output " + what);
  else if (pipe_) printer_log("printer command '" + target_ + "' " + what);
  else printer_log("printer file '" + path_in(folder_name(folder_), target_) + "' " + what);
}

uint8_t DestinationPrinter::end_job() {
  held_ = false;
  if (!in_job_) return kPrnReady;
  if (pipe_ && !visible_) line_.clear();
  if (!error_ && fd_ >= 0) flush();
  close_fd();  // the command sees the end of its input
  // A command that already failed its job gets a moment to end on its own, no more.
  int wait_ms = error_ ? std::min(timeouts_.finish_ms, 1000) : timeouts_.finish_ms;
  if (!reap_child(wait_ms) && !error_) error_ = kPrnWriteError;
  in_job_ = false;
  uint8_t result = error_ ? error_ : kPrnReady;
  if (!error_) last_logged_.clear();
  error_ = 0;
  line_.clear();
  return result;
}

}  // namespace host
