// The data files through their operations on the in-memory disk: the count
// file's form, records past the end, the delete that keeps the file's length,
// the add, the erase and its answers, the missing-data-file handler, and what
// a failing or crashing disk may leave at every step of an add, change,
// delete or erase.
#include "host/erased_copy.h"
#include "host/posix_fs.h"
#include "records/records.h"
#include "records/settle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_console.h"

namespace records {
namespace {

using console::Failure;
using console::Handler;

// A console on a given disk, with a key script.
struct Rig : console::testing::TestConsole {
  explicit Rig(pc::FileSystem& disk) : TestConsole({.disk = &disk}) {}
};

// Unit i of the fixtures: every field filled, so that any byte out of place shows.
RENTREC unit(int i) {
  RENTREC r = cleared_record();
  set_field(r.UNITNAME, "UNIT " + std::to_string(i));
  set_field(r.TENANTNAME, "TENANT " + std::to_string(i));
  set_field(r.UNITADDR, std::to_string(i) + " ELM STREET");
  set_field(r.UNITCITY, "SPRINGFIELD");
  set_field(r.UNITSTATE, "OREGON");
  set_field(r.UNITZIP, std::to_string(97400 + i));
  for (int k = 0; k < kAmounts; ++k) r.amount[static_cast<size_t>(k)] = i * 100 + k * 0.25;
  r.PRINTTAG = i % 2 ? 'Y' : 'N';
  return r;
}

std::string bytes_of(const RENTREC& r) {
  RecordBytes b = serialize(r);
  return std::string(b.begin(), b.end());
}

const std::string kZeroRecord(kRecordLength, '\0');

// A RENT.XD of the given units in order; 0 stands for a record of zero bytes.
std::string rent_of(const std::vector<int>& ids) {
  std::string out;
  for (int id : ids) out += id ? bytes_of(unit(id)) : kZeroRecord;
  return out;
}

// A record's bytes as a short name: U<i> for unit i exactly, Z for zero bytes.
std::string name_of(const std::string& bytes) {
  if (bytes == kZeroRecord) return "Z";
  for (int i = 1; i <= 20; ++i)
    if (bytes == bytes_of(unit(i))) return "U" + std::to_string(i);
  return "?";
}

// The records of a RENT.XD by name, a partial last record included.
std::string names_in(const std::string& file) {
  std::string out;
  for (size_t at = 0; at < file.size(); at += kRecordLength) {
    std::string r = file.substr(at, kRecordLength);
    if (!out.empty()) out += ' ';
    out += r.size() == kRecordLength ? name_of(r) : "partial";
  }
  return out;
}

// What the program shows of the database: the count and records 1 to count,
// read as data entry reads them; or the failure that stops it.
std::string view(pc::MemoryFileSystem& fs) {
  Rig r(fs);
  try {
    int16_t n = -1;
    READCOUNT(r.con, n);
    std::string out = std::to_string(n) + ":";
    int f = r.con.open_records(kRentFile, kRecordLength);
    for (int i = 1; i <= n; ++i) {
      RENTREC rec;
      read_record(r.con, f, i, rec);
      out += " " + name_of(bytes_of(rec));
    }
    r.con.close_all();
    return out;
  } catch (const Failure& e) {
    return std::string("failure: ") + e.what();
  }
}

std::set<std::string> names(const pc::MemoryFileSystem& fs) {
  auto v = fs.names();
  return {v.begin(), v.end()};
}

void put_db(pc::MemoryFileSystem& fs, const std::vector<int>& ids, const std::string& count) {
  fs.put(kRentFile, rent_of(ids));
  fs.put(kCountFile, count);
}

const char* const kJournal1 = journal::kJournalNames[0];
const char* const kJournal2 = journal::kJournalNames[1];

bool journal_left(const pc::MemoryFileSystem& fs) { return fs.has(kJournal1) || fs.has(kJournal2); }

// A disk of the same files, sharing nothing with the first.
std::unique_ptr<pc::MemoryFileSystem> copy_of(const pc::MemoryFileSystem& fs) {
  auto out = std::make_unique<pc::MemoryFileSystem>();
  for (const auto& name : fs.names()) out->put(name, fs.contents(name));
  return out;
}

// Runs op on a copy of fs stopped at its k-th file call (nothing more
// happens; then, with power_cut, the power goes), for the first k after which
// `left` holds, and then on fs.
void stop_when(pc::MemoryFileSystem& fs, const std::function<void(Rig&)>& op,
               const std::function<bool(const pc::MemoryFileSystem&)>& left, bool power_cut) {
  auto run = [&](pc::MemoryFileSystem& disk, long k) {
    Rig rig(disk);
    disk.fail_from(k, EIO);
    try {
      op(rig);
    } catch (const Failure&) {
    }
    if (power_cut) disk.power_cut(true);
    else disk.clear_faults();
  };
  for (long k = 1; k < 2000; ++k) {
    auto trial = copy_of(fs);
    run(*trial, k);
    if (left(*trial)) {
      run(fs, k);
      return;
    }
  }
  ADD_FAILURE() << "no stop leaves what was asked";
}

// An update that a crash cut short: the power cut at the first file call that leaves a journal.
void cut_short(pc::MemoryFileSystem& fs, const std::function<void(Rig&)>& op) {
  stop_when(fs, op, journal_left, true);
}

// An update killed at the first file call after which `left` holds.
void kill_when(pc::MemoryFileSystem& fs, const std::function<void(Rig&)>& op,
               const std::function<bool(const pc::MemoryFileSystem&)>& left) {
  stop_when(fs, op, left, false);
}

// Every file of the disk with its bytes: the books as the next start finds them.
using Files = std::map<std::string, std::string>;
Files files_of(const pc::MemoryFileSystem& fs) {
  Files out;
  for (const auto& name : fs.names()) out[name] = fs.contents(name);
  return out;
}

// ---- The count file ----

TEST(ReadCount, ReadsTheFirstNumberWithOrWithoutBlanks) {
  struct Case {
    const char* label;
    std::string file;
    int16_t want;
  } cases[] = {
      {"as written", " 12 \r\n", 12},
      {"zero as written", " 0 \r\n", 0},
      {"no blanks", "12\r\n", 12},
      {"no line end", "12", 12},
      {"blanks before", "     7", 7},
      {"tab and line ends before", "\t\r\n3 \r\n", 3},
      {"plus sign", "+5\r\n", 5},
      {"leading zeros", "0042", 42},
      {"largest", " 32767 \r\n", 32767},
      {"a second line is not read", " 12 \r\n 99 \r\n", 12},
      {"end-of-file mark", " 4 \r\n\x1A", 4},
      {"an end-of-file mark right after", "4\x1A" "7", 4},
      {"a comma after", "5,7", 5},
      {"a tab after", "5\t7", 5},
      {"words after a blank", " 5 units", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fs.put(kCountFile, c.file);
    Rig rig(fs);
    int16_t n = -1;
    READCOUNT(rig.con, n);
    EXPECT_EQ(n, c.want);
    EXPECT_EQ(fs.contents(kCountFile), c.file);
    EXPECT_EQ(rig.con.open_files(), 0u);
    EXPECT_EQ(fs.open_count(), 0u);
  }
}

TEST(ReadCount, WhatIsNoCountIsAFailureAndWritesNothing) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> setup;
    int code;
  } cases[] = {
      {"missing", [](pc::MemoryFileSystem&) {}, console::kFileNotFound},
      {"empty", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, ""); }, console::kInputPastEnd},
      {"only a line end", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, " \r\n"); }, console::kInputPastEnd},
      {"letters", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, "abc\r\n"); }, console::kBadFileFormat},
      {"digits then letters", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, "12ab"); }, console::kBadFileFormat},
      {"negative", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, "-1 \r\n"); }, console::kBadFileFormat},
      {"a fraction", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, "1.5"); }, console::kBadFileFormat},
      {"a sign alone", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, "+"); }, console::kBadFileFormat},
      {"two signs", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, "+-5"); }, console::kBadFileFormat},
      {"an exponent", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, "1e3"); }, console::kBadFileFormat},
      {"a comma first", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, ",5"); }, console::kBadFileFormat},
      {"an end-of-file mark first", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, "\x1A 5"); },
       console::kInputPastEnd},
      {"beyond 16 bits", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, " 32768 \r\n"); }, console::kBadFileFormat},
      {"far beyond", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, "99999999999999999999"); },
       console::kBadFileFormat},
      {"a directory", [](pc::MemoryFileSystem& fs) { fs.make_dir(kCountFile); }, console::kPathFileAccess},
      {"unreadable",
       [](pc::MemoryFileSystem& fs) {
         fs.put(kCountFile, " 3 \r\n");
         fs.fail_at(1, EACCES);
       },
       console::kPermissionDenied},
      {"read error",
       [](pc::MemoryFileSystem& fs) {
         fs.put(kCountFile, " 3 \r\n");
         fs.fail_at(3, EIO);  // open, size, then the read
       },
       console::kDeviceIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fs.put(kRentFile, rent_of({1, 2}));
    c.setup(fs);
    std::string before = fs.contents(kCountFile);
    Rig rig(fs);
    int16_t n = -7;
    try {
      READCOUNT(rig.con, n);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
      EXPECT_EQ(e.code, c.code) << e.what();
    }
    EXPECT_EQ(n, -7);
    EXPECT_EQ(fs.contents(kCountFile), before);
    EXPECT_EQ(fs.contents(kRentFile), rent_of({1, 2}));
    EXPECT_EQ(rig.con.open_files(), 0u);
    EXPECT_EQ(fs.open_count(), 0u);
  }
}

TEST(ReadCount, CountFileCutShortAtEveryLength) {
  const std::string whole = " 12 \r\n";
  for (size_t len = 0; len <= whole.size(); ++len) {
    SCOPED_TRACE(len);
    pc::MemoryFileSystem fs;
    fs.put(kCountFile, whole.substr(0, len));
    Rig rig(fs);
    int16_t n = -1;
    if (len < 2) {
      EXPECT_THROW(READCOUNT(rig.con, n), Failure);
    } else {
      READCOUNT(rig.con, n);
      EXPECT_EQ(n, len == 2 ? 1 : 12);
    }
  }
}

