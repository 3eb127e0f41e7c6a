// What a year's close reads, over books of several blocks: RENT.XD and its
// copy at most twice their length on every path (a counting disk on the
// memory disk, and the real disk with the copy made as the command makes
// it); a block of the books changed since it was copied is never zeroed;
// the copy's sums however its bytes arrive; the books told from their copy.
#include "records/close_year.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/failure.h"
#include "host/disk/erased_copy.h"
#include "host/disk/posix_fs.h"
#include "records/records.h"
#include "support/books.h"
#include "support/host_rig.h"

namespace records {
namespace {

using testing_support::bytes_of;
using testing_support::count_line;

constexpr const char* kCopyRent = "2026/RENT.XD";
constexpr const char* kCopyCount = "2026/PXMAXREC.XD";
constexpr int kUnits = 400;  // three blocks of the close: 163, 163 and 74 records

// kUnits units, every amount of each its own, and a record past the count.
std::string rent_bytes() {
  std::vector<RENTREC> recs;
  for (int i = 1; i <= kUnits + 1; ++i) {
    RENTREC r = testing_support::named_unit("UNIT " + std::to_string(i));
    set_field(r.TENANTNAME, "TENANT " + std::to_string(i));
    for (int k = 0; k < kAmounts; ++k) r.amount[static_cast<size_t>(k)] = i * 100 + k * 0.25 + 1;
    recs.push_back(r);
  }
  return bytes_of(recs);
}

// The same, closed: records 1 to kUnits zeroed.
std::string closed_bytes() {
  std::string rent = rent_bytes();
  for (int r = 0; r < kUnits; ++r) close_year::zero_amounts(reinterpret_cast<uint8_t*>(rent.data()) + r * kRecordLength);
  return rent;
}

void books(pc::MemoryFileSystem& fs) {
  fs.put(kRentFile, rent_bytes());
  fs.put(kCountFile, count_line(kUnits));
}

// The books and their copy, as a close given again finds them.
void books_and_copy(pc::MemoryFileSystem& fs) {
  books(fs);
  fs.put(kCopyRent, rent_bytes());
  fs.put(kCopyCount, count_line(kUnits));
}

// The copy made as the command makes it: RENT.XD read through the disk in
// pieces of 64 KiB, shown to copied, written into the year's folder.
void copy_through(pc::FileSystem& disk, pc::MemoryFileSystem& memory, close_year::Copied& copied) {
  const int fd = disk.open(kRentFile, pc::FileSystem::kRead);
  ASSERT_GE(fd, 0);
  std::string all, piece(65536, '\0');
  for (long n; (n = disk.pread(fd, piece.data(), piece.size(), static_cast<int64_t>(all.size()))) > 0;) {
    copied.add(piece.data(), static_cast<size_t>(n));
    all.append(piece, 0, static_cast<size_t>(n));
  }
  disk.close(fd);
  memory.put(kCopyRent, all);
  memory.put(kCopyCount, memory.contents(kCountFile));
}

// The books as a close killed mid-way leaves them: its journal there and
// some records zeroed.
void killed_mid_way(pc::MemoryFileSystem& fs) {
  for (long n = 1; n < 200; ++n) {
    books_and_copy(fs);
    fs.fail_from(n, EIO);
    try {
      close_year::close_books(fs, 2026);
    } catch (const console::Failure&) {
    }
    fs.clear_faults();
    if (fs.has(close_year::kJournalName) && fs.contents(kRentFile) != rent_bytes()) return;
    fs.remove(close_year::kJournalName);
    fs.remove(close_year::kScratchName);
  }
  ADD_FAILURE() << "no close is ever killed mid-way";
}

TEST(CloseYearReads, EachPathReadsTheBooksAndTheCopyAtMostTwice) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> leave;
    std::function<void(pc::CountingFileSystem&, pc::MemoryFileSystem&)> run;
    int books_reads, copy_reads;  // at most, in lengths of the file
  } cases[] = {
      {"the copy made, then the close", books,
       [](pc::CountingFileSystem& disk, pc::MemoryFileSystem& memory) {
         close_year::Copied copied;
         copy_through(disk, memory, copied);
         close_year::close_books(disk, 2026, copied);
       },
       2, 0},
      {"given again with the copy there", books_and_copy,
       [](pc::CountingFileSystem& disk, pc::MemoryFileSystem&) {
         close_year::Copied copied;
         ASSERT_TRUE(close_year::compare_with_copy(disk, 2026, copied).same);
         close_year::close_books(disk, 2026, copied);
       },
       2, 1},
      {"the copy there, closed without what was copied", books_and_copy,
       [](pc::CountingFileSystem& disk, pc::MemoryFileSystem&) { close_year::close_books(disk, 2026); }, 2, 1},
      {"killed mid-way, finished by the next start", killed_mid_way,
       [](pc::CountingFileSystem& disk, pc::MemoryFileSystem&) { EXPECT_EQ(close_year::recover(disk), 2026); }, 2, 1},
  };
  const int64_t length = static_cast<int64_t>(rent_bytes().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem memory;
    c.leave(memory);
    pc::CountingFileSystem disk(memory);
    c.run(disk, memory);
    EXPECT_EQ(memory.contents(kRentFile), closed_bytes());
    EXPECT_EQ(memory.contents(kCopyRent), rent_bytes());
    EXPECT_FALSE(memory.has(close_year::kJournalName));
    EXPECT_LE(disk.bytes_read[kRentFile], c.books_reads * length);
    EXPECT_LE(disk.bytes_read[kCopyRent], c.copy_reads * length);
  }
}

