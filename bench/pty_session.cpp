// The pseudo-terminal session and the /proc figures of a process.
#include "pty_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

// Runs a program on a pseudo-terminal and follows its screen. The member pump() is the one reader
// of the terminal: it stamps each chunk with the monotonic clock, counts it and feeds it to the
// screen model. The waits are loops around pump() that test the model or the byte count against a
// deadline, so the model stands still between calls. Before giving up on an ended child they rely
// on ended(), which collects its wait status once and keeps it. The /proc functions at the end
// need a pid but no session.
int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

PtySession::PtySession(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& env) {
  std::vector<std::string> envs = {
      "TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin",
      "HOME=" + dir, "XDG_STATE_HOME=" + dir + "/.state", "XDG_CONFIG_HOME=" + dir + "/.config",
  };
  envs.insert(envs.end(), env.begin(), env.end());
  // These pointers reach into argv and envs, so they are taken after envs has its last entry:
  // growing it later could move the strings. execve needs the closing null in both arrays.
  std::vector<char*> cargv, cenv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);

  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  started_ns_ = now_ns();
  pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  // The child leaves with _exit so that exit handlers and buffered output copied from the parent
  // do not run twice. A failed chdir or execve does not throw in the parent; it shows up as exit
  // code 126 or 127 in the wait status.
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  // A child started later would otherwise inherit this master side and keep the terminal open
  // after the destructor closes it.
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
  // stop() comes first because it keeps draining fd_ while the child finishes.
  stop();
  if (fd_ >= 0) close(fd_);
}

int64_t PtySession::send(const std::string& keys) {
  int64_t t = now_ns();
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(fd_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the program's terminal took no keys");
    done += static_cast<size_t>(n);
  }
  return t;
}

bool PtySession::pump(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  // A poll interrupted by a signal also returns false. A hangup still goes on to the read, since
  // bytes may be left.
  if (r <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return false;
  bool any = false;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program has closed its side
    int64_t t = now_ns();
    if (!first_byte_ns_) first_byte_ns_ = t;
    last_byte_ns_ = t;
    bytes_ += static_cast<uint64_t>(n);
    std::string chunk(buf, static_cast<size_t>(n));
    // The screen takes the chunk before the tap does, so a callback that looks at screen() sees it
    // applied.
    screen_.feed(chunk);
    if (tap_) tap_(chunk);
    any = true;
    // The descriptor blocks, so another read without this zero-timeout poll could hang once the
    // terminal is drained.
    pollfd q{fd_, POLLIN, 0};
    if (poll(&q, 1, 0) <= 0 || !(q.revents & POLLIN)) break;
  }
  return any;
}

int64_t PtySession::wait_for(const std::function<bool(const ScreenModel&)>& cond, int timeout_ms,
                             const std::string& what) {
  // If cond holds already, the result is the time of the latest chunk, which may be earlier than
  // this call, or 0 if none came.
  if (cond(screen_)) return last_byte_ns_;
  int64_t end = now_ns() + static_cast<int64_t>(timeout_ms) * 1'000'000;
  for (;;) {
    // The division rounds down, so less than one millisecond left becomes 0 and ends the wait.
    int64_t left = (end - now_ns()) / 1'000'000;
    if (left <= 0) break;
    if (pump(static_cast<int>(left)) && cond(screen_)) return last_byte_ns_;
    int status;
    if (ended(status)) {
      // The child may have written its last bytes between the pump above and its end, so they are
      // read before the wait is declared failed.
      pump(0);
      if (cond(screen_)) return last_byte_ns_;
      throw Timeout("the program ended while waiting for " + what);
    }
  }
  throw Timeout("no " + what + " within " + std::to_string(timeout_ms) + " ms; the screen:\n" + screen_text());
}

std::string PtySession::screen_text() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) out += "    |" + screen_.row(r) + "|\n";
  return out + "    cursor at row " + std::to_string(screen_.cursor_row()) + ", column " +
         std::to_string(screen_.cursor_col()) + "\n";
}

int64_t PtySession::wait_text(const std::string& text, int timeout_ms) {
  return wait_for([&](const ScreenModel& s) { return s.contains(text); }, timeout_ms, "\"" + text + "\"");
}

int64_t PtySession::wait_text_at(int r, int c, const std::string& text, int timeout_ms) {
  // The text's length in cells, for a UTF-8 text.
  int cells = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: "┌a" is four bytes but
  // two cells.
  for (unsigned char ch : text) cells += (ch & 0xC0) != 0x80;
  return wait_for([&](const ScreenModel& s) { return s.text_at(r, c, cells) == text; }, timeout_ms,
                  "\"" + text + "\" at row " + std::to_string(r) + ", column " + std::to_string(c));
}

