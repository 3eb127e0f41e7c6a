// Counting what a running process does from outside: strace attached to it
// (calls by name, or a trace with times read second by second), and the
// user-space instructions that valgrind's callgrind counts, read through
// vgdb between two of the process's wake-ups.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace bench {

using CallCounts = std::map<std::string, uint64_t>;

// strace -f attached to a running process until finish(): with kTimes a
// trace of every call with its wall-clock time (-ttt), otherwise the count
// of calls by name (-c).
class Strace {
 public:
  enum Mode { kCounts, kTimes };
  // Returns once the tracer holds the process (or could not attach: then
  // attached() is false).
  Strace(const std::string& strace, pid_t target, const std::filesystem::path& out, Mode mode = kCounts);
  ~Strace();
  Strace(const Strace&) = delete;
  Strace& operator=(const Strace&) = delete;
  bool attached() const { return attached_; }
  // Detaches; with kCounts the calls by name and their "total" (empty
  // without a count), with kTimes nothing: the trace is in out.
  CallCounts finish();

  // The table that strace -c wrote.
  static CallCounts counts(const std::filesystem::path& file);

 private:
  std::filesystem::path out_;
  Mode mode_;
  pid_t pid_ = -1;
  bool attached_ = false;
};

// The calls of a trace of strace -f -ttt ("[PID ]SECONDS.MICROS name(...)"),
// second by second of the wall clock, for the whole seconds from `from` up
// to `to` (each of them in the map, a second without a call empty). A call
// counts once, in the second it began: an "<unfinished ...>" line counts,
// its "<... resumed>" does not; signals and exits are not calls.
std::map<int64_t, CallCounts> calls_by_second(std::istream& trace, int64_t from, int64_t to);

// The total of a second's calls, and the calls as "2 (1 ppoll, 1 write)".
uint64_t total_calls(const CallCounts& calls);
std::string calls_text(const CallCounts& calls);

// valgrind --tool=callgrind around a program, with vgdb to zero and dump
// its counts while it runs. vgdb waits for the program to run again rather
// than interrupt a system call, so a command sent while the program sleeps
// is carried out at the start of its next wake-up: a window between two
// such commands holds whole wake-ups, and the program runs as it would
// untraced.
class Callgrind {
 public:
  Callgrind(std::string valgrind, std::string vgdb, std::filesystem::path dir)
      : valgrind_(std::move(valgrind)), vgdb_(std::move(vgdb)), dir_(std::move(dir)) {}
  // argv run under callgrind, its dumps named after name.
  std::vector<std::string> wrap(const std::string& name, const std::vector<std::string>& argv) const;
  // Sends the monitor command ("zero", "dump") to the callgrind of each
  // pid at once; returns, pid by pid, the moment (now_ns) its vgdb ended
  // having carried it out, or 0 when it failed or took over timeout_ms.
  std::vector<int64_t> command(const std::vector<pid_t>& pids, const std::string& what, int timeout_ms) const;
  // The instructions of the n-th dump (from 1) of the program named name,
  // or -1 when there is no such dump.
  int64_t dumped(const std::string& name, int n) const;

 private:
  std::string valgrind_, vgdb_;
  std::filesystem::path dir_;
};

// The "summary:" of a callgrind dump, its total instructions; -1 if none.
int64_t callgrind_summary(std::istream& dump);

}  // namespace bench