// On the real disk, the copy made by the command's own copier and the
// close after it: the books are read once by each, the copy not at all.
TEST(CloseYearReads, OnTheRealDiskTheCopyIsMadeAndTheBooksClosedReadingEachOnce) {
  testing_support::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  {
    std::ofstream(dir / kRentFile, std::ios::binary) << rent_bytes();
    std::ofstream(dir / kCountFile, std::ios::binary) << count_line(kUnits);
  }
  host::PosixFileSystem posix(dir.path());
  pc::CountingFileSystem disk(posix);
  close_year::Copied copied;
  std::string why, counted;
  ASSERT_TRUE(host::keep_year_copy(posix.folder(), "2026", why,
                                   [&](const std::string& name, const char* bytes, size_t n) {
                                     if (name == kRentFile) copied.add(bytes, n);
                                     else counted.append(bytes, n);
                                   }))
      << why;
  EXPECT_EQ(counted, count_line(kUnits));
  close_year::close_books(disk, 2026, copied);
  const int64_t length = static_cast<int64_t>(rent_bytes().size());
  EXPECT_EQ(copied.length(), length);  // the copier's one read
  EXPECT_LE(disk.bytes_read[kRentFile], length);
  EXPECT_EQ(disk.bytes_read[kCopyRent], 0);
  EXPECT_EQ(testing_support::read_file(dir / kRentFile), closed_bytes());
  EXPECT_EQ(testing_support::read_file(dir / kCopyRent), rent_bytes());
  EXPECT_FALSE(posix.stat(close_year::kJournalName).exists);
}

