// The rollback journal of the two data files: every update of RENT.XD and
// PXMAXREC.XD is written in place (same inode, mode, owner, links) under a
// journal file beside them, so that after a failure, a kill or a power cut
// the files are as they were before the update or as they are after it.
//
// Journal layout (integers little-endian):
//
//   offset size
//        0    8 magic "PROPLEXJ"
//        8    4 format version, 2 (1: the checksum ran a byte at a time)
//       12    4 kind: 1 undo (restore and stop), 2 erase, 3 delete (restore
//               the segment, then finish the move), 4 insert (likewise)
//       16    8 nonce, fresh for each journal
//       24    8 sequence number (a delete's segments count 1, 2, ...)
//       32    8 length of RENT.XD when the journal was written (-1: the
//               update leaves it alone)
//       40    8 length of PXMAXREC.XD, likewise
//       48    4 number of regions
//       52   16 delete and insert: the record deleted or the place inserted
//               at, RECCOUNT before, where this segment starts (a delete:
//               the first record it writes; an insert: the highest record
//               it moves up, or the place less one for the step that puts
//               the record in), records per segment
//       68    4 delete and insert: a number the same in every journal of it
//       72    8 length of the whole journal
//       80      regions: file (0 RENT.XD, 1 PXMAXREC.XD), length, offset
//               (4, 4, 8 bytes), then the original bytes; an insert's first
//               region (file 2) is the record it puts in
//   length-8  8 checksum of everything before it, seeded with the nonce
//
// A delete's journals may be written in several writes; each is synced whole
// before the bytes it guards change.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/filesystem.h"

namespace records::journal {

// The names a journal takes: odd sequence numbers the first, even the second.
inline constexpr const char* kJournalNames[2] = {"PROPLEX.JN1", "PROPLEX.JN2"};
// No journal grows past this, whatever the size of the books.
inline constexpr int64_t kJournalLimit = 1 << 20;
// Records a delete moves under one journal: as many as fit a mebibyte with
// the journal's own 104 bytes (2614 x 401 bytes is 1,021 KiB).
inline constexpr int kDeleteSegment = 2614;
// An insert's journal holds the record it puts in besides its segment.
inline constexpr int kInsertSegment = kDeleteSegment - 1;

enum DataFile { kRentData = 0, kCountData = 1 };

// Bytes for a data file at an offset.
struct Piece {
  DataFile file;
  int64_t offset;
  std::string bytes;
};

// Each of these first settles what an earlier update left (recover), and
// throws console::Failure when the disk fails or a file at a journal's name
// is not the program's; the files are then as before or (erase and delete,
// which are finished once begun) as after.

// Writes the pieces in order, then cuts PXMAXREC.XD to count_length when it
// is 0 or more. Undone whole when it cannot finish.
void update(pc::FileSystem& fs, const std::vector<Piece>& pieces, int64_t count_length);
// Leaves PXMAXREC.XD holding the count 0 and RENT.XD empty (both created
// when missing).
void erase(pc::FileSystem& fs);
// Deletes record n (1 to count): records n + 1 to count + 1 move one place
// down in segments of `segment` records, RENT.XD keeps its length (grows to
// count records when shorter), and PXMAXREC.XD holds count - 1.
void delete_record(pc::FileSystem& fs, int n, int count, int segment = kDeleteSegment);
// Puts `record` (401 bytes) in as record n (1 to count + 1): records n to
// count move one place up in segments of `segment` records, from the top
// down, and PXMAXREC.XD holds count + 1. False, with nothing written, when n
// is out of range or count is already 32,767. Once begun it is finished,
// as a delete is.
bool insert_record(pc::FileSystem& fs, const std::string& record, int n, int count, int segment = kInsertSegment);

// Settles what a crash or a failure left: a whole journal is undone (or its
// erase or delete finished), a torn one removed. Nothing else is touched.
void recover(pc::FileSystem& fs);
// The name of a file at a journal's name that this program did not write,
// or empty when there is none. Reads only.
std::string foreign(pc::FileSystem& fs);

// The count file's bytes for RECCOUNT n, as the console writes an integer.
std::string count_line(int n);

}  // namespace records::journal
