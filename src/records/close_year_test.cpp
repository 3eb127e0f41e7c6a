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
#include <system_error>
#include <vector>

#include "console/failure.h"
#include "records/records.h"
#include "records/settle.h"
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

// FNV-1a, 64 bits, the journal's checksum.
uint64_t fnv(const std::string& bytes, uint64_t h = 0xcbf29ce484222325ULL) {
  for (char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ULL;
  return h;
}
void put_le(std::string& bytes, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// The journal of a close of the fixture's books, as it is on the disk
// before the first record changes: the close stopped at the first file call
// that leaves it whole and the books untouched (every call from there on fails).
std::string left_journal() {
  for (long n = 1; n < 100; ++n) {
    pc::MemoryFileSystem trial;
    fixture(trial);
    trial.fail_from(n, EIO);
    try {
      close_year::close_books(trial, 2026);
    } catch (const console::Failure&) {
    }
    trial.clear_faults();
    if (trial.contents(close_year::kJournalName).size() == 88 && trial.contents(kRentFile) == bytes_of(units()))
      return trial.contents(close_year::kJournalName);
  }
  ADD_FAILURE() << "no journal is ever left";
  return {};
}

// The same close as an older copy wrote it: their checksum of the copy is
// of its records 1 to 3, a byte at a time; the first format names no files.
std::string older_journal(std::string journal, int version) {
  journal[8] = static_cast<char>(version);
  put_le(journal, 32, fnv(bytes_of(units()).substr(0, 3 * kRecordLength)), 8);
  const size_t end = version == 1 ? 48 : 80;
  journal.resize(end + 8);
  put_le(journal, end, fnv(journal.substr(0, end)), 8);
  return journal;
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
  const std::string rent = bytes_of(units());
  struct Case {
    const char* label;
    std::string copy;
  } cases[] = {
      {"a byte of a record", rent.substr(0, 5) + "X" + rent.substr(6)},
      // Records 1 to 3, the books' records, are the copy's: only its length tells.
      {"shorter: no record past the count", rent.substr(0, 3 * kRecordLength)},
      {"longer: a record more", rent + rent.substr(0, kRecordLength)},
      {"a byte past the last record", rent + "\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    fs.put(kCopyRent, c.copy);
    EXPECT_THROW(close_year::close_books(fs, 2026), console::Failure);
    EXPECT_EQ(fs.contents(kRentFile), rent);
    EXPECT_EQ(fs.contents(kCopyRent), c.copy);
    EXPECT_FALSE(fs.has(close_year::kJournalName));
    EXPECT_FALSE(fs.has(close_year::kScratchName));
    EXPECT_EQ(fs.open_count(), 0u);
  }
}

// The count is read as the menus read it; what they take for no count
// stops the close before anything is written.
TEST(CloseYear, TheCountIsReadAsTheMenusReadIt) {
  struct Case {
    const char* label;
    std::string count;
    int zeroed;  // records closed; -1: refused
  } cases[] = {
      {"as written", " 3 \r\n", 3},   {"a plus sign, blanks around", " +3 ", 3},
      {"a tab after", "2\t", 2},       {"a comma after", "1,3", 1},
      {"letters after", "3abc", -1},   {"negative", "-1", -1},
      {"an exponent", "1e0", -1},      {"beyond 16 bits", "32768", -1},
      {"empty", "", -1},               {"an end-of-file mark first", "\x1A" "3", -1},
      {"zero", " 0 \r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    fs.put(kCountFile, c.count);
    fs.put(kCopyCount, c.count);
    bool refused = false;
    try {
      close_year::close_books(fs, 2026);
    } catch (const console::Failure& f) {
      refused = true;
      EXPECT_EQ(f.detail, kCountFile);
    }
    EXPECT_EQ(refused, c.zeroed < 0);
    std::string want = bytes_of(units());
    for (int r = 0; r < c.zeroed; ++r) close_year::zero_amounts(reinterpret_cast<uint8_t*>(want.data()) + r * kRecordLength);
    EXPECT_EQ(fs.contents(kRentFile), want);
    EXPECT_EQ(close_year::closed_from(fs, 2026), c.zeroed >= 0);
    EXPECT_FALSE(fs.has(close_year::kJournalName));
  }
}

// closed_from zeroes the copy's records in memory as far as the count
// goes: never past the records the files hold.
TEST(CloseYear, ClosedFromLooksAtNoRecordPastTheFiles) {
  struct Case {
    const char* label;
    std::string count;  // of the books and the copy alike
    bool closed;
  } cases[] = {
      {"the count of the close", count_line(3), true},
      {"all four records", count_line(4), false},  // the fourth was never zeroed
      {"one more than the files hold", count_line(5), false},
      {"the most there can be", count_line(32767), false},
      {"no count", "12abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    fs.put(kRentFile, closed_rent());
    fs.put(kCountFile, c.count);
    fs.put(kCopyCount, c.count);
    EXPECT_EQ(close_year::closed_from(fs, 2026), c.closed);
  }
}

// A journal left by a close, in the states a crash or another hand leaves it.
TEST(CloseYear, AJournalLeftBehindIsFinishedRemovedOrRefused) {
  const std::string journal = left_journal();
  ASSERT_EQ(journal.size(), 88u);
  // The same close as an older copy wrote it: the first format, which names no files.
  const std::string old_journal = older_journal(journal, 1);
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
      {"the copy a record longer",
       with_journal([](pc::MemoryFileSystem& fs) { fs.put(kCopyRent, bytes_of(units()) + bytes_of({units()[0]})); }),
       true, "before"},
      {"the copy gone",
       [&](pc::MemoryFileSystem& fs) {
         fs.put(close_year::kJournalName, journal);
         fs.remove(kCopyRent);
       },
       true, "before"},
      // Where the books are zeroed already, only the copy's checksum tells that its amount changed.
      {"the copy's amount changed once the books were zeroed",
       with_journal([](pc::MemoryFileSystem& fs) {
         fs.put(kRentFile, closed_rent());
         std::vector<RENTREC> copy = units();
         copy[0].OTHERINCOME() = 5;
         fs.put(kCopyRent, bytes_of(copy));
       }),
       true, nullptr},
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
      EXPECT_THROW(settle_books(fs), console::Failure);
      // Nothing is touched, and the journal stays for whoever knows better.
      EXPECT_EQ(files_of(fs), left);
      continue;
    }
    const bool after = std::string(c.rent) == "after";
    // It says which year's close it finished, and only when it finished one.
    EXPECT_EQ(close_year::recover(fs), after ? 2026 : 0);
    EXPECT_FALSE(fs.has(close_year::kJournalName));
    EXPECT_FALSE(fs.has(close_year::kScratchName));
    EXPECT_EQ(fs.contents(kRentFile), after ? closed_rent() : bytes_of(units()));
    // The program's own start finishes it the same way.
    pc::MemoryFileSystem again;
    fixture(again);
    c.leave(again);
    settle_books(again);
    EXPECT_EQ(again.contents(kRentFile), fs.contents(kRentFile));
  }
}

// A journal of the second format, which named the files, sums the copy a
// byte at a time: by that sum its close is finished, or refused where the
// copy's amount changed once the books were zeroed.
TEST(CloseYear, AJournalOfTheSecondFormatIsCheckedByItsOwnSum) {
  const std::string journal = older_journal(left_journal(), 2);
  std::vector<RENTREC> changed = units();
  changed[2].MISC() = 7;
  const struct {
    const char* label;
    std::string rent, copy;
    bool finished;
  } cases[] = {
      {"nothing zeroed yet", bytes_of(units()), bytes_of(units()), true},
      {"zeroed", closed_rent(), bytes_of(units()), true},
      {"zeroed, and the copy's amount changed since", closed_rent(), bytes_of(changed), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    fs.put(kRentFile, c.rent);
    fs.put(kCopyRent, c.copy);
    fs.put(close_year::kJournalName, journal);
    const Files before = files_of(fs);
    if (c.finished) {
      EXPECT_EQ(close_year::recover(fs), 2026);
      EXPECT_EQ(fs.contents(kRentFile), closed_rent());
      EXPECT_FALSE(fs.has(close_year::kJournalName));
    } else {
      EXPECT_EQ(close_year::unfinished(fs), "the close of 2026 cannot be finished: 2026/RENT.XD is no longer what it "
                                            "was when the close began");
      EXPECT_THROW(close_year::recover(fs), console::Failure);
      EXPECT_EQ(files_of(fs), before);
    }
  }
}

// A whole journal whose count is past the largest books there can be is no
// journal of this program's, even beside books and a copy that long.
TEST(CloseYear, AJournalCountingPastTheLargestBooksIsRefused) {
  constexpr int kPast = kMaxRecords + 1;
  std::string rent;
  for (int i = 0; i < kPast; ++i) rent += bytes_of({units()[static_cast<size_t>(i % 4)]});
  pc::MemoryFileSystem fs;
  fixture(fs);
  std::string journal = left_journal();
  fs.put(kRentFile, rent);  // into the same file: the journal still names it
  fs.put(kCopyRent, rent);
  fs.put(kCountFile, count_line(kPast));
  put_le(journal, 16, kPast, 4);
  put_le(journal, 24, rent.size(), 8);
  put_le(journal, 32, fnv(rent), 8);
  put_le(journal, 80, fnv(journal.substr(0, 80)), 8);
  fs.put(close_year::kJournalName, journal);
  const Files before = files_of(fs);
  EXPECT_EQ(close_year::unfinished(fs), "the close of 2026 cannot be finished: PROPLEX.JCY is no longer what it was "
                                        "when the close began");
  EXPECT_THROW(close_year::recover(fs), console::Failure);
  EXPECT_EQ(files_of(fs), before);
}

// A file at the close's names that belongs to another user than the one the
// program runs as and the owner of the books is neither used nor removed,
// whatever it holds, and what is said names its owner.
TEST(CloseYear, AnotherUsersFileAtTheClosesNamesIsNeitherUsedNorRemoved) {
  const std::string journal = left_journal();
  constexpr uint32_t kMe = pc::MemoryFileSystem::kUser, kOther = 1001, kThird = 1002;
  struct Case {
    const char* label;
    const char* name;  // where the file is put
    std::string bytes;
    uint32_t owner, user, books_owner;
    const char* told;  // null: finished
  } cases[] = {
      {"a whole journal of another user's", close_year::kJournalName, journal, kOther, kMe, kMe,
       "PROPLEX.JCY belongs to user 1001, who is neither you nor the owner of RENT.XD, so it is neither used nor "
       "removed"},
      {"another user's journal beside a third's books", close_year::kJournalName, journal, kOther, kMe, kThird,
       "PROPLEX.JCY belongs to user 1001"},
      {"another user's file that begins as a scratch journal does", close_year::kScratchName, journal.substr(0, 20),
       kOther, kMe, kMe, "PROPLEX.JCW belongs to user 1001"},
      {"the books' owner's journal, run by another user", close_year::kJournalName, journal, kMe, 0, kMe, nullptr},
      {"the running user's journal beside another's books", close_year::kJournalName, journal, kMe, kMe, kThird,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    fs.put(c.name, c.bytes);
    fs.set_owner(c.name, c.owner);
    fs.set_owner(kRentFile, c.books_owner);
    fs.set_user(c.user);
    const Files before = files_of(fs);
    const std::string said = close_year::unfinished(fs);
    if (c.told) {
      EXPECT_EQ(said.rfind(c.told, 0), 0u) << said;
      EXPECT_THROW(close_year::recover(fs), console::Failure);
      EXPECT_THROW(settle_books(fs), console::Failure);
      EXPECT_THROW(close_year::close_books(fs, 2026), console::Failure);
      EXPECT_EQ(files_of(fs), before);
    } else {
      EXPECT_EQ(said, "");
      EXPECT_EQ(close_year::recover(fs), 2026);
      EXPECT_EQ(fs.contents(kRentFile), closed_rent());
      EXPECT_FALSE(fs.has(c.name));
    }
  }
}

// Another user's journal that cannot even be read is theirs as one that
// can be: said to be, and it stops the start and the close, untouched.
TEST(CloseYear, AnotherUsersJournalThatCannotBeReadIsTheirsToo) {
  pc::MemoryFileSystem fs;
  fixture(fs);
  fs.put(close_year::kJournalName, left_journal());
  fs.set_owner(close_year::kJournalName, 1001);
  fs.set_unreadable(close_year::kJournalName, true);
  const Files before = files_of(fs);
  const std::string said = close_year::unfinished(fs);
  EXPECT_EQ(said.rfind("PROPLEX.JCY belongs to user 1001", 0), 0u) << said;
  try {
    close_year::recover(fs);
    ADD_FAILURE() << "finished";
  } catch (const console::Failure& f) {
    EXPECT_EQ(f.code, console::kBadFileFormat);
    EXPECT_EQ(f.detail, close_year::kJournalName);
  }
  EXPECT_THROW(close_year::close_books(fs, 2026), console::Failure);
  EXPECT_EQ(files_of(fs), before);
}

// The journal renamed into place, its name not made durable: the close is
// told to have failed, so nothing is left for the next start to finish.
TEST(CloseYear, AJournalWhoseNameCannotBeMadeDurableGoesAndTheBooksStay) {
  for (long n = 1;; ++n) {
    pc::MemoryFileSystem fs;
    fixture(fs);
    const long start = fs.operations();
    fs.fail_at(n, EIO);
    std::string failed;
    try {
      close_year::close_books(fs, 2026);
    } catch (const console::Failure& f) {
      failed = f.detail;
    }
    ASSERT_GE(fs.operations() - start, n) << "no folder sync failed the close";
    // The first folder sync of a close is the one after its journal's rename.
    if (failed != ".") continue;
    fs.clear_faults();
    EXPECT_FALSE(fs.has(close_year::kJournalName));
    EXPECT_FALSE(fs.has(close_year::kScratchName));
    EXPECT_EQ(fs.open_count(), 0u);
    settle_books(fs);
    EXPECT_EQ(fs.contents(kRentFile), bytes_of(units()));
    return;
  }
}

// RENT.XD cut short by another hand once the journal was found to fit it:
// finishing the close fails, and never writes what it did not read.
TEST(CloseYear, BooksCutShortWhileTheCloseIsFinishedAreNotFilledIn) {
  pc::MemoryFileSystem fs;
  fixture(fs);
  fs.put(close_year::kJournalName, left_journal());
  fs.cut_after_read(kRentFile, 0, kRecordLength);
  EXPECT_THROW(close_year::recover(fs), console::Failure);
  EXPECT_EQ(fs.contents(kRentFile), bytes_of(units()).substr(0, kRecordLength));
  EXPECT_TRUE(fs.has(close_year::kJournalName));
  EXPECT_EQ(fs.open_count(), 0u);
}

TEST(CloseYear, WhatTheCloseMayNotUseOrRemoveIsSaid) {
  pc::MemoryFileSystem fs;
  fixture(fs);
  const std::string name = ".2026.closing";
  EXPECT_EQ(close_year::not_ours(fs, name), "");  // nothing there
  fs.put(name, "");
  EXPECT_EQ(close_year::not_ours(fs, name), "");  // one's own
  fs.set_owner(name, 1001);
  EXPECT_EQ(close_year::not_ours(fs, name),
            ".2026.closing belongs to user 1001, who is neither you nor the owner of RENT.XD, so it is neither used "
            "nor removed");
  fs.set_owner(kRentFile, 1001);
  EXPECT_EQ(close_year::not_ours(fs, name), "");  // the books' owner's
  fs.remove(name);
  fs.make_dangling_link(name);
  EXPECT_EQ(close_year::not_ours(fs, name), ".2026.closing is a symbolic link, which the close neither follows nor "
                                            "removes");
}

// A disk on which RENT.XD's name and what opens at it are two files of the
// same bytes, as when the file is replaced between a look and an open.
class Replaced final : public pc::FileSystem {
 public:
  static constexpr const char* kOther = "RENT.XD.new";
  enum Way {
    kOpensOther,   // the name opens the other file but looks like the books
    kLooksOther,   // it opens the books but looks like the other file
    kWritesOther,  // it opens the books to be read, the other file to be written
  };
  Replaced(pc::MemoryFileSystem& disk, Way way) : disk_(disk), way_(way) {}
  int open(const std::string& p, OpenMode m) override {
    return disk_.open(way_ == kOpensOther || (way_ == kWritesOther && m != kRead) ? to(p) : p, m);
  }
  pc::FileInfo stat(const std::string& p) override { return disk_.stat(way_ == kLooksOther ? to(p) : p); }
  long pread(int fd, void* buf, size_t n, int64_t at) override { return disk_.pread(fd, buf, n, at); }
  long pwrite(int fd, const void* buf, size_t n, int64_t at) override { return disk_.pwrite(fd, buf, n, at); }
  int64_t size(int fd) override { return disk_.size(fd); }
  int truncate(int fd, int64_t length) override { return disk_.truncate(fd, length); }
  int chmod(int fd, unsigned perms) override { return disk_.chmod(fd, perms); }
  int fsync(int fd) override { return disk_.fsync(fd); }
  int close(int fd) override { return disk_.close(fd); }
  int unlink(const std::string& p) override { return disk_.unlink(p); }
  int rename(const std::string& from, const std::string& to) override { return disk_.rename(from, to); }
  int rename_new(const std::string& from, const std::string& to) override { return disk_.rename_new(from, to); }
  int sync_dir() override { return disk_.sync_dir(); }
  int make_folder(const std::string& p) override { return disk_.make_folder(p); }
  int sync_folder(const std::string& p) override { return disk_.sync_folder(p); }
  int remove_folder(const std::string& p) override { return disk_.remove_folder(p); }
  pc::FileInfo fstat(int fd) override { return disk_.fstat(fd); }
  uint32_t user() override { return disk_.user(); }
  int lock(const std::string& p, std::string& holder) override { return disk_.lock(p, holder); }
  int lock_shared(const std::string& p, std::string& holder) override { return disk_.lock_shared(p, holder); }
  void unlock(int handle) override { disk_.unlock(handle); }

 private:
  static std::string to(const std::string& p) { return p == kRentFile ? kOther : p; }
  pc::MemoryFileSystem& disk_;
  Way way_;
};

// The journal binds the books by the file it has open, never by what the
// name looks like: only the file it was written for is written.
TEST(CloseYear, AJournalIsBoundToTheFileOpenedNotToTheNameLookedAt) {
  const std::string journal = left_journal();
  const struct {
    const char* label;
    Replaced::Way way;
    bool finished;
    const char* told;  // by unfinished()
  } cases[] = {
      {"the name opens another file", Replaced::kOpensOther, false,
       "the close of 2026 cannot be finished: RENT.XD is no longer what it was when the close began"},
      {"the name looks like another file", Replaced::kLooksOther, true, ""},
      // Only the write would reach another file: the look before it cannot tell.
      {"the name opens another file to be written", Replaced::kWritesOther, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    fs.put(close_year::kJournalName, journal);
    fs.put(Replaced::kOther, bytes_of(units()));
    Replaced disk(fs, c.way);
    EXPECT_EQ(close_year::unfinished(disk), c.told);
    if (c.finished) {
      EXPECT_EQ(close_year::recover(disk), 2026);
      EXPECT_EQ(fs.contents(kRentFile), closed_rent());
    } else {
      EXPECT_THROW(close_year::recover(disk), console::Failure);
      EXPECT_TRUE(fs.has(close_year::kJournalName));
      EXPECT_EQ(fs.contents(kRentFile), bytes_of(units()));
    }
    EXPECT_EQ(fs.contents(Replaced::kOther), bytes_of(units()));
  }
}

// No random number for the journal is a failure of the close like a disk's.
TEST(CloseYear, NoRandomNumberForTheJournalStopsTheCloseAsAFailure) {
  pc::MemoryFileSystem fs;
  fixture(fs);
  const Files before = files_of(fs);
  try {
    close_year::close_books(fs, 2026, []() -> uint64_t {
      throw std::system_error(std::make_error_code(std::errc::no_such_device), "random_device");
    });
    ADD_FAILURE() << "closed";
  } catch (const console::Failure& f) {
    EXPECT_EQ(f.detail, "the system's random numbers");
    EXPECT_EQ(f.err, EIO);
  }
  EXPECT_EQ(files_of(fs), before);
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
      settle_books(fs);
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
