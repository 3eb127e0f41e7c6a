// A year's close on the memory disk: the amounts zeroed but the monthly
// rent, every text kept; a journal cut short, foreign or no longer fitting
// its books; and the fault matrix: a failure, a kill or a power cut at every
// file call leaves the books as before or as after, and the copy as it was.
#include "records/close_year.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/failure.h"
#include "records/records.h"
#include "support/books.h"

namespace records {
namespace {

using testing_support::bytes_of;
using testing_support::count_line;

using Files = std::map<std::string, std::string>;

constexpr const char* kCopyRent = "2026/RENT.XD";
constexpr const char* kCopyCount = "2026/PXMAXREC.XD";

// Three units with every field filled; a fourth record past the count.
std::vector<RENTREC> units() {
  std::vector<RENTREC> out;
  for (int i = 1; i <= 4; ++i) {
    RENTREC r = testing_support::named_unit("UNIT " + std::to_string(i));
    set_field(r.TENANTNAME, "TENANT " + std::to_string(i));
    set_field(r.UNITADDR, std::to_string(i) + " ELM STREET");
    set_field(r.UNITCITY, "SPRINGFIELD");
    set_field(r.UNITSTATE, "OREGON");
    set_field(r.UNITZIP, "9740" + std::to_string(i));
    for (int k = 0; k < kAmounts; ++k) r.amount[static_cast<size_t>(k)] = i * 100 + k * 0.25;
    r.PRINTTAG = i == 2 ? 'y' : 'Y';
    out.push_back(r);
  }
  out[0].OTHERINCOME() = -0.0;
  out[1].MISC() = std::nan("");
  return out;
}

// The books with their copy in 2026/, as the close finds them.
void fixture(pc::MemoryFileSystem& fs) {
  const std::string rent = bytes_of(units());
  fs.put(kRentFile, rent);
  fs.put(kCountFile, count_line(3));
  fs.put(kCopyRent, rent);
  fs.put(kCopyCount, count_line(3));
}

Files files_of(const pc::MemoryFileSystem& fs) {
  Files out;
  for (const auto& name : fs.names()) out[name] = fs.contents(name);
  return out;
}

// RENT.XD once closed: records 1 to 3 zeroed, the fourth as it was.
std::string closed_rent() {
  std::string rent = bytes_of(units());
  for (int r = 0; r < 3; ++r) close_year::zero_amounts(reinterpret_cast<uint8_t*>(rent.data()) + r * kRecordLength);
  return rent;
}

TEST(CloseYear, EveryAmountButTheMonthlyRentIsZeroAndEveryTextKept) {
  pc::MemoryFileSystem fs;
  fixture(fs);
  EXPECT_FALSE(close_year::closed_from(fs, 2026));
  close_year::close_books(fs, 2026);
  EXPECT_TRUE(close_year::closed_from(fs, 2026));
  EXPECT_FALSE(close_year::closed_from(fs, 2025));  // no copy there
  const std::vector<RENTREC> was = units();
  const std::string rent = fs.contents(kRentFile);
  ASSERT_EQ(rent.size(), 4u * kRecordLength);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("record " + std::to_string(n));
    RENTREC now = deserialize(reinterpret_cast<const uint8_t*>(rent.data()) + (n - 1) * kRecordLength);
    const RENTREC& before = was[static_cast<size_t>(n - 1)];
    EXPECT_EQ(now.UNITNAME, before.UNITNAME);
    EXPECT_EQ(now.TENANTNAME, before.TENANTNAME);
    EXPECT_EQ(now.UNITADDR, before.UNITADDR);
    EXPECT_EQ(now.UNITCITY, before.UNITCITY);
    EXPECT_EQ(now.UNITSTATE, before.UNITSTATE);
    EXPECT_EQ(now.UNITZIP, before.UNITZIP);
    EXPECT_EQ(now.PRINTTAG, before.PRINTTAG);
    for (int k = 0; k < kAmounts; ++k) {
      SCOPED_TRACE("amount " + std::to_string(k));
      const double v = now.amount[static_cast<size_t>(k)];
      if (n == 4) {
        // Past the count: no record of the books, left alone.
        EXPECT_EQ(serialize(now), serialize(before));
      } else if (k == kMonthlyRent) {
        EXPECT_EQ(v, before.amount[static_cast<size_t>(k)]);
      } else {
        EXPECT_EQ(v, 0.0);
        EXPECT_FALSE(std::signbit(v));  // minus zero and NaN become 0 too
      }
    }
  }
  EXPECT_EQ(fs.contents(kCountFile), count_line(3));
  EXPECT_EQ(fs.contents(kCopyRent), bytes_of(units()));
  EXPECT_FALSE(fs.has(close_year::kJournalName));
  // The new year's first entry: the books are no longer the year closed.
  std::string changed = fs.contents(kRentFile);
  changed[kRecordLength + 170] = 1;
  fs.put(kRentFile, changed);
  EXPECT_FALSE(close_year::closed_from(fs, 2026));
}

TEST(CloseYear, BooksThatAreNotTheirCopyAreNotTouched) {
  pc::MemoryFileSystem fs;
  fixture(fs);
  std::string other = bytes_of(units());
  other[5] = 'X';
  fs.put(kCopyRent, other);
  EXPECT_THROW(close_year::close_books(fs, 2026), console::Failure);
  EXPECT_EQ(fs.contents(kRentFile), bytes_of(units()));
  EXPECT_FALSE(fs.has(close_year::kJournalName));
}

// A journal left by a close, in the states a crash or another hand leaves it.
TEST(CloseYear, AJournalLeftBehindIsFinishedRemovedOrRefused) {
  // The journal of a close of these books, as it is on the disk before the first record changes.
  std::string journal;
  {
    // The close stopped at the first file call that leaves its journal whole
    // and the books untouched: every call from there on fails.
    for (long n = 1;; ++n) {
      pc::MemoryFileSystem trial;
      fixture(trial);
      trial.fail_from(n, EIO);
      try {
        close_year::close_books(trial, 2026);
      } catch (const console::Failure&) {
      }
      trial.clear_faults();
      if (trial.contents(close_year::kJournalName).size() == 88 && trial.contents(kRentFile) == bytes_of(units())) {
        journal = trial.contents(close_year::kJournalName);
        break;
      }
      ASSERT_LT(n, 100) << "no journal is ever left";
    }
  }
  ASSERT_EQ(journal.size(), 88u);
  // The same close as an older copy wrote it: the first format, which names no files.
  const std::string old_journal = [&] {
    std::string j = journal.substr(0, 48);
    j[8] = 1;
    uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (char c : j) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ULL;
    for (int i = 0; i < 8; ++i) j += static_cast<char>(h >> (8 * i));
    return j;
  }();
  // A file made anew with the bytes it had: another file to the journal.
  auto anew = [](pc::MemoryFileSystem& fs, const char* name) {
    const std::string bytes = fs.contents(name);
    fs.remove(name);
    fs.put(name, bytes);
  };
  auto with_journal = [&](std::function<void(pc::MemoryFileSystem&)> then) {
    return [&journal, then](pc::MemoryFileSystem& fs) {
      fs.put(close_year::kJournalName, journal);
      then(fs);
    };
  };
  auto half_zeroed = [] {
    std::string rent = bytes_of(units());
    // Record 2 zeroed up to the middle of its amounts, as a torn write leaves it.
    std::string zeroed = closed_rent();
    for (size_t i = 0; i < kRecordLength / 2 + 100; ++i) rent[kRecordLength + i] = zeroed[kRecordLength + i];
    rent.replace(0, kRecordLength, zeroed, 0, kRecordLength);
    return rent;
  };
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> leave;
    bool refused;
    const char* rent;  // "before", "after"
  };
  const Case cases[] = {
      {"whole, nothing zeroed yet", [&](pc::MemoryFileSystem& fs) { fs.put(close_year::kJournalName, journal); }, false,
       "after"},
      {"whole, records zeroed in part",
       [&](pc::MemoryFileSystem& fs) {
         fs.put(close_year::kJournalName, journal);
         fs.put(kRentFile, half_zeroed());
       },
       false, "after"},
      // Renamed into place only once whole: anything else there is not ours.
      {"cut short", [&](pc::MemoryFileSystem& fs) { fs.put(close_year::kJournalName, journal.substr(0, 30)); }, true,
       "before"},
      {"zeros", [&](pc::MemoryFileSystem& fs) { fs.put(close_year::kJournalName, std::string(88, '\0')); }, true,
       "before"},
      {"empty", [&](pc::MemoryFileSystem& fs) { fs.put(close_year::kJournalName, ""); }, true, "before"},
      {"someone else's file", [&](pc::MemoryFileSystem& fs) { fs.put(close_year::kJournalName, "notes of mine\n"); },
       true, "before"},
      {"an older copy's, whole", [&](pc::MemoryFileSystem& fs) { fs.put(close_year::kJournalName, old_journal); },
       false, "after"},
      {"an older copy's, cut short",
       [&](pc::MemoryFileSystem& fs) { fs.put(close_year::kJournalName, old_journal.substr(0, 40)); }, false, "before"},
      {"RENT.XD another file of the same bytes", with_journal([&](pc::MemoryFileSystem& fs) { anew(fs, kRentFile); }),
       true, "before"},
      {"PXMAXREC.XD another file of the same bytes",
       with_journal([&](pc::MemoryFileSystem& fs) { anew(fs, kCountFile); }), true, "before"},
      {"RENT.XD zeroed in part, then another file",
       with_journal([&](pc::MemoryFileSystem& fs) {
         fs.put(kRentFile, half_zeroed());
         anew(fs, kRentFile);
       }),
       true, nullptr},
      {"PXMAXREC.XD gone", with_journal([](pc::MemoryFileSystem& fs) { fs.remove(kCountFile); }), true, "before"},
      // What a crash leaves at the scratch name is the program's own; someone else's file there is not.
      {"an empty scratch file", [](pc::MemoryFileSystem& fs) { fs.put(close_year::kScratchName, ""); }, false,
       "before"},
      {"a journal cut short at the scratch name",
       [&](pc::MemoryFileSystem& fs) { fs.put(close_year::kScratchName, journal.substr(0, 44)); }, false, "before"},
      {"a whole journal and a scratch file of ours",
       with_journal([&](pc::MemoryFileSystem& fs) { fs.put(close_year::kScratchName, journal.substr(0, 20)); }), false,
       "after"},
      {"someone else's file at the scratch name",
       [](pc::MemoryFileSystem& fs) { fs.put(close_year::kScratchName, "notes of mine\n"); }, true, "before"},
      {"the copy changed since",
       [&](pc::MemoryFileSystem& fs) {
         fs.put(close_year::kJournalName, journal);
         std::string copy = bytes_of(units());
         copy[30] = '!';
         fs.put(kCopyRent, copy);
       },
       true, "before"},
      {"the copy gone",
       [&](pc::MemoryFileSystem& fs) {
         fs.put(close_year::kJournalName, journal);
         fs.remove(kCopyRent);
       },
       true, "before"},
      {"a record changed by another hand",
       [&](pc::MemoryFileSystem& fs) {
         fs.put(close_year::kJournalName, journal);
         std::string rent = bytes_of(units());
         rent[kRecordLength + 3] = 'Q';
         fs.put(kRentFile, rent);
       },
       true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    c.leave(fs);
    const Files left = files_of(fs);
    EXPECT_EQ(close_year::unfinished(fs).empty(), !c.refused) << close_year::unfinished(fs);
    if (c.refused) {
      EXPECT_THROW(close_year::recover(fs), console::Failure);
      EXPECT_THROW(journal::recover(fs), console::Failure);
      // Nothing is touched, and the journal stays for whoever knows better.
      EXPECT_EQ(files_of(fs), left);
      continue;
    }
    close_year::recover(fs);
    EXPECT_FALSE(fs.has(close_year::kJournalName));
    EXPECT_FALSE(fs.has(close_year::kScratchName));
    EXPECT_EQ(fs.contents(kRentFile), std::string(c.rent) == "after" ? closed_rent() : bytes_of(units()));
    // The program's own start finishes it the same way.
    pc::MemoryFileSystem again;
    fixture(again);
    c.leave(again);
    journal::recover(again);
    EXPECT_EQ(again.contents(kRentFile), fs.contents(kRentFile));
  }
}

TEST(CloseYear, FaultMatrixLeavesTheBooksAsBeforeOrAsAfterAndTheCopyAsItWas) {
  struct Fault {
    const char* name;
    std::function<void(pc::MemoryFileSystem&, long)> arm;
    std::function<void(pc::MemoryFileSystem&)> then;
  };
  const auto clear = [](pc::MemoryFileSystem& fs) { fs.clear_faults(); };
  const Fault faults[] = {
      {"EIO", [](pc::MemoryFileSystem& fs, long n) { fs.fail_at(n, EIO); }, clear},
      {"ENOSPC", [](pc::MemoryFileSystem& fs, long n) { fs.fail_at(n, ENOSPC); }, clear},
      {"a short write", [](pc::MemoryFileSystem& fs, long n) { fs.short_write_at(n); }, clear},
      {"killed", [](pc::MemoryFileSystem& fs, long n) { fs.fail_from(n, EIO); }, clear},
      {"power cut", [](pc::MemoryFileSystem& fs, long n) { fs.fail_from(n, EIO); },
       [](pc::MemoryFileSystem& fs) { fs.power_cut(true); }},
      {"power cut, last write torn", [](pc::MemoryFileSystem& fs, long n) { fs.fail_from(n, EIO); },
       [](pc::MemoryFileSystem& fs) { fs.power_cut(true, true); }},
  };
  const std::string before = bytes_of(units()), after = closed_rent();
  long runs = 0;
  for (const Fault& f : faults) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(std::string(f.name) + " at file call " + std::to_string(n));
      pc::MemoryFileSystem fs;
      fixture(fs);
      const long start = fs.operations();
      f.arm(fs, n);
      bool failed = false;
      try {
        close_year::close_books(fs, 2026);
      } catch (const console::Failure&) {
        failed = true;
      }
      const bool met = fs.operations() - start >= n;
      f.then(fs);
      EXPECT_EQ(fs.open_count(), 0u) << "a file left open";
      // The next start.
      journal::recover(fs);
      ++runs;
      const std::string now = fs.contents(kRentFile);
      if (failed) EXPECT_TRUE(now == before || now == after);
      else EXPECT_EQ(now, after) << "told it succeeded";
      EXPECT_FALSE(fs.has(close_year::kJournalName));
      EXPECT_FALSE(fs.has(close_year::kScratchName));
      EXPECT_EQ(fs.contents(kCountFile), count_line(3));
      EXPECT_EQ(fs.contents(kCopyRent), before);
      EXPECT_EQ(fs.contents(kCopyCount), count_line(3));
      if (!met) {
        EXPECT_FALSE(failed) << "a failure without a fault";
        break;
      }
    }
  }
  RecordProperty("runs", static_cast<int>(runs));
}

}  // namespace
}  // namespace records
