// The terminal front end's signal handlers: an orderly end asked for, a
// resize, Ctrl+Z and its return, a crash.
#include "host/terminal/terminal_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "host/terminal/terminal_job_control.h"

namespace host::signals {

volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_first_stop = 0;  // stays set once an end is asked for
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_gave_back = 0;
termios g_saved_tty;
termios g_program_tty;
bool g_have_tty = false;

namespace {

char g_reset_bytes[512];
volatile size_t g_reset_length = 0;  // read by the handlers
std::vector<std::pair<int, struct sigaction>> g_saved_actions;

pid_t g_program_thread = 0;  // the thread whose wait a signal must end

// A handler writes a byte here, which ends the sleep on the other end even
// when the signal came just before it: no signal mask is set around each sleep.
int g_wake_pipe[2] = {-1, -1};

void wake_sleeper() {
  if (g_wake_pipe[1] < 0) return;
  int saved = errno;
  ssize_t r = write(g_wake_pipe[1], "", 1);  // a full pipe wakes the sleeper as well
  (void)r;
  errno = saved;
}

void drain_wake_pipe() {
  char buf[64];
  while (read(g_wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

// A signal taken on another thread (one a sound library started) goes on to
// the program's thread: only there does it end the wait for keys.
bool handed_on(int sig) {
  if (g_program_thread == 0 || static_cast<pid_t>(syscall(SYS_gettid)) == g_program_thread) return false;
  int saved = errno;
  syscall(SYS_tgkill, getpid(), g_program_thread, sig);
  errno = saved;
  return true;
}

void give_back_in_handler(int sig);

// How long an asked-for end may wait for the program to come to its next
// look for keys (it is finishing an update of the books, or is blocked on a
// printer or file) before it is ended where it stands.
constexpr unsigned kStuckSeconds = 3;

// Asks for an orderly end at the next look for keys. A repeat changes
// nothing: a hang-up comes twice (from the kernel and from the shell) within
// a moment, and must not cut short an update of the books under way.
void on_stop_signal(int sig) {
  if (g_first_stop || handed_on(sig)) return;
  int saved = errno;
  g_first_stop = sig;
  g_stop_signal = sig;
  alarm(kStuckSeconds);
  errno = saved;
  wake_sleeper();
}

// The program never came to look: it is stuck.
void on_stuck_alarm(int) { give_back_in_handler(g_first_stop ? g_first_stop : SIGTERM); }

void on_resize_signal(int sig) {
  if (handed_on(sig)) return;
  g_resized = 1;
  wake_sleeper();
}

// Back from a stop (Ctrl+Z): the shell may have changed the cursor and modes.
void on_continue_signal(int sig) {
  if (handed_on(sig)) return;
  g_continued = 1;
  g_resized = 1;
  wake_sleeper();
}

// Only async-signal-safe calls: put the terminal back, then die as the
// signal would have made us die.
void give_back_in_handler(int sig) {
  if (g_reset_length) {
    ssize_t r = write(STDOUT_FILENO, g_reset_bytes, g_reset_length);
    (void)r;
  }
  if (g_have_tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_tty);
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_fatal_signal(int sig) { give_back_in_handler(sig); }

// Ctrl+Z: the terminal goes back to the shell as on the way out, the process
// stops; once it goes on, the program's modes come back and SIGCONT has
// asked for the screen to be drawn afresh. Where no shell could take the
// program back, the kernel would not stop it: Ctrl+Z is a key that does
// nothing, and the screen stays as it is.
void on_stop_key(int) {
  int saved = errno;
  if (!can_be_stopped()) {
    errno = saved;
    return;
  }
  g_gave_back = 1;
  if (g_reset_length) {
    ssize_t r = write(STDOUT_FILENO, g_reset_bytes, g_reset_length);
    (void)r;
  }
  if (g_have_tty) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved_tty);
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  if (g_have_tty) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_program_tty);
  // Drawn afresh even when the stop did not come about (the group was
  // orphaned since the look): the terminal was given back all the same.
  g_continued = 1;
  g_resized = 1;
  wake_sleeper();
  errno = saved;
}

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

}  // namespace

int sleep_unless_signalled(pollfd* fds, nfds_t n, const timespec* timeout) {
  constexpr nfds_t kMostFds = 4;
  if (g_wake_pipe[0] >= 0 && n < kMostFds) {
    if (g_stop_signal || g_resized || g_continued) {
      drain_wake_pipe();  // the byte of the signal that set the flag
      return 0;
    }
    pollfd all[kMostFds + 1];
    std::copy(fds, fds + n, all);
    all[n] = pollfd{g_wake_pipe[0], POLLIN, 0};
    int r = ppoll(all, n + 1, timeout, nullptr);
    int saved = errno;
    if (r < 0 && saved == EINTR) {
      drain_wake_pipe();  // the handler's byte, so that the next sleep does not end for it
    } else if (r > 0 && all[n].revents != 0) {
      drain_wake_pipe();
      if (--r == 0) {
        r = -1;
        saved = EINTR;
      }
    }
    for (nfds_t i = 0; i < n; ++i) fds[i].revents = all[i].revents;
    errno = saved;
    return r;
  }
  // Without the pipe: the signals are held back from the look at the flags
  // until the sleep lets them in.
  sigset_t wake, old;
  sigemptyset(&wake);
  for (int sig : kStopSignals) sigaddset(&wake, sig);
  sigaddset(&wake, SIGWINCH);
  sigaddset(&wake, SIGCONT);
  pthread_sigmask(SIG_BLOCK, &wake, &old);
  int r = g_stop_signal || g_resized || g_continued ? 0 : ppoll(fds, n, timeout, &old);
  int saved = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return r;
}

void set_reset_bytes(const std::string& bytes) {
  g_reset_length = 0;
  std::memcpy(g_reset_bytes, bytes.data(), std::min(bytes.size(), sizeof g_reset_bytes));
  g_reset_length = std::min(bytes.size(), sizeof g_reset_bytes);
}

void install() {
  g_first_stop = 0;
  g_stop_signal = 0;
  g_gave_back = 0;
  g_program_thread = static_cast<pid_t>(syscall(SYS_gettid));
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
  auto take = [](int sig, void (*fn)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    struct sigaction old {};
    if (sigaction(sig, &sa, &old) == 0) g_saved_actions.emplace_back(sig, old);
  };
  for (int sig : kStopSignals) take(sig, on_stop_signal, SA_RESTART);
  take(SIGALRM, on_stuck_alarm, SA_RESTART);
  take(SIGWINCH, on_resize_signal, SA_RESTART);
  take(SIGCONT, on_continue_signal, SA_RESTART);
  // A shell without job control starts the program with Ctrl+Z ignored: it stays so.
  if (struct sigaction now {}; sigaction(SIGTSTP, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
    take(SIGTSTP, on_stop_key, SA_RESTART);
  for (int sig : kFatalSignals) take(sig, on_fatal_signal, SA_RESETHAND);
}

void ending() {
  if (!g_first_stop) g_first_stop = SIGHUP;
}

void restore() {
  alarm(0);
  // Asked to end, the program is ending: a late repeat (the shell's hang-up
  // after the kernel's) must not cut off what it still says, nor come in
  // between the handlers' going and this.
  const bool asked = g_first_stop != 0;
  auto is_stop = [](int sig) { return std::find(std::begin(kStopSignals), std::end(kStopSignals), sig) != std::end(kStopSignals); };
  if (asked)
    for (int sig : kStopSignals) signal(sig, SIG_IGN);
  for (auto it = g_saved_actions.rbegin(); it != g_saved_actions.rend(); ++it)
    if (!asked || !is_stop(it->first)) sigaction(it->first, &it->second, nullptr);
  g_saved_actions.clear();
  g_program_thread = 0;
  for (int& fd : g_wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace host::signals
