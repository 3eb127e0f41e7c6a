// The rollback journal of the two data files: every update of RENT.XD and
// PXMAXREC.XD is written in place (same inode, mode, owner, links) under a
// journal file beside them, so that after a failure, a kill or a power cut
// the files are as they were before the update or as they are after it.
//
// The one rule everything rests on: no byte of RENT.XD or PXMAXREC.XD is
// overwritten, and neither is shortened, until its original (and the
// original length) is in a journal that has been synced, and whose name has
// been synced, and that the next start will find whole.
//
// The journal's rooms (records/journal/): format (the layout of its bytes,
// their encoding, decoding and checksums), update (the writer of one
// update: an add, a change, a count, an erase), move (a delete or an insert
// in segments), import (the records replaced whole from a staged file,
// rolled forward), fit (whether the files beside a journal could be a state
// of its update) and recovery (what is at the journal's names, judged and
// settled). How each write is made durable is records/durable.h; the start
// settles every kind of journal, a year's close among them, through
// records/settle.h.
#pragma once
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/filesystem.h"

namespace records::journal {

// The names a journal takes: odd sequence numbers the first, even the second.
inline constexpr const char* kJournalNames[2] = {"PROPLEX.JN1", "PROPLEX.JN2"};
// The names a journal is written under before it is renamed into place.
inline constexpr const char* kScratchNames[2] = {"PROPLEX.JW1", "PROPLEX.JW2"};
// No journal grows past this, whatever the size of the books. Each journal
// costs two syncs, so the fewer a move takes the sooner it ends on a busy
// disk; a copy that took journals of one mebibyte reads them up to two, so
// it still settles any journal this one leaves.
inline constexpr int64_t kJournalLimit = 2 << 20;
// Records a delete moves under one journal: as many as fit two mebibytes
// beside the journal's own 250 bytes (5229 x 401 bytes is 2,096,829).
inline constexpr int kDeleteSegment = 5229;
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
// throws console::Failure when the disk fails, when a file at a journal's
// name is not the program's (err EEXIST), is another user's (err
// kJournalOfAnotherUser) or when a journal was written for other files (err
// kJournalOfOtherFiles); the files are then as before or (erase, delete and
// insert, which are finished once begun) as after. A failure of the folder's
// sync once the update stands names kFolderAfterCommit.

// The system error a failure carries for a journal that does not fit the
// files beside it: never applied nor removed.
inline constexpr int kJournalOfOtherFiles = ESTALE;
// Likewise for a file at a journal's or scratch name owned by neither this
// user nor the owner of RENT.XD.
inline constexpr int kJournalOfAnotherUser = EUSERS;
// What a failure names when the update was made and only the folder's sync after it failed.
inline constexpr const char* kFolderAfterCommit = "(the folder, after the change)";

// Writes the pieces in order, then cuts PXMAXREC.XD to count_length and
// RENT.XD to rent_length, each when it is 0 or more (the pieces of a file
// lie within its new length). Undone whole when it cannot finish: the bytes
// cut come back with the file's length.
void update(pc::FileSystem& fs, const std::vector<Piece>& pieces, int64_t count_length, int64_t rent_length = -1);
// Leaves PXMAXREC.XD holding the count 0 and RENT.XD empty (both created
// when missing). copy, when given, is where the files were kept first: a
// start that finishes the erase tells it.
void erase(pc::FileSystem& fs, const std::string& copy = {});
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

// The file an import stages the books' new records in before its journal.
inline constexpr const char* kStagedName = "PROPLEX.IMP";

// The records an import brings in, written in their order into a new file
// at kStagedName (a leftover of ours there goes first) that nobody may read
// who may not read the books; what an earlier update left is settled first.
// Throws console::Failure as an update does, and when the file cannot be
// written (err EEXIST: a file there that is not the program's). The file
// goes with the object unless replace_records has taken it.
class Staged {
 public:
  explicit Staged(pc::FileSystem& fs);
  ~Staged();
  Staged(const Staged&) = delete;
  Staged& operator=(const Staged&) = delete;
  // The next record's 401 bytes; more than 32,767 fail (EFBIG).
  void add(const uint8_t* record);
  int count() const { return count_; }
  struct Writer;

 private:
  friend void replace_records(pc::FileSystem& fs, Staged& staged);
  std::unique_ptr<Writer> w_;
  int count_ = 0;
};

// Makes the books the staged records, in their order: RENT.XD written in
// place with them and cut to their length (records past the count go with
// it), PXMAXREC.XD holding their count; both made where they are missing.
// One update under one journal: until the journal stands nothing of the
// books changes; from then on the import is rolled forward from the staged
// file, here if the disk lets us, else by the next start (settled as
// Settled::kImported). Throws console::Failure as an update does; a journal
// left there since the records were staged stops it (err EEXIST).
void replace_records(pc::FileSystem& fs, Staged& staged);

// What recovery did.
enum class Settled {
  kNothing,        // no journal, or a torn one removed
  kUndone,         // an add, change or count put back as before
  kErased,         // an erase that was cut short, finished
  kDeleted,        // likewise a delete
  kInserted,       // likewise an insert
  kEraseDropped,   // an erase cut short before it changed anything: the files kept
  kDeleteDropped,  // likewise a delete
  kInsertDropped,  // likewise an insert
  kImported,       // an import cut short, finished from its staged records
  kImportDropped,  // an import cut short before it changed anything: the files kept
};
struct Recovery {
  Settled what = Settled::kNothing;
  std::string copy;  // an erase's copy folder, as it said
};
// Settles what a crash or a failure left at the journal's names: a whole
// journal that fits its files is undone (or its erase or move finished, or
// dropped when nothing of it reached them), a torn one removed. Nothing else
// is touched: a year's close is settle_books' (records/settle.h) to finish.
//
// A journal fits when the files could be a state of its update: by their
// lengths and by the bytes it holds, whatever their device and inode, so
// that a folder copied whole with its journals settles as the original
// would. A journal of the older formats holds fewer bytes (no new ones):
// see fits() in journal/fit.cpp for what they let it tell.
Recovery recover(pc::FileSystem& fs);

// Why a start must leave the books alone.
enum class Refusal {
  kNone,
  kForeign,       // a file at a journal's or scratch name that is not this program's
  kLaterFormat,   // a journal of a later version of the program, which this one cannot read
  kAnotherUsers,  // a file there owned by neither this user nor the owner of RENT.XD
  kOtherFiles,    // a journal that the books beside it cannot be a state of
};
// What a journal was written for.
enum class Update { kUndo, kErase, kDelete, kInsert, kImport };
struct Refused {
  Refusal why = Refusal::kNone;
  std::string name;               // the file at the journal's or scratch name
  uint32_t owner = 0;             // kAnotherUsers: whose it is
  Update update = Update::kUndo;  // the rest for kOtherFiles
  int unit = 0, units = 0;        // a move's unit deleted (or place put back at) and the count before it; an import's units
  bool half_moved = false;        // the books show the move begun: records moved up to its segment
  bool same_files = false;        // the journal names these very files: other books copied into them
  std::string copy;               // an erase's: the folder it kept the books in
};
// Reads only; a disk that cannot be read throws console::Failure.
Refused refusal(pc::FileSystem& fs);

// Puts at the end of a journal's bytes the checksum its header asks for, as
// the program does: for tests and the fuzzer, which make journals of their own.
void seal(std::string& journal);

// The count file's bytes for RECCOUNT n, as the console writes an integer.
std::string count_line(int n);

}  // namespace records::journal
