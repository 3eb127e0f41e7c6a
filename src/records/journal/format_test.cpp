// The journal's format: a torn journal, one of the first format, someone
// else's file at its name, and sizes out of all bounds under a checksum that
// holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/records_rig.h"

namespace records {
namespace {

using namespace records::testing;

TEST(Journal, ATornJournalIsRemovedAndTheBooksLeftAlone) {
  const std::string start = std::string("PROPLEXJ\x01\0\0\0\x01\0\0\0", 16);
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> make;
  } cases[] = {
      {"a header cut short", [&](pc::MemoryFileSystem& fs) { fs.put(kJournal1, start); }},
      {"a length past the end", [&](pc::MemoryFileSystem& fs) { fs.put(kJournal1, start + std::string(80, '\x7f')); }},
      {"a byte changed after it was written",
       [](pc::MemoryFileSystem& fs) {
         // A change's journal on the disk, its record not yet written; one original byte then goes bad.
         cut_short(fs, kOperations[1].run);
         std::string bytes = fs.contents(kJournal1);
         ASSERT_GT(bytes.size(), 200u);
         bytes[150] ^= 0x20;
         fs.put(kJournal1, bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    const Files before = files_of(fs);
    c.make(fs);
    ASSERT_TRUE(journal_left(fs));
    Rig rig(fs);
    recover_data_files(rig.con);
    EXPECT_EQ(files_of(fs), before);
  }
}

// A journal of the first format (its checksum a byte at a time), as an
// older copy of the program leaves it after a crash, is still settled.
TEST(Journal, AJournalOfTheFirstFormatIsStillSettled) {
  auto put32 = [](std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  auto put64 = [](std::string& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  pc::MemoryFileSystem fs;
  fixture(fs);
  const Files before = files_of(fs);
  const std::string rent = fs.contents(kRentFile);
  // A change of record 2: its original in the journal, the new record half written.
  const std::string original = rent.substr(kRecordLength, kRecordLength);
  std::string j(80 + 16 + kRecordLength + 8, '\0');
  j.replace(0, 8, "PROPLEXJ");
  put32(j, 8, 1);                                      // version
  put32(j, 12, 1);                                     // undo
  put64(j, 16, 0x1234567890abcdefull);                 // nonce
  put64(j, 24, 1);                                     // sequence
  put64(j, 32, rent.size());                           // RENT.XD's length
  put64(j, 40, static_cast<uint64_t>(int64_t{-1}));    // PXMAXREC.XD untouched
  put32(j, 48, 1);                                     // one region
  put64(j, 72, j.size());
  put32(j, 80, 0);
  put32(j, 84, kRecordLength);
  put64(j, 88, kRecordLength);
  j.replace(96, kRecordLength, original);
  uint64_t h = 14695981039346656037ull ^ 0x1234567890abcdefull;
  for (size_t i = 0; i < j.size() - 8; ++i) h = (h ^ static_cast<uint8_t>(j[i])) * 1099511628211ull;
  put64(j, j.size() - 8, h);
  std::string torn = rent;
  torn.replace(kRecordLength, 200, bytes_of(unit(8)).substr(0, 200));
  fs.put(kRentFile, torn);
  fs.put(kJournal1, j);
  EXPECT_EQ(journal::refusal(fs).why, journal::Refusal::kNone);
  Rig rig(fs);
  recover_data_files(rig.con);
  EXPECT_EQ(files_of(fs), before);
}

// Someone else's file at the journal's name: never applied, renamed or
// removed, and no operation changes the books until it is moved away.
TEST(Journal, AFileAtTheJournalsNameThatIsNotOursIsLeftAlone) {
  std::string newer = std::string("PROPLEXJ\x05\0\0\0", 12) + std::string(100, '\x55');
  using journal::Refusal;
  struct Case {
    const char* label;
    const char* name;
    std::string bytes;  // empty: a directory
    Refusal why;
  } cases[] = {
      {"a text", kJournal1, "hello world\n", Refusal::kForeign},
      {"a count", kJournal2, " 1 \r\n", Refusal::kForeign},
      // Its own program settles it: moved away, it could leave the books half done.
      {"a journal of a later version", kJournal1, newer, Refusal::kLaterFormat},
      {"a directory", kJournal2, "", Refusal::kForeign},
      // Ours are renamed into place whole: these were put there by someone else.
      {"an empty file", kJournal1, std::string(1, '\0').substr(1), Refusal::kForeign},
      {"the start of our magic", kJournal2, "PROP", Refusal::kForeign},
  };
  const Operation read_count = {"READCOUNT", [](Rig& r) {
                                  int16_t n;
                                  READCOUNT(r.con, n);
                                }};
  for (const auto& c : cases) {
    std::vector<const Operation*> ops = {&read_count};
    for (const auto& op : kOperations) ops.push_back(&op);
    for (const Operation* op : ops) {
      SCOPED_TRACE(std::string(c.label) + ", " + op->name);
      pc::MemoryFileSystem fs;
      fixture(fs);
      if (std::string(c.label) == "a directory") fs.make_dir(c.name);
      else fs.put(c.name, c.bytes);
      const Files before = files_of(fs);
      Rig rig(fs);
      EXPECT_EQ(journal::refusal(fs).why, c.why);
      EXPECT_EQ(journal::refusal(fs).name, c.name);
      recover_data_files(rig.con);
      EXPECT_TRUE(failed_run(*op, rig)) << "the operation went ahead";
      EXPECT_EQ(files_of(fs), before);
      EXPECT_EQ(fs.stat(c.name).is_dir, std::string(c.label) == "a directory");
      EXPECT_TRUE(fs.stat(c.name).exists);
      // Moved away, the books are as they were and in use again.
      fs.remove(c.name);
      EXPECT_EQ(journal::refusal(fs).why, journal::Refusal::kNone);
      Rig again(fs);
      EXPECT_FALSE(failed_run(*op, again));
    }
  }
}

// A journal whose checksum holds but whose sizes are out of all bounds
// (region counts and lengths, offsets, file lengths, a move's numbers, the
// sequence) is not one of ours: never read past its end, never added up
// into an overflow nor a huge allocation (the sanitizers of the test build
// would stop it), and the books are left as they are.
TEST(Journal, AJournalWhoseSizesAreOutOfBoundsIsNotOurs) {
  struct Patch {
    bool older;  // of the older release's journal, else of this one's
    const char* label;
    size_t at, width;
    uint64_t value;
  };
  const uint64_t huge = uint64_t{1} << 62, negative = ~uint64_t{4};
  // Format 3: the header, then the count file's region at 144 (file, old
  // length, offset, new length, flags); formats 1 and 2: the header, then the
  // segment's region at 80 (file, length, offset).
  const Patch patches[] = {
      {false, "sequence 0", 24, 8, 0},
      {false, "a sequence past any move", 24, 8, (uint64_t{1} << 40) + 1},
      {false, "RENT.XD's length huge", 32, 8, huge},
      {false, "RENT.XD's length negative", 32, 8, negative},
      {false, "the count file's length negative", 40, 8, negative},
      {false, "regions past counting", 48, 4, 0xFFFFFFFF},
      {false, "the record deleted past the largest books", 52, 4, 0x7FFFFFFF},
      {false, "the count past the largest books", 56, 4, 0x7FFFFFFF},
      {false, "where the segment starts, past the count", 60, 4, 0x7FFFFFFF},
      {false, "a segment past any journal", 64, 4, 0x7FFFFFFF},
      {false, "a negative segment", 64, 4, 0x80000000},
      {false, "RENT.XD's length after, huge", 96, 8, huge},
      {false, "RENT.XD's length after, negative", 96, 8, negative},
      {false, "a region's old bytes past the journal", 148, 4, 0xFFFFFFFF},
      {false, "a region past any file", 152, 8, huge},
      {false, "a region at a negative offset", 152, 8, negative},
      {false, "a region's new bytes past the journal", 160, 4, 0xFFFFFFFF},
      {false, "a region's flags unknown", 164, 4, 0x80000000},
      // A move's count, against its count file's line and RENT.XD's length after.
      {false, "a count the count file's line is not of", 56, 4, 9},
      {false, "a count past RENT.XD's length after", 56, 4, 18949},
      {true, "a segment past any journal", 64, 4, 0x7FFFFFFF},
      {true, "the count past the largest books", 56, 4, 0x7FFFFFFF},
      {true, "a region's bytes past the journal", 84, 4, 0xFFFFFFFF},
      {true, "a region past any file", 88, 8, huge},
      {true, "a region past RENT.XD's length then", 88, 8, 7 * kRecordLength},
  };
  auto run = [](const Files& left, const Patch& p) {
    SCOPED_TRACE(p.label);
    pc::MemoryFileSystem fs;
    for (const auto& [name, bytes] : left) fs.put(name, bytes);
    std::string j = fs.contents(kJournal1);
    for (size_t i = 0; i < p.width; ++i) j[p.at + i] = static_cast<char>(p.value >> (8 * i));
    journal::seal(j);
    fs.put(kJournal1, j);
    const Files found = files_of(fs);
    EXPECT_EQ(journal::refusal(fs).why, journal::Refusal::kForeign);
    Rig rig(fs);
    recover_data_files(rig.con);
    EXPECT_EQ(files_of(fs), found);
  };
  pc::MemoryFileSystem fs;
  books(fs, 10);
  kill_when(fs, [](Rig& r) { RENTREC c; DELREC(r.con, c, 1, 2); },
            [](const pc::MemoryFileSystem& d) { return d.has(kJournal1) && d.has(kJournal2); });
  const Files left = files_of(fs);
  {
    // Sealed anew and left as it was, it is still ours and settles.
    pc::MemoryFileSystem same;
    for (const auto& [name, bytes] : left) same.put(name, bytes);
    std::string j = same.contents(kJournal1);
    journal::seal(j);
    EXPECT_EQ(j, left.at(kJournal1));
  }
  const Files old = old_release_left("delete");
  for (const Patch& p : patches) run(p.older ? old : left, p);
}

}  // namespace
}  // namespace records
