// The journal's format: its layout, the encoding and decoding of its bytes,
// and its checksums. Only the journal's own rooms include this.
//
// Journal layout (integers little-endian):
//
//   offset size
//        0    8 magic "PROPLEXJ"
//        8    4 format version, 3 (2 and 1, an older copy's: no binding,
//               no new bytes, lengths before only); 4 for an import, laid
//               out as 3, so that a copy that knows no imports leaves it be
//       12    4 kind: 1 undo (restore and stop), 2 erase, 3 delete (restore
//               the segment, then finish the move), 4 insert (likewise),
//               5 import (the records of a staged file over RENT.XD: rolled
//               forward, see journal/import.h)
//       16    8 nonce, fresh for each journal
//       24    8 sequence number (a move's segments count 1, 2, ...)
//       32    8 length of RENT.XD before the update (before this segment,
//               for a move; -1: the update leaves it alone)
//       40    8 length of PXMAXREC.XD before, likewise
//       48    4 number of regions
//       52   16 delete and insert: the record deleted or the place inserted
//               at, RECCOUNT before, where this segment starts (a delete:
//               the first record it writes; an insert: the highest record
//               it moves up, or the place less one for the step that puts
//               the record in), records per segment
//       68    4 delete and insert: a number the same in every journal of it
//       72    8 length of the whole journal
//       80   48 for RENT.XD, then PXMAXREC.XD: device, inode, length after
//               the update (8 bytes each)
//      128   16 reserved, zero
//      144      regions: file (0 RENT.XD, 1 PXMAXREC.XD, 2 the record an
//               insert puts in, 3 the folder an erase kept its copy in,
//               4 an import's staged file: its length and checksum as the
//               new length and sum, 5 an import's sums of RENT.XD's blocks
//               before it, as its old bytes),
//               old length, offset, new length, flags (4, 4, 8, 4, 4
//               bytes); the old bytes; the new bytes when flag 1 is set;
//               checksums of the old bytes and of the new (8 each). Flag 2:
//               the old bytes are the head of the file and the old checksum
//               is of all of it (the count file, an erase's RENT.XD). A
//               move's segment holds its old bytes only: its new bytes are
//               the records one place on, which recovery checks against
//               the new checksum. A region with no new bytes at a file's
//               new length is what a cut takes off its end.
//   length-8  8 checksum of everything before it, seeded with the nonce
//
// Formats 1 and 2 have a header of 80 bytes (no binding) and regions of
// file, length, offset (4, 4, 8 bytes) and the old bytes only; 1 sums a
// byte at a time, 2 and 3 in lanes of 8-byte words.
//
// A journal is written under PROPLEX.JW1 or .JW2, synced, then renamed to
// PROPLEX.JN1 or .JN2, never over a file there, and the folder synced. A
// move's journals are then written over in place, each synced whole before
// the bytes it guards change. So a file at a journal's name is always one of
// our whole journals, or one a move is writing over in place (it keeps our
// magic in front), or someone else's.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/filesystem.h"
#include "records/durable.h"
#include "records/journal.h"
#include "records/records.h"
#include "records/rentrec.h"

