// The front end's sleep and the signals that end it: one that comes while it
// sleeps, one that came just before, and none left over for the next sleep.
#include "host/terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace host::signals {
namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// A pipe nothing is written to: a sleep on it ends only by its time-out or a signal.
struct Quiet {
  int ends[2] = {-1, -1};
  Quiet() { EXPECT_EQ(pipe(ends), 0); }
  ~Quiet() {
    close(ends[0]);
    close(ends[1]);
  }
  pollfd fd() const { return pollfd{ends[0], POLLIN, 0}; }
};

struct Installed {
  Installed() {
    g_resized = 0;
    g_continued = 0;
    install();
  }
  ~Installed() {
    restore();
    g_resized = 0;
    g_continued = 0;
  }
};

TEST(SleepUnlessSignalled, ASignalEndsTheSleepAndLeavesNothingForTheNext) {
  Quiet quiet;
  Installed handlers;
  struct Case {
    const char* label;
    int sig;
    volatile sig_atomic_t* flag;
  } cases[] = {
      {"a resize", SIGWINCH, &g_resized},
      {"a return from a stop", SIGCONT, &g_continued},
  };
  const pid_t me = static_cast<pid_t>(syscall(SYS_gettid));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_resized = 0;
    g_continued = 0;
    // While it sleeps.
    std::thread sender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      syscall(SYS_tgkill, getpid(), me, c.sig);
    });
    pollfd fd = quiet.fd();
    timespec five{5, 0};
    auto t0 = Clock::now();
    int r = sleep_unless_signalled(&fd, 1, &five);
    sender.join();
    EXPECT_LE(r, 0);
    EXPECT_LT(ms_since(t0), 3000);
    EXPECT_EQ(*c.flag, 1);
    EXPECT_EQ(fd.revents & POLLIN, 0);

    // Once the flags are taken, the next sleep lasts its time.
    g_resized = 0;
    g_continued = 0;
    timespec short_wait{0, 200'000'000};
    t0 = Clock::now();
    EXPECT_EQ(sleep_unless_signalled(&fd, 1, &short_wait), 0);
    EXPECT_GE(ms_since(t0), 190);

    // One that came just before the sleep ends it at once, and the sleep after
    // the flags are taken lasts its time again.
    syscall(SYS_tgkill, getpid(), me, c.sig);
    EXPECT_EQ(*c.flag, 1);
    t0 = Clock::now();
    EXPECT_EQ(sleep_unless_signalled(&fd, 1, &five), 0);
    EXPECT_LT(ms_since(t0), 3000);
    g_resized = 0;
    g_continued = 0;
    t0 = Clock::now();
    EXPECT_EQ(sleep_unless_signalled(&fd, 1, &short_wait), 0);
    EXPECT_GE(ms_since(t0), 190);
  }
}

TEST(SleepUnlessSignalled, InputEndsTheSleepAndIsTold) {
  Quiet quiet;
  Installed handlers;
  ASSERT_EQ(write(quiet.ends[1], "k", 1), 1);
  pollfd fd = quiet.fd();
  timespec five{5, 0};
  auto t0 = Clock::now();
  EXPECT_EQ(sleep_unless_signalled(&fd, 1, &five), 1);
  EXPECT_NE(fd.revents & POLLIN, 0);
  EXPECT_LT(ms_since(t0), 3000);
}

}  // namespace
}  // namespace host::signals
