// Reading back what strace and callgrind wrote: the calls of each second of
// a trace, the table of strace -c, the total of a callgrind dump.
#include "tracers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// Two threads of an idle clock across three seconds: one call cut by
// another thread's, a signal, the end of a thread, a line strace wrote
// without a thread's id, and calls before and after the seconds asked for.
constexpr const char* kTrace =
    "501 1799016689.295313 ppoll([{fd=0, events=POLLIN}], 1, {tv_sec=0, tv_nsec=704772295}, NULL, 8) = 0 (Timeout)\n"
    "501 1799016690.001496 write(1, \"\\10\\01030\", 4) = 4\n"
    "501 1799016690.001672 ppoll([{fd=0, events=POLLIN}], 1, {tv_sec=0, tv_nsec=998357175}, NULL, 8 <unfinished ...>\n"
    "502 1799016690.002000 futex(0x7f00, FUTEX_WAKE_PRIVATE, 1) = 0\n"
    "501 1799016691.001400 <... ppoll resumed>) = 0 (Timeout)\n"
    "501 1799016691.001525 write(1, \"\\0101\", 2) = 2\n"
    "501 1799016691.001600 --- SIGWINCH {si_signo=SIGWINCH, si_code=SI_KERNEL} ---\n"
    "502 1799016691.001700 +++ exited with 0 +++\n"
    "501 1799016691.001802 ppoll([{fd=0, events=POLLIN}], 1, {tv_sec=0, tv_nsec=998233381}, NULL, 8) = 0 (Timeout)\n"
    "1799016692.999999 write(1, \"\\0102\", 2) = 2\n"
    "501 1799016693.001326 write(1, \"\\0103\", 2) = 2\n"
    "strace: Process 501 detached\n";

// The range leaves out the ppoll of second 689 and, as its end is exclusive, the write of 693. The
// ppoll cut short in 690 counts there; the one expected in 691 is the later call at .001802, not
// the resumed line at .001400.
TEST(CallsBySecond, EachCallCountsOnceInTheSecondItBegan) {
  std::istringstream trace(kTrace);
  const std::map<int64_t, CallCounts> seconds = calls_by_second(trace, 1799016690, 1799016693);
  const std::map<int64_t, CallCounts> expected = {
      {1799016690, {{"ppoll", 1}, {"write", 1}, {"futex", 1}}},
      {1799016691, {{"ppoll", 1}, {"write", 1}}},
      {1799016692, {{"write", 1}}},
  };
  // Comparing whole maps also catches a stray name or second, such as a signal taken for a call.
  EXPECT_EQ(seconds, expected);
}

TEST(CallsBySecond, SecondsWithoutCallsAreThereEmpty) {
  // Each case expects to - from totals. Across the trace's end, 692 and 693 hold one write each
  // and 694, after the last call, gives 0.
  struct Case {
    const char* label;
    int64_t from, to;
    std::vector<uint64_t> totals;  // second by second
  } cases[] = {
      {"before the trace", 1799016680, 1799016682, {0, 0}},
      {"the attach's second alone", 1799016689, 1799016690, {1}},
      {"across the trace's end", 1799016692, 1799016695, {1, 1, 0}},
      {"nothing asked", 1799016690, 1799016690, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Reading uses the stream up, so each case needs a fresh one.
    std::istringstream trace(kTrace);
    std::vector<uint64_t> totals;
    // The map runs in ascending order of seconds, which lines the totals up with those of the
    // case.
    for (const auto& [second, calls] : calls_by_second(trace, c.from, c.to)) totals.push_back(total_calls(calls));
    EXPECT_EQ(totals, c.totals);
  }
}

// The names come out in the map's order, so ppoll stands before write although it was given
// second. An empty map gives a bare "0" without parentheses.
TEST(CallsText, TotalThenEachCallByName) {
  EXPECT_EQ(calls_text({{"write", 1}, {"ppoll", 1}}), "2 (1 ppoll, 1 write)");
  EXPECT_EQ(calls_text({{"pread64", 204}}), "204 (204 pread64)");
  EXPECT_EQ(calls_text({}), "0");
}

TEST(StraceCounts, TheTableOfCallsAndItsTotal) {
  const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "strace-c.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before counts() opens it.
  std::ofstream(file) << "% time     seconds  usecs/call     calls    errors syscall\n"
                         "------ ----------- ----------- --------- --------- ----------------\n"
                         " 32.19    0.000197           6        31        13 openat\n"
                         " 22.39    0.000137           6        22           mmap\n"
                         "  1.47    0.000009           9         1           write\n"
                         "------ ----------- ----------- --------- --------- ----------------\n"
                         "100.00    0.000612           5        54        13 total\n";
  // openat has 31 calls and 13 errors, so reading the wrong column would show. The total is the
  // table's own last row, and agrees with 31 + 22 + 1 = 54.
  const CallCounts expected = {{"openat", 31}, {"mmap", 22}, {"write", 1}, {"total", 54}};
  EXPECT_EQ(Strace::counts(file), expected);
  // EXPECT_EQ lets the test go on after a mismatch, so the file is removed then too.
  std::filesystem::remove(file);
}

// The second dump puts a larger "totals:" line ahead of the summary, so a reader that took the
// first figure would return 118227 instead of 117991. A dump without the line and an empty one
// both give -1, which cannot be mistaken for a count of 0.
TEST(CallgrindSummary, TheTotalOfTheDump) {
  struct Case {
    const char* label;
    const char* dump;
    int64_t total;
  } cases[] = {
      {"a dump", "version: 1\ncreator: callgrind-3.19.0\npid: 8920\ncmd: proplex\npart: 3\n\nevents: Ir\n"
                 "summary: 23650\ntotals: 23650\n", 23650},
      {"the totals line is not the summary", "events: Ir\ntotals: 118227\nsummary: 117991\n", 117991},
      {"no summary", "events: Ir\ntotals: 5\n", -1},
      {"empty", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::istringstream in(c.dump);
    EXPECT_EQ(callgrind_summary(in), c.total);
  }
}

}  // namespace
}  // namespace bench
