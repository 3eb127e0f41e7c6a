// strace and callgrind run beside a process of the harness's, and what
// they write read back.
#include "tracers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "pty_session.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

// Runs argv with its output thrown away; the child's pid, or -1.
pid_t spawn_quiet(const std::vector<std::string>& argv) {
  // The pointers borrow argv's strings, which stay in the child's copy of memory until execv
  // replaces it; execv needs the null at the end.
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execv(cargv[0], cargv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which exit would run and flush a second time; the caller learns of the failure
    // only from the status, 127.
    _exit(127);
  }
  return pid;
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

Strace::Strace(const std::string& strace, pid_t target, const fs::path& out, Mode mode) : out_(out), mode_(mode) {
  if (access(strace.c_str(), X_OK) != 0) return;
  const std::string p = std::to_string(target);
  pid_ = mode == kCounts ? spawn_quiet({strace, "-c", "-f", "-q", "-o", out.string(), "-p", p})
                         : spawn_quiet({strace, "-f", "-ttt", "-q", "-o", out.string(), "-p", p});
  if (pid_ < 0) return;
  // Attached once the program's thread names its tracer.
  for (int i = 0; i < 300 && !attached_; ++i) {
    // Up to 300 looks 10 ms apart, about 3 seconds. If they run out, attached_ stays false but
    // pid_ is kept, so finish() still ends strace.
    attached_ = tracer_pid(target) != 0;
    int status;
    // strace ended before it attached. This call has reaped it, so pid_ is cleared: finish() would
    // otherwise signal a number the system may have given to another process.
    if (!attached_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    if (!attached_) usleep(10000);
  }
  usleep(50000);  // the threads attach after the first
}

Strace::~Strace() { finish(); }

CallCounts Strace::finish() {
  // The destructor comes here again after an explicit call; pid_ is -1 by then, so nothing is
  // signalled twice.
  if (pid_ > 0) {
    // On SIGINT strace detaches and, with -c, writes its table. The wait comes before counts() so
    // that the file is complete when it is read.
    kill(pid_, SIGINT);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  return mode_ == kCounts ? counts(out_) : CallCounts{};
}

CallCounts Strace::counts(const fs::path& file) {
  CallCounts calls;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() < 4 || !std::isdigit(static_cast<unsigned char>(w[0][0]))) {
      if (w.size() >= 3 && w.back() == "total") calls["total"] = std::stoull(w[w.size() >= 5 ? 3 : 2]);
      continue;
    }
    // The errors column may be blank, so the name is taken from the end and the calls from the
    // fourth word: "22.39 0.000137 6 22 mmap" gives mmap 22, and a row with 13 errors still gives
    // its calls. The closing "100.00 ... total" row starts with a digit too and lands here as the
    // key "total", so total_calls() on this map would count every call twice.
    if (w.size() >= 5) calls[w.back()] = std::stoull(w[3]);
  }
  return calls;
}

std::map<int64_t, CallCounts> calls_by_second(std::istream& trace, int64_t from, int64_t to) {
  std::map<int64_t, CallCounts> seconds;
  // Naming a key creates it empty, which is how a second without calls gets its entry; with from
  // >= to the map stays empty.
  for (int64_t s = from; s < to; ++s) seconds[s];
  std::string line;
  while (std::getline(trace, line)) {
    std::istringstream in(line);
    std::string first, stamp;
    in >> first;
    // With several threads each line starts with the thread's id.
    if (all_digits(first)) in >> stamp;
    else stamp = first;
    // Drops strace's own messages: "strace: Process 501 detached" leaves "strace:" as the stamp,
    // which has no dot.
    const size_t dot = stamp.find('.');
    if (dot == std::string::npos || !all_digits(stamp.substr(0, dot))) continue;
    std::string rest;
    std::getline(in >> std::ws, rest);
    // The '<' test has to come before the search for a parenthesis: "<... ppoll resumed>) = 0
    // (Timeout)" contains one and would be counted under a nonsense name.
    if (rest.empty() || rest[0] == '<' || rest.rfind("---", 0) == 0 || rest.rfind("+++", 0) == 0) continue;
    const size_t paren = rest.find('(');
    if (paren == std::string::npos || paren == 0) continue;
    const int64_t second = std::stoll(stamp.substr(0, dot));
    if (second < from || second >= to) continue;
    ++seconds[second][rest.substr(0, paren)];
  }
  return seconds;
}

uint64_t total_calls(const CallCounts& calls) {
  uint64_t n = 0;
  for (const auto& [name, k] : calls) n += k;
  return n;
}

std::string calls_text(const CallCounts& calls) {
  std::string out = std::to_string(total_calls(calls));
  const char* sep = " (";
  for (const auto& [name, k] : calls) {
    out += sep + std::to_string(k) + " " + name;
    sep = ", ";
  }
  return calls.empty() ? out : out + ")";
}

std::vector<std::string> Callgrind::wrap(const std::string& name, const std::vector<std::string>& argv) const {
  // --vgdb-poll=1: a command is looked for at the first block the program
  // runs after it wakes, so that a window starts where a wake-up does.
  std::vector<std::string> all = {valgrind_,
                                  "--tool=callgrind",
                                  "--vgdb=yes",
                                  "--vgdb-poll=1",
                                  "--vgdb-prefix=" + (dir_ / "vgdb").string(),
                                  "--callgrind-out-file=" + (dir_ / (name + ".cg")).string(),
                                  "--log-file=" + (dir_ / (name + ".log")).string()};
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

std::vector<int64_t> Callgrind::command(const std::vector<pid_t>& pids, const std::string& what,
                                        int timeout_ms) const {
  // Every vgdb is started before the first is waited for, so that the processes get the command at
  // nearly the same time.
  std::vector<pid_t> children;
  for (pid_t p : pids)
    children.push_back(spawn_quiet({vgdb_, "--vgdb-prefix=" + (dir_ / "vgdb").string(), "--pid=" + std::to_string(p),
                                    "--max-invoke-ms=0", what}));
  std::vector<int64_t> done(pids.size(), 0);
  const int64_t end = now_ns() + int64_t{timeout_ms} * 1'000'000;
  size_t left = std::count_if(children.begin(), children.end(), [](pid_t c) { return c > 0; });
  while (left > 0 && now_ns() < end) {
    for (size_t i = 0; i < children.size(); ++i) {
      int status;
      if (children[i] <= 0 || waitpid(children[i], &status, WNOHANG) != children[i]) continue;
      // The moment is taken when the poll finds the child ended, so it can trail the real end by
      // the 1 ms sleep or a little more.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) done[i] = now_ns();
      children[i] = -1;
      --left;
    }
    usleep(1000);
  }
  // Those still running after timeout_ms are killed and reaped, leaving no zombies; their entries
  // in done stay 0.
  for (pid_t c : children) {
    if (c <= 0) continue;
    kill(c, SIGKILL);
    int status;
    waitpid(c, &status, 0);
  }
  return done;
}

int64_t Callgrind::dumped(const std::string& name, int n) const {
  std::ifstream in(dir_ / (name + ".cg." + std::to_string(n)));
  return in ? callgrind_summary(in) : -1;
}

int64_t callgrind_summary(std::istream& dump) {
  // Only a line that begins with "summary:" counts, and the first one wins; substr(8) cuts off
  // those eight characters and stoll skips the space after them.
  std::string line;
  while (std::getline(dump, line))
    if (line.rfind("summary:", 0) == 0) return std::stoll(line.substr(8));
  return -1;
}

}  // namespace bench
