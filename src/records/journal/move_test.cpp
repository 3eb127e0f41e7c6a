// The move of a delete or an insert: cut anywhere and cut again while it is
// settled, a delete larger than a piece, and the largest books moved under
// journals that stay small.
#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <set>
#include <string>

#include "support/records_rig.h"

namespace records {
namespace {

using namespace records::testing;

// A delete or an insert cut short anywhere, then the start that settles it
// cut short anywhere too: the start after that leaves the books as before or
// as after. With two records per segment, a cut may leave the journals of
// two segments.
TEST(Journal, AMoveCutAnywhereAndCutAgainWhileSettling) {
  for (const Operation* op : {&kOperations[2], &kOperations[5]}) {
    SCOPED_TRACE(op->name);
    const auto [before, after] = baseline(*op);
    long runs = 0, pairs = 0;
    for (long k = 1;; ++k) {
      pc::MemoryFileSystem cut;
      fixture(cut);
      {
        Rig rig(cut);
        cut.fail_from(k, EIO);
        const long start = cut.operations();
        failed_run(*op, rig);
        if (cut.operations() - start < k) break;  // ran to the end
      }
      cut.power_cut(true, true);
      pairs += cut.has(kJournal1) && cut.has(kJournal2);
      SCOPED_TRACE("cut at file call " + std::to_string(k));
      runs += settle_cut_anywhere(cut, before, after);
    }
    EXPECT_GT(pairs, 0) << "no cut left two journals";
    std::cout << op->name << " cut twice: " << runs << " runs, " << pairs << " cuts leaving two journals\n";
  }
}

// A delete whose segments are larger than it holds in memory at once: the
// power cut at every file call of it leaves the books as before or as after
// the next start, and a start after that changes nothing.
TEST(Journal, ALongDeleteCutAnywhere) {
  constexpr int kRecords = 500, kSegment = 200;  // a segment's bytes are more than one piece
  std::string rent;
  for (int i = 1; i <= kRecords; ++i) {
    std::string r = bytes_of(unit(i % 20 + 1));
    r[kRecordLength - 2] = static_cast<char>(i);  // every record its own bytes
    rent += r;
  }
  auto books = [&](pc::MemoryFileSystem& fs) {
    fs.put(kRentFile, rent);
    fs.put(kCountFile, " 500 \r\n");
  };
  auto del = [&](Rig& r) {
    RENTREC current;
    DELREC(r.con, current, 1, kSegment);
  };
  pc::MemoryFileSystem clean;
  books(clean);
  const Files before = files_of(clean);
  {
    Rig rig(clean);
    del(rig);
  }
  const Files after = files_of(clean);
  ASSERT_EQ(after.at(kRentFile), rent.substr(kRecordLength) + kZeroRecord);
  for (bool torn : {false, true}) {
    for (long k = 1;; ++k) {
      SCOPED_TRACE("cut at file call " + std::to_string(k) + (torn ? ", last write torn" : ""));
      pc::MemoryFileSystem fs;
      books(fs);
      Rig rig(fs);
      fs.fail_from(k, EIO);
      const long start = fs.operations();
      try {
        del(rig);
      } catch (const Failure&) {
      }
      const bool met = fs.operations() - start >= k;
      fs.power_cut(true, torn);
      Rig next(fs);
      recover_data_files(next.con);
      const Files now = files_of(fs);
      ASSERT_TRUE(now == before || now == after) << "the books are neither as before nor as after";
      recover_data_files(next.con);
      ASSERT_EQ(files_of(fs), now);
      if (!met) break;
    }
  }
}

// A RENT.XD of n records, each tagged with its number.
std::string tagged_rent(int n) {
  std::string rent(static_cast<size_t>(n) * kRecordLength, '\0');
  for (int i = 0; i < n; ++i) {
    std::string tag = "RECORD " + std::to_string(i + 1);
    rent.replace(static_cast<size_t>(i) * kRecordLength, tag.size(), tag);
  }
  return rent;
}

// Each journal file was written first under its scratch name, then in place
// under its own, and never past the journal's limit.
void expect_small_journals(pc::CountingFileSystem& counted) {
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(journal::kJournalNames[i]);
    EXPECT_GT(counted.write_end[journal::kScratchNames[i]], 0);
    EXPECT_LE(counted.write_end[journal::kScratchNames[i]], journal::kJournalLimit);
    EXPECT_LE(counted.write_end[journal::kJournalNames[i]], journal::kJournalLimit);
  }
}

// A delete of record 1 of the largest database: the records move in
// segments, so no journal grows past two mebibytes.
TEST(Journal, DeletingTheFirstOfTheLargestBooksKeepsTheJournalSmall) {
  const std::string rent = tagged_rent(kMaxRecords);
  pc::MemoryFileSystem disk;
  disk.put(kRentFile, rent);
  disk.put(kCountFile, " 32767 \r\n");
  pc::CountingFileSystem counted(disk);
  Rig rig(counted);
  RENTREC current = unit(1);
  DELREC(rig.con, current, 1);
  EXPECT_EQ(disk.contents(kRentFile), rent.substr(kRecordLength) + kZeroRecord);
  EXPECT_EQ(disk.contents(kCountFile), " 32766 \r\n");
  EXPECT_EQ(bytes_of(current), kZeroRecord);
  EXPECT_EQ(names(disk), (std::set<std::string>{kCountFile, kRentFile}));
  expect_small_journals(counted);
  // 7 segments of 5229 records: a journal each, RENT.XD before every second journal and at
  // the end, the count; the folder once for each journal's name and once they are gone.
  EXPECT_EQ(counted.fsyncs, 7 + 4 + 1);
  EXPECT_EQ(counted.dir_syncs, 3);
  std::cout << "delete of record 1 of 32767: " << counted.fsyncs << " file syncs, " << counted.dir_syncs
            << " folder syncs, " << counted.bytes_written << " bytes written, largest journal "
            << std::max({counted.write_end[kJournal1], counted.write_end[kJournal2],
                         counted.write_end[journal::kScratchNames[0]], counted.write_end[journal::kScratchNames[1]]})
            << " bytes\n";
}

// An insert before record 1 of a database one short of full: the records
// move up in segments, so no journal grows past two mebibytes, and the one that
// puts the record in is the last.
TEST(Journal, InsertingBeforeTheFirstOfLargeBooksKeepsTheJournalSmall) {
  const int records = kMaxRecords - 1;
  const std::string rent = tagged_rent(records);
  pc::MemoryFileSystem disk;
  disk.put(kRentFile, rent);
  disk.put(kCountFile, " " + std::to_string(records) + " \r\n");
  pc::CountingFileSystem counted(disk);
  Rig rig(counted);
  ASSERT_TRUE(INSREC(rig.con, unit(1), 1));
  EXPECT_EQ(disk.contents(kRentFile), bytes_of(unit(1)) + rent);
  EXPECT_EQ(disk.contents(kCountFile), " 32767 \r\n");
  EXPECT_EQ(names(disk), (std::set<std::string>{kCountFile, kRentFile}));
  expect_small_journals(counted);
  std::cout << "insert before record 1 of 32766: " << counted.fsyncs << " file syncs, " << counted.dir_syncs
            << " folder syncs, " << counted.bytes_written << " bytes written\n";
}

}  // namespace
}  // namespace records
