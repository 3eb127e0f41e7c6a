// Tests of the printer destinations on the real disk and with real commands:
// files appended to, commands piped to, and their failures.
#include "host/printing/printer_dest.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/printing/printer_io.h"
#include "host/printing/printers.h"
#include "pc/bios.h"

namespace host {

using pc::kPrnIoError;
using pc::kPrnOutOfPaper;
using pc::kPrnReady;
using pc::kPrnTimeout;

namespace {

namespace fs = std::filesystem;

class DestinationPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/proplex-printer-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Sends a whole job; the first status that is not ready, or ready.
  static uint8_t send_all(Printer& p, const std::string& bytes) {
    for (char c : bytes) {
      uint8_t st = p.send(static_cast<uint8_t>(c));
      if (st != kPrnReady) return st;
    }
    return kPrnReady;
  }
  static bool failed(uint8_t st) { return (st & (kPrnIoError | kPrnTimeout | kPrnOutOfPaper)) != 0; }

  std::string dir_;
};

// Every byte a report sends: control codes, CR LF, code page 437 above 127, NUL.
const std::string kJob = std::string("\x12\r\nRENTAL INCOME\r\n\xC9\xCD\xBB\0 end\r\n\f\r\n", 31);

TEST_F(DestinationPrinterTest, FileGetsEachJobAppendedAsSent) {
  std::ofstream(path("LPT1.TXT"), std::ios::binary) << "before\r\n";
  DestinationPrinter p(path("LPT1.TXT"));
  EXPECT_FALSE(p.is_pipe());
  for (int job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    EXPECT_EQ(send_all(p, kJob), kPrnReady);
    EXPECT_EQ(p.end_job(), kPrnReady);
  }
  EXPECT_EQ(read(path("LPT1.TXT")), "before\r\n" + kJob + kJob);
}

TEST_F(DestinationPrinterTest, AJobWithoutBytesTouchesNothing) {
  DestinationPrinter p(path("LPT1.TXT"));
  EXPECT_EQ(p.end_job(), kPrnReady);
  EXPECT_FALSE(fs::exists(path("LPT1.TXT")));
}

TEST_F(DestinationPrinterTest, FileThatCannotBeOpenedFailsEveryJob) {
  struct Case {
    const char* label;
    std::string dest;
  };
  const Case cases[] = {
      {"a directory", dir_},
      {"in a missing directory", path("nowhere/LPT1.TXT")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DestinationPrinter p(c.dest);
    for (int job = 0; job < 2; ++job) {
      EXPECT_TRUE(failed(p.send('A')));
      EXPECT_TRUE(failed(p.send('B')));
      p.end_job();
    }
  }
}

TEST_F(DestinationPrinterTest, DestinationThatAppearsBecomesReady) {
  fs::create_directory(path("spool"));
  DestinationPrinter p(path("spool/missing/LPT1.TXT"));
  EXPECT_TRUE(failed(p.send(' ')));
  fs::create_directory(path("spool/missing"));
  // Still the same job: nothing went out before, so nothing is lost.
  EXPECT_EQ(send_all(p, kJob), kPrnReady);
  EXPECT_EQ(p.end_job(), kPrnReady);
  EXPECT_EQ(read(path("spool/missing/LPT1.TXT")), kJob);
}

TEST_F(DestinationPrinterTest, FullDiskIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  DestinationPrinter p("/dev/full");
  uint8_t st = send_all(p, kJob);
  EXPECT_TRUE(failed(st));
  EXPECT_TRUE(st & kPrnOutOfPaper);
  EXPECT_TRUE(failed(p.end_job()));
}

// A report's job is held and written in large pieces; a tape's goes out line by line.
TEST_F(DestinationPrinterTest, AHeldJobGoesOutInLargePiecesAndAtItsEnd) {
  const std::string line = "UNIT 1                    ................................ YES\r\n";
  DestinationPrinter p(path("LPT1.TXT"));
  p.hold_job();
  std::string job;
  while (job.size() < 20000) {
    EXPECT_EQ(p.send_text(line), kPrnReady);
    job += line;
  }
  EXPECT_EQ(read(path("LPT1.TXT")), "") << "a small held job waits for its end";
  EXPECT_EQ(p.end_job(), kPrnReady);
  EXPECT_EQ(read(path("LPT1.TXT")), job);
  std::string more;
  p.hold_job();
  while (more.size() < 200000) {
    ASSERT_EQ(p.send_text(line), kPrnReady);
    more += line;
  }
  const size_t written = read(path("LPT1.TXT")).size() - job.size();
  EXPECT_GE(written, 64u * 1024) << "a long one goes out in pieces";
  EXPECT_LT(written, more.size());
  EXPECT_EQ(p.end_job(), kPrnReady);
  EXPECT_EQ(read(path("LPT1.TXT")), job + more);
  // The next job is not held: each line is there at its line end.
  EXPECT_EQ(p.send_text("TAPE +"), kPrnReady);
  EXPECT_EQ(send_all(p, "\r\n"), kPrnReady);
  EXPECT_EQ(read(path("LPT1.TXT")), job + more + "TAPE +\r\n");
  EXPECT_EQ(p.end_job(), kPrnReady);
}

// Standard output made fd for as long as it lives.
class StandardOutputTo {
 public:
  explicit StandardOutputTo(int fd) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
  }
  ~StandardOutputTo() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  StandardOutputTo(const StandardOutputTo&) = delete;
  StandardOutputTo& operator=(const StandardOutputTo&) = delete;

 private:
  int saved_;
};

// "-": standard output gets each job as a printer file would, a held job
// too, and stays open, its flags as they were, from job to job.
TEST_F(DestinationPrinterTest, StandardOutputGetsTheBytesAFileGets) {
  const std::string line = "UNIT 1                    ................................ YES\r\n";
  int out = ::open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  int flags = -1, flags_after = -1;
  {
    StandardOutputTo redirected(out);
    flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    DestinationPrinter std_out(kStandardOutput), file(path("LPT1.TXT"));
    for (DestinationPrinter* p : {&std_out, &file}) {
      EXPECT_EQ(send_all(*p, kJob), kPrnReady);
      EXPECT_EQ(p->end_job(), kPrnReady);
      p->hold_job();
      for (int i = 0; i < 2000; ++i) EXPECT_EQ(p->send_text(line), kPrnReady);
      EXPECT_EQ(p->end_job(), kPrnReady);
      EXPECT_EQ(send_all(*p, " \b"), kPrnReady);
      EXPECT_EQ(p->end_job(), kPrnReady);
    }
    EXPECT_TRUE(std_out.is_standard_output());
    EXPECT_FALSE(std_out.separate_jobs());
    flags_after = ::fcntl(STDOUT_FILENO, F_GETFL);
  }
  ::close(out);
  EXPECT_EQ(flags_after, flags);
  EXPECT_EQ(read(path("stdout")).size(), kJob.size() + 2000 * line.size() + 2);
  EXPECT_EQ(read(path("stdout")), read(path("LPT1.TXT")));
}

// A reader of standard output that has gone (| head) is a printer failure,
// said once, not the end of the program.
TEST_F(DestinationPrinterTest, StandardOutputWhoseReaderGoesFailsTheJob) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  std::string log;
  uint8_t st = 0, ended = 0;
  {
    StandardOutputTo redirected(ends[1]);
    DestinationPrinter p(kStandardOutput);
    testing::internal::CaptureStderr();
    st = send_all(p, kJob);
    ended = p.end_job();
    log = testing::internal::GetCapturedStderr();
  }
  ::close(ends[1]);
  EXPECT_TRUE(failed(st) || failed(ended));
  EXPECT_EQ(log, "proplex: printer standard output cannot be written: Broken pipe\n");
}

