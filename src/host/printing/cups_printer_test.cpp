// The CUPS destination against a CUPS server of the test's own, whose queue
// keeps every job it receives (tests/support/private_cupsd.sh).
#include "host/printing/cups_printer.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "host/printing/print_text.h"
#include "support/host_rig.h"

namespace host {
namespace {

using testing_support::captured_stderr;
using testing_support::command_output;
using testing_support::read_file;
using testing_support::send_all;
using testing_support::TempDir;
namespace fs = std::filesystem;

// The admin commands and some expected log lines below spell this name out, so they have to change
// with it.
constexpr const char* kQueue = "proplex-test";

// The kinds of bytes reports send: DC2, CR LF, code page 437, form feeds.
const std::string kEntries =
    "                             RENTAL DATABASE ENTRIES\r\n\r\n"
    "UNIT NAME                                                  PRINT TAG OPTION\r\n"
    "CAF\x90 \xC9\xCD\xBB                 ................................ YES\r\n\f\r\n";
const std::string kReport = "\x12\r\nRENTAL INCOME                                       21,000.00\r\n\f\r\n";

// One private server serves the whole suite, so its jobs directory fills up from test to test.
// Each test notes the ids already there in seen_, and next_job hands out the others.
class CupsPrinterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testing_support::PrivateServer("private_cupsd.sh"); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // The skip leaves SetUp here and the test body does not run, so dir_ stays null. TearDown
    // still runs, and touches neither dir_ nor the server.
    if (!server_->skip_reason().empty()) GTEST_SKIP() << server_->skip_reason();
    socket_ = server_->address();
    dir_ = &server_->dir();
    // CupsPrinter asks cupsServer() each time it connects, so the address has to be set before a
    // test sends its first byte.
    cupsSetServer(socket_.c_str());
    // Each stem() takes off one extension: "12.data" and "12.title" both leave "12".
    for (const auto& e : fs::directory_iterator(*dir_ / "jobs")) seen_.insert(e.path().stem().stem().string());
  }
  // Null puts libcups back on its default server, which also undoes the address a test has set for
  // itself.
  void TearDown() override { cupsSetServer(nullptr); }

  // Runs a CUPS command-line tool on the server.
  void admin(const std::string& cmd) {
    // A failed ASSERT leaves this helper alone, not the test that called it. The tool's error text
    // is folded into its output.
    int st = 0;
    command_output("CUPS_SERVER='" + socket_ + "' PATH=$PATH:/usr/sbin " + cmd + " 2>&1", &st);
    ASSERT_EQ(st, 0) << cmd;
  }

