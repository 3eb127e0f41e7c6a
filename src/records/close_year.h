// Closing a year: once the books as they stand have been kept in the folder
// YEAR beside them (a copy made by the caller), every amount of every record
// of the database is set to 0 but MONTHLYRENT, in place, keeping names,
// tenants, addresses and print tags. It is done under a journal of its own,
// PROPLEX.JCY, that binds the books to their copy; the zeroing is the same
// whenever it is done again, so a close cut short is finished (rolled
// forward) by the next start, never undone.
//
// Journal layout (integers little-endian), 88 bytes:
//
//   offset size
//        0    8 magic "PROPLEXY"
//        8    4 format version, 3 (2, an older copy's: the checksum at 32
//               of records 1 to RECCOUNT a byte at a time; 1, older still:
//               56 bytes, the checksum at 48, no files named)
//       12    4 the year closed (the copy is in the folder of that name)
//       16    4 RECCOUNT of the books and of the copy
//       20    4 0
//       24    8 length of RENT.XD, the same in the books and the copy
//       32    8 checksum of the copy's RENT.XD: of the checksums of its
//               blocks of 163 records (the last as long as the file
//               leaves it), in order (Copied::sum)
//       40    8 nonce, fresh for each journal
//       48   32 RENT.XD, then PXMAXREC.XD: device, inode (8 bytes each)
//       80    8 checksum of everything before it
//
// The journal is written under PROPLEX.JCW, synced, then renamed to
// PROPLEX.JCY without replacing a file there, before the first byte of the
// books changes (where the folder cannot be synced after the rename, the
// close fails and removes it again); so a file at PROPLEX.JCY is a whole
// journal or someone else's (an empty one included), which is refused and
// never removed. What a crash leaves at PROPLEX.JCW (nothing yet, or bytes
// that begin as a journal does) is removed at the next start; anything else
// there is left and refused. A whole journal is finished when the books
// are the files it names (device and inode, of the files as opened) and
// every record of them is its copy's record or the zeroed form of it, byte
// by byte (as a write torn at any sector leaves it): each is then zeroed
// from its own bytes, which gives the zeroed form of the copy's. Otherwise,
// or when the copy is no longer the one it names, nothing is touched and
// the journal stays. A torn journal of version 1, written in place by an
// older copy, never began its work and is removed. A file at either name
// owned by neither the user the program runs as nor the owner of RENT.XD is
// another user's: whatever it holds, it is neither used nor removed, and
// stops the close and the start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/filesystem.h"
#include "records/durable.h"

namespace records::close_year {

inline constexpr const char* kJournalName = "PROPLEX.JCY";
// The name the journal is written under before it is renamed into place.
inline constexpr const char* kScratchName = "PROPLEX.JCW";

// The bytes of a record with every amount 0 (+0.0) but MONTHLYRENT.
void zero_amounts(uint8_t* record);

// The copy's RENT.XD as the close knows it from its bytes as they were
// copied (or read): its length and the checksum of each block of 163
// records, so that each block of the books can be told to be the copy's
// just before it is zeroed, without reading the copy again.
class Copied {
 public:
  // The next bytes of the file, from its first on.
  void add(const void* bytes, size_t n);
  int64_t length() const { return length_; }
  size_t blocks() const { return sums_.size() + (in_block_ > 0 ? 1 : 0); }
  uint64_t block_sum(size_t k) const;
  // True when n bytes are block k as it was taken.
  bool same_block(size_t k, const void* bytes, size_t n) const;
  // The journal's checksum of the copy.
  uint64_t sum() const;

 private:
  // The sum a block is taken with, and the copy's sum of their sums.
  static durable::Checksum fresh();
  std::vector<uint64_t> sums_;  // of the whole blocks taken
  durable::Checksum block_ = fresh();
  size_t in_block_ = 0;
  int64_t length_ = 0;
};

// With the copy of the books in the folder `year` made from the bytes
// `copied` took (as they were copied, or as compare_with_copy read them),
// sets every amount of records 1 to RECCOUNT but MONTHLYRENT to 0, in place,
// under the journal; it reads RENT.XD once more and the copy not at all.
// Each block of the books is checked against copied just before it is
// zeroed: at a block that is not the copy's (changed by another hand since
// it was copied) what was zeroed is put back from the copy and the close is
// refused. Throws console::Failure when the disk fails (the next start
// finishes it), when the count file holds no count (read as the menus read
// it), when the books are not copied (their length or a block), or when the
// system gives no random number for the journal's nonce (nonce stands in
// for the system's, for a test).
void close_books(pc::FileSystem& fs, int year, const Copied& copied, const std::function<uint64_t()>& nonce = {});
// The same with the copy there already: refused, nothing written, unless
// the books are the copy (compare_with_copy); the books are read twice and
// the copy once.
void close_books(pc::FileSystem& fs, int year, const std::function<uint64_t()>& nonce = {});

// What the books are to the copy in the folder `year`, from one read of
// each (stopped where it can tell neither): `same` when RENT.XD and
// PXMAXREC.XD are the copy's byte for byte, or missing from both (a close
// cut short after its copy was made, which goes on from there); `closed`
// when the count files are the same and RENT.XD is the copy's with records
// 1 to RECCOUNT zeroed (the year closed already). A file that cannot be read
// is neither. When same, copied holds the copy's RENT.XD as read.
struct Compared {
  bool same = false;
  bool closed = false;
};
Compared compare_with_copy(pc::FileSystem& fs, int year, Copied& copied);

// Finishes a close that was cut short, or removes what a crash left of a
// journal being written; does nothing when there is none. Returns the year
// whose close it finished, else 0. Throws console::Failure (kBadFileFormat)
// when the journal does not fit the books or its copy, or a file at either
// name is not this program's or is another user's (then nothing is
// touched), or when the disk fails.
int recover(pc::FileSystem& fs);

// True when the books are the copy in the folder `year` closed
// (compare_with_copy's closed).
bool closed_from(pc::FileSystem& fs, int year);

// Why a journal of a close cannot be finished here, for one line; empty
// when there is none or it can be. Reads only.
std::string unfinished(pc::FileSystem& fs);

// Why the close may not use or remove what is at name (the year's copy in
// the making): a symbolic link, which it would follow, or a file or folder
// of another user's than the one it runs as and the owner of RENT.XD.
// Empty when it may, or nothing is there.
std::string not_ours(pc::FileSystem& fs, const std::string& name);

}  // namespace records::close_year
