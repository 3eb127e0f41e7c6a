// The data files through their operations on the in-memory disk: the count
// file's form, records past the end, the delete that keeps the file's length,
// the add, the erase and its answers, the missing-data-file handler, and what
// a failing or crashing disk may leave at every step of an add, change,
// delete or erase.
#include "host/posix_fs.h"
#include "records/records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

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

// Only the two data files are left (RENT.XD may be missing).
void expect_clean(pc::MemoryFileSystem& fs) {
  std::set<std::string> n = names(fs);
  n.erase(kRentFile);
  EXPECT_EQ(n, std::set<std::string>{kCountFile}) << "files left over";
}

void put_db(pc::MemoryFileSystem& fs, const std::vector<int>& ids, const std::string& count) {
  fs.put(kRentFile, rent_of(ids));
  fs.put(kCountFile, count);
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

// ---- Settling an interrupted delete ----

TEST(Recovery, FinishesOrUndoesAnInterruptedDelete) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> setup;
    const char* want_view;
    const char* want_file;
  } cases[] = {
      {"nothing to do", [](pc::MemoryFileSystem&) {}, "3: U1 U2 U3", "U1 U2 U3"},
      {"new file written, not renamed",
       [](pc::MemoryFileSystem& fs) {
         fs.put(kRentNew, rent_of({1, 3, 0}));
         fs.put(kCountNew, " 2 \r\n");
       },
       "3: U1 U2 U3", "U1 U2 U3"},
      {"new file half written", [](pc::MemoryFileSystem& fs) { fs.put(kRentNew, rent_of({1, 3}).substr(0, 500)); },
       "3: U1 U2 U3", "U1 U2 U3"},
      {"new file renamed, count not yet",
       [](pc::MemoryFileSystem& fs) {
         fs.put(kRentFile, rent_of({1, 3, 0}));
         fs.put(kCountNew, " 2 \r\n");
       },
       "2: U1 U3", "U1 U3 Z"},
      {"a count that an add left unrenamed", [](pc::MemoryFileSystem& fs) { fs.put(kCountTemp, " 4 \r\n"); },
       "3: U1 U2 U3", "U1 U2 U3"},
  };
  enum How { kAtStart, kByReadCount };
  for (How how : {kAtStart, kByReadCount}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (how == kAtStart ? ", at start" : ", by READCOUNT"));
      pc::MemoryFileSystem fs;
      put_db(fs, {1, 2, 3}, " 3 \r\n");
      c.setup(fs);
      Rig rig(fs);
      if (how == kAtStart) {
        recover_data_files(rig.con);
        EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
      } else {
        int16_t n;
        READCOUNT(rig.con, n);
        EXPECT_FALSE(fs.has(kRentNew));
        EXPECT_FALSE(fs.has(kCountNew));
      }
      EXPECT_EQ(view(fs), c.want_view);
      EXPECT_EQ(names_in(fs.contents(kRentFile)), c.want_file);
    }
  }
}

TEST(Recovery, ACrashWhileSettlingIsSettledNextTime) {
  struct Case {
    const char* label;
    std::vector<int> rent;
    bool rent_new;
    const char* want_view;
  } cases[] = {
      {"undo", {1, 2, 3}, true, "3: U1 U2 U3"},
      {"finish", {1, 3, 0}, false, "2: U1 U3"},
  };
  for (const auto& c : cases) {
    for (long k = 1; k <= 8; ++k) {
      SCOPED_TRACE(std::string(c.label) + ", crash at step " + std::to_string(k));
      pc::MemoryFileSystem fs;
      put_db(fs, c.rent, " 3 \r\n");
      if (c.rent_new) fs.put(kRentNew, rent_of({1, 3, 0}));
      fs.put(kCountNew, " 2 \r\n");
      Rig first(fs);
      fs.fail_from(k, EIO);
      recover_data_files(first.con);
      fs.power_cut(true);
      Rig second(fs);
      recover_data_files(second.con);
      expect_clean(fs);
      EXPECT_EQ(view(fs), c.want_view);
    }
  }
}

