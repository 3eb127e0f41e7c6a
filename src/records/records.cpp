// The operations on RENT.XD and PXMAXREC.XD, the erase of main menu item 5
// and the missing-data-file handler. Every write goes through the journal,
// which keeps the database whole through a crash (records/journal.h).
#include "records/records.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "devices/devices.h"
#include "pc/cp437.h"
#include "records/settle.h"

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
// In their place for books that are there but cannot be used; each fits
// from column 35 to the edge.
constexpr const char* kIsAFolder = " IS A FOLDER, NOT A FILE";
constexpr const char* kNotAFile = " IS NOT AN ORDINARY FILE";
constexpr const char* kLinksNowhere = " LINKS TO A FILE NOT THERE";
constexpr const char* kMayNotBeRead = " MAY NOT BE READ";
constexpr const char* kIsReadOnly = " IS READ-ONLY";
constexpr const char* kFolderReadOnly = "THE FOLDER OF YOUR FILES IS READ-ONLY";
constexpr const char* kDiskReadOnly = "YOUR FILES ARE ON A READ-ONLY DISK";
constexpr const char* kDiskFull = "THE DISK IS FULL";
constexpr const char* kTooLarge = "THE FILE IS TOO LARGE FOR THIS SYSTEM'S LIMIT";
constexpr const char* kOfOtherFiles = " BELONGS TO OTHER FILES";
constexpr const char* kBackupFirst = "PUT BACK A BACKUP BEFORE MOVING IT AWAY";
constexpr const char* kOfLaterVersion = " IS OF A LATER PROPLEX";
constexpr const char* kSettleWithIt = "SETTLE IT WITH THAT ONE. NOTHING WAS CHANGED";
constexpr const char* kAnotherUsers = " IS ANOTHER USER'S: ";
constexpr const char* kTheyMaySettle = "ONLY THEY MAY SETTLE IT. NOTHING WAS CHANGED";
constexpr const char* kChangeMade = "THE CHANGE WAS MADE AND STANDS";
constexpr const char* kFolderSyncFailed = "BUT THE FOLDER SYNC FAILED: ";
constexpr const char* kCountDamaged = "COUNT FILE DAMAGED; RENT.XD HOLDS ";
constexpr const char* kCountMissing = "COUNT FILE MISSING; RENT.XD HOLDS ";
constexpr const char* kUnit = "UNIT";
constexpr const char* kUnits = "UNITS";
constexpr const char* kRunRepair = "TO KEEP THEM: EXIT, RUN proplex --repair";
constexpr const char* kDiskError = "DISK ERROR ON ";
constexpr const char* kDiskErrorFolder = "DISK ERROR ON THE FOLDER OF YOUR FILES";
constexpr const char* kNotOurs = " IS NOT THIS PROGRAM'S";
constexpr const char* kMoveItAway = "MOVE IT AWAY. NOTHING WAS CHANGED";
constexpr const char* kNothingChanged = "NOTHING WAS CHANGED";
constexpr const char* kSettledNext = "YOUR FILES ARE SETTLED AT THE NEXT START";
constexpr size_t kTroubleWidth = 46;
// What a start did with an update that a crash or a failure cut short.
constexpr const char* kUpdateUndone = "AN UPDATE OF YOUR FILES WAS CUT SHORT AND UNDONE";
constexpr const char* kAsBeforeIt = "YOUR FILES ARE AS THEY WERE BEFORE IT";
constexpr const char* kEraseFinished = "AN ERASE THAT WAS CUT SHORT WAS FINISHED";
constexpr const char* kCopyIsIn = "THE COPY IS IN ";
constexpr const char* kNoCopyKept = "NO COPY OF YOUR FILES WAS KEPT BEFORE IT";
constexpr const char* kDeleteFinished = "A DELETE THAT WAS CUT SHORT WAS FINISHED";
constexpr const char* kDeleteDone = "THE UNIT IS DELETED";
constexpr const char* kInsertFinished = "A UNIT PUT BACK WHEN A CRASH CAME WAS FINISHED";
constexpr const char* kInsertDone = "THE UNIT IS IN ITS PLACE";
constexpr const char* kEraseChangedNothing = "AN ERASE WAS CUT SHORT BEFORE IT CHANGED ANYTHING";
constexpr const char* kDeleteChangedNothing = "A DELETE WAS CUT SHORT BEFORE IT CHANGED ANYTHING";
constexpr const char* kInsertChangedNothing = "A UNIT PUT BACK WAS CUT SHORT BEFORE ANY CHANGE";
constexpr const char* kAsTheyWere = "YOUR FILES ARE AS THEY WERE";
constexpr const char* kImportFinished = "AN IMPORT THAT WAS CUT SHORT WAS FINISHED";
constexpr const char* kImportDone = "YOUR FILES HOLD THE UNITS IT BROUGHT IN";
constexpr const char* kImportChangedNothing = "AN IMPORT WAS CUT SHORT BEFORE IT CHANGED ANYTHING";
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

