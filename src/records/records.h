// The two data files of the current directory and their operations:
// RENT.XD, records of 401 bytes numbered from 1 with no header, and
// PXMAXREC.XD, one line holding RECCOUNT as the console writes an integer
// (" 12 " CR LF). Files are opened for each operation and closed after it.
//
// Records 1 to RECCOUNT are the database; RENT.XD may be longer (a delete
// never shortens it) and bytes past its end read as zeros.
//
// Nothing that a crash, a kill or a full disk interrupts may change a record
// that the operation did not aim at, or leave a count that disagrees with
// the records. So:
//   - an add writes the record past the count and syncs it, then replaces the
//     count file whole (written beside it as PXMAXREC.TMP, synced, renamed);
//   - a change rewrites its one record in place and syncs it;
//   - a delete writes the new RENT.XD beside the old one as RENT.NEW and the
//     new count as PXMAXREC.NEW, then renames RENT.NEW into place (the point
//     of no return) and PXMAXREC.NEW after it;
//   - the erase writes the count 0 first, then replaces RENT.XD.
// A delete found half done (settle_data_files, run by READCOUNT and at
// start-up) is undone while RENT.NEW is still there and finished once it is
// gone: PXMAXREC.NEW alone means RENT.XD is already the new one.
#pragma once
#include <cstdint>
#include <functional>

#include "console/console.h"
#include "records/rentrec.h"

namespace records {

using console::Console;

inline constexpr const char* kRentFile = "RENT.XD";
inline constexpr const char* kCountFile = "PXMAXREC.XD";
// Written beside the data files and renamed into place.
inline constexpr const char* kCountTemp = "PXMAXREC.TMP";  // the count of an add or erase
inline constexpr const char* kRentNew = "RENT.NEW";        // RENT.XD after a delete
inline constexpr const char* kCountNew = "PXMAXREC.NEW";   // the count after a delete

// The largest RECCOUNT: the count is a 16-bit signed integer.
inline constexpr int16_t kMaxRecords = 32767;

// The two record buffers of the program: the current record (what data entry
// shows, edits and writes) and the scratch record (what searches and reports
// read into). The current record is all zero bytes at start.
struct Buffers {
  RENTREC current{};
  RENTREC scratch{};
};

// The cleared record: text fields blank, amounts 0, PRINTTAG "Y".
RENTREC cleared_record();

// Reads RECCOUNT from PXMAXREC.XD, after settling a delete left half done.
// A missing, empty or unreadable count file, or one whose first item is not
// a whole number from 0 to 32767, is a failure.
void READCOUNT(Console& con, int16_t& RECCOUNT);
// Writes rec as record n of RENT.XD (created when missing) and syncs it.
void WRITEREC(Console& con, const RENTREC& rec, int n);
// Replaces PXMAXREC.XD with one holding RECCOUNT.
void WRITECOUNT(Console& con, int16_t RECCOUNT);
// Deletes record n: later records move down by one, the count falls by one
// (not below 0), and RENT.XD keeps its length. current is the transfer
// buffer and ends holding what followed the last record. Names the
// missing-data-file handler. An n outside 1 to RECCOUNT deletes nothing.
void DELREC(Console& con, RENTREC& current, int n);
// Reads record n of the open record file into rec (zero bytes past the end).
void read_record(Console& con, int file, int n, RENTREC& rec);

// The add of data entry: names the missing-data-file handler, reads the
// count c and writes rec as record c + 1, then the count c + 1. When the
// database already holds 32,767 records it writes nothing and returns false.
bool add_record(Console& con, const RENTREC& rec);
// Tells on row 23 that the database is full and nothing was added; returns
// after a key. The data entry prompt overwrites the text on its next pass.
void database_full_notice(Console& con);

// Main menu item 5: asks, then leaves PXMAXREC.XD holding 0 and RENT.XD empty.
// keep_copy, when given, runs once the user has said yes and before anything
// is touched; when it returns false nothing is erased.
void erase_files(Console& con, const std::function<bool()>& keep_copy = {});
// The failure handler of the data entry commands: "DATA FILE NOT FOUND" until a key.
void missing_data_file_handler(Console& con);
// Finishes or undoes a delete that was interrupted; does nothing when none was.
void settle_data_files(Console& con);
// At start-up: settles an interrupted delete and removes a count file that
// an add or erase left unfinished. Failures are left to READCOUNT to report.
void recover_data_files(Console& con);

}  // namespace records