namespace records::journal {

using durable::check;
using durable::fail;
using durable::File;

inline constexpr const char* kDataNames[2] = {kRentFile, kCountFile};
inline constexpr std::string_view kMagic = "PROPLEXJ";
// Version 3 binds the journal to its files; 2 summed words, 1 bytes. A
// journal of 1 or 2 left by an older copy is still read and settled as then.
inline constexpr uint32_t kVersion = 3;
inline constexpr size_t kOldHeaderSize = 80, kOldRegionHead = 16;
inline constexpr size_t kHeaderSize = 144;
inline constexpr size_t kRegionHead = 24, kRegionTail = 16;
inline constexpr size_t kChecksumSize = 8;
// The largest count line: " 32767 " CR LF.
inline constexpr size_t kCountLineMax = 9;
// The most of a file's bytes held in memory at once.
inline constexpr size_t kPiece = 64 * 1024;
// The largest RECCOUNT, a 16-bit signed integer.
inline constexpr int32_t kMaxCount = 32767;
// The length of a data file that a journal does not touch.
inline constexpr int64_t kUntouched = -1;

// A delete moves records down and then writes the count; an insert moves
// them up from the top, puts the record in and writes the count.
enum Kind : uint32_t { kUndo = 1, kErase = 2, kDelete = 3, kInsert = 4, kImport = 5 };
// The version an import's journal is written with: a copy that reads only
// up to 3 takes it for a later program's and leaves the books alone.
inline constexpr uint32_t kImportVersion = 4;
// Regions that are no bytes of a data file: the record an insert puts in,
// the folder an erase kept its copy in, an import's staged file and its
// sums of the blocks of RENT.XD as they were.
inline constexpr uint32_t kInsertedRecord = 2, kCopyFolder = 3, kStagedFile = 4, kOldBlocks = 5;
// Region flags: its new bytes are in the journal; its old bytes are only the
// head of the file, and its old checksum is of the whole file. In memory
// only: a region of an older format, which holds no new bytes nor their sum.
inline constexpr uint32_t kHoldsNew = 1, kWholeFile = 2, kNewUnknown = 1u << 31;

struct Region {
  uint32_t file = 0;
  int64_t offset = 0;
  std::string bytes;          // what it held (no further than the file's length then)
  std::string fresh;          // what the update writes there, when held
  uint32_t fresh_length = 0;  // its length, held or not
  uint32_t flags = 0;
  uint64_t old_sum = 0, new_sum = 0;
};

struct Journal {
  uint32_t version = kVersion;
  uint32_t kind = kUndo;
  uint64_t nonce = 0;
  uint64_t sequence = 1;
  int64_t length[2] = {0, 0};  // before the update (this segment, for a move)
  // Which files: device and inode; and each one's length after the update.
  uint64_t device[2] = {0, 0}, inode[2] = {0, 0};
  int64_t after[2] = {kUntouched, kUntouched};
  // A move: the record deleted (or the place inserted at), RECCOUNT before
  // it, where this segment starts (a delete: its first destination; an
  // insert: the highest record it moves up), records per segment.
  int32_t deleted = 0, count = 0, first = 0, segment = 0;
  uint32_t id = 0;     // the same in every journal of one move
  std::string record;  // an insert's record to put in
  std::string copy;    // an erase's copy folder
  std::vector<Region> regions;
};

inline bool is_move(uint32_t kind) { return kind == kDelete || kind == kInsert; }

// The journal's name for a sequence number: odd ones the first, even the second.
inline const char* name_of(uint64_t sequence) { return kJournalNames[(sequence + 1) % 2]; }

// Where record n (from 1) begins in RENT.XD.
inline int64_t offset_of(int record) { return static_cast<int64_t>(record - 1) * kRecordLength; }
// A move's RECCOUNT once it is done, and the least RENT.XD then reaches to:
// past the last record it writes.
inline int count_after(const Journal& j) { return j.kind == kDelete ? std::max(j.count - 1, 0) : j.count + 1; }
inline int64_t reach_after(const Journal& j) { return offset_of(j.count + (j.kind == kInsert ? 2 : 1)); }

// The checksum of a journal of `version`, seeded with its nonce.
durable::Checksum journal_sum(uint32_t version, uint64_t nonce);
// Region checksums are seeded alike in every journal, so that the move's
// journals can share what they say of the count file.
inline constexpr uint64_t kRegionSeed = 0x50524F504C455852ull;
durable::Checksum region_sum();
uint64_t sum_of(const std::string& bytes);
// The region checksum of a file's bytes: head, then the file from head's end on.
uint64_t sum_from(File& f, const std::string& head);

// The header of a journal of `regions` regions and `total` bytes in all.
std::string header(const Journal& j, uint32_t regions, uint64_t total);
void append_region_head(std::string& out, const Region& r, size_t old_length);
void append_region_tail(std::string& out, uint64_t old_sum, uint64_t new_sum);
size_t region_size(const Region& r);
void append_region(std::string& out, const Region& r);
// A region whose bytes and new bytes the journal holds in full.
Region held_region(uint32_t file, int64_t offset, std::string old, std::string fresh);
// The journal's bytes, sealed.
std::string encode(const Journal& j);

// The count file's region of a move's journal: what it was and the line it
// takes; null when there is none.
const Region* count_region(const Journal& j);

// Where a region may lie: within the largest books and a journal's room. A
// journal saying more is not one of ours.
bool region_in_bounds(const Region& r, int64_t size);

// What is at a journal's name: nothing, one of ours whole or torn, someone
// else's file, a journal of a later version, or a file of another user's.
enum class Found { kNone, kWhole, kTorn, kForeign, kLater, kOthers };
// Reads the journal at name into j; owner is whose the file is.
Found read_journal(pc::FileSystem& fs, const char* name, const durable::Owners& owners, Journal& j, uint32_t& owner);

}  // namespace records::journal
