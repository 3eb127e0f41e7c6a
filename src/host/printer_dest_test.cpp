// Tests of the printer destinations on the real disk and with real commands:
// files appended to, commands piped to, and their failures.
#include "host/printer_dest.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace host
