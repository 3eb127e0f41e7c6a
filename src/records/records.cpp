// The operations on RENT.XD and PXMAXREC.XD, the erase of main menu item 5
// and the missing-data-file handler. Every write goes through the journal,
// which keeps the database whole through a crash (records/journal.h).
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

void READCOUNT(Console& con, int16_t& RECCOUNT) {
  journal::recover(con.pc.fs());
  int f = con.open_text_read(kCountFile);
  CloseOnFailure guard{con, f};
  std::string item = con.read_item(f);
  con.close(f);
  int value = parse_count(item);
  if (value < 0) con.fail(console::kBadFileFormat, kCountFile);
  RECCOUNT = static_cast<int16_t>(value);
}

namespace {

journal::Piece record_piece(const RENTREC& rec, int n) {
  RecordBytes bytes = serialize(rec);
  return {journal::kRentData, static_cast<int64_t>(n - 1) * kRecordLength, std::string(bytes.begin(), bytes.end())};
}

}  // namespace

void WRITEREC(Console& con, const RENTREC& rec, int n) {
  if (n < 1) con.fail(console::kBadRecordNumber, kRentFile);
  journal::update(con.pc.fs(), {record_piece(rec, n)}, -1);
}

void WRITECOUNT(Console& con, int16_t RECCOUNT) {
  std::string line = journal::count_line(RECCOUNT);
  journal::update(con.pc.fs(), {{journal::kCountData, 0, line}}, static_cast<int64_t>(line.size()));
}

void DELREC(Console& con, RENTREC& current, int n, int segment) {
  con.name_handler(console::Handler::kMissingDataFile);
  int16_t count = 0;
  READCOUNT(con, count);
  int rent = con.open_records(kRentFile, kRecordLength);
  if (n < 1 || n > count) {
    con.close_all();
    return;
  }
  // The transfer buffer ends with what follows the last record: that moves into its place.
  {
    CloseOnFailure guard{con, rent};
    read_record(con, rent, count + 1, current);
    con.close(rent);
  }
  journal::delete_record(con.pc.fs(), n, count, segment);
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
  // The record and the count as one update: a failure leaves neither.
  std::string line = journal::count_line(count + 1);
  journal::update(con.pc.fs(), {record_piece(rec, count + 1), {journal::kCountData, 0, line}},
                  static_cast<int64_t>(line.size()));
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
  journal::erase(con.pc.fs());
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
    journal::recover(con.pc.fs());
  } catch (const console::Failure&) {
  }
}

}  // namespace records
