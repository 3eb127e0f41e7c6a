// The operations on RENT.XD and PXMAXREC.XD, the erase of main menu item 5
// and the missing-data-file handler. The order of writes, syncs and renames
// here is what keeps the database whole through a crash (records.h).
#include "records/records.h"

#include <algorithm>
#include <string>

#include "devices/devices.h"

namespace records {
namespace {

// The erase.
constexpr const char* kEraseWarning = "THIS WILL CLEAR YOUR ENTIRE DATABASE!";
constexpr const char* kEraseQuestion = "          ARE YOU SURE? (Y/N)";
constexpr const char* kClearing = "CLEARING FILES...";
// The missing-data-file handler.
constexpr const char* kNotFound = "DATA FILE NOT FOUND     ";
constexpr const char* kPerformErase = "PERFORM AN ERASE ON YOUR FILES";
constexpr const char* kHitAnyKey = "HIT ANY KEY TO CONTINUE...";
// An add to a full database; as wide as the data entry prompt it covers.
constexpr const char* kDatabaseFull = "DATABASE FULL - RECORD NOT ADDED. HIT ANY KEY...     ";


// Closes a file when a failure leaves early; a failure of that close is not
// the one to report. The normal path closes the file itself.
struct CloseOnFailure {
  Console& con;
  int file;
  ~CloseOnFailure() {
    if (!con.is_open(file)) return;
    try {
      con.close(file);
    } catch (const console::Failure&) {
    }
  }
};

// The first item of the count file as RECCOUNT, or -1 when it is not a whole
// number from 0 to 32767.
int parse_count(const std::string& item) {
  size_t i = 0;
  if (i < item.size() && item[i] == '+') ++i;
  if (i == item.size()) return -1;
  int value = 0;
  for (; i < item.size(); ++i) {
    if (item[i] < '0' || item[i] > '9') return -1;
    value = value * 10 + (item[i] - '0');
    if (value > kMaxRecords) return -1;
  }
  return value;
}

// A count file of the given name, written out and synced.
void write_count_file(Console& con, const char* name, int16_t count) {
  int f = con.create_text(name);
  CloseOnFailure guard{con, f};
  con.write_number_line(f, count);
  con.sync(f);
  con.close(f);
}

// Replaces PXMAXREC.XD whole: after a crash it holds the old count or the new one.
void replace_count(Console& con, int16_t count) {
  con.check_writable(kCountFile);
  write_count_file(con, kCountTemp, count);
  con.rename(kCountTemp, kCountFile);
  con.sync_dir();
}

void remove_if_there(Console& con, const char* name) {
  if (con.exists(name)) con.kill(name);
}

// Takes back a delete that has not reached its rename. PXMAXREC.NEW goes
// first: left alone it would mean the delete was done. Whatever a failure
// here leaves still reads as not done, and the next try goes on with it.
void undo_delete(Console& con) {
  try {
    remove_if_there(con, kCountNew);
    con.sync_dir();
    remove_if_there(con, kRentNew);
    con.sync_dir();
  } catch (const console::Failure&) {
  }
}

// Writes RENT.NEW as RENT.XD will be once record n of count is deleted:
// records n + 1 to count + 1 one place down, everything else as it was, and
// the length of the old file (or of count records, when it was shorter).
void write_moved_copy(Console& con, int rent, int n, int count, RENTREC& current) {
  const int64_t length = kRecordLength;
  const int64_t old_size = con.file_size(rent);
  const int64_t new_size = std::max(old_size, count * length);
  const int64_t records = (new_size + length - 1) / length;
  int out = con.create_records(kRentNew, kRecordLength);
  CloseOnFailure guard{con, out};
  uint8_t bytes[kRecordLength];
  for (int64_t j = 1; j <= records; ++j) {
    bool moved = j >= n && j <= count;
    con.get_record(rent, moved ? j + 1 : j, bytes);
    con.put_record(out, j, bytes);
    // The current record carries what moves, and so ends with what followed the last record.
    if (moved) current = deserialize(bytes);
  }
  if (records * length != new_size) con.set_file_size(out, new_size);
  con.sync(out);
  con.close(out);
}

}  // namespace

RENTREC cleared_record() {
  RENTREC r;
  r.UNITNAME.fill(' ');
  r.TENANTNAME.fill(' ');
  r.UNITADDR.fill(' ');
  r.UNITCITY.fill(' ');
  r.UNITSTATE.fill(' ');
  r.UNITZIP.fill(' ');
  r.PRINTTAG = 'Y';
  return r;
}

void settle_data_files(Console& con) {
  if (con.exists(kRentNew)) {
    undo_delete(con);
  } else if (con.exists(kCountNew)) {
    // RENT.XD is already the new one; its count follows.
    con.rename(kCountNew, kCountFile);
    con.sync_dir();
  }
}

void READCOUNT(Console& con, int16_t& RECCOUNT) {
  settle_data_files(con);
  int f = con.open_text_read(kCountFile);
  CloseOnFailure guard{con, f};
  std::string item = con.read_item(f);
  con.close(f);
  int value = parse_count(item);
  if (value < 0) con.fail(console::kBadFileFormat, kCountFile);
  RECCOUNT = static_cast<int16_t>(value);
}

void WRITEREC(Console& con, const RENTREC& rec, int n) {
  bool created = !con.exists(kRentFile);
  int f = con.open_records(kRentFile, kRecordLength);
  CloseOnFailure guard{con, f};
  RecordBytes bytes = serialize(rec);
  con.put_record(f, n, bytes.data());
  con.sync(f);
  con.close(f);
  if (created) con.sync_dir();
}

void WRITECOUNT(Console& con, int16_t RECCOUNT) { replace_count(con, RECCOUNT); }

void DELREC(Console& con, RENTREC& current, int n) {
  con.name_handler(console::Handler::kMissingDataFile);
  int16_t count = 0;
  READCOUNT(con, count);
  int rent = con.open_records(kRentFile, kRecordLength);
  if (n < 1 || n > count) {
    con.close_all();
    return;
  }
  try {
    write_moved_copy(con, rent, n, count, current);
    con.sync_dir();  // RENT.NEW is on the disk before PXMAXREC.NEW can be
    write_count_file(con, kCountNew, static_cast<int16_t>(count - 1));
    con.sync_dir();
    con.check_writable(kCountFile);
    con.close(rent);
  } catch (const console::Failure&) {
    try {
      con.close_all();
    } catch (const console::Failure&) {
    }
    undo_delete(con);
    throw;
  }
  // The point of no return. A failure from here on leaves PXMAXREC.NEW for
  // the next READCOUNT to finish (or RENT.NEW to undo, if the rename did not
  // happen after all).
  con.rename(kRentNew, kRentFile);
  con.sync_dir();
  con.rename(kCountNew, kCountFile);
  con.sync_dir();
  con.close_all();
}

void read_record(Console& con, int file, int n, RENTREC& rec) {
  uint8_t bytes[kRecordLength];
  con.get_record(file, n, bytes);
  rec = deserialize(bytes);
}

bool add_record(Console& con, const RENTREC& rec) {
  con.name_handler(console::Handler::kMissingDataFile);
  int16_t count = 0;
  READCOUNT(con, count);
  if (count >= kMaxRecords) return false;
  // The record first: until the count says so it is no part of the database.
  WRITEREC(con, rec, count + 1);
  WRITECOUNT(con, static_cast<int16_t>(count + 1));
  return true;
}

void database_full_notice(Console& con) {
  con.locate(23, 20);
  con.print(kDatabaseFull);
  devices::WAITKEY(con);
}

void erase_files(Console& con, const std::function<bool()>& keep_copy) {
  con.cls();
  con.locate(12, 22);
  con.print_line(kEraseWarning);
  con.locate(13, 22);
  con.print(kEraseQuestion);
  std::string answer = con.input_text();
  if (answer != "Y" && answer != "y") return;
  if (keep_copy && !keep_copy()) return;
  con.locate(15, 35);
  con.print_line(kClearing);
  con.close_all();
  settle_data_files(con);
  // RENT.XD must be a file that may be written before the count says the
  // database is empty; a missing one is created.
  int rent = con.open_records(kRentFile, kRecordLength);
  con.close(rent);
  replace_count(con, 0);
  // Records past a count of 0 are no part of the database, so a crash from
  // here on loses nothing that the erase did not mean to.
  int fresh = con.create_records(kRentNew, kRecordLength);
  CloseOnFailure guard{con, fresh};
  con.sync(fresh);
  con.close(fresh);
  con.rename(kRentNew, kRentFile);
  con.sync_dir();
}

void missing_data_file_handler(Console& con) {
  con.cls();
  // The texts are written again after each sound, over themselves.
  for (;;) {
    con.locate(15, 35);
    devices::SOUNDFX(con, devices::kWarningSound);
    con.print_line(kNotFound);
    con.locate(16, 35);
    con.print_line(kPerformErase);
    con.locate(18, 35);
    con.print_line(kHitAnyKey);
    if (!con.inkey().empty()) return;
  }
}

void recover_data_files(Console& con) {
  try {
    settle_data_files(con);
    if (con.exists(kCountTemp)) {
      con.kill(kCountTemp);
      con.sync_dir();
    }
  } catch (const console::Failure&) {
  }
}

}  // namespace records