std::string counted(int n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

int count_in_text(std::string_view text) {
  size_t at = 0;
  std::string item;
  if (!console::next_item(text, at, item)) return -console::kInputPastEnd;
  const int value = parse_count(item);
  return value < 0 ? -console::kBadFileFormat : value;
}

int16_t read_count(pc::FileSystem& fs, pc::FileInfo* file) {
  const int fd = fs.open(kCountFile, pc::FileSystem::kRead);
  if (fd < 0) throw console::system_failure(-fd, kCountFile);
  std::string text;
  const int64_t size = fs.size(fd);
  long got = 0;
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    got = fs.pread(fd, text.data(), text.size(), 0);
    if (got >= 0) text.resize(static_cast<size_t>(got));
  }
  const int err = size < 0 ? static_cast<int>(-size) : got < 0 ? static_cast<int>(-got) : 0;
  const int count = err ? 0 : count_in_text(text);
  if (err || count < 0) {
    // The failure to report is the read's, not a close's after it.
    fs.close(fd);
    if (err) throw console::system_failure(err, kCountFile);
    throw console::Failure(-count, kCountFile);
  }
  if (file) *file = fs.fstat(fd);
  if (int r = fs.close(fd); r < 0) throw console::system_failure(-r, kCountFile);
  return static_cast<int16_t>(count);
}

void READCOUNT(Console& con, int16_t& RECCOUNT) {
  settle_books(con.pc.fs());
  RECCOUNT = read_count(con.pc.fs());
}