TEST_F(DestinationPrinterTest, AHeldJobThatCannotBeWrittenFailsAtTheLatestAtItsEnd) {
  struct Case {
    const char* label;
    std::string dest;
  };
  std::vector<Case> cases = {{"a directory", dir_}, {"a command that fails", "|cat > /dev/null; exit 3"}};
  if (access("/dev/full", W_OK) == 0) cases.push_back({"a full disk", "/dev/full"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DestinationPrinter p(c.dest);
    p.hold_job();
    uint8_t st = p.send_text(kJob);
    EXPECT_TRUE(failed(p.end_job()) || failed(st));
    // The job after it starts afresh and is not held.
    p.end_job();
  }
}

TEST_F(DestinationPrinterTest, PipeStartsTheCommandForEachJob) {
  std::string cmd = "|cat >> '" + path("out") + "'; echo job >> '" + path("jobs") + "'";
  DestinationPrinter p(cmd);
  EXPECT_TRUE(p.is_pipe());
  EXPECT_EQ(p.end_job(), kPrnReady);  // nothing sent: no command started
  EXPECT_FALSE(fs::exists(path("jobs")));
  for (int job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    EXPECT_EQ(send_all(p, kJob), kPrnReady);
    EXPECT_EQ(p.end_job(), kPrnReady);
    // The command has ended before the job is over.
    std::string want;
    for (int k = 0; k <= job; ++k) want += "job\n";
    EXPECT_EQ(read(path("jobs")), want);
  }
  EXPECT_EQ(read(path("out")), kJob + kJob);
  EXPECT_EQ(read(path("jobs")), "job\njob\n");
}

TEST_F(DestinationPrinterTest, PipedJobOfTheReadinessTestAloneReachesTheCommandEmpty) {
  // The readiness test sends a blank and a backspace; with nothing after
  // them a print command must get no sheet to print. A file keeps them.
  std::string cmd = "|cat >> '" + path("out") + "'; echo job >> '" + path("jobs") + "'";
  DestinationPrinter p(cmd);
  EXPECT_EQ(send_all(p, " \b"), kPrnReady);
  EXPECT_EQ(p.end_job(), kPrnReady);
  EXPECT_EQ(read(path("jobs")), "job\n");
  EXPECT_EQ(read(path("out")), "");
  // Followed by a line, they go out with it, as sent.
  EXPECT_EQ(send_all(p, " \b  12.00\r\n"), kPrnReady);
  EXPECT_EQ(p.end_job(), kPrnReady);
  EXPECT_EQ(read(path("out")), " \b  12.00\r\n");

  DestinationPrinter file(path("LPT1.TXT"));
  EXPECT_EQ(send_all(file, " \b"), kPrnReady);
  EXPECT_EQ(file.end_job(), kPrnReady);
  EXPECT_EQ(read(path("LPT1.TXT")), " \b");
}

TEST_F(DestinationPrinterTest, CommandThatFailsFailsItsJob) {
  struct Case {
    const char* label;
    std::string dest;
  };
  const Case cases[] = {
      {"exit status 3", "|cat > /dev/null; exit 3"},
      {"no such command", "|./no-such-command-here"},
      {"killed by a signal", "|kill -9 $$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DestinationPrinter p(c.dest);
    send_all(p, "a line\r\n");
    EXPECT_TRUE(failed(p.end_job()));
  }
}

TEST_F(DestinationPrinterTest, CommandThatStopsReadingDoesNotEndTheProgram) {
  DestinationPrinter p("|exec 0<&-");
  std::string line(79, 'x');
  line += "\r\n";
  uint8_t st = kPrnReady;
  for (int i = 0; i < 4096 && st == kPrnReady; ++i) st = send_all(p, line);
  EXPECT_TRUE(failed(st));  // the pipe broke; the program is still here
  EXPECT_TRUE(failed(p.end_job()));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  // The next job starts the command afresh.
  DestinationPrinter q("|cat > '" + path("after") + "'");
  EXPECT_EQ(send_all(q, kJob), kPrnReady);
  EXPECT_EQ(q.end_job(), kPrnReady);
  EXPECT_EQ(read(path("after")), kJob);
}

// A FIFO given as the printer file is written like a pipe: its reader going
// away mid-job fails the job and does not end the program.
TEST_F(DestinationPrinterTest, FifoWhoseReaderGoesDoesNotEndTheProgram) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DestinationPrinter p(path("fifo"));
  testing::internal::CaptureStderr();
  ASSERT_EQ(send_all(p, "first line\r\n"), kPrnReady);
  ::close(reader);
  EXPECT_TRUE(failed(send_all(p, "second line\r\n")));
  EXPECT_TRUE(failed(p.end_job()));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(std::strerror(EPIPE)), std::string::npos) << log;
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// Only what can raise SIGPIPE has its writes guarded against it.
TEST(PrinterWrite, OnlyPipesFifosAndSocketsCanRaiseSigpipe) {
  char tmpl[] = "/tmp/proplex-sigpipe-XXXXXX";
  int file = mkstemp(tmpl);
  ASSERT_GE(file, 0);
  ::unlink(tmpl);
  int ends[2], pair[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  struct Case {
    const char* label;
    int fd;
    bool may;
  };
  const Case cases[] = {
      {"a file", file, false}, {"a device", null, false}, {"a pipe", ends[1], true},
      {"a socket", pair[0], true}, {"no file at all", 9999, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(may_raise_sigpipe(c.fd), c.may);
  }
  for (int fd : {file, ends[0], ends[1], pair[0], pair[1], null}) ::close(fd);
}

// ---- Destinations that never take the job, and what the log says ----

// Short waits, so that the tests of stuck destinations are quick.
constexpr DestinationPrinter::Timeouts kShort{.stall_ms = 100, .finish_ms = 200};

// A job far larger than a pipe holds.
std::string big_job() {
  std::string line(78, 'x');
  line += "\r\n";
  std::string job;
  for (int i = 0; i < 4000; ++i) job += line;
  return job;
}

// Running, or stopped, but not gone and not a zombie waiting for its reaper.
bool alive_now(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A process sent a signal ends a moment later, on a busy machine a little
// later still: alive only when it is still there after a few seconds.
bool alive(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (!alive_now(pid)) return false;
    usleep(10'000);
  }
  return true;
}

// The process id a command wrote (by a rename, so whole) into file; it may
// take the command a moment on a busy machine.
pid_t pid_in(const std::string& file) {
  for (int i = 0; i < 1000 && !fs::exists(file); ++i) usleep(10000);
  std::ifstream in(file);
  pid_t pid = -1;
  in >> pid;
  return pid;
}

// A piece of shell command that writes `which` ($$ or $!) into file, whole.
std::string note_pid(const std::string& which, const std::string& file) {
  return "echo " + which + " > '" + file + ".new' && mv '" + file + ".new' '" + file + "'";
}

TEST_F(DestinationPrinterTest, FifoThatNoOneReadsFailsAtOnce) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  DestinationPrinter p(path("fifo"), kShort);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(failed(p.send('A')));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("'" + path("fifo") + "'"), std::string::npos) << log;
  EXPECT_NE(log.find("nothing reads from it"), std::string::npos) << log;
}

TEST_F(DestinationPrinterTest, DestinationThatStopsTakingBytesFailsTheJob) {
  struct Case {
    const char* label;
    bool fifo;  // else a command
  };
  for (const Case& c : {Case{"a FIFO whose reader never reads", true}, Case{"a command that never reads", false}}) {
    SCOPED_TRACE(c.label);
    int reader = -1;
    std::string dest = "|" + note_pid("$$", path("pid")) + "; exec sleep 60";
    if (c.fifo) {
      fs::remove(path("fifo"));
      ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
      reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      dest = path("fifo");
    }
    DestinationPrinter p(dest, kShort);
    testing::internal::CaptureStderr();
    ASSERT_EQ(p.send('\r'), kPrnReady);  // starts the job
    pid_t command = c.fifo ? -1 : pid_in(path("pid"));
    uint8_t st = send_all(p, big_job());
    uint8_t end = p.end_job();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed(st));
    EXPECT_TRUE(st & kPrnTimeout);
    EXPECT_TRUE(failed(end));
    EXPECT_NE(log.find("took nothing for 100 ms"), std::string::npos) << log;
    if (reader >= 0) ::close(reader);
    if (!c.fifo) {
      ASSERT_GT(command, 0);
      EXPECT_FALSE(alive(command)) << "the command was left running";
    }
  }
}

TEST_F(DestinationPrinterTest, CommandThatDoesNotEndIsStoppedWithAllItStarted) {
  // It reads its job, then waits on a child of its own.
  DestinationPrinter p("|sleep 60 & " + note_pid("$!", path("pid")) + "; cat > /dev/null; wait", kShort);
  EXPECT_EQ(send_all(p, kJob), kPrnReady);
  pid_t sleeper = pid_in(path("pid"));
  ASSERT_GT(sleeper, 0);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(failed(p.end_job()));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("was still running 200 ms after its job ended; stopped"), std::string::npos) << log;
  EXPECT_FALSE(alive(sleeper));
  // The next job is a new command that works.
  DestinationPrinter q("|cat > '" + path("after") + "'", kShort);
  EXPECT_EQ(send_all(q, kJob), kPrnReady);
  EXPECT_EQ(q.end_job(), kPrnReady);
}