int64_t PtySession::wait_cursor(int r, int c, int timeout_ms) {
  return wait_for([&](const ScreenModel& s) { return s.cursor_row() == r && s.cursor_col() == c; }, timeout_ms,
                  "cursor at row " + std::to_string(r) + ", column " + std::to_string(c));
}

void PtySession::settle(int quiet_ms, int timeout_ms) {
  int64_t end = now_ns() + static_cast<int64_t>(timeout_ms) * 1'000'000;
  while (now_ns() < end) {
    // Quiet and an expired deadline both return normally. The deadline is checked between pumps,
    // so the last one may run past it.
    if (!pump(quiet_ms)) return;
  }
}

int64_t PtySession::wait_output(int timeout_ms) {
  // Output that is already waiting unread also raises the count, so the terminal should be settled
  // before the key is sent.
  uint64_t before = bytes_;
  int64_t end = now_ns() + static_cast<int64_t>(timeout_ms) * 1'000'000;
  while (bytes_ == before) {
    int64_t left = (end - now_ns()) / 1'000'000;
    if (left <= 0) throw Timeout("no answer to a key within " + std::to_string(timeout_ms) + " ms");
    pump(static_cast<int>(left));
  }
  return last_byte_ns_;
}

void PtySession::watch(int ms, const std::function<void(const std::string&)>& each) {
  tap_ = each;
  int64_t end = now_ns() + static_cast<int64_t>(ms) * 1'000'000;
  for (;;) {
    int64_t left = (end - now_ns()) / 1'000'000;
    if (left <= 0) break;
    pump(static_cast<int>(left));
  }
  tap_ = nullptr;
}

bool PtySession::ended(int& status) {
  // A pid may be reused once it is reaped, so waitpid is not called again after that. The status
  // means nothing until this returns true.
  if (!reaped_) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) reaped_ = true;
  }
  status = status_;
  return reaped_;
}

bool PtySession::wait_end(int ms, int& status) {
  int64_t end = now_ns() + static_cast<int64_t>(ms) * 1'000'000;
  // The child is checked before the clock, so a wait of 0 ms still asks once.
  while (!ended(status)) {
    if (now_ns() >= end) return false;
    pump(10);  // keep the terminal drained so that the program can finish writing
  }
  return true;
}

void PtySession::stop() {
  // kill() with 0 or -1 would signal a whole group or every process it may reach, and a reaped pid
  // may belong to another program.
  if (pid_ <= 0 || reaped_) return;
  int status;
  kill(pid_, SIGTERM);
  if (wait_end(3000, status)) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  reaped_ = true;
}

namespace {

// The value after "key:" in a /proc status file, or 0.
uint64_t status_value(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The key must start the line and be followed by the colon, so "voluntary_ctxt_switches" does
    // not match the "nonvoluntary_ctxt_switches" line.
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':')
      return std::stoull(line.substr(key.size() + 1));
  }
  return 0;
}

}  // namespace

ProcFigures proc_figures(pid_t pid) {
  ProcFigures f;
  std::string base = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(base.c_str());
  if (!d) return f;
  bool schedstat = true;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string task = base + "/" + e->d_name;
    f.switches += status_value(task + "/status", "voluntary_ctxt_switches");
    std::ifstream ss(task + "/schedstat");
    uint64_t ns = 0;
    if (ss >> ns) f.cpu_ns += ns;
    else schedstat = false;
    ++f.threads;
  }
  closedir(d);
  if (!schedstat) {
    // Clock ticks of user and system time, summed over the threads by the kernel.
    std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(st)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or parentheses, so
    // counting starts after the last one: "42 (a b) S 1" leaves "S 1", whose first word is field
    // 3.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) { stime = std::stoull(field); break; }
    }
    // This replaces the partial sum from schedstat. Multiplying first keeps the fraction: 250
    // ticks at 100 a second give 2,500,000,000 ns.
    f.cpu_ns = (utime + stime) * 1'000'000'000ull / static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
  }
  return f;
}

uint64_t peak_rss_kb(pid_t pid) { return status_value("/proc/" + std::to_string(pid) + "/status", "VmHWM"); }
uint64_t resident_kb(pid_t pid) { return status_value("/proc/" + std::to_string(pid) + "/status", "VmRSS"); }
uint64_t tracer_pid(pid_t pid) { return status_value("/proc/" + std::to_string(pid) + "/status", "TracerPid"); }

}  // namespace bench