namespace {

std::string record_bytes(const RENTREC& rec) {
  RecordBytes bytes = serialize(rec);
  return std::string(bytes.begin(), bytes.end());
}

journal::Piece record_piece(const RENTREC& rec, int n) {
  return {journal::kRentData, static_cast<int64_t>(n - 1) * kRecordLength, record_bytes(rec)};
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

bool INSREC(Console& con, const RENTREC& rec, int n, int segment) {
  con.name_handler(console::Handler::kMissingDataFile);
  int16_t count = 0;
  READCOUNT(con, count);
  const bool done = journal::insert_record(con.pc.fs(), record_bytes(rec), n, count, segment);
  con.close_all();
  return done;
}

void read_record(Console& con, int file, int n, RENTREC& rec) {
  deserialize_into(con.record_at(file, n), rec);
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

bool erase_files(Console& con, const std::function<bool(std::string&)>& keep_copy) {
  con.cls();
  con.locate(12, 22);
  con.print_line(kEraseWarning);
  con.locate(13, 22);
  con.print(kEraseQuestion);
  std::string answer = con.input_text();
  if (answer != "Y" && answer != "y") return false;
  // Whatever stops it (books that cannot be erased, a disk that fails while
  // the copy, the journal or the files are written) is told here, and the
  // main menu follows.
  try {
    // Books that cannot be erased say why before a copy is kept or a byte changes.
    check_books_writable(con, false);
    std::string kept_in;
    if (keep_copy) {
      // An update left half done is settled first, so the copy holds whole
      // books; the erase would settle it next in any case.
      for (const char* name : journal::kJournalNames)
        if (con.pc.fs().stat(name).exists) {
          settle_books(con.pc.fs());
          break;
        }
      if (!keep_copy(kept_in)) return false;
    }
    con.locate(15, 35);
    con.print_line(kClearing);
    con.close_all();
    journal::erase(con.pc.fs(), kept_in);
    return true;
  } catch (const console::Failure& f) {
    const Trouble t = trouble_of(con, f);
    missing_data_file_handler(con, t);
    return f.detail == journal::kFolderAfterCommit;
  }
}

namespace {

bool is_data_file(const std::string& name) { return name == kRentFile || name == kCountFile; }

// A line of the handler in capitals, no wider than the room it has.
std::string trouble_line(const std::string& text) {
  std::string out = pc::utf8_to_cp437(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out.substr(0, kTroubleWidth);
}

// The system's reason, or the failure's own name where there is none.
std::string reason_of(const console::Failure& f) { return trouble_line(f.err ? std::strerror(f.err) : f.what()); }

// After a failed update the journal left behind (if any) settles the books
// at the next start or operation; otherwise they are as they were.
std::string then_line(Console& con) {
  for (const char* name : journal::kJournalNames)
    if (con.stat(name).exists) return kSettledNext;
  return kNothingChanged;
}

// A file at a journal's name that every operation leaves alone, and the way
// out: never moving a journal away over books a move may have left half done.
Trouble refused_journal(Console& con, const std::string& name, int err) {
  journal::Refused r;
  try {
    r = journal::refusal(con.pc.fs());
  } catch (const console::Failure&) {
    // Told by what the failure says alone.
  }
  if (r.name != name) {
    r = {};
    r.why = err == EEXIST ? journal::Refusal::kForeign
            : err == journal::kJournalOfAnotherUser ? journal::Refusal::kAnotherUsers
                                                    : journal::Refusal::kOtherFiles;
    r.update = journal::Update::kDelete;  // what the books are is not known: the safe way out
    r.owner = con.stat(name).owner;
  }
  switch (r.why) {
    case journal::Refusal::kNone:
    case journal::Refusal::kForeign: break;
    case journal::Refusal::kLaterFormat: return {name + kOfLaterVersion, kSettleWithIt};
    case journal::Refusal::kAnotherUsers: {
      std::string who = con.pc.fs().user_name(r.owner);
      if (who.empty()) who = "uid " + std::to_string(r.owner);
      return {trouble_line(name + kAnotherUsers + who), kTheyMaySettle};
    }
    case journal::Refusal::kOtherFiles: {
      const bool move = r.update == journal::Update::kDelete || r.update == journal::Update::kInsert;
      return {name + kOfOtherFiles, move ? kBackupFirst : kMoveItAway};
    }
  }
  return {name + kNotOurs, kMoveItAway};
}

}  // namespace

Trouble trouble_of(Console& con, const console::Failure& f) {
  const std::string& name = f.detail;
  const std::string then = then_line(con);
  if (is_data_file(name)) {
    pc::FileInfo info = con.stat(name);
    if (info.is_dir) return {name + kIsAFolder, then};
    if (info.is_special) return {name + kNotAFile, then};
    if (!info.exists && info.is_link) return {name + kLinksNowhere, then};
    if (f.code == console::kFileNotFound || f.code == console::kInputPastEnd || f.code == console::kBadFileFormat) {
      // An erase would lose the units RENT.XD holds: the count can be made again from them.
      if (name == kCountFile) {
        int units = 0;
        try {
          units = units_in_rent(con.pc.fs());
        } catch (const console::Failure& unread) {
          // Units that cannot be counted may be there: never the advice to erase them.
          return trouble_of(con, unread);
        }
        if (units > 0) return {(info.exists ? kCountDamaged : kCountMissing) + counted(units, kUnit, kUnits), kRunRepair};
      }
      return {kNotFound, kPerformErase};
    }
  }
  if (name == journal::kFolderAfterCommit) return {kChangeMade, trouble_line(kFolderSyncFailed + reason_of(f))};
  // The folder failed to make an update durable: what it left is not known.
  if (name == ".") return {kDiskErrorFolder, reason_of(f)};
  switch (f.err) {
    case ENOSPC:
    case EDQUOT: return {kDiskFull, then};
    case EFBIG: return {kTooLarge, then};
    case EROFS: return {kDiskReadOnly, then};
    case EACCES:
    case EPERM:
      if (is_data_file(name) && con.stat(name).exists)
        return {name + (con.pc.fs().access(name, false) != 0 ? kMayNotBeRead : kIsReadOnly), then};
      // Not the data files themselves: the journal, or a new file the folder would not take.
      return {kFolderReadOnly, then};
    case EEXIST:
    case journal::kJournalOfOtherFiles:
    case journal::kJournalOfAnotherUser:
      if (name.rfind("PROPLEX.J", 0) == 0) return refused_journal(con, name, f.err);
      break;
    default: break;
  }
  return {trouble_line(kDiskError + name), reason_of(f)};
}

void check_books_writable(Console& con, bool links) {
  pc::FileSystem& fs = con.pc.fs();
  for (const char* name : {kRentFile, kCountFile}) {
    pc::FileInfo info = fs.stat(name);
    if (info.is_dir) con.fail_system(EISDIR, name);
    if (info.is_special) con.fail_system(ENXIO, name);
    if (!info.exists) {
      if (links && info.is_link) con.fail_system(ENOENT, name);
      continue;
    }
    if (int r = fs.access(name, false)) con.fail_system(-r, name);
    if (int r = fs.access(name, true)) con.fail_system(-r, name);
  }
  // The journal of an update is made in the folder.
  if (int r = fs.access(".", true)) con.fail_system(-r, journal::kJournalNames[0]);
}

void missing_data_file_handler(Console& con) { missing_data_file_handler(con, {kNotFound, kPerformErase}); }

void missing_data_file_handler(Console& con, const Trouble& t) {
  con.cls();
  // The texts are written again after each sound, over themselves.
  for (;;) {
    con.locate(15, 35);
    devices::SOUNDFX(con, devices::kWarningSound);
    con.print_line(t.what);
    con.locate(16, 35);
    con.print_line(t.then);
    con.locate(18, 35);
    con.print_line(kHitAnyKey);
    if (!con.inkey().empty()) return;
  }
}

int units_in_rent(pc::FileSystem& fs) {
  int fd = fs.open(kRentFile, pc::FileSystem::kRead);
  if (fd == -ENOENT) return 0;
  if (fd < 0) throw console::system_failure(-fd, kRentFile);
  int units = 0;
  std::string buf(static_cast<size_t>(kRecordLength) * 256, '\0');
  int64_t at = 0;
  for (int n = 0; n < kMaxRecords;) {
    long got = fs.pread(fd, buf.data(), buf.size(), at);
    if (got < 0) {
      fs.close(fd);
      throw console::system_failure(static_cast<int>(-got), kRentFile);
    }
    if (got == 0) break;
    for (long i = 0; i + kRecordLength <= got && n < kMaxRecords; i += kRecordLength) {
      ++n;
      const char* r = buf.data() + i;
      if (std::any_of(r, r + kRecordLength, [](char c) { return c != '\0'; })) units = n;
    }
    if (got < static_cast<long>(buf.size())) break;
    at += got;
  }
  fs.close(fd);
  return units;
}

std::string repair_count(Console& con, bool& changed) {
  changed = false;
  try {
    int16_t count = 0;
    READCOUNT(con, count);
    return std::string(kCountFile) + " holds " + std::to_string(count) + ", which is a count: nothing was changed";
  } catch (const console::Failure& f) {
    const bool damaged = is_data_file(f.detail) &&
                         (f.code == console::kFileNotFound || f.code == console::kInputPastEnd ||
                          f.code == console::kBadFileFormat);
    if (!damaged || f.detail != kCountFile) throw;
  }
  check_books_writable(con);
  const int units = units_in_rent(con.pc.fs());
  WRITECOUNT(con, static_cast<int16_t>(units));
  changed = true;
  return std::string(kCountFile) + " now holds " + std::to_string(units) + ", the units " + kRentFile +
         " holds up to its last record that is not all zero bytes";
}

std::string repair_count(Console& con) {
  bool changed = false;
  return repair_count(con, changed);
}

journal::Recovery recover_data_files(Console& con) {
  try {
    return settle_books(con.pc.fs());
  } catch (const console::Failure&) {
    return {};
  }
}

Trouble recovery_lines(const journal::Recovery& r) {
  using journal::Settled;
  switch (r.what) {
    case Settled::kNothing: break;
    case Settled::kUndone: return {kUpdateUndone, kAsBeforeIt};
    case Settled::kErased:
      return {kEraseFinished, r.copy.empty() ? std::string(kNoCopyKept) : kCopyIsIn + pc::utf8_to_cp437(r.copy)};
    case Settled::kDeleted: return {kDeleteFinished, kDeleteDone};
    case Settled::kInserted: return {kInsertFinished, kInsertDone};
    case Settled::kEraseDropped: return {kEraseChangedNothing, kAsTheyWere};
    case Settled::kDeleteDropped: return {kDeleteChangedNothing, kAsTheyWere};
    case Settled::kInsertDropped: return {kInsertChangedNothing, kAsTheyWere};
    case Settled::kImported: return {kImportFinished, kImportDone};
    case Settled::kImportDropped: return {kImportChangedNothing, kAsTheyWere};
  }
  return {};
}

void recovery_notice(Console& con, const journal::Recovery& r) {
  const Trouble t = recovery_lines(r);
  if (t.what.empty()) return;
  con.locate(15, 22);
  con.print_line(t.what);
  // The copy's folder may be long: it has the width of the screen.
  con.locate(16, t.then.size() > 58 ? 1 : 22);
  con.print_line(t.then.substr(0, 80));
}

}  // namespace records