TEST(WriteCount, WrittenAsTheConsoleWritesAnInteger) {
  struct Case {
    int16_t count;
    const char* bytes;
  } cases[] = {{0, " 0 \r\n"}, {1, " 1 \r\n"}, {12, " 12 \r\n"}, {32767, " 32767 \r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    pc::MemoryFileSystem fs;
    fs.put(kCountFile, " 12345 \r\n and more that was there before");
    Rig rig(fs);
    WRITECOUNT(rig.con, c.count);
    EXPECT_EQ(fs.contents(kCountFile), c.bytes);
    EXPECT_EQ(names(fs), std::set<std::string>{kCountFile});
    int16_t back = -1;
    READCOUNT(rig.con, back);
    EXPECT_EQ(back, c.count);
  }
}

TEST(WriteCount, ACountFileThatMayNotBeWrittenIsAFailure) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> setup;
  } cases[] = {
      {"read-only", [](pc::MemoryFileSystem& fs) { fs.set_read_only(kCountFile, true); }},
      {"disk full", [](pc::MemoryFileSystem& fs) { fs.fail_from(1, ENOSPC); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fs.put(kCountFile, " 3 \r\n");
    c.setup(fs);
    Rig rig(fs);
    EXPECT_THROW(WRITECOUNT(rig.con, 4), Failure);
    fs.clear_faults();
    EXPECT_EQ(fs.contents(kCountFile), " 3 \r\n");
    EXPECT_EQ(rig.con.open_files(), 0u);
  }
  pc::MemoryFileSystem fs;
  fs.make_dir(kCountFile);
  Rig rig(fs);
  EXPECT_THROW(WRITECOUNT(rig.con, 4), Failure);
  EXPECT_TRUE(fs.stat(kCountFile).is_dir);
}

// ---- Records ----

TEST(ReadRecord, PastTheEndReadsZeroBytes) {
  pc::MemoryFileSystem fs;
  fs.put(kRentFile, rent_of({1, 2, 3}));
  Rig rig(fs);
  int f = rig.con.open_records(kRentFile, kRecordLength);
  RENTREC rec = unit(9);
  read_record(rig.con, f, 4, rec);
  EXPECT_EQ(bytes_of(rec), kZeroRecord);
  EXPECT_EQ(field_text(rec.UNITNAME), std::string(25, '\0'));  // NUL, not blanks
  read_record(rig.con, f, 3, rec);
  EXPECT_EQ(rec, unit(3));
  EXPECT_THROW(read_record(rig.con, f, 0, rec), Failure);
  rig.con.close_all();
  EXPECT_EQ(fs.contents(kRentFile).size(), 3u * kRecordLength);
}

TEST(ReadRecord, RecordCutShortAtEveryLength) {
  const std::string whole = rent_of({1, 2});
  for (size_t len = kRecordLength; len <= whole.size(); ++len) {
    SCOPED_TRACE(len);
    pc::MemoryFileSystem fs;
    fs.put(kRentFile, whole.substr(0, len));
    Rig rig(fs);
    int f = rig.con.open_records(kRentFile, kRecordLength);
    RENTREC rec;
    read_record(rig.con, f, 2, rec);
    std::string want = whole.substr(kRecordLength, len - kRecordLength);
    want.resize(kRecordLength, '\0');
    EXPECT_EQ(bytes_of(rec), want);
    rig.con.close_all();
  }
}

TEST(WriteRec, MissingFileIsCreatedAndRecordsLandByNumber) {
  pc::MemoryFileSystem fs;
  Rig rig(fs);
  WRITEREC(rig.con, unit(3), 3);
  EXPECT_EQ(names_in(fs.contents(kRentFile)), "Z Z U3");
  WRITEREC(rig.con, unit(1), 1);
  EXPECT_EQ(names_in(fs.contents(kRentFile)), "U1 Z U3");
  EXPECT_THROW(WRITEREC(rig.con, unit(1), 0), Failure);
  EXPECT_EQ(rig.con.open_files(), 0u);
  EXPECT_EQ(fs.open_count(), 0u);
}

TEST(WriteRec, ChangeRewritesInPlaceAndLeavesTheCountFile) {
  pc::MemoryFileSystem fs;
  // A count file not in the program's own form shows any rewrite.
  put_db(fs, {1, 2, 3, 4, 5}, "5");
  Rig rig(fs);
  rig.con.name_handler(Handler::kMissingDataFile);
  WRITEREC(rig.con, unit(9), 2);
  EXPECT_EQ(names_in(fs.contents(kRentFile)), "U1 U9 U3 U4 U5");
  EXPECT_EQ(fs.contents(kCountFile), "5");
  EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
}

// ---- The add ----

TEST(AddRecord, AfterEraseRecordOneAndCountOne) {
  pc::MemoryFileSystem fs;
  put_db(fs, {}, " 0 \r\n");
  Rig rig(fs);
  EXPECT_TRUE(add_record(rig.con, unit(1)));
  EXPECT_EQ(rig.con.handler(), Handler::kMissingDataFile);
  EXPECT_EQ(fs.contents(kRentFile), bytes_of(unit(1)));
  EXPECT_EQ(fs.contents(kCountFile), std::string("\x20\x31\x20\x0D\x0A"));
  EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
}

TEST(AddRecord, WritesPastTheCountThenTheCount) {
  struct Case {
    const char* label;
    std::vector<int> file;
    const char* count;
    const char* want_file;
    const char* want_count;
  } cases[] = {
      {"three records", {1, 2, 3}, " 3 \r\n", "U1 U2 U3 U9", " 4 \r\n"},
      {"over the zero record a delete left", {1, 3, 0}, " 2 \r\n", "U1 U3 U9", " 3 \r\n"},
      {"over a record past the count", {1, 2, 3}, " 1 \r\n", "U1 U9 U3", " 2 \r\n"},
      {"a count without blanks", {1}, "1", "U1 U9", " 2 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    put_db(fs, c.file, c.count);
    Rig rig(fs);
    EXPECT_TRUE(add_record(rig.con, unit(9)));
    EXPECT_EQ(names_in(fs.contents(kRentFile)), c.want_file);
    EXPECT_EQ(fs.contents(kCountFile), c.want_count);
  }
}

TEST(AddRecord, AfterDeleteTheFileDoesNotGrow) {
  pc::MemoryFileSystem fs;
  put_db(fs, {1, 2, 3}, " 3 \r\n");
  Rig rig(fs);
  RENTREC current;
  DELREC(rig.con, current, 2);
  ASSERT_EQ(fs.contents(kRentFile).size(), 1203u);
  EXPECT_TRUE(add_record(rig.con, unit(4)));
  EXPECT_EQ(fs.contents(kRentFile).size(), 1203u);
  EXPECT_EQ(names_in(fs.contents(kRentFile)), "U1 U3 U4");
  EXPECT_EQ(fs.contents(kCountFile), " 3 \r\n");
}

TEST(AddRecord, FullDatabaseWritesNothing) {
  pc::MemoryFileSystem fs;
  put_db(fs, {1, 2}, " 32767 \r\n");
  Rig rig(fs);
  EXPECT_FALSE(add_record(rig.con, unit(9)));
  EXPECT_EQ(fs.contents(kRentFile), rent_of({1, 2}));
  EXPECT_EQ(fs.contents(kCountFile), " 32767 \r\n");
  EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
}

TEST(AddRecord, MissingCountFileWritesNothing) {
  pc::MemoryFileSystem fs;
  Rig rig(fs);
  EXPECT_THROW(add_record(rig.con, unit(1)), Failure);
  EXPECT_EQ(rig.con.handler(), Handler::kMissingDataFile);
  EXPECT_TRUE(names(fs).empty());
}

TEST(AddRecord, FullDatabaseNoticeOnRow23UntilAKey) {
  pc::MemoryFileSystem fs;
  Rig rig(fs);
  rig.machine.push_key(pc::char_key('a'));  // typed before the notice: not taken for the answer
  rig.keys.pause_ms(500).type("x");
  database_full_notice(rig.con);
  EXPECT_EQ(rig.chars(23, 20, 53), "DATABASE FULL - RECORD NOT ADDED. HIT ANY KEY...     ");
  EXPECT_TRUE(rig.keys.done());
  EXPECT_EQ(rig.machine.queued_keys(), 0u);
}

// ---- The delete ----

// The delete as the records would move in place, one by one: the record
// after each takes its place, bytes past the end reading as zeros.
std::string delete_in_place(std::string file, int count, int n) {
  auto record = [&](int j) {
    size_t at = static_cast<size_t>(j - 1) * kRecordLength;
    std::string r = at < file.size() ? file.substr(at, kRecordLength) : "";
    r.resize(kRecordLength, '\0');
    return r;
  };
  for (int j = n; j <= count; ++j) {
    std::string r = record(j + 1);
    size_t at = static_cast<size_t>(j - 1) * kRecordLength;
    if (file.size() < at + kRecordLength) file.resize(at + kRecordLength, '\0');
    file.replace(at, kRecordLength, r);
  }
  return file;
}

TEST(Delrec, MovesLaterRecordsDownAndKeepsTheLength) {
  struct Case {
    const char* label;
    std::vector<int> file;
    const char* count;
    int n;
    const char* want_file;
    const char* want_count;
    const char* want_current;
  } cases[] = {
      {"the only record", {1}, " 1 \r\n", 1, "Z", " 0 \r\n", "Z"},
      {"record 2 of 3", {1, 2, 3}, " 3 \r\n", 2, "U1 U3 Z", " 2 \r\n", "Z"},
      {"record 1 of 3", {1, 2, 3}, " 3 \r\n", 1, "U2 U3 Z", " 2 \r\n", "Z"},
      {"record 3 of 3", {1, 2, 3}, " 3 \r\n", 3, "U1 U2 Z", " 2 \r\n", "Z"},
      {"record 2 of 5", {1, 2, 3, 4, 5}, " 5 \r\n", 2, "U1 U3 U4 U5 Z", " 4 \r\n", "Z"},
      {"after an earlier delete", {1, 3, 0}, " 2 \r\n", 1, "U3 Z Z", " 1 \r\n", "Z"},
      {"records past the count", {1, 2, 7, 8}, " 2 \r\n", 1, "U2 U7 U7 U8", " 1 \r\n", "U7"},
      {"a file shorter than the count", {1}, " 3 \r\n", 1, "Z Z Z", " 2 \r\n", "Z"},
      {"record 0: nothing", {1, 2}, " 2 \r\n", 0, "U1 U2", " 2 \r\n", "U9"},
      {"past the count: nothing", {1, 2, 3}, " 2 \r\n", 3, "U1 U2 U3", " 2 \r\n", "U9"},
      {"an empty database: nothing", {}, " 0 \r\n", 1, "", " 0 \r\n", "U9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    put_db(fs, c.file, c.count);
    Rig rig(fs);
    RENTREC current = unit(9);
    DELREC(rig.con, current, c.n);
    EXPECT_EQ(rig.con.handler(), Handler::kMissingDataFile);
    EXPECT_EQ(names_in(fs.contents(kRentFile)), c.want_file);
    EXPECT_EQ(fs.contents(kCountFile), c.want_count);
    EXPECT_EQ(name_of(bytes_of(current)), c.want_current);
    EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
    EXPECT_EQ(rig.con.open_files(), 0u);
    EXPECT_EQ(fs.open_count(), 0u);
  }
}

TEST(Delrec, FileCutShortOrLongAtEveryLength) {
  const std::string whole = rent_of({1, 2, 3, 4});
  for (size_t len = 0; len <= whole.size(); ++len) {
    SCOPED_TRACE(len);
    pc::MemoryFileSystem fs;
    fs.put(kRentFile, whole.substr(0, len));
    fs.put(kCountFile, " 3 \r\n");
    Rig rig(fs);
    RENTREC current;
    DELREC(rig.con, current, 2);
    EXPECT_EQ(fs.contents(kRentFile), delete_in_place(whole.substr(0, len), 3, 2));
    EXPECT_EQ(fs.contents(kCountFile), " 2 \r\n");
  }
}

TEST(Delrec, MissingCountFileWritesNothing) {
  pc::MemoryFileSystem fs;
  fs.put(kRentFile, rent_of({1, 2}));
  Rig rig(fs);
  RENTREC current = unit(9);
  EXPECT_THROW(DELREC(rig.con, current, 1), Failure);
  EXPECT_EQ(rig.con.handler(), Handler::kMissingDataFile);
  EXPECT_EQ(fs.contents(kRentFile), rent_of({1, 2}));
  EXPECT_EQ(names(fs), std::set<std::string>{kRentFile});
  EXPECT_EQ(current, unit(9));
}

TEST(Delrec, RentFileThatMayNotBeWrittenIsAFailure) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> setup;
  } cases[] = {
      {"read-only", [](pc::MemoryFileSystem& fs) { fs.set_read_only(kRentFile, true); }},
      {"read-only count file", [](pc::MemoryFileSystem& fs) { fs.set_read_only(kCountFile, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    put_db(fs, {1, 2, 3}, " 3 \r\n");
    c.setup(fs);
    Rig rig(fs);
    RENTREC current;
    EXPECT_THROW(DELREC(rig.con, current, 1), Failure);
    EXPECT_EQ(fs.contents(kRentFile), rent_of({1, 2, 3}));
    EXPECT_EQ(fs.contents(kCountFile), " 3 \r\n");
    EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
  }
}

// ---- The insert ----

TEST(Insrec, PutsTheRecordInAndMovesTheLaterOnesUp) {
  struct Case {
    const char* label;
    std::vector<int> file;
    const char* count;
    int n;
    int segment;
    bool done;
    const char* want_file;
    const char* want_count;
  } cases[] = {
      {"before the only record", {1}, " 1 \r\n", 1, 2614, true, "U9 U1", " 2 \r\n"},
      {"after the last: nothing moves", {1, 2}, " 2 \r\n", 3, 2614, true, "U1 U2 U9", " 3 \r\n"},
      {"into an empty database", {}, " 0 \r\n", 1, 2614, true, "U9", " 1 \r\n"},
      {"record 2 of 5, two per segment", {1, 2, 3, 4, 5}, " 5 \r\n", 2, 2, true, "U1 U9 U2 U3 U4 U5", " 6 \r\n"},
      {"record 1 of 5, one per segment", {1, 2, 3, 4, 5}, " 5 \r\n", 1, 1, true, "U9 U1 U2 U3 U4 U5",
       " 6 \r\n"},
      {"over the zero record a delete left", {1, 2, 0}, " 2 \r\n", 1, 2614, true, "U9 U1 U2", " 3 \r\n"},
      {"records past the count stay past it", {1, 2, 7, 8}, " 2 \r\n", 2, 2614, true, "U1 U9 U2 U8",
       " 3 \r\n"},
      {"record 0: nothing", {1, 2}, " 2 \r\n", 0, 2614, false, "U1 U2", " 2 \r\n"},
      {"two past the count: nothing", {1, 2}, " 2 \r\n", 4, 2614, false, "U1 U2", " 2 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    put_db(fs, c.file, c.count);
    Rig rig(fs);
    EXPECT_EQ(INSREC(rig.con, unit(9), c.n, c.segment), c.done);
    EXPECT_EQ(rig.con.handler(), Handler::kMissingDataFile);
    EXPECT_EQ(names_in(fs.contents(kRentFile)), c.want_file);
    EXPECT_EQ(fs.contents(kCountFile), c.want_count);
    EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
    EXPECT_EQ(rig.con.open_files(), 0u);
    EXPECT_EQ(fs.open_count(), 0u);
  }
}

TEST(Insrec, AFullDatabaseOrNoCountWritesNothing) {
  struct Case {
    const char* label;
    const char* count;  // nullptr: no count file
    bool fails;
  } cases[] = {{"32,767 records", " 32767 \r\n", false}, {"no count file", nullptr, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fs.put(kRentFile, rent_of({1, 2}));
    if (c.count) fs.put(kCountFile, c.count);
    const Files before = files_of(fs);
    Rig rig(fs);
    bool failed = false;
    try {
      EXPECT_FALSE(INSREC(rig.con, unit(9), 1));
    } catch (const Failure&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(files_of(fs), before);
  }
}

// ---- The erase ----

std::string row_text(Rig& rig, int row) { return rig.chars(row, 1, 80); }

TEST(Erase, AnswersYesAndNo) {
  struct Case {
    const char* answer;
    bool erases;
  } cases[] = {
      {"Y", true},    {"y", true},  {" Y ", true},  {"   y", true}, {"\"Y\"", true},
      {"YES", false}, {"", false},  {"N", false},   {"n", false},  {"yy", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("answer '") + c.answer + "'");
    pc::MemoryFileSystem fs;
    put_db(fs, {1, 2}, " 2 \r\n");
    Rig rig(fs);
    rig.keys.type(c.answer).enter();
    erase_files(rig.con);
    EXPECT_EQ(rig.chars(12, 22, 37), "THIS WILL CLEAR YOUR ENTIRE DATABASE!");
    EXPECT_EQ(rig.chars(13, 22, 29 + 1 + std::string(c.answer).size()),
              std::string("          ARE YOU SURE? (Y/N)") + c.answer + " ");
    if (c.erases) {
      EXPECT_EQ(rig.chars(15, 35, 17), "CLEARING FILES...");
      EXPECT_EQ(fs.contents(kCountFile), std::string("\x20\x30\x20\x0D\x0A"));
      EXPECT_EQ(fs.contents(kRentFile), "");
    } else {
      EXPECT_EQ(row_text(rig, 15), std::string(80, ' '));
      EXPECT_EQ(fs.contents(kCountFile), " 2 \r\n");
      EXPECT_EQ(fs.contents(kRentFile), rent_of({1, 2}));
    }
    EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
    EXPECT_TRUE(rig.keys.done());
  }
}

TEST(Erase, AlwaysEndsWithAnEmptyDatabase) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> setup;
  } cases[] = {
      {"neither file", [](pc::MemoryFileSystem&) {}},
      {"ten records", [](pc::MemoryFileSystem& fs) { put_db(fs, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, " 10 \r\n"); }},
      {"records but no count", [](pc::MemoryFileSystem& fs) { fs.put(kRentFile, rent_of({1, 2})); }},
      {"a count but no records", [](pc::MemoryFileSystem& fs) { fs.put(kCountFile, " 5 \r\n"); }},
      {"a damaged count", [](pc::MemoryFileSystem& fs) { put_db(fs, {1}, "garbage"); }},
      {"a delete that a crash cut short",
       [](pc::MemoryFileSystem& fs) {
         put_db(fs, {1, 2, 3, 4, 5}, " 5 \r\n");
         cut_short(fs, [](Rig& r) {
           RENTREC current;
           DELREC(r.con, current, 1, 2);
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    c.setup(fs);
    Rig rig(fs);
    rig.keys.type("Y").enter();
    erase_files(rig.con);
    EXPECT_EQ(fs.contents(kCountFile), " 0 \r\n");
    EXPECT_EQ(fs.contents(kRentFile), "");
    EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
    EXPECT_EQ(rig.con.open_files(), 0u);
    EXPECT_EQ(fs.open_count(), 0u);
    // Nothing of it is lost to a power cut right after.
    fs.power_cut(true);
    EXPECT_EQ(view(fs), "0:");
  }
}

// Files that are there but may not be written are told before anything is
// touched, and the erase returns; a full disk is met only in the writing, a
// failure for the handler in force. Either way the database is as it was.
TEST(Erase, FilesThatMayNotBeWrittenLeaveTheDatabaseAsItWas) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> setup;
    const char* told;  // on row 15
  } cases[] = {
      {"RENT.XD read-only", [](pc::MemoryFileSystem& fs) { fs.set_read_only(kRentFile, true); },
       "RENT.XD IS READ-ONLY"},
      {"PXMAXREC.XD read-only", [](pc::MemoryFileSystem& fs) { fs.set_read_only(kCountFile, true); },
       "PXMAXREC.XD IS READ-ONLY"},
      {"PXMAXREC.XD unreadable", [](pc::MemoryFileSystem& fs) { fs.set_unreadable(kCountFile, true); },
       "PXMAXREC.XD MAY NOT BE READ"},
      {"RENT.XD a folder",
       [](pc::MemoryFileSystem& fs) {
         fs.remove(kRentFile);
         fs.make_dir(kRentFile);
       },
       "RENT.XD IS A FOLDER, NOT A FILE"},
      {"PXMAXREC.XD a device",
       [](pc::MemoryFileSystem& fs) {
         fs.remove(kCountFile);
         fs.make_special(kCountFile);
       },
       "PXMAXREC.XD IS NOT AN ORDINARY FILE"},
      {"folder read-only", [](pc::MemoryFileSystem& fs) { fs.set_folder_read_only(true); },
       "THE FOLDER OF YOUR FILES IS READ-ONLY"},
      {"disk full", [](pc::MemoryFileSystem& fs) { fs.fail_from(1, ENOSPC); }, "THE DISK IS FULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    put_db(fs, {1, 2}, " 2 \r\n");
    c.setup(fs);
    const std::string rent = fs.contents(kRentFile), count = fs.contents(kCountFile);
    Rig rig(fs);
    bool kept_copy = false;
    rig.keys.type("Y").enter().type("x");
    // A full disk is met only in the writing, after the copy; it is told all the same, and the main menu follows.
    EXPECT_FALSE(erase_files(rig.con, [&](std::string&) { return kept_copy = true; }));
    EXPECT_EQ(rig.chars(15, 35, static_cast<int>(std::strlen(c.told))), c.told);
    EXPECT_EQ(rig.chars(16, 35, 19), "NOTHING WAS CHANGED");
    EXPECT_EQ(kept_copy, std::string(c.label) == "disk full");
    fs.clear_faults();
    EXPECT_EQ(fs.contents(kRentFile), rent);
    EXPECT_EQ(fs.contents(kCountFile), count);
    EXPECT_EQ(fs.open_count(), 0u);
  }
}

// An update that failed with its journal left and its record half written
// is settled before the erase's copy, so the copy holds whole books.
TEST(Erase, AnUpdateLeftHalfDoneIsSettledBeforeTheCopy) {
  const std::string before = bytes_of(unit(1));
  for (long n = 1; n < 100; ++n) {
    pc::MemoryFileSystem fs;
    put_db(fs, {1}, " 1 \r\n");
    fs.fail_from(n, EIO);
    try {
      journal::update(fs, {{journal::kRentData, 0, bytes_of(unit(2))}}, -1);
    } catch (const Failure&) {
    }
    fs.clear_faults();
    if (!fs.has(journal::kJournalNames[0]) || fs.contents(kRentFile) == before) continue;
    SCOPED_TRACE(n);
    Rig rig(fs);
    std::string copied;
    rig.keys.type("Y").enter();
    erase_files(rig.con, [&](std::string&) {
      copied = fs.contents(kRentFile);
      return true;
    });
    EXPECT_EQ(copied, before);
    EXPECT_EQ(fs.contents(kRentFile), "");
    return;
  }
  FAIL() << "no failing call left the record half written under its journal";
}

// ---- The missing-data-file handler ----

using pc::testing::tones;

const std::vector<int> kEffect6 = {659, 523, 659, 523, 0};

TEST(MissingDataFileHandler, TextsSoundAndAKeyTypedAheadEndItAfterOnePass) {
  pc::MemoryFileSystem fs;
  Rig rig(fs);
  rig.con.print("left over");
  rig.keys.ahead_text("q");
  long ops = fs.operations();
  missing_data_file_handler(rig.con);
  EXPECT_EQ(rig.chars(15, 35, 24), "DATA FILE NOT FOUND     ");
  EXPECT_EQ(rig.chars(16, 35, 30), "PERFORM AN ERASE ON YOUR FILES");
  EXPECT_EQ(rig.chars(18, 35, 26), "HIT ANY KEY TO CONTINUE...");
  EXPECT_EQ(row_text(rig, 1), std::string(80, ' '));  // the screen was cleared
  EXPECT_EQ(tones(rig.machine), kEffect6);
  EXPECT_EQ(rig.machine.queued_keys(), 0u);  // the key is used for nothing else
  EXPECT_EQ(fs.operations(), ops);           // no file opened or closed
  EXPECT_EQ(rig.machine.cursor_row(0), 18);  // after the last line, from 0
}

TEST(MissingDataFileHandler, SoundRepeatsUntilAKey) {
  pc::MemoryFileSystem fs;
  Rig rig(fs);
  rig.keys.pause_ms(3000).type("q");
  missing_data_file_handler(rig.con);
  std::vector<int> log = tones(rig.machine);
  ASSERT_EQ(log.size() % kEffect6.size(), 0u);
  size_t passes = log.size() / kEffect6.size();
  EXPECT_GE(passes, 5u);  // about a third of a second each
  for (size_t p = 0; p < passes; ++p)
    EXPECT_EQ(std::vector<int>(log.begin() + static_cast<long>(p * 5), log.begin() + static_cast<long>(p * 5 + 5)),
              kEffect6)
        << "pass " << p;
  EXPECT_TRUE(rig.keys.done());
  EXPECT_EQ(rig.chars(15, 35, 24), "DATA FILE NOT FOUND     ");
}

TEST(MissingDataFileHandler, TheTextsStayWhileTheSoundRepeats) {
  pc::MemoryFileSystem fs;
  Rig rig(fs);
  pc::testing::Watch watch(rig);
  int shown = 0, gone_again = 0;
  watch.on_wait = [&](pc::Machine& m, pc::FrontEnd::Wait) {
    bool there = pc::screen_chars(m, 15, 35, 24) == "DATA FILE NOT FOUND     " &&
                 pc::screen_chars(m, 18, 35, 26) == "HIT ANY KEY TO CONTINUE...";
    if (there) ++shown;
    else if (shown) ++gone_again;
  };
  rig.keys.pause_ms(2000).type("q");
  missing_data_file_handler(rig.con);
  EXPECT_GT(shown, 10);
  EXPECT_EQ(gone_again, 0) << "the screen was cleared between passes";
}

// ---- The journal ----

std::string describe(const Files& files) {
  std::string out;
  for (const auto& [name, bytes] : files)
    out += name + (name == kRentFile ? " [" + names_in(bytes) + "]" : " \"" + bytes.substr(0, 40) + "\"") + "; ";
  return out;
}

struct Operation {
  const char* name;
  std::function<void(Rig&)> run;
};

// Where the erase keeps its copies, and when.
// A folder beside the books, so that the real-disk runs keep them in their temporary folder.
constexpr const char* kErasedRoot = "erased";
constexpr std::time_t kNoon = 1714564800;

// The files of the books' folder, without the erase's copies elsewhere.
Files books_of(const pc::MemoryFileSystem& fs) {
  Files out;
  for (const auto& name : fs.names())
    if (name.find('/') == std::string::npos) out[name] = fs.contents(name);
  return out;
}

// The erase's copies: each data file kept, by its name, and how many copies of it.
Files copies_of(const pc::MemoryFileSystem& fs, int& copies) {
  Files out;
  copies = 0;
  for (const auto& name : fs.names())
    if (name.rfind(std::string(kErasedRoot) + "/", 0) == 0) {
      out[name.substr(name.rfind('/') + 1)] = fs.contents(name);
      ++copies;
    }
  return out;
}

// The operations that write, as data entry and the main menu run them. The
// delete moves two records per journal, so that one delete takes several.
const Operation kOperations[] = {
    {"add", [](Rig& r) { add_record(r.con, unit(9)); }},
    {"change",
     [](Rig& r) {
       r.con.name_handler(Handler::kMissingDataFile);
       WRITEREC(r.con, unit(8), 2);
     }},
    {"delete",
     [](Rig& r) {
       RENTREC current;
       DELREC(r.con, current, 2, 2);
     }},
    {"delete the last",
     [](Rig& r) {
       RENTREC current;
       DELREC(r.con, current, 7, 2);
     }},
    {"erase",
     [](Rig& r) {
       r.keys.type("Y").enter().type("x");
       if (!erase_files(r.con)) throw Failure(console::kDeviceIoError, "the erase said it failed");
     }},
    {"insert", [](Rig& r) { INSREC(r.con, unit(9), 2, 2); }},
    {"insert before the first", [](Rig& r) { INSREC(r.con, unit(9), 1, 3); }},
    // The copy goes through the same disk, so its writes and syncs meet the faults too.
    {"erase, keeping a copy",
     [](Rig& r) {
       r.keys.type("Y").enter().type("x").type("x");
       auto keep = [&r](std::string& kept_in) {
         std::string why;
         return host::keep_erased_copy(r.con.pc.fs(), kErasedRoot, kNoon, kept_in, why);
       };
       if (!erase_files(r.con, keep)) throw Failure(console::kDeviceIoError, "the erase said it failed");
     }},
    // An add at the end taken back: the count, part of a record and RENT.XD
    // cut mid-record, under one journal.
    {"cut RENT.XD",
     [](Rig& r) {
       const int64_t at = 6 * kRecordLength;
       journal::update(r.con.pc.fs(), {{journal::kRentData, at, bytes_of(unit(9)).substr(0, 100)},
                                       {journal::kCountData, 0, " 6 \r\n"}},
                       5, at + 100);
     }},
};

// Seven records and the zero record an earlier delete left behind.
void fixture(pc::MemoryFileSystem& fs) { put_db(fs, {1, 2, 3, 4, 5, 6, 7, 0}, " 7 \r\n"); }

// True when a failure came out of the operation.
bool failed_run(const Operation& op, Rig& rig) {
  try {
    op.run(rig);
    return false;
  } catch (const Failure&) {
    return true;
  }
}

// The files before and after the operation runs undisturbed.
struct Baseline {
  Files before, after;
};
Baseline baseline(const Operation& op) {
  pc::MemoryFileSystem clean;
  fixture(clean);
  Baseline b{books_of(clean), {}};
  Rig rig(clean);
  EXPECT_FALSE(failed_run(op, rig)) << op.name;
  b.after = books_of(clean);
  return b;
}

TEST(Journal, FaultMatrixLeavesTheBooksAsBeforeOrAsAfter) {
  enum Fault { kEio, kEnospc, kShortWrite, kKilled, kPowerCut, kPowerCutTornWrite };
  struct {
    Fault fault;
    const char* name;
  } faults[] = {
      {kEio, "EIO"},           {kEnospc, "ENOSPC"},     {kShortWrite, "a short write"},
      {kKilled, "killed"},     {kPowerCut, "power cut"}, {kPowerCutTornWrite, "power cut, last write torn"},
  };
  long runs = 0, longest = 0, told_failed = 0;
  for (const auto& op : kOperations) {
    const auto [before, after] = baseline(op);
    ASSERT_NE(before, after) << op.name;
    for (const auto& f : faults) {
      // Call n of the operation meets the fault, for n = 1, 2, ... until it runs to the end without meeting it.
      for (long n = 1;; ++n) {
        SCOPED_TRACE(std::string(op.name) + ", " + f.name + " at file call " + std::to_string(n));
        pc::MemoryFileSystem fs;
        fixture(fs);
        Rig rig(fs);
        const long start = fs.operations();
        switch (f.fault) {
          case kEio: fs.fail_at(n, EIO); break;
          case kEnospc: fs.fail_at(n, ENOSPC); break;
          case kShortWrite: fs.short_write_at(n); break;
          default: fs.fail_from(n, EIO); break;  // the program does nothing more from call n on
        }
        const bool failed = failed_run(op, rig);
        const bool met = fs.operations() - start >= n;
        switch (f.fault) {
          case kKilled: fs.clear_faults(); break;
          case kPowerCut: fs.power_cut(true); break;
          case kPowerCutTornWrite: fs.power_cut(true, true); break;
          default:
            fs.clear_faults();
            EXPECT_EQ(fs.open_count(), 0u) << "a file left open";
            break;
        }
        // The next start.
        Rig next(fs);
        recover_data_files(next.con);
        const Files now = books_of(fs);
        ++runs;
        told_failed += failed;
        if (failed) {
          EXPECT_TRUE(now == before || now == after) << describe(now);
        } else {
          EXPECT_EQ(now, after) << "told it succeeded: " << describe(now);
        }
        // Books that were erased have their copy, whole, whatever came after.
        int copies = 0;
        const Files kept = copies_of(fs, copies);
        if (std::string(op.name) == "erase, keeping a copy" && now == after && now != before) {
          EXPECT_EQ(copies, 2);
          EXPECT_EQ(kept, before) << "the copy is not the books as they were";
        }
        if (!met) {
          EXPECT_FALSE(failed) << "a failure without a fault";
          longest = std::max(longest, n - 1);
          break;
        }
      }
    }
  }
  std::cout << "fault matrix: " << std::size(kOperations) << " operations x " << std::size(faults)
            << " faults x every file call (up to " << longest << "): " << runs << " runs, " << told_failed
            << " told the user they failed\n";
  RecordProperty("runs", static_cast<int>(runs));
}

// The start that settles what `left` holds, cut by a power cut at each of its
// file calls in turn; the start after each leaves the books as before or as
// after. Returns how many starts were cut.
long settle_cut_anywhere(const pc::MemoryFileSystem& left, const Files& before, const Files& after) {
  for (long m = 1;; ++m) {
    SCOPED_TRACE("settling cut at file call " + std::to_string(m));
    auto fs = copy_of(left);
    Rig first(*fs);
    fs->fail_from(m, EIO);
    recover_data_files(first.con);
    const bool met = fs->operations() >= m;
    fs->power_cut(true, true);
    Rig second(*fs);
    recover_data_files(second.con);
    const Files now = books_of(*fs);
    EXPECT_TRUE(now == before || now == after) << describe(now);
    if (!met) return m;
  }
}

// A crash while the next start settles what an earlier crash left: the start after that settles it.
TEST(Journal, ACrashWhileSettlingIsSettledNextTime) {
  for (const auto& op : kOperations) {
    const auto [before, after] = baseline(op);
    pc::MemoryFileSystem left;
    fixture(left);
    cut_short(left, op.run);
    ASSERT_TRUE(journal_left(left)) << op.name;
    SCOPED_TRACE(op.name);
    settle_cut_anywhere(left, before, after);
  }
}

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

// Every file of the folder made anew with the bytes it had, as cp -a, tar
// and rsync -a make them: the same bytes, other inodes.
void copy_whole(pc::MemoryFileSystem& fs) {
  for (const auto& [name, bytes] : files_of(fs)) {
    fs.remove(name);
    fs.put(name, bytes);
  }
}

// Ten units, or the other books of a test: n units from unit `from` on.
void books(pc::MemoryFileSystem& fs, int n, int from = 1) {
  std::vector<int> ids;
  for (int i = 0; i < n; ++i) ids.push_back((from + i - 1) % 20 + 1);
  fs.put(kRentFile, rent_of(ids));
  fs.put(kCountFile, " " + std::to_string(n) + " \r\n");
}

// A journal left beside the books it was written for, and beside others: it
// is applied only to its own, in the files it was written for or copied
// whole into new ones (cp -a, tar, rsync: the same bytes, other inodes);
// other books, in other files or copied into these, are left byte for byte
// with the journal, and every operation refuses. The erase's copy put back
// (with cp or mv) is the books as they were before the erase: that journal
// is dropped and the copy kept, and an add's undo leaves it as it is.
TEST(Journal, AJournalIsAppliedOnlyToTheBooksItWasWrittenFor) {
  enum Outcome { kApplied, kRefused, kKept };
  struct Left {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> make;  // on the ten units
    Files after;                                      // the books once it is applied
  };
  pc::MemoryFileSystem ten;
  books(ten, 10);
  const Files before = books_of(ten);
  auto has_journal = [](const pc::MemoryFileSystem& fs) { return journal_left(fs); };
  const Left lefts[] = {
      {"an add's journal",
       [&](pc::MemoryFileSystem& fs) { kill_when(fs, kOperations[0].run, has_journal); },
       before},
      {"a delete's journal in mid-move",
       [&](pc::MemoryFileSystem& fs) {
         // Three segments of two records moved: the journals are those of the second and third.
         kill_when(fs, [](Rig& r) { RENTREC c; DELREC(r.con, c, 1, 2); },
                   [](const pc::MemoryFileSystem& d) {
                     return journal_left(d) && d.contents(kRentFile).substr(0, 6 * kRecordLength) == rent_of({2, 3, 4, 5, 6, 7});
                   });
       },
       {{kCountFile, " 9 \r\n"}, {kRentFile, rent_of({2, 3, 4, 5, 6, 7, 8, 9, 10, 0})}}},
      {"an erase's journal in mid-erase",
       [&](pc::MemoryFileSystem& fs) {
         kill_when(fs, kOperations[4].run, [](const pc::MemoryFileSystem& d) {
           return journal_left(d) && d.contents(kCountFile) == " 0 \r\n" && !d.contents(kRentFile).empty();
         });
       },
       {{kCountFile, " 0 \r\n"}, {kRentFile, ""}}},
  };
  struct Books {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> put;
    Outcome add, del, erase;
  };
  auto other_files = [](int n, int from) {
    return [n, from](pc::MemoryFileSystem& fs) {
      fs.remove(kRentFile);
      fs.remove(kCountFile);
      books(fs, n, from);
    };
  };
  const Books bookses[] = {
      {"the books it was written for", [](pc::MemoryFileSystem&) {}, kApplied, kApplied, kApplied},
      {"the folder copied whole, into new files", copy_whole, kApplied, kApplied, kApplied},
      {"other books, fewer units", other_files(5, 11), kRefused, kRefused, kRefused},
      {"other books, as many units", other_files(10, 11), kRefused, kRefused, kRefused},
      {"other books, more units", other_files(30, 3), kRefused, kRefused, kRefused},
      {"a larger backup copied over the books", [](pc::MemoryFileSystem& fs) { books(fs, 20, 1); }, kRefused,
       kRefused, kRefused},
      {"a backup of as many units copied over the books", [](pc::MemoryFileSystem& fs) { books(fs, 10, 2); },
       kRefused, kRefused, kRefused},
      // The books as they were, which an add's undo writes nothing over, and an erase had not touched.
      {"the erase's copy copied back", [](pc::MemoryFileSystem& fs) { books(fs, 10); }, kKept, kRefused, kKept},
      {"the erase's copy moved back", other_files(10, 1), kKept, kRefused, kKept},
  };
  for (const Left& l : lefts) {
    for (const Books& b : bookses) {
      SCOPED_TRACE(std::string(l.label) + " beside " + b.label);
      pc::MemoryFileSystem fs;
      books(fs, 10);
      l.make(fs);
      ASSERT_TRUE(journal_left(fs));
      b.put(fs);
      const Files found = files_of(fs);
      const Outcome want = &l == &lefts[0] ? b.add : &l == &lefts[1] ? b.del : b.erase;
      Rig rig(fs);
      recover_data_files(rig.con);
      switch (want) {
        case kApplied:
          EXPECT_EQ(files_of(fs), l.after) << describe(files_of(fs));
          break;
        case kKept: {
          Files kept = found;
          for (const char* j : journal::kJournalNames) kept.erase(j);
          EXPECT_EQ(files_of(fs), kept) << describe(files_of(fs));
          break;
        }
        case kRefused:
          EXPECT_EQ(files_of(fs), found) << describe(files_of(fs));
          EXPECT_EQ(journal::refusal(fs).why, journal::Refusal::kOtherFiles);
          for (const auto& op : kOperations) {
            SCOPED_TRACE(op.name);
            Rig r(fs);
            EXPECT_TRUE(failed_run(op, r)) << "the operation went ahead";
            EXPECT_EQ(files_of(fs), found);
          }
          break;
      }
    }
  }
}

// A journal is written under its scratch name and renamed into place: what
// a crash leaves at a scratch name (nothing yet, or bytes of ours) is the
// program's own and goes; a file of someone else's there stops the update
// and is left, as one at a journal's name is.
TEST(Journal, TheScratchNamesAreTheProgramsOwn) {
  struct Case {
    const char* label;
    std::string bytes;
    bool ours;
  } cases[] = {
      {"empty, as a crash right after it was made leaves it", "", true},
      {"the start of a journal", "PROPLEXJ\x03\0\0\0", true},
      {"someone's notes", "my notes\n", false},
  };
  for (const char* scratch : journal::kScratchNames) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(scratch) + ": " + c.label);
      pc::MemoryFileSystem fs;
      fixture(fs);
      fs.put(scratch, c.bytes);
      Rig rig(fs);
      recover_data_files(rig.con);
      EXPECT_EQ(fs.has(scratch), !c.ours);
      EXPECT_EQ(journal::refusal(fs).why, c.ours ? journal::Refusal::kNone : journal::Refusal::kForeign);
      // A delete of two records a segment writes both scratch names; someone's file stops it before it begins.
      RENTREC current;
      bool failed = false;
      try {
        DELREC(rig.con, current, 1, 2);
      } catch (const Failure& f) {
        failed = true;
        EXPECT_EQ(f.err, EEXIST);
        EXPECT_EQ(f.detail, scratch);
      }
      EXPECT_EQ(failed, !c.ours);
      if (!c.ours) {
        EXPECT_EQ(fs.contents(scratch), c.bytes);
      }
      EXPECT_FALSE(journal_left(fs));
      EXPECT_EQ(names_in(fs.contents(kRentFile)), c.ours ? "U2 U3 U4 U5 U6 U7 Z Z" : "U1 U2 U3 U4 U5 U6 U7 Z");
    }
  }
}

// What a start did is said on the title screen, in the user's words.
TEST(Journal, TheStartSaysWhatItSettled) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> leave;
    const char* what;
  } cases[] = {
      {"an add cut short", [](pc::MemoryFileSystem& fs) { cut_short(fs, kOperations[0].run); },
       "AN UPDATE OF YOUR FILES WAS CUT SHORT AND UNDONE"},
      {"a delete cut short in mid-move",
       [](pc::MemoryFileSystem& fs) {
         kill_when(fs, [](Rig& r) { RENTREC c; DELREC(r.con, c, 1, 2); },
                   [](const pc::MemoryFileSystem& d) {
                     return journal_left(d) && d.contents(kRentFile).substr(0, 2 * kRecordLength) == rent_of({2, 3});
                   });
       },
       "A DELETE THAT WAS CUT SHORT WAS FINISHED"},
      {"an erase cut short before it changed anything",
       [](pc::MemoryFileSystem& fs) { kill_when(fs, kOperations[4].run, journal_left); },
       "AN ERASE WAS CUT SHORT BEFORE IT CHANGED ANYTHING"},
      {"nothing to settle", [](pc::MemoryFileSystem&) {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    c.leave(fs);
    Rig rig(fs);
    const journal::Recovery r = recover_data_files(rig.con);
    EXPECT_EQ(recovery_lines(r).what, c.what);
    rig.con.cls();
    recovery_notice(rig.con, r);
    EXPECT_EQ(rig.chars(15, 22, static_cast<int>(std::strlen(c.what))), c.what);
    EXPECT_FALSE(journal_left(fs));
  }
  // An erase finished names the folder of its copy.
  journal::Recovery erased{journal::Settled::kErased, "/home/me/.local/share/proplex/erased/2024-05-01-120000"};
  EXPECT_EQ(recovery_lines(erased).then, "THE COPY IS IN /home/me/.local/share/proplex/erased/2024-05-01-120000");
}

// --repair: the count made anew from RENT.XD's units, under the journal, only
// when the count file is missing or holds no count.
TEST(Repair, CountsTheUnitsOfRentXdIntoADamagedCountFile) {
  struct Case {
    const char* label;
    const char* count;  // null: none
    std::vector<int> rent;
    bool changed;
    const char* want;
  } cases[] = {
      {"letters after the digits", "12abc", {1, 2, 3}, true, " 3 \r\n"},
      {"a fraction", "3.7", {1, 2, 3}, true, " 3 \r\n"},
      {"negative", "-5", {1, 2}, true, " 2 \r\n"},
      {"beyond 16 bits", "40000", {1}, true, " 1 \r\n"},
      {"an exponent", "1e3", {1, 2, 3, 4}, true, " 4 \r\n"},
      {"missing", nullptr, {1, 2, 0, 0}, true, " 2 \r\n"},
      {"a zero record between units counts", "x", {1, 0, 2, 0}, true, " 3 \r\n"},
      {"no units at all", "x", {0, 0}, true, " 0 \r\n"},
      {"a count that is a count stays", " 1 \r\n", {1, 2, 3}, false, " 1 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fs.put(kRentFile, rent_of(c.rent));
    if (c.count) fs.put(kCountFile, c.count);
    const std::string rent = fs.contents(kRentFile);
    Rig rig(fs);
    EXPECT_EQ(units_in_rent(fs), static_cast<int>(c.rent.size()) -
                                     static_cast<int>(std::find_if(c.rent.rbegin(), c.rent.rend(),
                                                                   [](int id) { return id != 0; }) -
                                                      c.rent.rbegin()));
    bool changed = !c.changed;
    const std::string said = repair_count(rig.con, changed);
    EXPECT_EQ(changed, c.changed) << said;
    EXPECT_EQ(fs.contents(kCountFile), c.want);
    EXPECT_EQ(fs.contents(kRentFile), rent);
    EXPECT_FALSE(journal_left(fs));
  }
}

// A RENT.XD that is there but cannot be read whole is no count of units:
// the repair fails, naming it, and the count file stays as it was.
TEST(Repair, ARentXdThatCannotBeReadWholeIsNeverCounted) {
  // 600 units: RENT.XD is read in three pieces.
  std::vector<int> ids;
  for (int i = 0; i < 600; ++i) ids.push_back(i % 20 + 1);
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> harm;
    int err;
  } cases[] = {
      {"a bad spot in the first unit", [](pc::MemoryFileSystem& fs) { fs.bad_spot(kRentFile, 10, EIO); }, EIO},
      {"a bad spot in the second piece",
       [](pc::MemoryFileSystem& fs) { fs.bad_spot(kRentFile, 300 * kRecordLength, EIO); }, EIO},
      {"a bad spot in the last unit",
       [](pc::MemoryFileSystem& fs) { fs.bad_spot(kRentFile, 600 * kRecordLength - 1, EIO); }, EIO},
      {"may not be read", [](pc::MemoryFileSystem& fs) { fs.set_unreadable(kRentFile, true); }, EACCES},
      {"a folder",
       [](pc::MemoryFileSystem& fs) {
         fs.remove(kRentFile);
         fs.make_dir(kRentFile);
       },
       EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    put_db(fs, ids, "12abc");
    c.harm(fs);
    Rig rig(fs);
    bool changed = true;
    try {
      const std::string said = repair_count(rig.con, changed);
      ADD_FAILURE() << "repaired: " << said;
    } catch (const Failure& f) {
      EXPECT_EQ(f.detail, kRentFile);
      EXPECT_EQ(f.err, c.err);
    }
    EXPECT_EQ(fs.contents(kCountFile), "12abc");
    EXPECT_FALSE(journal_left(fs));
    EXPECT_EQ(fs.open_count(), 0u);
    EXPECT_THROW(units_in_rent(fs), Failure);
  }
  // No RENT.XD at all holds no unit: that count is known.
  pc::MemoryFileSystem none;
  EXPECT_EQ(units_in_rent(none), 0);
}

// A failure at any file call of the repair leaves the count as it was or
// the true count of units, once the next start has settled the journal:
// never a count read from part of RENT.XD.
TEST(Repair, AFailureAtAnyFileCallNeverLeavesAWrongCount) {
  std::vector<int> ids;
  for (int i = 0; i < 520; ++i) ids.push_back(i % 20 + 1);
  ids.push_back(0);  // a delete's zero record behind the last unit
  for (long n = 1;; ++n) {
    SCOPED_TRACE("failed file call " + std::to_string(n));
    pc::MemoryFileSystem fs;
    put_db(fs, ids, "-3");
    const long start = fs.operations();
    fs.fail_at(n, EIO);
    bool failed = false;
    {
      Rig rig(fs);
      bool changed = false;
      try {
        repair_count(rig.con, changed);
      } catch (const Failure&) {
        failed = true;
      }
    }
    const bool met = fs.operations() - start >= n;
    fs.clear_faults();
    settle_books(fs);
    const std::string count = fs.contents(kCountFile);
    if (failed) EXPECT_TRUE(count == "-3" || count == " 520 \r\n") << count;
    else EXPECT_EQ(count, " 520 \r\n");
    EXPECT_EQ(fs.contents(kRentFile), rent_of(ids));
    if (!met) {
      EXPECT_FALSE(failed) << "a failure without a fault";
      break;
    }
  }
}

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

// A file at a journal's or scratch name owned by neither the user nor the
// owner of RENT.XD is never applied nor removed, whatever it holds and
// whether or not it may be read: the start is refused, every operation
// fails saying whose it is, and the books stay byte for byte. A journal of
// the user's own, or of the owner of RENT.XD when another user keeps the
// books, is settled.
TEST(Journal, AnotherUsersFileAtAJournalsNameIsNeverUsed) {
  constexpr uint32_t kBooksOwner = pc::MemoryFileSystem::kUser, kKeeper = 2000, kStranger = 3000;
  struct Case {
    const char* label;
    const char* name;  // what is put there, owned by `owner`
    std::function<void(pc::MemoryFileSystem&)> leave;
    uint32_t owner, user;
    bool settled;
  };
  auto add_cut_short = [](pc::MemoryFileSystem& fs) { cut_short(fs, kOperations[0].run); };
  auto put = [](const char* name, std::string bytes) {
    return [name, bytes](pc::MemoryFileSystem& fs) { fs.put(name, bytes); };
  };
  const Case cases[] = {
      {"the user's own journal", kJournal1, add_cut_short, kBooksOwner, kBooksOwner, true},
      {"the journal of the owner of RENT.XD, another user keeping the books", kJournal1, add_cut_short, kBooksOwner,
       kKeeper, true},
      {"the journal of the user keeping the books", kJournal1, add_cut_short, kKeeper, kKeeper, true},
      {"a stranger's journal", kJournal1, add_cut_short, kStranger, kBooksOwner, false},
      {"a stranger's journal, another user keeping the books", kJournal1, add_cut_short, kStranger, kKeeper, false},
      {"a stranger's journal that may not be read",
       kJournal1,
       [&](pc::MemoryFileSystem& fs) {
         add_cut_short(fs);
         fs.set_unreadable(kJournal1, true);
       },
       kStranger, kBooksOwner, false},
      {"a stranger's notes at the second name", kJournal2, put(kJournal2, "my notes\n"), kStranger, kBooksOwner, false},
      {"a stranger's start of a journal at a scratch name", journal::kScratchNames[0],
       put(journal::kScratchNames[0], "PROPLEXJ"), kStranger, kBooksOwner, false},
      {"a stranger's empty file at the other scratch name", journal::kScratchNames[1],
       put(journal::kScratchNames[1], ""), kStranger, kBooksOwner, false},
  };
  pc::MemoryFileSystem clean;
  fixture(clean);
  const Files before = files_of(clean);  // the add's journal, settled, leaves them so
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto disk = copy_of(clean);
    pc::MemoryFileSystem& fs = *disk;
    c.leave(fs);
    fs.set_owner(c.name, c.owner);
    fs.set_user(c.user);
    fs.set_user_name(kStranger, "mallory");
    const Files found = files_of(fs);
    const journal::Refused refused = journal::refusal(fs);
    Rig rig(fs);
    recover_data_files(rig.con);
    if (c.settled) {
      EXPECT_EQ(refused.why, journal::Refusal::kNone);
      EXPECT_EQ(files_of(fs), before) << describe(files_of(fs));
      continue;
    }
    EXPECT_EQ(refused.why, journal::Refusal::kAnotherUsers);
    EXPECT_EQ(refused.name, c.name);
    EXPECT_EQ(refused.owner, kStranger);
    EXPECT_EQ(files_of(fs), found);
    const std::string what = std::string(c.name) + " IS ANOTHER USER'S: MALLORY";
    const std::string then = "ONLY THEY MAY SETTLE IT. NOTHING WAS CHANGED";
    for (const auto& op : kOperations) {
      SCOPED_TRACE(op.name);
      Rig r(fs);
      try {
        op.run(r);
        ADD_FAILURE() << "the operation went ahead";
      } catch (const Failure& f) {
        if (f.err == journal::kJournalOfAnotherUser) {
          EXPECT_EQ(f.detail, c.name);
          const Trouble t = trouble_of(r.con, f);
          EXPECT_EQ(t.what, what);
          EXPECT_EQ(t.then, then);
        } else {
          // The erase tells its failure itself, with the handler's lines.
          EXPECT_EQ(r.chars(15, 35, static_cast<int>(what.size())), what);
          EXPECT_EQ(r.chars(16, 35, static_cast<int>(then.size())), then);
        }
      }
      // The erase's copy aside, which it keeps before it meets the file.
      EXPECT_EQ(books_of(fs), found) << describe(books_of(fs));
    }
  }
}

// What the screen says of a file at a journal's name that every operation
// leaves alone: what it is, and a way out within the width of the others;
// never to move a delete's journal away before a copy from before is back.
TEST(Journal, TheScreenSaysWhyAJournalIsLeftAloneAndWhatToDo) {
  auto mid_delete = [](pc::MemoryFileSystem& fs) {
    kill_when(fs, [](Rig& r) { RENTREC c; DELREC(r.con, c, 1, 2); },
              [](const pc::MemoryFileSystem& d) { return d.has(kJournal2); });
  };
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> leave;  // on the ten units
    const char* what;
    const char* then;
  } cases[] = {
      {"someone's notes", [](pc::MemoryFileSystem& fs) { fs.put(kJournal1, "notes"); }, "PROPLEX.JN1 IS NOT THIS PROGRAM'S",
       "MOVE IT AWAY. NOTHING WAS CHANGED"},
      {"a journal of a later version",
       [](pc::MemoryFileSystem& fs) { fs.put(kJournal2, std::string("PROPLEXJ\x04\0\0\0", 12) + "later"); },
       "PROPLEX.JN2 IS OF A LATER PROPLEX", "SETTLE IT WITH THAT ONE. NOTHING WAS CHANGED"},
      {"another user's, with no name",
       [](pc::MemoryFileSystem& fs) {
         fs.put(kJournal1, "notes");
         fs.set_owner(kJournal1, 3000);
       },
       "PROPLEX.JN1 IS ANOTHER USER'S: UID 3000", "ONLY THEY MAY SETTLE IT. NOTHING WAS CHANGED"},
      {"an add's journal beside a backup",
       [](pc::MemoryFileSystem& fs) {
         cut_short(fs, kOperations[0].run);
         books(fs, 10, 5);
       },
       "PROPLEX.JN1 BELONGS TO OTHER FILES", "MOVE IT AWAY. NOTHING WAS CHANGED"},
      {"a delete's journal beside a backup",
       [&](pc::MemoryFileSystem& fs) {
         mid_delete(fs);
         books(fs, 10, 5);
       },
       "PROPLEX.JN2 BELONGS TO OTHER FILES", "PUT BACK A BACKUP BEFORE MOVING IT AWAY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    books(fs, 10);
    c.leave(fs);
    Rig rig(fs);
    try {
      add_record(rig.con, unit(20));
      ADD_FAILURE() << "the add went ahead";
    } catch (const Failure& f) {
      const Trouble t = trouble_of(rig.con, f);
      EXPECT_EQ(t.what, c.what);
      EXPECT_EQ(t.then, c.then);
      EXPECT_LE(t.what.size(), 46u);
      EXPECT_LE(t.then.size(), 46u);
    }
  }
}

// The journal holds bytes of the books, so it is no more open to others than they are.
TEST(Journal, TheJournalIsNoMoreReadableThanTheBooks) {
  struct Case {
    unsigned rent, count, want;
  } cases[] = {{0600, 0644, 0600}, {0640, 0640, 0640}, {0644, 0604, 0604}, {0666, 0666, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rent) + " " + std::to_string(c.count));
    pc::MemoryFileSystem fs;
    fixture(fs);
    fs.set_perms(kRentFile, c.rent);
    fs.set_perms(kCountFile, c.count);
    cut_short(fs, kOperations[0].run);
    ASSERT_TRUE(fs.has(kJournal1));
    EXPECT_EQ(fs.stat(kJournal1).perms, c.want);
  }
}

// Someone else's file at the journal's name: never applied, renamed or
// removed, and no operation changes the books until it is moved away.
TEST(Journal, AFileAtTheJournalsNameThatIsNotOursIsLeftAlone) {
  std::string newer = std::string("PROPLEXJ\x04\0\0\0", 12) + std::string(100, '\x55');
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

// The files of the old way of writing (a copy renamed into place) are
// nobody's business now: never renamed over the books, never removed.
TEST(Journal, TheOldSchemesFilesAreLeftAlone) {
  const Files theirs = {{"PXMAXREC.NEW", " 1 \r\n"}, {"PXMAXREC.TMP", "hello world"}, {"RENT.NEW", "notes"}};
  for (const auto& op : kOperations) {
    SCOPED_TRACE(op.name);
    Files want = baseline(op).after;
    want.insert(theirs.begin(), theirs.end());
    pc::MemoryFileSystem fs;
    fixture(fs);
    for (const auto& [name, bytes] : theirs) fs.put(name, bytes);
    Rig rig(fs);
    recover_data_files(rig.con);
    EXPECT_FALSE(failed_run(op, rig));
    recover_data_files(rig.con);
    EXPECT_EQ(books_of(fs), want);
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

// ---- The real disk ----

namespace fsys = std::filesystem;

using testing_support::TempFolder;

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

mode_t mode_of(const std::string& name) {
  struct stat st {};
  ::stat(name.c_str(), &st);
  return st.st_mode & 0777;
}

// Another copy of the program, in a child process, holding the books of the
// working folder until it is killed.
struct OtherCopy {
  pid_t pid = -1;
  bool holds = false;
  OtherCopy() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      host::PosixFileSystem disk;
      std::string holder;
      char held = disk.lock(kLockFile, holder) >= 0 ? 'y' : 'n';
      if (::write(pipe_fds[1], &held, 1) != 1 || held != 'y') _exit(1);
      for (;;) pause();
    }
    ::close(pipe_fds[1]);
    char held = 'n';
    holds = ::read(pipe_fds[0], &held, 1) == 1 && held == 'y';
    ::close(pipe_fds[0]);
  }
  void kill_it() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~OtherCopy() { kill_it(); }
};

// The books on the real disk, through symlinks, modes, hard links and files
// that are not ours; each case under every operation that writes.
TEST(PosixDisk, TheBooksKeepTheirIdentityAndOthersFilesAreLeftAlone) {
  struct Env {
    std::unique_ptr<OtherCopy> other;
  };
  struct Case {
    const char* label;
    std::function<void(Env&)> setup;  // after the books are written
    bool held_elsewhere;               // the first try to take the books is refused
    bool refused;                      // the operation fails and changes nothing
    std::function<void()> check;       // after the operation
    Files theirs;                      // files that must be left byte for byte
  };
  auto symlinked = [](Env&) {
    fsys::create_directory("store");
    for (const char* name : {kRentFile, kCountFile}) {
      fsys::rename(name, fsys::path("store") / name);
      fsys::create_symlink(fsys::path("store") / name, name);
    }
  };
  auto modes = [](mode_t mode) {
    return [mode](Env&) {
      for (const char* name : {kRentFile, kCountFile}) ::chmod(name, mode);
    };
  };
  auto modes_kept = [](mode_t mode) {
    return [mode] {
      for (const char* name : {kRentFile, kCountFile}) EXPECT_EQ(mode_of(name), mode) << name;
    };
  };
  const Case cases[] = {
      {"symlinked books", symlinked, false, false,
       [] {
         for (const char* name : {kRentFile, kCountFile}) {
           SCOPED_TRACE(name);
           EXPECT_TRUE(fsys::is_symlink(name));
           EXPECT_EQ(fsys::read_symlink(name), fsys::path("store") / name);
         }
         EXPECT_EQ(std::distance(fsys::directory_iterator("store"), {}), 2);
       },
       {}},
      {"mode 600", modes(0600), false, false, modes_kept(0600), {}},
      {"mode 640", modes(0640), false, false, modes_kept(0640), {}},
      {"hard links",
       [](Env&) {
         fsys::create_hard_link(kRentFile, "RENT.LNK");
         fsys::create_hard_link(kCountFile, "PXMAXREC.LNK");
       },
       false, false,
       [] {
         EXPECT_EQ(read_file("RENT.LNK"), read_file(kRentFile));
         EXPECT_EQ(read_file("PXMAXREC.LNK"), read_file(kCountFile));
         EXPECT_EQ(fsys::hard_link_count(kRentFile), 2u);
         EXPECT_EQ(fsys::hard_link_count(kCountFile), 2u);
       },
       {}},
      {"someone's file at the journal's first name", [](Env&) {}, false, true, [] {}, {{kJournal1, "my notes\n"}}},
      {"someone's file at the journal's second name", [](Env&) {}, false, true, [] {},
       {{kJournal2, std::string("PROPLEXJ\x09\0\0\0", 12)}}},
      {"the old scheme's files", [](Env&) {}, false, false, [] {},
       {{"PXMAXREC.NEW", " 1 \r\n"}, {"PXMAXREC.TMP", "hello world"}, {"RENT.NEW", "notes"}}},
      {"another copy holds the books until killed", [](Env& env) { env.other = std::make_unique<OtherCopy>(); },
       true, false, [] {}, {}},
  };
  for (const auto& c : cases) {
    for (const auto& op : kOperations) {
      SCOPED_TRACE(std::string(c.label) + ", " + op.name);
      const auto [before, after] = baseline(op);
      TempFolder folder(022);
      for (const auto& [name, bytes] : before) write_file(name, bytes);
      Env env;
      c.setup(env);
      for (const auto& [name, bytes] : c.theirs) write_file(name, bytes);

      host::PosixFileSystem disk;
      std::string holder;
      int lock = disk.lock(kLockFile, holder);
      if (c.held_elsewhere) {
        ASSERT_TRUE(env.other && env.other->holds);
        EXPECT_EQ(lock, -EWOULDBLOCK);
        EXPECT_NE(holder.find("process " + std::to_string(env.other->pid) + " of "), std::string::npos) << holder;
        env.other->kill_it();
        lock = disk.lock(kLockFile, holder);
      }
      ASSERT_GE(lock, 0) << "the books not taken";
      Rig rig(disk);
      recover_data_files(rig.con);
      const bool failed = failed_run(op, rig);
      EXPECT_EQ(failed, c.refused);
      const Files& want = c.refused ? before : after;
      for (const char* name : {kRentFile, kCountFile}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(name), want.at(name));
      }
      for (const auto& [name, bytes] : c.theirs) EXPECT_EQ(read_file(name), bytes) << name;
      if (!c.refused) {
        EXPECT_FALSE(fsys::exists(kJournal1));
        EXPECT_FALSE(fsys::exists(kJournal2));
      }
      c.check();
    }
  }
}

// Files made by the program take the user's umask.
TEST(PosixDisk, NewFilesTakeTheUmask) {
  TempFolder folder(027);
  host::PosixFileSystem disk;
  Rig rig(disk);
  rig.keys.type("Y").enter();
  erase_files(rig.con);
  EXPECT_TRUE(add_record(rig.con, unit(1)));
  EXPECT_TRUE(add_record(rig.con, unit(2)));
  RENTREC current;
  DELREC(rig.con, current, 1);
  for (const char* name : {kRentFile, kCountFile}) EXPECT_EQ(mode_of(name), 0640u) << name;
  std::set<std::string> left;
  for (const auto& e : fsys::directory_iterator(folder.path)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{kCountFile, kRentFile}));
  EXPECT_EQ(fsys::file_size(kRentFile), 802u);
}

// As root, the real-disk tests run again as an ordinary user (uid 65534), for
// whom modes and ownership are not waved through.
TEST(PosixDisk, AsAnOrdinaryUser) {
  if (std::getenv("PROPLEX_TEST_ORDINARY_USER")) {
    EXPECT_EQ(geteuid(), 65534u);
    GTEST_SKIP() << "this is the ordinary user's run";
  }
  if (geteuid() != 0) GTEST_SKIP() << "not root: the tests above already ran as an ordinary user";
  const char* setpriv = nullptr;
  for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (access(path, X_OK) == 0) setpriv = path;
  if (!setpriv) GTEST_SKIP() << "setpriv is not installed: cannot run as uid 65534";
  std::error_code ec;
  const std::string self = fsys::read_symlink("/proc/self/exe", ec).string();
  if (ec) GTEST_SKIP() << "cannot find this test program: " << ec.message();
  TempFolder tmp(022);
  if (::chown(tmp.path.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a folder to uid 65534";
  // Its report goes to a file, shown when it fails: its own lines would read as this test's.
  const std::string log = (tmp.path / "run.log").string();
  pid_t pid = fork();
  if (pid == 0) {
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
    setenv("PROPLEX_TEST_ORDINARY_USER", "1", 1);
    setenv("TMPDIR", tmp.path.c_str(), 1);
    execl(setpriv, setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--", self.c_str(),
          "--gtest_filter=PosixDisk.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)
    GTEST_SKIP() << "uid 65534 cannot run " << self << " (status " << WEXITSTATUS(status) << ")";
  // Quoted so that its skip lines do not mark this test skipped.
  std::string report = read_file(log);
  for (size_t at; (at = report.find("[  SKIPPED ]")) != std::string::npos;) report.replace(at, 12, "(skipped)");
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the real-disk tests failed as uid 65534:\n" << report;
  EXPECT_NE(report.find("[  PASSED  ] 2 tests."), std::string::npos) << report;
}

// ---- Journals of the older formats ----

// What the release before journals named their files left when it was
// stopped in the middle of an update: the books and journals of a folder of
// src/records/old_journals/, whose README says how each was made.
Files old_release_left(const std::string& kind) {
  const char* src = std::getenv("PROPLEX_SOURCE_DIR");
  Files out;
  for (const auto& e : fsys::directory_iterator(fsys::path(src ? src : ".") / "src/records/old_journals" / kind))
    out[e.path().filename().string()] = read_file(e.path().string());
  return out;
}

// Its journal is settled beside its own books, in the files it was written
// for or copied whole into new ones, as that release would have settled it
// (a delete or an insert finished, an add or a change undone, an erase
// finished); beside a backup copied over them it is refused and nothing
// changes, where the lengths and old bytes it holds tell the backup from a
// state of its update: always for a move, for the others a backup of other
// lengths. A backup of the same lengths is one an add or a change could
// have left, since none of their new bytes are in the journal: the add's
// last unit is taken back, the change's record set back, the rest kept; an
// erase whose count file was not yet written is dropped.
TEST(OlderJournals, SettledBesideTheirOwnBooksAndRefusedBesideOthers) {
  struct Fixture {
    const char* kind;
    const char* settled;  // the records once it is settled beside its own books, and the count
    const char* count;
    const char* as_many;  // likewise beside as many records of other units, counted; null: refused
    const char* as_many_count;
  } fixtures[] = {
      {"delete", "U1 U3 U4 U5 U6 U7 Z Z", " 6 \r\n", nullptr, nullptr},
      {"delete-one-segment", "U2 U3 U4 U5 U6 U7 Z Z", " 6 \r\n", nullptr, nullptr},
      {"insert", "U1 U9 U2 U3 U4 U5 U6 U7", " 8 \r\n", nullptr, nullptr},
      {"add", "U1 U2 U3 U4 U5 U6 U7 Z", " 7 \r\n", "U11 U12 U13 U14 U15 U16 U17 Z", " 7 \r\n"},
      {"add-growing", "U1 U2 U3", " 3 \r\n", "U11 U12 U13", " 3 \r\n"},
      {"change", "U1 U2 U3 U4 U5 U6 U7 Z", " 7 \r\n", "U11 U2 U13 U14 U15 U16 U17 U18", " 8 \r\n"},
      {"erase", "", " 0 \r\n", "U11 U12 U13 U14 U15 U16 U17 U18", " 8 \r\n"},
  };
  // Books put over the old release's: what they are once the start is done, or null when it refuses.
  struct Books {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> put;
    std::function<const char*(const Fixture&, const char*&)> want;
  };
  auto refused = [](const Fixture&, const char*&) -> const char* { return nullptr; };
  auto settled = [](const Fixture& f, const char*& count) {
    count = f.count;
    return f.settled;
  };
  const Books bookses[] = {
      {"its own books", [](pc::MemoryFileSystem&) {}, settled},
      {"its folder copied whole, into new files", copy_whole, settled},
      {"a backup of fewer units copied over", [](pc::MemoryFileSystem& fs) { books(fs, 2, 11); }, refused},
      {"a backup of more units copied over", [](pc::MemoryFileSystem& fs) { books(fs, 20, 1); }, refused},
      {"a backup of as many records copied over",
       [](pc::MemoryFileSystem& fs) { books(fs, static_cast<int>(fs.contents(kRentFile).size() / kRecordLength), 11); },
       [](const Fixture& f, const char*& count) {
         count = f.as_many_count;
         return f.as_many;
       }},
  };
  for (const Fixture& f : fixtures) {
    const Files left = old_release_left(f.kind);
    for (const Books& b : bookses) {
      SCOPED_TRACE(std::string(f.kind) + " beside " + b.label);
      pc::MemoryFileSystem fs;
      for (const auto& [name, bytes] : left) fs.put(name, bytes);
      ASSERT_TRUE(journal_left(fs));
      b.put(fs);
      const Files found = files_of(fs);
      Rig rig(fs);
      recover_data_files(rig.con);
      const char* count = nullptr;
      if (const char* names = b.want(f, count)) {
        EXPECT_EQ(names_in(fs.contents(kRentFile)), names);
        EXPECT_EQ(fs.contents(kCountFile), count);
        EXPECT_FALSE(journal_left(fs));
      } else {
        EXPECT_EQ(files_of(fs), found) << names_in(fs.contents(kRentFile));
        EXPECT_EQ(journal::refusal(fs).why, journal::Refusal::kOtherFiles);
      }
    }
  }
}

// The same on the real disk: the old release's delete settled beside its
// own books, refused beside a backup copied over them.
TEST(OlderJournals, OnTheRealDisk) {
  const Files left = old_release_left("delete");
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "a backup copied over" : "its own books");
    TempFolder folder(022);
    for (const auto& [name, bytes] : left) write_file(name, bytes);
    if (backup) {
      write_file(kRentFile, rent_of({11, 12, 13}));
      write_file(kCountFile, " 3 \r\n");
    }
    host::PosixFileSystem disk;
    Rig rig(disk);
    recover_data_files(rig.con);
    EXPECT_EQ(fsys::exists(kJournal1), backup);
    EXPECT_EQ(fsys::exists(kJournal2), backup);
    EXPECT_EQ(names_in(read_file(kRentFile)), backup ? "U11 U12 U13" : "U1 U3 U4 U5 U6 U7 Z Z");
    EXPECT_EQ(read_file(kCountFile), backup ? " 3 \r\n" : " 6 \r\n");
    if (backup) {
      EXPECT_EQ(read_file(kJournal1), left.at(kJournal1));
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
