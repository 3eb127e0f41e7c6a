// The two data files of the current directory and their operations:
// RENT.XD, records of 401 bytes numbered from 1 with no header, and
// PXMAXREC.XD, one line holding RECCOUNT as the console writes an integer
// (" 12 " CR LF). Files are opened for each operation and closed after it.
//
// Records 1 to RECCOUNT are the database; RENT.XD may be longer (a delete
// never shortens it) and bytes past its end read as zeros.
//
// Every update of the two files (add, change, delete, erase) is written in
// place under the rollback journal (records/journal.h): after a failure, a
// kill or a power cut the files are as before the update or as after it,
// and a file keeps its inode, mode, links and symlinks. An add writes its
// record and its count as one update. A delete or erase, once begun, is
// finished by the next operation or start.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "records/journal.h"
#include "records/rentrec.h"

namespace records {

using console::Console;

inline constexpr const char* kRentFile = "RENT.XD";
inline constexpr const char* kCountFile = "PXMAXREC.XD";
// Held locked by the one copy of the program that has the books of a folder.
inline constexpr const char* kLockFile = "PROPLEX.LCK";

// The largest RECCOUNT: the count is a 16-bit signed integer.
inline constexpr int16_t kMaxRecords = 32767;

// The two record buffers of the program: the current record (what data entry
// shows, edits and writes) and the scratch record (what searches and reports
// read into). The current record is all zero bytes at start.
struct Buffers {
  RENTREC current{};
  RENTREC scratch{};
};

// "1 UNIT", "12 UNITS": n and the word for that many.
std::string counted(int n, std::string_view one, std::string_view many);

// The cleared record: text fields blank, amounts 0, PRINTTAG "Y".
RENTREC cleared_record();

// RECCOUNT as the count file's text holds it, by the one rule every reader
// of the books keeps: the text's first item (console::next_item) is a whole
// number from 0 to 32767 in decimal digits, a "+" before it allowed.
// Otherwise minus the failure: -kInputPastEnd when the text holds no item
// (empty, only blanks and line ends, a Ctrl-Z first), -kBadFileFormat when
// its first item is no such number ("12abc", "-1", "32768", "1e3").
int count_in_text(std::string_view text);
// RECCOUNT from PXMAXREC.XD, read whole through fs, by that rule; settles
// nothing. Throws console::Failure naming PXMAXREC.XD: the system's error
// when it cannot be opened or read, else kInputPastEnd or kBadFileFormat.
// With file, what fstat says of the file read is put there.
int16_t read_count(pc::FileSystem& fs, pc::FileInfo* file = nullptr);
// Reads RECCOUNT from PXMAXREC.XD (read_count), after settling an update
// that a crash or failure left.
void READCOUNT(Console& con, int16_t& RECCOUNT);
// Writes rec as record n of RENT.XD (created when missing), durably.
void WRITEREC(Console& con, const RENTREC& rec, int n);
// Leaves PXMAXREC.XD holding RECCOUNT and nothing else (created when missing).
void WRITECOUNT(Console& con, int16_t RECCOUNT);
// Deletes record n: later records move down by one, the count falls by one
// (not below 0), and RENT.XD keeps its length. current is the transfer
// buffer and ends holding what followed the last record. Names the
// missing-data-file handler. An n outside 1 to RECCOUNT deletes nothing.
// The records move segment records at a time (the default suits any size).
void DELREC(Console& con, RENTREC& current, int n, int segment = journal::kDeleteSegment);
// Puts rec in as record n (1 to RECCOUNT + 1): records n to RECCOUNT move
// up by one and the count rises by one, under the journal as a delete is.
// Names the missing-data-file handler. Writes nothing and returns false when
// n is out of range or the database already holds 32,767 records.
bool INSREC(Console& con, const RENTREC& rec, int n, int segment = journal::kInsertSegment);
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
// is touched, and names the folder of the copy; when it returns false
// nothing is erased. A failure of the disk is told with the handler's lines
// and returns. True when the files were erased.
bool erase_files(Console& con, const std::function<bool(std::string& kept_in)>& keep_copy = {});
// What the missing-data-file handler says: a line at row 15 and one at row 16.
struct Trouble {
  std::string what;
  std::string then;
};
// The handler's lines for a failure of the file layer. Books that are not
// there, or whose count is no count, get "DATA FILE NOT FOUND" and the advice
// to erase; books that are there but may not be read or written, a disk that
// is full or failing, get what is wrong instead, and never that advice.
Trouble trouble_of(Console& con, const console::Failure& f);
// Before an add, change, delete or erase: fails, changing nothing, when a
// data file is there but is no file or may not be read or written, or when
// the folder may not be written (no journal could be made in it). With
// links, also when a data file is a symbolic link that leads nowhere.
void check_books_writable(Console& con, bool links = true);
// The failure handler of the data entry commands: its lines (by default
// "DATA FILE NOT FOUND" and the erase) and the warning sound until a key.
void missing_data_file_handler(Console& con);
void missing_data_file_handler(Console& con, const Trouble& t);
// The units RENT.XD holds: its whole records up to the last that is not
// all zero bytes (a delete leaves zero records behind), at most 32,767;
// 0 when there is no RENT.XD. Throws console::Failure naming RENT.XD when
// it is there but cannot be opened or read: a count is never guessed.
int units_in_rent(pc::FileSystem& fs);
// Makes the count anew from RENT.XD when PXMAXREC.XD is missing or holds
// no count, under the journal; a count file that holds a count is left as
// it is. Returns what it did, in a line for the user, with changed set when
// it wrote. Failures of the disk throw console::Failure, a RENT.XD that
// cannot be read whole among them, and the count file is then unchanged.
std::string repair_count(Console& con, bool& changed);
// The same, for a caller that needs only the line.
std::string repair_count(Console& con);

// At start-up: settles an update that a crash left, and says what it did.
// Failures (a failing disk, a file at the journal's name that is not ours, a
// journal of other files) are left to the first operation to report; they
// change nothing.
journal::Recovery recover_data_files(Console& con);
// What recovery did in a user's words (two lines), empty when nothing.
Trouble recovery_lines(const journal::Recovery& r);
// Writes recovery_lines on rows 15 and 16 of the screen shown, if any: the
// title screen, whose key then ends them.
void recovery_notice(Console& con, const journal::Recovery& r);

}  // namespace records