// A byte of the books changed by another hand after they were copied: the
// close stops at its block, puts back what it had zeroed and is refused,
// the books as the other hand left them. Cut short while it puts back, it
// leaves its journal, which then fits no books whose records changed, and
// no record is anything but the copy's, its zeroed form or the other
// hand's; a change past the count, in no record, the next start finishes.
TEST(CloseYearReads, ABlockChangedSinceItWasCopiedIsNeverZeroed) {
  const struct {
    const char* label;
    int record;  // from 1, the byte changed is in its tenant's name
  } cases[] = {
      {"the first block", 1},
      {"the second block", 200},
      {"the last block", kUnits},
      {"the record past the count, in the last block", kUnits + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string changed = rent_bytes();
    changed[static_cast<size_t>(c.record - 1) * kRecordLength + 30] ^= 1;
    close_year::Copied copied;
    const std::string rent = rent_bytes();
    copied.add(rent.data(), rent.size());
    for (long n = 1;; ++n) {
      SCOPED_TRACE("a failure from file call " + std::to_string(n));
      pc::MemoryFileSystem fs;
      books_and_copy(fs);
      fs.put(kRentFile, changed);
      const long start = fs.operations();
      fs.fail_from(n, EIO);
      EXPECT_THROW(close_year::close_books(fs, 2026, copied), console::Failure);
      const bool met = fs.operations() - start >= n;
      fs.clear_faults();
      EXPECT_EQ(fs.open_count(), 0u);
      EXPECT_EQ(fs.contents(kCopyRent), rent_bytes());
      if (!fs.has(close_year::kJournalName)) {
        EXPECT_EQ(fs.contents(kRentFile), changed);
      } else {
        // The next start: past the count nothing need fit, and the close is finished.
        bool refused = false;
        try {
          EXPECT_EQ(close_year::recover(fs), 2026);
        } catch (const console::Failure&) {
          refused = true;
        }
        EXPECT_EQ(refused, c.record <= kUnits);
        const std::string now = fs.contents(kRentFile), closed = closed_bytes();
        ASSERT_EQ(now.size(), changed.size());
        for (size_t r = 0; r < now.size(); r += kRecordLength) {
          const std::string mine = now.substr(r, kRecordLength), theirs = changed.substr(r, kRecordLength);
          if (refused) {
            EXPECT_TRUE(mine == rent.substr(r, kRecordLength) || mine == closed.substr(r, kRecordLength) ||
                        mine == theirs)
                << "record " << r / kRecordLength + 1;
          } else {
            EXPECT_EQ(mine, r < kUnits * kRecordLength ? closed.substr(r, kRecordLength) : theirs);
          }
        }
      }
      if (!met) {
        EXPECT_EQ(fs.contents(kRentFile), changed) << "with no failure";
        EXPECT_FALSE(fs.has(close_year::kJournalName));
        break;
      }
    }
  }
}

// Books or a copy of another length than the bytes copied, or bytes
// copied that stop short, are refused before anything is written.
TEST(CloseYearReads, ALengthOtherThanTheBytesCopiedIsRefusedBeforeAnyWrite) {
  const std::string rent = rent_bytes();
  const struct {
    const char* label;
    const char* name;  // the file put anew, or null
    std::string bytes, shown;
  } cases[] = {
      {"the books a record longer", kRentFile, rent + rent.substr(0, kRecordLength), rent},
      {"the books a byte shorter", kRentFile, rent.substr(0, rent.size() - 1), rent},
      {"the copy a byte shorter", kCopyRent, rent.substr(0, rent.size() - 1), rent},
      {"the bytes copied a record short", nullptr, "", rent.substr(0, rent.size() - kRecordLength)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem memory;
    books_and_copy(memory);
    if (c.name) memory.put(c.name, c.bytes);
    close_year::Copied copied;
    copied.add(c.shown.data(), c.shown.size());
    pc::CountingFileSystem disk(memory);
    EXPECT_THROW(close_year::close_books(disk, 2026, copied), console::Failure);
    EXPECT_EQ(disk.bytes_written, 0);
    EXPECT_EQ(memory.contents(kRentFile), c.name == kRentFile ? c.bytes : rent);
  }
}

// The copy's sums are of its bytes, however they are cut into pieces; a
// byte changed in a block changes that block's sum and the whole, only.
TEST(CloseYearReads, TheCopysSumsAreOfItsBytesHoweverTheyArrive) {
  const std::string rent = rent_bytes();
  auto taken = [](const std::string& bytes, size_t piece) {
    close_year::Copied c;
    for (size_t at = 0; at < bytes.size(); at += piece) c.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    return c;
  };
  const close_year::Copied whole = taken(rent, rent.size());
  ASSERT_EQ(whole.blocks(), 3u);
  EXPECT_EQ(whole.length(), static_cast<int64_t>(rent.size()));
  for (size_t piece : {size_t{1}, size_t{kRecordLength}, size_t{65536}, size_t{100000}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const close_year::Copied c = taken(rent, piece);
    EXPECT_EQ(c.sum(), whole.sum());
    ASSERT_EQ(c.blocks(), whole.blocks());
    for (size_t k = 0; k < c.blocks(); ++k) EXPECT_EQ(c.block_sum(k), whole.block_sum(k));
  }
  for (size_t k = 0; k < whole.blocks(); ++k) {
    SCOPED_TRACE("a byte changed in block " + std::to_string(k));
    std::string other = rent;
    other[k * 163 * kRecordLength + 7] ^= 0x40;
    const close_year::Copied c = taken(other, 65536);
    EXPECT_NE(c.sum(), whole.sum());
    for (size_t j = 0; j < c.blocks(); ++j) EXPECT_EQ(c.block_sum(j) == whole.block_sum(j), j != k);
  }
  EXPECT_NE(taken(rent + "x", 65536).sum(), whole.sum());
  EXPECT_NE(taken(rent.substr(0, rent.size() - 1), 65536).sum(), whole.sum());
}

TEST(CloseYearReads, TheBooksAreToldFromTheirCopyInOneRead) {
  const std::string rent = rent_bytes();
  std::string untouched = rent, past = rent;
  past[static_cast<size_t>(kUnits) * kRecordLength + 3] ^= 1;
  // Books whose amounts are all 0 but the rent already: closing changes nothing.
  for (int r = 0; r <= kUnits; ++r) close_year::zero_amounts(reinterpret_cast<uint8_t*>(untouched.data()) + r * kRecordLength);
  const struct {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> leave;
    bool same, closed;
  } cases[] = {
      {"the copy itself", [](pc::MemoryFileSystem&) {}, true, false},
      {"the copy closed", [](pc::MemoryFileSystem& fs) { fs.put(kRentFile, closed_bytes()); }, false, true},
      {"nothing to zero",
       [&](pc::MemoryFileSystem& fs) {
         fs.put(kRentFile, untouched);
         fs.put(kCopyRent, untouched);
       },
       true, true},
      {"another count", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, count_line(kUnits - 1)); }, false, false},
      {"a count file in neither",
       [](pc::MemoryFileSystem& fs) {
         fs.remove(kCountFile);
         fs.remove(kCopyCount);
       },
       true, false},
      {"a byte past the count", [&](pc::MemoryFileSystem& fs) { fs.put(kRentFile, past); }, false, false},
      {"closed, and a byte past the count",
       [&](pc::MemoryFileSystem& fs) {
         std::string b = closed_bytes();
         b[static_cast<size_t>(kUnits) * kRecordLength + 3] ^= 1;
         fs.put(kRentFile, b);
       },
       false, false},
      {"a count past the records, every record zeroed",
       [&](pc::MemoryFileSystem& fs) {
         fs.put(kRentFile, untouched);
         fs.put(kCountFile, count_line(kUnits + 2));
         fs.put(kCopyCount, count_line(kUnits + 2));
       },
       false, false},
      {"the books a record longer",
       [&](pc::MemoryFileSystem& fs) { fs.put(kRentFile, rent + rent.substr(0, kRecordLength)); }, false, false},
      {"no RENT.XD in the copy", [](pc::MemoryFileSystem& fs) { fs.remove(kCopyRent); }, false, false},
      {"RENT.XD in neither",
       [](pc::MemoryFileSystem& fs) {
         fs.remove(kCopyRent);
         fs.remove(kRentFile);
       },
       true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem memory;
    books_and_copy(memory);
    c.leave(memory);
    pc::CountingFileSystem disk(memory);
    close_year::Copied copied;
    const close_year::Compared seen = close_year::compare_with_copy(disk, 2026, copied);
    EXPECT_EQ(seen.same, c.same);
    EXPECT_EQ(seen.closed, c.closed);
    EXPECT_EQ(close_year::closed_from(memory, 2026), c.closed);
    EXPECT_LE(disk.bytes_read[kRentFile], static_cast<int64_t>(rent.size()));
    EXPECT_LE(disk.bytes_read[kCopyRent], static_cast<int64_t>(rent.size()));
    if (c.same && memory.has(kCopyRent)) {
      close_year::Copied direct;
      const std::string copy = memory.contents(kCopyRent);
      direct.add(copy.data(), copy.size());
      EXPECT_EQ(copied.sum(), direct.sum());
      EXPECT_EQ(copied.length(), direct.length());
    }
  }
}

}  // namespace
}  // namespace records
