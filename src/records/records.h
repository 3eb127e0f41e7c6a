// The two data files of the current directory and their operations:
// RENT.XD, records of 401 bytes numbered from 1 with no header, and
// PXMAXREC.XD, one line holding RECCOUNT as the console writes an integer
// (" 12 " CR LF). Files are opened for each operation and closed after it.
#pragma once
#include <cstdint>

#include "console/console.h"
#include "records/rentrec.h"

namespace records {

using console::Console;

inline constexpr const char* kRentFile = "RENT.XD";
inline constexpr const char* kCountFile = "PXMAXREC.XD";

// The two record buffers of the program: the current record (what data entry
// shows, edits and writes) and the scratch record (what searches and reports
// read into). The current record is all zero bytes at start.
struct Buffers {
  RENTREC current{};
  RENTREC scratch{};
};

// The cleared record: text fields blank, amounts 0, PRINTTAG "Y".
RENTREC cleared_record();

// Reads RECCOUNT from PXMAXREC.XD.
void READCOUNT(Console& con, int16_t& RECCOUNT);
// Writes rec as record n of RENT.XD.
void WRITEREC(Console& con, const RENTREC& rec, int n);
// Replaces PXMAXREC.XD with RECCOUNT.
void WRITECOUNT(Console& con, int16_t RECCOUNT);
// Deletes record n: later records move down by one, the count falls by one.
// current is the transfer buffer and ends holding what followed the last record.
void DELREC(Console& con, RENTREC& current, int n);
// Reads record n of the open record file into rec (zero bytes past the end).
void read_record(Console& con, int file, int n, RENTREC& rec);

// Main menu item 5: asks, then leaves PXMAXREC.XD holding 0 and RENT.XD empty.
void erase_files(Console& con);
// The failure handler of the data entry commands: "DATA FILE NOT FOUND" until a key.
void missing_data_file_handler(Console& con);
// At start-up: finishes or undoes a delete that a crash interrupted.
void recover_data_files(Console& con);

}  // namespace records
