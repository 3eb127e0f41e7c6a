// The count of jobs printed and failed, over a memory printer: a job counts
// at its end, a printer test alone is no job, and a refused byte makes the
// job a failure however it ends.
#include "host/printing/job_tally.h"

#include <gtest/gtest.h>

#include <functional>

namespace host {
namespace {

// Each case runs against a printer and tally of its own, so the expected counts start from zero
// and no case depends on the one before.
TEST(JobTally, CountsEachJobAtItsEnd) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryPrinter&, JobTally&)> run;
    int printed, failed;
  } cases[] = {
      {"nothing sent", [](pc::MemoryPrinter&, JobTally& t) { t.end_job(); }, 0, 0},
      {"one report", [](pc::MemoryPrinter&, JobTally& t) { t.send_text("RENT\r\n\x0c"); t.end_job(); }, 1, 0},
      {"byte by byte", [](pc::MemoryPrinter&, JobTally& t) { t.send('A'); t.send('\r'); t.end_job(); }, 1, 0},
      {"the printer test alone", [](pc::MemoryPrinter&, JobTally& t) { t.send(' '); t.send('\b'); t.end_job(); }, 0, 0},
      {"two jobs",
       [](pc::MemoryPrinter&, JobTally& t) {
         t.send_text("one");
         t.end_job();
         t.send_text("two");
         t.end_job();
       },
       2, 0},
      {"off line",
       [](pc::MemoryPrinter& p, JobTally& t) {
         // The job holds only a blank, which would count as nothing had it been taken. A refused
         // byte outweighs that: end_job looks at refused_ before shown_, so the job counts as
         // failed.
         p.set_offline(true);
         t.send(' ');
         t.end_job();
       },
       0, 1},
      {"paper out mid-job, then a good one",
       [](pc::MemoryPrinter& p, JobTally& t) {
         p.fail_after(3);
         t.send_text("a long report");
         t.end_job();
         // Lifts the failure for the second job. That job can count as printed only because
         // end_job cleared refused_ after the first, which gives one failed and one printed.
         p.fail_after(-1);
         t.send_text("tape");
         t.end_job();
       },
       1, 1},
      {"a job not yet ended", [](pc::MemoryPrinter&, JobTally& t) { t.send_text("half"); }, 0, 0},
  };
  for (const Case& c : cases) {
    // The checks below are shared by the whole table, so the label is what tells which case
    // failed.
    SCOPED_TRACE(c.label);
    pc::MemoryPrinter memory;
    JobTally tally(memory);
    c.run(memory, tally);
    EXPECT_EQ(tally.printed(), c.printed);
    EXPECT_EQ(tally.failed(), c.failed);
  }
}

TEST(JobTally, PassesEveryByteAndNameOn) {
  pc::MemoryPrinter memory;
  JobTally tally(memory);
  tally.name_job(pc::PrintJob::kBookkeepingReport);
  tally.name_unit("OAK 2");
  EXPECT_EQ(tally.send_text("AB"), pc::kPrnReady);
  EXPECT_EQ(tally.send('C'), pc::kPrnReady);
  tally.end_job();
  tally.name_job(pc::PrintJob::kEntriesReport);
  tally.send('D');
  tally.end_job();
  EXPECT_EQ(memory.bytes(), "ABCD");
  EXPECT_EQ(memory.jobs(), 2);
  EXPECT_EQ(memory.job_names(),
            (std::vector<pc::PrintJob>{pc::PrintJob::kBookkeepingReport, pc::PrintJob::kEntriesReport}));
  // No unit is named for the second job, so its entry is empty: a unit's name holds for one job
  // and does not carry over to the next.
  EXPECT_EQ(memory.job_units(), (std::vector<std::string>{"OAK 2", ""}));
}

}  // namespace
}  // namespace host