  // The id of the next job the queue has received, waiting for it a while; empty when none comes.
  std::string next_job() {
    // Looks every 20 ms for up to 20 seconds, because the job reaches the directory some time
    // after end_job has returned. A job counts once its ".data" file is there, and is marked as
    // seen so that the next call gives another one.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& e : fs::directory_iterator(*dir_ / "jobs")) {
        std::string name = e.path().filename().string();
        std::string id = name.substr(0, name.find('.'));
        if (name == id + ".data" && !seen_.count(id)) {
          seen_.insert(id);
          return id;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }
  std::string job_file(const std::string& id, const char* what) { return read_file(*dir_ / ("jobs/" + id + "." + what)); }

  static testing_support::PrivateServer* server_;
  // Borrowed from server_, which outlives each test.
  const TempDir* dir_ = nullptr;
  std::string socket_;
  std::set<std::string> seen_;
};

testing_support::PrivateServer* CupsPrinterTest::server_ = nullptr;

// A text job's title: its name, the books, when it was printed.
bool text_title(const std::string& title, const std::string& heading) {
  // The heading becomes part of the pattern, so it must hold no characters special to a regex.
  // Only the shape of the date and time is checked, as the clock moves on; the whole title has to
  // match.
  return std::regex_match(title, std::regex(heading + " - printed 20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]"));
}

TEST_F(CupsPrinterTest, TextJobsArriveAsUtf8TextOneJobEach) {
  CupsPrinter p(kQueue, JobPrinter::Form::kText);
  // Set once, the books appear in the titles of both jobs, while name_job is called again before
  // each.
  p.set_books("maple 2026");
  p.name_job(pc::PrintJob::kEntriesReport);
  EXPECT_EQ(send_all(p, kEntries), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  p.name_job(pc::PrintJob::kBookkeepingReport);
  EXPECT_EQ(send_all(p, kReport), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);

  std::string first = next_job();
  ASSERT_FALSE(first.empty()) << "no job arrived";
  EXPECT_EQ(job_file(first, "data"), print_text(kEntries));
  // The line above compares with print_text itself; this one pins the conversion to known text:
  // byte 0x90 is É, and C9 CD BB are ╔═╗.
  EXPECT_NE(job_file(first, "data").find("CAFÉ ╔═╗"), std::string::npos);
  EXPECT_TRUE(text_title(job_file(first, "title"), "Proplex entries report - maple 2026")) << job_file(first, "title");
  // 80 columns on the page.
  EXPECT_NE(job_file(first, "options").find("cpi=12"), std::string::npos) << job_file(first, "options");
  std::string second = next_job();
  ASSERT_FALSE(second.empty()) << "the second job did not arrive";
  // Text form drops the 0x12 and the carriage returns and keeps the form feed: "\r\n\f\r\n"
  // arrives as "\n\f\n".
  EXPECT_EQ(job_file(second, "data"), "\nRENTAL INCOME                                       21,000.00\n\f\n");
  EXPECT_TRUE(text_title(job_file(second, "title"), "Proplex bookkeeping report - maple 2026"))
      << job_file(second, "title");
}

TEST_F(CupsPrinterTest, RawJobsArriveAsSent) {
  CupsPrinter p(kQueue, JobPrinter::Form::kRaw);
  p.set_books("maple");  // a raw job keeps the job's name alone
  p.name_job(pc::PrintJob::kBookkeepingReport);
  // Both reports go out before the one end_job, so they make a single CUPS job.
  EXPECT_EQ(send_all(p, kReport + kEntries), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  std::string id = next_job();
  ASSERT_FALSE(id.empty()) << "no job arrived";
  EXPECT_EQ(job_file(id, "data"), kReport + kEntries);
  // Compared exactly, since a raw title carries neither books nor time.
  EXPECT_EQ(job_file(id, "title"), "Proplex bookkeeping report");
}

TEST_F(CupsPrinterTest, ThePrinterTestAloneMakesNoJob) {
  CupsPrinter p(kQueue, JobPrinter::Form::kText);
  p.name_job(pc::PrintJob::kCalculatorTape);
  // The blank and backspace are answered as ready, but the CUPS job is created only at the first
  // byte that shows, so ending here leaves nothing on the server.
  EXPECT_EQ(send_all(p, " \b"), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  // The tape that follows is the only job.
  p.name_job(pc::PrintJob::kCalculatorTape);
  EXPECT_EQ(send_all(p, " \b           12.00\r\n"), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  // Had the first end_job made a job, it would be unseen too and could turn up here with other
  // data.
  std::string id = next_job();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(job_file(id, "data"), "           12.00\n");
  // No books were set, so the title goes from the job's name straight to the time.
  EXPECT_TRUE(text_title(job_file(id, "title"), "Proplex calculator tape")) << job_file(id, "title");
}

TEST_F(CupsPrinterTest, AQueueThatCannotPrintIsNotReadyAndTheLogSaysWhy) {
  struct Case {
    const char* label;
    const char* before;  // a command that puts the queue in that state
    const char* after;   // and the one that mends it
    const char* queue;
    const char* logged;
  };
  // "true" is the shell command that does nothing: a missing queue needs no preparing or mending.
  const Case cases[] = {
      {"stopped", "cupsdisable proplex-test", "cupsenable proplex-test", kQueue, "proplex-test is stopped"},
      {"not accepting jobs", "cupsreject proplex-test", "cupsaccept proplex-test", kQueue,
       "proplex-test is not accepting jobs"},
      {"missing", "true", "true", "no-such-queue", "no such queue: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    admin(c.before);
    // A new printer for each case, because the time of the last failure and the last logged line
    // are kept in the printer. An old one could refuse within kRetryNs without asking the queue.
    CupsPrinter p(c.queue, JobPrinter::Form::kText);
    std::string log = captured_stderr([&] {
      // Even a blank opens the job, so a queue that cannot print is known at the first byte of the
      // printer test.
      EXPECT_EQ(p.send(' '), kPrnNotReady);
      // Asked again at once (the printer test's loop): the same answer, logged once.
      EXPECT_EQ(p.send(' '), kPrnNotReady);
    });
    EXPECT_NE(log.find(std::string("proplex: printer cups:") + c.queue + ": " + c.logged), std::string::npos) << log;
    // The only newline is the last character, so exactly one line was logged. Within half a second
    // the second send is refused without asking; later than that, log_line drops the repeated
    // line.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    // The refused job was never opened, so ending it reports no failure.
    EXPECT_EQ(p.end_job(), pc::kPrnReady);
    // Mended before the next case: a queue that is both stopped and rejecting is logged as
    // stopped.
    admin(c.after);
  }
  // Mended, the queue prints again.
  CupsPrinter p(kQueue, JobPrinter::Form::kText);
  EXPECT_EQ(send_all(p, "AGAIN\r\n"), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  std::string id = next_job();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(job_file(id, "data"), "AGAIN\n");
}

TEST_F(CupsPrinterTest, AServerThatIsDownIsNotReadyAtOnce) {
  // Replaces the address from SetUp with a socket path in the test's directory where no server
  // listens.
  cupsSetServer((*dir_ / "no-server.sock").c_str());
  CupsPrinter p(kQueue, JobPrinter::Form::kText);
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  std::string log = captured_stderr([&] { EXPECT_EQ(p.send('A'), kPrnNotReady); });
  clock_gettime(CLOCK_MONOTONIC, &t1);
  // Whole seconds are compared with 5000 / 1000 = 5, so the refusal must come from the failed
  // connection and not from running out the connect timeout.
  EXPECT_LT(t1.tv_sec - t0.tv_sec, CupsPrinter::kConnectMs / 1000);
  EXPECT_NE(log.find("proplex: printer cups:proplex-test: cannot reach the server: "), std::string::npos) << log;
}

// Without libcups, or with a library that lacks its functions, no server
// can be reached: a printer error, with the loader's reason in the log.
TEST(CupsLibrary, ALibraryThatCannotBeLoadedIsAServerNotReached) {
  struct Case {
    const char* soname;
    const char* logged;
  };
  // The first name cannot be found at all; the second library loads but has none of the functions.
  // cupsAddOption is expected because it stands first in CUPS_FUNCTIONS, so reordering that list
  // changes this text.
  const Case cases[] = {
      {"libcups-not-here.so.2", "libcups-not-here.so.2: cannot open shared object file"},
      {"libc.so.6", "undefined symbol: cupsAddOption"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soname);
    // Needs no server, so this test stands outside the fixture and runs even where the others are
    // skipped.
    CupsPrinter p(kQueue, JobPrinter::Form::kText, c.soname);
    std::string log = captured_stderr([&] {
      EXPECT_EQ(p.send(' '), kPrnNotReady);
      EXPECT_EQ(p.send(' '), kPrnNotReady);
    });
    EXPECT_NE(log.find("proplex: printer cups:proplex-test: cannot reach the server: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;  // once
    // With no library loaded there are no functions to call; ending the job and destroying the
    // printer must get by without them, which works because http_ is still null.
    EXPECT_EQ(p.end_job(), pc::kPrnReady);
  }
}

}  // namespace
}  // namespace host