TEST_F(DestinationPrinterTest, EveryFailureIsLoggedWithTheDestinationAndTheReason) {
  struct Case {
    const char* label;
    std::string dest;
    std::string logged;  // after "proplex: printer "
  };
  const Case cases[] = {
      {"a file that cannot be opened", path("nowhere/LPT1.TXT"),
       "file '" + path("nowhere/LPT1.TXT") + "' cannot be opened: No such file or directory"},
      {"a directory", dir_, "file '" + dir_ + "' cannot be opened: Is a directory"},
      {"a full disk", "/dev/full", "file '/dev/full' cannot be written: No space left on device"},
      {"an exit status", "|cat > /dev/null; exit 3", "command 'cat > /dev/null; exit 3' ended with exit status 3"},
      {"a signal", "|kill -9 $$", "command 'kill -9 $$' was ended by signal 9 (Killed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.dest == "/dev/full" && access("/dev/full", W_OK) != 0) continue;  // not on every machine
    DestinationPrinter p(c.dest, kShort);
    testing::internal::CaptureStderr();
    send_all(p, kJob);
    p.end_job();
    std::string log = testing::internal::GetCapturedStderr();
    // A command that dies while its job is still being written can make a
    // write fail first: that line may come before the command's end.
    const std::string broken = "proplex: printer command '" + c.dest.substr(1) + "' cannot be written: Broken pipe\n";
    if (c.dest[0] == '|' && log.rfind(broken, 0) == 0) log.erase(0, broken.size());
    EXPECT_EQ(log, "proplex: printer " + c.logged + "\n");
  }
}

TEST_F(DestinationPrinterTest, APrinterAskedAgainAndAgainLogsItsReasonOnce) {
  DestinationPrinter p(path("nowhere/LPT1.TXT"), kShort);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(failed(p.send(' ')));
  fs::create_directory(path("nowhere"));
  EXPECT_EQ(send_all(p, kJob), kPrnReady);
  EXPECT_EQ(p.end_job(), kPrnReady);
  fs::remove_all(path("nowhere"));
  EXPECT_TRUE(failed(p.send(' ')));
  std::string log = testing::internal::GetCapturedStderr();
  std::string once = "proplex: printer file '" + path("nowhere/LPT1.TXT") + "' cannot be opened: No such file or directory\n";
  EXPECT_EQ(log, once + once) << "once while it stays off line, again after a job got through";
}

}  // namespace
}  // namespace host
