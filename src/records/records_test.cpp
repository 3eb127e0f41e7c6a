// The data files through their operations on the in-memory disk: the count
// file's form, records past the end, the delete that keeps the file's length,
// the add, the erase and its answers, the missing-data-file handler and the
// repair of the count. The journal's own tests are beside its rooms, in
// journal/.
#include "records/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "records/settle.h"
#include "support/records_rig.h"
#include "support/test_console.h"

namespace records {
namespace {

using namespace records::testing;

// ---- The count file ----

TEST(ReadCount, ReadsTheFirstNumberWithOrWithoutBlanks) {
  // Each row gives the file's bytes and the count they must read as. The rows fix where the first
  // item ends: a blank, a comma, a tab, a line end or the 1A byte closes it, and what follows is
  // not looked at, so "5,7" reads as 5. In "4\x1A" "7" the literal is split because a hex escape
  // takes in all the hex digits after it; written as one piece, the 7 would become part of the
  // escape.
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
  // Besides the value, the loop checks that reading changes nothing: the file keeps its bytes even
  // when they are not in the program's own form ("0042" stays "0042"). Open files are counted
  // twice, at the console and at the disk, so a handle left behind at either level shows.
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
  // The rows separate two kinds of bad text. Where no item is found at all (empty, blanks, the 1A
  // byte first) the code is kInputPastEnd; where an item is there but is no whole number from 0 to
  // 32767 it is kBadFileFormat. So ",5" is a bad format and not an empty file: the comma ends an
  // item that has no digits. The last rows are failures of the disk, which keep their own codes.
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
         // A good count is put first and the fault set after it, so the failure can come from the
         // reading alone and not from the text.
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
    // Taken after the set-up, since each case makes its own count file. Compared again at the end,
    // it shows that a bad count is reported and not repaired on the way.
    std::string before = fs.contents(kCountFile);
    Rig rig(fs);
    // No count can be -7, so finding it unchanged after the failure proves that READCOUNT assigns
    // the caller's variable only once it has a good number.
    int16_t n = -7;
    try {
      READCOUNT(rig.con, n);
      // Reached when READCOUNT returns normally. ADD_FAILURE records the error without leaving the
      // test, so the checks on the files below still run for that case.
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
    // The text is 6 bytes long. With 0 or 1 of them there is no item, and the read fails. With 2
    // the text is " 1", a well-formed count of 1 that nothing in the text marks as cut. From 3
    // bytes on, both digits are there and the blank and line end are not needed, so 12 is read.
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
    // Longer than any text written below (" 32767 \r\n" is 9 bytes), so a write that did not also
    // shorten the file would leave a tail behind the new count and fail the comparison of the
    // whole contents.
    fs.put(kCountFile, " 12345 \r\n and more that was there before");
    Rig rig(fs);
    WRITECOUNT(rig.con, c.count);
    EXPECT_EQ(fs.contents(kCountFile), c.bytes);
    // The count file must be alone in the folder afterwards: the journal that the update ran under
    // has to be gone once the update is complete.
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
    // Faults set with fail_from stay in force until cleared; they are lifted before the file is
    // looked at, so that the comparison sees what the failed write left on the disk.
    fs.clear_faults();
    EXPECT_EQ(fs.contents(kCountFile), " 3 \r\n");
    EXPECT_EQ(rig.con.open_files(), 0u);
  }
  // The folder case stands apart from the table because it has no " 3 \r\n" to compare with. What
  // must hold instead is that the name still belongs to a folder, not to a file put in its place.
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
  // Filled with another unit beforehand, so that bytes which read_record failed to overwrite would
  // show in the comparison with the zero record.
  RENTREC rec = unit(9);
  read_record(rig.con, f, 4, rec);
  EXPECT_EQ(bytes_of(rec), kZeroRecord);
  EXPECT_EQ(field_text(rec.UNITNAME), std::string(25, '\0'));  // NUL, not blanks
  read_record(rig.con, f, 3, rec);
  EXPECT_EQ(rec, unit(3));
  // Records are numbered from 1 and record n begins at byte (n - 1) * 401, so record 0 would lie
  // before the start of the file. It has to fail and not read as zeros, as a record past the end
  // does.
  EXPECT_THROW(read_record(rig.con, f, 0, rec), Failure);
  rig.con.close_all();
  // Reading record 4 must not lengthen the file: it still has 3 * 401 = 1203 bytes.
  EXPECT_EQ(fs.contents(kRentFile).size(), 3u * kRecordLength);
}

TEST(ReadRecord, RecordCutShortAtEveryLength) {
  const std::string whole = rent_of({1, 2});
  // The lengths run from 401, where record 2 is wholly absent, to 802, where it is complete. At
  // 500, for example, the first 99 bytes of the record come from the file and the other 302 must
  // be zeros.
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
  // Record 3 goes to byte 802 of a file that did not exist, and the two records before it come out
  // as zeros, shown as Z. Writing record 1 afterwards fills its place and must leave records 2 and
  // 3 as they were.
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
  // By its declaration WRITEREC does not name the failure handler, as the add, the insert and the
  // delete do, so its caller has to name one beforehand.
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
  // The bytes of " 1 \r\n" spelled out in hex: blank, digit, blank, CR, LF. The record lands at
  // byte 0 because the count read was 0 and the add writes record count + 1.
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
  // The count, and not the length of the file, decides where the new record goes. With three
  // records in the file and a count of 1, the add writes record 2: U2 is replaced, U3 stays where
  // it was, and the count becomes 2. A count found as "1" is written back in the program's own
  // form.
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
  // The delete leaves three records' worth of bytes, 3 * 401 = 1203, with record 3 all zeros and
  // the count at 2. The add then writes record 3 over the zeros, so the length is the same after
  // it. An ASSERT is used because the rest means nothing if the length is already wrong here.
  ASSERT_EQ(fs.contents(kRentFile).size(), 1203u);
  EXPECT_TRUE(add_record(rig.con, unit(4)));
  EXPECT_EQ(fs.contents(kRentFile).size(), 1203u);
  EXPECT_EQ(names_in(fs.contents(kRentFile)), "U1 U3 U4");
  EXPECT_EQ(fs.contents(kCountFile), " 3 \r\n");
}

TEST(AddRecord, FullDatabaseWritesNothing) {
  pc::MemoryFileSystem fs;
  // Two records are enough for this case, since the limit is judged by the count. One more than
  // 32767 would not fit the 16-bit signed count.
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
  // The count is read before anything is written, so its failure must leave the folder empty, with
  // no RENT.XD created. The handler is named earlier still: it is already in force when the
  // failure arrives, as the next check demands.
  EXPECT_THROW(add_record(rig.con, unit(1)), Failure);
  EXPECT_EQ(rig.con.handler(), Handler::kMissingDataFile);
  EXPECT_TRUE(names(fs).empty());
}

TEST(AddRecord, FullDatabaseNoticeOnRow23UntilAKey) {
  pc::MemoryFileSystem fs;
  Rig rig(fs);
  rig.machine.push_key(pc::char_key('a'));  // typed before the notice: not taken for the answer
  // Sent half a second later, while the notice is waiting. Had the notice taken the earlier 'a' as
  // its answer, it would have returned without using this key. The script being used up and the
  // queue being empty together show that both keys were consumed.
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
  // Gives record j of the file as it stands at that moment, always 401 bytes long: a record cut
  // short by the end of the file is filled up with zeros, and one wholly past the end is all
  // zeros.
  auto record = [&](int j) {
    size_t at = static_cast<size_t>(j - 1) * kRecordLength;
    std::string r = at < file.size() ? file.substr(at, kRecordLength) : "";
    r.resize(kRecordLength, '\0');
    return r;
  };
  // The loop includes j = count, so the place of the last record takes what follows it, which is
  // zeros or a record past the count. With count 3 and n 2, record 3 goes to place 2 and record 4
  // to place 3. Going upwards matters: each record is read before its own place is overwritten.
  for (int j = n; j <= count; ++j) {
    std::string r = record(j + 1);
    size_t at = static_cast<size_t>(j - 1) * kRecordLength;
    // A file shorter than its count grows here. With an empty file, count 3 and n 2, it is
    // extended to 802 bytes and then to 1203, all zeros.
    if (file.size() < at + kRecordLength) file.resize(at + kRecordLength, '\0');
    file.replace(at, kRecordLength, r);
  }
  return file;
}

TEST(Delrec, MovesLaterRecordsDownAndKeepsTheLength) {
  // The row with records past the count shows the rule best. With U1 U2 U7 U8 and a count of 2,
  // deleting record 1 moves U2 to place 1 and U7 to place 2; U7 also stays in place 3, U8 is not
  // touched, and current ends as U7, the record that followed the last one.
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
    // A marker: the rows in which nothing is deleted expect U9, so current must come back
    // untouched there, while a delete that takes place leaves the record after the last in it.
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
  // Covers every length from 0 to 1604 bytes with a count of 3, so the end of the file falls
  // inside each record in turn, before, within and after the ones that move. The expected bytes
  // come from delete_in_place, which has no journal and no segments.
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
  // The transfer buffer is the caller's current record, so a delete that fails at reading the
  // count must not have used it yet.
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
    // A delete changes both files, so one that may not be written is enough to stop it. In the row
    // where only the count file is read-only, RENT.XD could be written and still must not have
    // moved a single record.
    EXPECT_EQ(fs.contents(kRentFile), rent_of({1, 2, 3}));
    EXPECT_EQ(fs.contents(kCountFile), " 3 \r\n");
    EXPECT_EQ(names(fs), (std::set<std::string>{kCountFile, kRentFile}));
  }
}

// ---- The insert ----

TEST(Insrec, PutsTheRecordInAndMovesTheLaterOnesUp) {
  // The segment column sets how many records move at a time, and the result must not depend on it.
  // A place n from 1 to count + 1 is accepted: with a count of 2, n = 3 appends and n = 4 is
  // refused. With U1 U2 U7 U8, a count of 2 and n = 2, U2 moves to place 3 over U7, U9 takes place
  // 2, and U8 keeps its place.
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
    // A picture of all the files, taken before the call, so the later comparison also catches a
    // file that was added, such as a journal left behind.
    const Files before = files_of(fs);
    Rig rig(fs);
    // Tells apart the two ways of writing nothing: a full database is an answer and returns false,
    // while a missing count is a failure and throws. Either one in place of the other fails the
    // test.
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
  // A lone Y in either case erases, with blanks around it or quotes about it ignored. Longer words
  // do not count, so "YES" and "yy" leave the database alone, as does an empty answer.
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
    // The prompt is 29 characters wide with its leading blanks; after it come the answer exactly
    // as typed, its own blanks and quotes included, and one blank. For "Y" that makes 31 columns
    // from column 22.
    EXPECT_EQ(rig.chars(13, 22, 29 + 1 + std::string(c.answer).size()),
              std::string("          ARE YOU SURE? (Y/N)") + c.answer + " ");
    if (c.erases) {
      EXPECT_EQ(rig.chars(15, 35, 17), "CLEARING FILES...");
      EXPECT_EQ(fs.contents(kCountFile), std::string("\x20\x30\x20\x0D\x0A"));
      EXPECT_EQ(fs.contents(kRentFile), "");
    } else {
      // After any other answer the clearing message must not have been shown, not even for a
      // moment that left its text behind: row 15 is blank over its whole width.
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
         // Deleting record 1 of 5 leaves four records to move, and at two per segment that takes
         // more than one step, so the delete can be stopped in its middle. The erase then starts
         // on files with an unfinished update and must still end with both empty.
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
         // put_db has already made a file of this name, so it is removed before a folder can take
         // its place.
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
    // Read after the set-up, because some cases replace a file; the aim is that the erase changes
    // nothing from this point on.
    const std::string rent = fs.contents(kRentFile), count = fs.contents(kCountFile);
    Rig rig(fs);
    bool kept_copy = false;
    // The Y and Enter answer the question; the x is for the handler, which shows its lines and
    // sounds until a key comes.
    rig.keys.type("Y").enter().type("x");
    // A full disk is met only in the writing, after the copy; it is told all the same, and the main menu follows.
    EXPECT_FALSE(erase_files(rig.con, [&](std::string&) { return kept_copy = true; }));
    EXPECT_EQ(rig.chars(15, 35, static_cast<int>(std::strlen(c.told))), c.told);
    EXPECT_EQ(rig.chars(16, 35, 19), "NOTHING WAS CHANGED");
    // The copy is made after the check of the files and before the first write. Trouble that the
    // check can find must therefore stop the erase with no copy made, and the full disk is the one
    // row that gets as far as the copy.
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
  // Searches for a call whose failure leaves the state wanted, so the test does not depend on how
  // many disk calls an update makes or in which order.
  for (long n = 1; n < 100; ++n) {
    pc::MemoryFileSystem fs;
    put_db(fs, {1}, " 1 \r\n");
    // Every call from the n-th on fails, not just one, so the update cannot put the record back
    // itself and its journal stays on the disk.
    fs.fail_from(n, EIO);
    try {
      journal::update(fs, {{journal::kRentData, 0, bytes_of(unit(2))}}, -1);
    } catch (const Failure&) {
    }
    fs.clear_faults();
    // Passes over the failures that came too early to touch the record, and the updates that left
    // no journal, because they ended before making one or ran to completion. What remains is a
    // changed record with its journal beside it.
    if (!fs.has(journal::kJournalNames[0]) || fs.contents(kRentFile) == before) continue;
    SCOPED_TRACE(n);
    Rig rig(fs);
    std::string copied;
    rig.keys.type("Y").enter();
    // The callback runs between the settling and the erasing, the one moment at which the files
    // show what a copy would hold.
    erase_files(rig.con, [&](std::string&) {
      copied = fs.contents(kRentFile);
      return true;
    });
    // Settling a failed update under a rollback journal puts the old bytes back, so the copy must
    // show unit 1 whole, neither unit 2 nor a mixture.
    EXPECT_EQ(copied, before);
    EXPECT_EQ(fs.contents(kRentFile), "");
    // The first such state is enough. The FAIL below is reached when none of the 99 tries produced
    // it, so the test cannot pass without having tested anything.
    return;
  }
  FAIL() << "no failing call left the record half written under its journal";
}

// ---- The missing-data-file handler ----

using pc::testing::tones;

// One pass of the warning sound as tones() lists it, five entries with the closing 0. The repeat
// test below divides by this size but cuts its slices with a plain 5, so a change of length has to
// be made in both places.
const std::vector<int> kEffect6 = {659, 523, 659, 523, 0};

TEST(MissingDataFileHandler, TextsSoundAndAKeyTypedAheadEndItAfterOnePass) {
  pc::MemoryFileSystem fs;
  Rig rig(fs);
  rig.con.print("left over");
  // Typed before the handler starts. It does not silence the sound, since one full pass is still
  // expected, but it ends the wait straight after that pass.
  rig.keys.ahead_text("q");
  // The disk's count of operations so far. The handler may be called because the disk is failing,
  // and it must do its work without touching the disk again.
  long ops = fs.operations();
  missing_data_file_handler(rig.con);
  EXPECT_EQ(rig.chars(15, 35, 24), "DATA FILE NOT FOUND     ");
  EXPECT_EQ(rig.chars(16, 35, 30), "PERFORM AN ERASE ON YOUR FILES");
  EXPECT_EQ(rig.chars(18, 35, 26), "HIT ANY KEY TO CONTINUE...");
  EXPECT_EQ(row_text(rig, 1), std::string(80, ' '));  // the screen was cleared
  EXPECT_EQ(tones(rig.machine), kEffect6);
  EXPECT_EQ(rig.machine.queued_keys(), 0u);  // the key is used for nothing else
  EXPECT_EQ(fs.operations(), ops);           // no file opened or closed
  // Row 18 of the screen, counted from 1, is 17 here, so 18 means that the cursor has gone on to
  // the line below the last text.
  EXPECT_EQ(rig.machine.cursor_row(0), 18);  // after the last line, from 0
}

TEST(MissingDataFileHandler, SoundRepeatsUntilAKey) {
  pc::MemoryFileSystem fs;
  Rig rig(fs);
  rig.keys.pause_ms(3000).type("q");
  missing_data_file_handler(rig.con);
  std::vector<int> log = tones(rig.machine);
  // The log must divide evenly into passes: the key is heeded between passes and does not break
  // one off. It is an ASSERT because the slices taken below would otherwise not line up.
  ASSERT_EQ(log.size() % kEffect6.size(), 0u);
  size_t passes = log.size() / kEffect6.size();
  // Three seconds would hold about nine passes; the bound of five leaves room for timing and still
  // proves that the sound repeats.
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
    // A wait without the texts counts as a loss only after they have been seen once, so the blank
    // screen before the first drawing does no harm.
    if (there) ++shown;
    else if (shown) ++gone_again;
  };
  rig.keys.pause_ms(2000).type("q");
  missing_data_file_handler(rig.con);
  // Without this bound the next check would also pass if the texts had never appeared, since
  // gone_again stays 0 until they do.
  EXPECT_GT(shown, 10);
  EXPECT_EQ(gone_again, 0) << "the screen was cleared between passes";
}

}  // namespace
}  // namespace records
