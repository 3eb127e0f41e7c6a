// A program run on a pseudo-terminal of its own (80x25, TERM=xterm-256color):
// keys are written to the master side, every byte the program writes is
// read back with the time it came and fed to a screen model.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen_model.h"

namespace bench {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

int64_t now_ns();

// A step that did not happen in time: the harness names what it waited for.
struct Timeout : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PtySession {
 public:
  // Starts argv[0] (a path) in dir with the environment given on top of a
  // small fixed one. Returns once the child runs; started_ns is the moment
  // just before the fork.
  PtySession(const std::vector<std::string>& argv, const std::string& dir,
             const std::vector<std::string>& env = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  int64_t started_ns() const { return started_ns_; }
  // When the first byte came; 0 before it.
  int64_t first_byte_ns() const { return first_byte_ns_; }
  const ScreenModel& screen() const { return screen_; }
  // The screen as text, for messages.
  std::string screen_text() const;
  // Bytes read so far, and the moment the last chunk came.
  uint64_t bytes() const { return bytes_; }
  int64_t last_byte_ns() const { return last_byte_ns_; }

  // Writes keys; returns the moment just before the write.
  int64_t send(const std::string& keys);
  // Reads what is there, waiting at most timeout_ms for the first chunk.
  // True when anything came.
  bool pump(int timeout_ms);
  // Reads until cond holds; throws Timeout naming what after timeout_ms.
  // Returns the moment the chunk that made it hold came.
  int64_t wait_for(const std::function<bool(const ScreenModel&)>& cond, int timeout_ms, const std::string& what);
  int64_t wait_text(const std::string& text, int timeout_ms = 10000);
  int64_t wait_text_at(int r, int c, const std::string& text, int timeout_ms = 10000);
  int64_t wait_cursor(int r, int c, int timeout_ms = 10000);
  // Reads until nothing has come for quiet_ms (at most timeout_ms in all).
  void settle(int quiet_ms, int timeout_ms = 5000);
  // Waits for the first byte after t0 (the answer to a key); its moment.
  int64_t wait_output(int timeout_ms);

  // Reads for ms milliseconds, calling each(chunk) for every chunk.
  void watch(int ms, const std::function<void(const std::string&)>& each);

  // True once the child has ended; its wait status in status.
  bool ended(int& status);
  // Waits for the end for up to ms; true when it ended.
  bool wait_end(int ms, int& status);
  // SIGTERM, then SIGKILL when it does not end.
  void stop();

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  int64_t started_ns_ = 0;
  int64_t first_byte_ns_ = 0;
  int64_t last_byte_ns_ = 0;
  uint64_t bytes_ = 0;
  ScreenModel screen_{kRows, kCols};
  std::function<void(const std::string&)> tap_;
};

// Figures about a running process from /proc, summed over its threads.
struct ProcFigures {
  // Voluntary context switches: each a sleep that a wake-up ends. The
  // involuntary ones are other programs taking the CPU, the machine's doing.
  uint64_t switches = 0;
  uint64_t cpu_ns = 0;    // time on a CPU
  uint64_t threads = 0;
};
ProcFigures proc_figures(pid_t pid);
// Peak resident memory (VmHWM) in kB, or 0 when unknown.
uint64_t peak_rss_kb(pid_t pid);
// Resident memory now (VmRSS) in kB, or 0 when unknown.
uint64_t resident_kb(pid_t pid);
// The process tracing pid (TracerPid), or 0 when none or unknown.
uint64_t tracer_pid(pid_t pid);

}  // namespace bench