TEST(Recovery, AFailingDiskAtStartIsLeftToReadCount) {
  pc::MemoryFileSystem fs;
  put_db(fs, {1, 3, 0}, " 3 \r\n");
  fs.put(kCountNew, " 2 \r\n");
  fs.fail_from(1, EIO);
  Rig rig(fs);
  EXPECT_NO_THROW(recover_data_files(rig.con));
  int16_t n;
  EXPECT_THROW(READCOUNT(rig.con, n), Failure);  // the count is not to be trusted yet
  fs.clear_faults();
  EXPECT_EQ(view(fs), "2: U1 U3");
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
      {"an interrupted delete",
       [](pc::MemoryFileSystem& fs) {
         put_db(fs, {1, 3, 0}, " 3 \r\n");
         fs.put(kCountNew, " 2 \r\n");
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

TEST(Erase, FilesThatMayNotBeWrittenLeaveTheDatabaseAsItWas) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> setup;
  } cases[] = {
      {"RENT.XD read-only", [](pc::MemoryFileSystem& fs) { fs.set_read_only(kRentFile, true); }},
      {"PXMAXREC.XD read-only", [](pc::MemoryFileSystem& fs) { fs.set_read_only(kCountFile, true); }},
      {"disk full", [](pc::MemoryFileSystem& fs) { fs.fail_from(1, ENOSPC); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    put_db(fs, {1, 2}, " 2 \r\n");
    c.setup(fs);
    Rig rig(fs);
    rig.keys.type("Y").enter();
    EXPECT_THROW(erase_files(rig.con), Failure);
    EXPECT_EQ(fs.contents(kRentFile), rent_of({1, 2}));
    EXPECT_EQ(fs.contents(kCountFile), " 2 \r\n");
  }
  pc::MemoryFileSystem fs;
  fs.make_dir(kRentFile);
  fs.put(kCountFile, " 2 \r\n");
  Rig rig(fs);
  rig.keys.type("Y").enter();
  EXPECT_THROW(erase_files(rig.con), Failure);
  EXPECT_EQ(fs.contents(kCountFile), " 2 \r\n");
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

// ---- Faults at every step ----

struct Operation {
  const char* name;
  std::function<void(Rig&)> run;
};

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
       DELREC(r.con, current, 2);
     }},
    {"delete the last",
     [](Rig& r) {
       RENTREC current;
       DELREC(r.con, current, 3);
     }},
    {"erase",
     [](Rig& r) {
       r.keys.type("Y").enter();
       erase_files(r.con);
     }},
};

// The database of every fault run: three records and the zero record an
// earlier delete left behind.
void fixture(pc::MemoryFileSystem& fs) { put_db(fs, {1, 2, 3, 0}, " 3 \r\n"); }

// True when a failure came out of the operation.
bool failed_run(const Operation& op, Rig& rig) {
  try {
    op.run(rig);
    return false;
  } catch (const Failure&) {
    return true;
  }
}

// The database before and after the operation runs undisturbed, and how many
// file operations it takes.
struct Baseline {
  std::string before, after;
  long steps;
};
Baseline baseline(const Operation& op) {
  pc::MemoryFileSystem clean;
  fixture(clean);
  Baseline b{view(clean), {}, 0};
  Rig first(clean);
  const long ops_before = clean.operations();
  EXPECT_FALSE(failed_run(op, first)) << op.name;
  b.steps = clean.operations() - ops_before;
  b.after = view(clean);
  return b;
}


TEST(Faults, EveryFailingStepLeavesTheDatabaseAsBeforeOrAsAfter) {
  for (const auto& op : kOperations) {
    const auto [before, after, steps] = baseline(op);
    ASSERT_NE(before, after) << op.name;

    for (int err : {ENOSPC, EIO, EACCES}) {
      for (long k = 1; k <= steps; ++k) {
        SCOPED_TRACE(std::string(op.name) + ", step " + std::to_string(k) + " fails with " + std::to_string(err));
        // Step k of the operation fails; the disk works again afterwards.
        auto run_failing = [&](Rig& rig, pc::MemoryFileSystem& fs) {
          fs.fail_at(k, err);
          bool failed = failed_run(op, rig);
          fs.clear_faults();
          return failed;
        };
        // Seen from the same run of the program: the next READCOUNT settles what was left.
        {
          pc::MemoryFileSystem fs;
          fixture(fs);
          Rig rig(fs);
          bool failed = run_failing(rig, fs);
          EXPECT_EQ(rig.con.open_files(), 0u);
          std::string now = view(fs);
          if (failed) {
            EXPECT_TRUE(now == before || now == after) << now;
          } else {
            EXPECT_EQ(now, after) << "a failure taken for success";
          }
        }
        // Seen from the next start.
        {
          pc::MemoryFileSystem fs;
          fixture(fs);
          Rig rig(fs);
          bool failed = run_failing(rig, fs);
          Rig start(fs);
          recover_data_files(start.con);
          expect_clean(fs);
          std::string now = view(fs);
          if (failed) {
            EXPECT_TRUE(now == before || now == after) << now;
          } else {
            EXPECT_EQ(now, after);
          }
        }
      }
    }
  }
}

TEST(Faults, ACrashOrPowerCutAtEveryStepLeavesTheDatabaseAsBeforeOrAsAfter) {
  enum Crash { kKilled, kPowerCutNamesKept, kPowerCutNamesLost };
  for (const auto& op : kOperations) {
    const auto [before, after, steps] = baseline(op);

    for (Crash crash : {kKilled, kPowerCutNamesKept, kPowerCutNamesLost}) {
      // k = steps + 1: the crash comes just after the operation has ended.
      for (long k = 1; k <= steps + 1; ++k) {
        SCOPED_TRACE(std::string(op.name) + ", crash " + std::to_string(crash) + " at step " + std::to_string(k));
        pc::MemoryFileSystem fs;
        fixture(fs);
        Rig rig(fs);
        // From step k on nothing reaches the disk: the program is dead.
        fs.fail_from(k, EIO);
        bool failed = failed_run(op, rig);
        if (k > steps) {
          EXPECT_FALSE(failed);
        }
        if (crash == kKilled) fs.clear_faults();
        else fs.power_cut(crash == kPowerCutNamesLost);
        Rig start(fs);
        recover_data_files(start.con);
        expect_clean(fs);
        std::string now = view(fs);
        if (k > steps) {
          EXPECT_EQ(now, after) << "a finished operation not on the disk";
        } else {
          EXPECT_TRUE(now == before || now == after) << now;
        }
      }
    }
  }
}

// ---- The real disk ----

// Files are made as the user's umask says, on the POSIX disk, by every
// operation that makes one.
TEST(PosixDisk, FilesTakeTheUmask) {
  namespace fsys = std::filesystem;
  char tmpl[] = "/tmp/proplex-records-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fsys::path dir = tmpl;
  fsys::path old = fsys::current_path();
  fsys::current_path(dir);
  mode_t old_mask = umask(027);
  {
    host::PosixFileSystem disk;
    Rig rig(disk);
    rig.keys.type("Y").enter();
    erase_files(rig.con);
    EXPECT_TRUE(add_record(rig.con, unit(1)));
    EXPECT_TRUE(add_record(rig.con, unit(2)));
    RENTREC current;
    DELREC(rig.con, current, 1);
    for (const char* name : {kRentFile, kCountFile}) {
      SCOPED_TRACE(name);
      struct stat st;
      ASSERT_EQ(::stat(name, &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    std::set<std::string> left;
    for (const auto& e : fsys::directory_iterator(dir)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{kCountFile, kRentFile}));
    EXPECT_EQ(fsys::file_size(kRentFile), 802u);
  }
  umask(old_mask);
  fsys::current_path(old);
  fsys::remove_all(dir);
}

}  // namespace
}  // namespace records
