// Tests of the terminal front end on a pseudo-terminal (support/terminal_rig.h):
// stop signals from outside end the program in order, whatever it is doing.
#include "support/terminal_rig.h"

namespace host {
namespace {

using namespace terminal_rig;

TEST(TerminalFrontEnd, StopSignalsFromOutsideEndTheProgramAtItsNextLook) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    PtySession s([](pc::Machine& m, Terminal&) {
      put_text(m, 0, 0, "READY");
      next_key(m);
      return 0;
    });
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    kill(s.pid(), sig);
    EXPECT_EQ(s.finish(), 100 + sig);
    // The terminal is given back: the cursor shown again.
    EXPECT_TRUE(s.grid().cursor_shown());
  }
}

// A stop signal that the kernel gives to another thread of the program (a
// sound library's, which takes signals) still ends the wait for a key.
TEST(TerminalFrontEnd, AStopSignalTakenOnAnotherThreadEndsTheWait) {
  const std::string tid_file = (std::filesystem::temp_directory_path() /
                                ("proplex-tid-" + std::to_string(getpid()))).string();
  std::filesystem::remove(tid_file);
  PtySession s([&tid_file](pc::Machine& m, Terminal&) {
    std::thread other([&tid_file] {
      std::ofstream(tid_file + ".new") << syscall(SYS_gettid);
      std::filesystem::rename(tid_file + ".new", tid_file);
      pause();
    });
    other.detach();
    put_text(m, 0, 0, "READY");
    next_key(m);
    return 0;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  pid_t other = 0;
  for (int i = 0; i < 1000 && !(std::ifstream(tid_file) >> other); ++i) usleep(10000);
  ASSERT_GT(other, 0) << "the other thread never said who it is";
  std::filesystem::remove(tid_file);
  ASSERT_EQ(syscall(SYS_tgkill, s.pid(), other, SIGTERM), 0);
  EXPECT_EQ(s.finish(), 100 + SIGTERM) << "ended by signal " << s.killed_by();
}

// Marks that a child leaves for the test: a folder removed at the end.
class Marks {
 public:
  Marks() : dir_(std::filesystem::temp_directory_path() / ("proplex-marks-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Marks() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void set(const char* name) const { std::ofstream(dir_ / name) << name; }
  bool has(const char* name) const { return std::filesystem::exists(dir_ / name); }
  bool wait_for(const char* name) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!has(name) && std::chrono::steady_clock::now() < deadline) usleep(10000);
    return has(name);
  }

 private:
  std::filesystem::path dir_;
};

// Keeps the child busy without a look for keys, as an update of the books does.
void busy_for(std::chrono::milliseconds how_long) {
  auto end = std::chrono::steady_clock::now() + how_long;
  while (std::chrono::steady_clock::now() < end) usleep(1000);
}

TEST(TerminalFrontEnd, RepeatedStopSignalsLetTheWorkUnderWayFinish) {
  // A hang-up comes twice, from the kernel and from the shell.
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    Marks marks;
    PtySession s([&marks](pc::Machine& m, Terminal&) {
      put_text(m, 0, 0, "READY");
      next_key(m);
      marks.set("busy");
      busy_for(std::chrono::milliseconds(500));
      marks.set("done");
      next_key(m);
      return 0;
    });
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    s.type("g");
    ASSERT_TRUE(marks.wait_for("busy"));
    kill(s.pid(), sig);
    usleep(50000);  // two signals, not one that the kernel merges
    kill(s.pid(), sig);
    EXPECT_EQ(s.finish(), 100 + sig) << "ended by signal " << s.killed_by();
    EXPECT_TRUE(marks.has("done"));
    EXPECT_TRUE(s.grid().cursor_shown());
  }
}

TEST(TerminalFrontEnd, AStopSignalRepeatedAfterTheTerminalIsGivenBackLetsTheProgramEndInOrder) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "READY");
        next_key(m);
        return 0;
      },
      Options{.stop_again_after_end = true});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  kill(s.pid(), SIGHUP);
  EXPECT_EQ(s.finish(), 100 + SIGHUP) << "ended by signal " << s.killed_by();
}

// The terminal's input ending before any hang-up arrived (the kernel's or
// the shell's then comes late) is an end asked for like a hang-up: the late
// one does not cut it short.
TEST(TerminalFrontEnd, AHangUpAfterTheInputEndedLetsTheProgramEndInOrder) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "READY");
        m.set_cursor_visible(false);
        next_key(m);
        // The input ends: what was the terminal now reads as end of file.
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
        next_key(m);
        return 0;
      },
      Options{.stop_again_after_end = true});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.has("READY") && !g.cursor_shown(); }));
  s.type("g");
  EXPECT_EQ(s.finish(), 100 + SIGHUP) << "ended by signal " << s.killed_by();
}

TEST(TerminalFrontEnd, AProgramThatNeverLooksForKeysIsEndedAfterAStopSignal) {
  Marks marks;
  PtySession s([&marks](pc::Machine& m, Terminal&) {
    put_text(m, 0, 0, "READY");
    m.set_cursor_visible(false);
    next_key(m);
    marks.set("stuck");
    busy_for(std::chrono::seconds(60));  // blocked on a printer that takes nothing
    return 0;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.has("READY") && !g.cursor_shown(); }));
  s.type("g");
  ASSERT_TRUE(marks.wait_for("stuck"));
  auto sent = std::chrono::steady_clock::now();
  kill(s.pid(), SIGHUP);
  EXPECT_EQ(s.finish(), -1);
  EXPECT_EQ(s.killed_by(), SIGHUP);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(6));
  EXPECT_TRUE(s.grid().cursor_shown()) << "the terminal was not given back";
}

}  // namespace
}  // namespace host
