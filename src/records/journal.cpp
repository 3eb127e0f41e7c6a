// The journal's order of writes and syncs. Everything rests on one rule: no
// byte of RENT.XD or PXMAXREC.XD is overwritten, and neither is shortened,
// until its original (and the original length) is in a journal that has
// been synced, and whose name has been synced, and that the next start will
// find whole.
//
// A journal is made under a name of its own (PROPLEX.JW1 or .JW2), synced,
// then renamed to PROPLEX.JN1 or .JN2 without ever replacing a file there,
// and the folder synced. So a file at a journal's name is always one of our
// whole journals, or one the move of a delete or insert is writing over in
// place (it keeps our magic in front), or someone else's.
//
// An update (add, change, a count):
//   1. settle any journal left by a crash (recover);
//   2. open the data files for writing (never emptied, never replaced), so a
//      file that may not be written fails while nothing has changed;
//   3. write the journal: header with the files' identity and their lengths
//      before and after, each region's original bytes and its new bytes
//      (a record's region reaches back over the record before it, which the
//      update leaves as it is: it ties the journal to these books' bytes),
//      checksum; sync it, rename it into place, sync the folder;
//   4. write the data files in place, cut a file to its new length where
//      the update says so (the count file; RENT.XD when an add is taken
//      back), fsync each file written;
//   5. commit: unlink the journal, fsync the folder.
// A failure in 3 removes the journal it made: nothing changed. A failure in
// 4 or 5 undoes the update at once from the journal where the disk allows,
// or else at the next operation or start. A folder sync that fails after
// the unlink is told as what it is: the update stands.
//
// The erase journals no bytes, only what the files were (their lengths, a
// checksum of all their bytes) and where their copy was kept. Once it has
// begun to change them it is carried on to the end; a journal that finds
// the files exactly as they were is dropped and the files kept.
//
// A delete or an insert moves records one place, far more than one journal
// may hold, so it moves them in segments of as many records as fit a
// journal, through the two journal files, written over in place after the
// first time (the sequence number and the nonce-seeded checksum tell a
// whole journal from an older one's bytes in the same file):
//   a. for segment k, if the segment guarded by the journal in k's file
//      (k - 2's) may not be on the disk yet, fsync RENT.XD;
//   b. the journal of sequence k, in the file of k's parity, holds the
//      segment's original bytes, a checksum of the records that move into
//      it, RENT.XD's length before it and where the move stands; sync it
//      (and the first time, rename it into place and sync the folder);
//   c. write the segment's records in place, a piece at a time.
// After the last segment: the count file takes its new count (written, cut;
// the journals hold it before and after), RENT.XD and the count file are
// fsynced, both journals are unlinked, the older first, and the folder
// synced. At any moment the segments not yet synced have whole
// journals: the last one's, and the one before it.
//
// Recovery takes the whole journal with the highest sequence number, and the
// other one too when it is whole and the segment just before, and first asks
// whether the files could be a state of that update: a length the update
// passes through, and in every region the old bytes, the new ones, or a mix
// of the two as a torn write leaves (for a move, the new bytes are the
// records one place on, checked against the journal's checksum of them, and
// the segment before has moved). The bytes decide, not which files they are:
// books copied whole with their journals (cp -a, tar, rsync, a move to
// another disk) settle as the originals would, and other books copied into
// the same files do not fit. A journal that does not fit is never applied
// nor removed: every operation refuses until the user has chosen the books.
// One that fits is undone, or its erase or move finished: restore the
// segments' original bytes and length, carry the move on to the end. A move
// whose journals find every byte as it was before the move began is dropped
// instead.
//
// A journal is whole when its magic, version, length and checksum (over all
// of it, seeded with its own nonce, so stale bytes cannot pass) agree. A
// torn one of ours was never synced whole, so its update never touched the
// data: it is removed. Anything else at a journal's name (an empty file
// included) is someone else's and left alone, and so is a file there owned
// by neither the user nor the owner of RENT.XD, whatever it holds. Recovery
// may be cut short and run again: it only rewrites what the journal says and
// removes it last.
#include "records/journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "console/failure.h"
#include "console/numtext.h"
#include "records/checksum.h"
#include "records/close_year.h"
#include "records/rentrec.h"

namespace records::journal {
namespace {

using console::Failure;

constexpr const char* kDataNames[2] = {"RENT.XD", "PXMAXREC.XD"};
constexpr char kMagic[8] = {'P', 'R', 'O', 'P', 'L', 'E', 'X', 'J'};
// Version 3 binds the journal to its files; 2 summed words, 1 bytes. A
// journal of 1 or 2 left by an older copy is still read and settled as then.
constexpr uint32_t kVersion = 3;
constexpr size_t kOldHeaderSize = 80, kOldRegionHead = 16;
constexpr size_t kHeaderSize = 144;
constexpr size_t kRegionHead = 24, kRegionTail = 16;
constexpr size_t kChecksumSize = 8;
// The largest count line: " 32767 " CR LF.
constexpr size_t kCountLineMax = 9;
// A move's journal also holds the count file's head and its new line.
constexpr int64_t kCountRegion = kRegionHead + 2 * kCountLineMax + kRegionTail;
constexpr int64_t kSegmentRegion = kRegionHead + kRegionTail;
static_assert(kHeaderSize + kCountRegion + kSegmentRegion + int64_t{kDeleteSegment} * kRecordLength + kChecksumSize <=
                  kJournalLimit,
              "a delete's segment fits one journal");
static_assert(kHeaderSize + kCountRegion + kSegmentRegion + int64_t{kDeleteSegment + 1} * kRecordLength +
                      kChecksumSize >
                  kJournalLimit,
              "a delete's segment is as large as a journal allows");
static_assert(kHeaderSize + kCountRegion + 2 * kSegmentRegion + int64_t{kInsertSegment + 1} * kRecordLength +
                      kChecksumSize <=
                  kJournalLimit,
              "an insert's segment fits one journal with the record it puts in");
// The most of a delete's records held in memory at once.
constexpr size_t kPiece = 64 * 1024;
// The largest RECCOUNT, a 16-bit signed integer.
constexpr int32_t kMaxCount = 32767;
// The length of a data file that a journal does not touch.
constexpr int64_t kUntouched = -1;

// A delete moves records down and then writes the count; an insert moves
// them up from the top, puts the record in and writes the count.
enum Kind : uint32_t { kUndo = 1, kErase = 2, kDelete = 3, kInsert = 4 };
// Regions that are no bytes of a data file: the record an insert puts in,
// the folder an erase kept its copy in.
constexpr uint32_t kInsertedRecord = 2, kCopyFolder = 3;
// Region flags: its new bytes are in the journal; its old bytes are only the
// head of the file, and its old checksum is of the whole file. In memory
// only: a region of an older format, which holds no new bytes nor their sum.
constexpr uint32_t kHoldsNew = 1, kWholeFile = 2, kNewUnknown = 1u << 31;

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

bool is_move(uint32_t kind) { return kind == kDelete || kind == kInsert; }

const char* name_of(uint64_t sequence) { return kJournalNames[(sequence + 1) % 2]; }

[[noreturn]] void fail(int err, const std::string& name) { throw console::system_failure(err, name); }
void check(long r, const std::string& name) {
  if (r < 0) fail(static_cast<int>(-r), name);
}

// A file open for the length of one step; closed quietly when a failure leaves early.
class File {
 public:
  File(pc::FileSystem& fs, std::string name, int fd) : fs_(fs), name_(std::move(name)), fd_(fd) { check(fd_, name_); }
  File(pc::FileSystem& fs, const std::string& name, pc::FileSystem::OpenMode mode) : File(fs, name, fs.open(name, mode)) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) fs_.close(fd_);
  }
  int64_t size() {
    int64_t s = fs_.size(fd_);
    check(s, name_);
    return s;
  }
  // n bytes at offset; bytes past the end read as zeros.
  std::string read(int64_t offset, size_t n) {
    std::string out(n, '\0');
    long got = n ? fs_.pread(fd_, out.data(), n, offset) : 0;
    check(got, name_);
    std::fill(out.begin() + got, out.end(), '\0');
    return out;
  }
  // n bytes at offset into buf, zeros past the end.
  void read_into(int64_t offset, char* buf, size_t n) {
    long got = n ? fs_.pread(fd_, buf, n, offset) : 0;
    check(got, name_);
    std::fill(buf + got, buf + n, '\0');
  }
  void write(int64_t offset, const std::string& bytes) { write(offset, bytes.data(), bytes.size()); }
  void write(int64_t offset, const char* bytes, size_t n) {
    if (n == 0) return;
    long w = fs_.pwrite(fd_, bytes, n, offset);
    check(w, name_);
    if (w != static_cast<long>(n)) fail(ENOSPC, name_);  // the disk took only part
  }
  void cut(int64_t length) { check(fs_.truncate(fd_, length), name_); }
  // Which file is open: its device, inode and owner.
  pc::FileInfo info() { return fs_.fstat(fd_); }
  void restrict_to(unsigned perms) { check(fs_.chmod(fd_, perms), name_); }
  void sync() { check(fs_.fsync(fd_), name_); }
  // The bytes and the length made durable, not the times: for a journal, and
  // for RENT.XD between the segments of a delete.
  void datasync() { check(fs_.datasync(fd_), name_); }
  void close() {
    int fd = fd_;
    fd_ = -1;
    check(fs_.close(fd), name_);
  }

 private:
  pc::FileSystem& fs_;
  std::string name_;
  int fd_ = -1;
};

void sync_dir(pc::FileSystem& fs) { check(fs.sync_dir(), "."); }

void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
void put64(std::string& s, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}
uint64_t get64(const std::string& s, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The checksum of a journal, seeded with its nonce and taken in pieces:
// version 1 a byte at a time, later versions in words.
Checksum::Kind sum_kind(uint32_t version) { return version == 1 ? Checksum::kBytes : Checksum::kWords; }

uint64_t checksum(uint32_t version, uint64_t nonce, const char* bytes, size_t n) {
  return records::checksum(sum_kind(version), nonce, bytes, n);
}

uint64_t fresh_nonce() {
  uint64_t n = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device rd;
    n ^= (static_cast<uint64_t>(rd()) << 32) ^ rd();
  } catch (const std::exception&) {
    // The clock alone still tells this journal from an older one.
  }
  return n;
}

// Region checksums are seeded alike in every journal, so that the move's
// journals can share what they say of the count file.
constexpr uint64_t kRegionSeed = 0x50524F504C455852ull;

uint64_t sum_of(const std::string& bytes) { return checksum(kVersion, kRegionSeed, bytes.data(), bytes.size()); }

// The header of a journal of `regions` regions and `total` bytes in all.
std::string header(const Journal& j, uint32_t regions, uint64_t total) {
  std::string out(kHeaderSize, '\0');
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  put32(out, 8, kVersion);
  put32(out, 12, j.kind);
  put64(out, 16, j.nonce);
  put64(out, 24, j.sequence);
  put64(out, 32, static_cast<uint64_t>(j.length[0]));
  put64(out, 40, static_cast<uint64_t>(j.length[1]));
  put32(out, 48, regions);
  put32(out, 52, static_cast<uint32_t>(j.deleted));
  put32(out, 56, static_cast<uint32_t>(j.count));
  put32(out, 60, static_cast<uint32_t>(j.first));
  put32(out, 64, static_cast<uint32_t>(j.segment));
  put32(out, 68, j.id);
  put64(out, 72, total);
  for (int f = 0; f < 2; ++f) {
    const size_t at = 80 + 24 * static_cast<size_t>(f);
    put64(out, at, j.device[f]);
    put64(out, at + 8, j.inode[f]);
    put64(out, at + 16, static_cast<uint64_t>(j.after[f]));
  }
  return out;
}

void append_region_head(std::string& out, const Region& r, size_t old_length) {
  size_t at = out.size();
  out.resize(at + kRegionHead);
  put32(out, at, r.file);
  put32(out, at + 4, static_cast<uint32_t>(old_length));
  put64(out, at + 8, static_cast<uint64_t>(r.offset));
  put32(out, at + 16, r.fresh_length);
  put32(out, at + 20, r.flags);
}

void append_region_tail(std::string& out, uint64_t old_sum, uint64_t new_sum) {
  size_t at = out.size();
  out.resize(at + kRegionTail);
  put64(out, at, old_sum);
  put64(out, at + 8, new_sum);
}

size_t region_size(const Region& r) {
  return kRegionHead + r.bytes.size() + ((r.flags & kHoldsNew) ? r.fresh.size() : 0) + kRegionTail;
}

void append_region(std::string& out, const Region& r) {
  append_region_head(out, r, r.bytes.size());
  out += r.bytes;
  if (r.flags & kHoldsNew) out += r.fresh;
  append_region_tail(out, r.old_sum, r.new_sum);
}

void append_checksum(std::string& out, uint64_t sum) {
  out.resize(out.size() + kChecksumSize);
  put64(out, out.size() - kChecksumSize, sum);
}

// A region whose bytes and new bytes the journal holds in full.
Region held_region(uint32_t file, int64_t offset, std::string old, std::string fresh) {
  Region r{file, offset, std::move(old), std::move(fresh)};
  r.fresh_length = static_cast<uint32_t>(r.fresh.size());
  r.flags = kHoldsNew;
  r.old_sum = sum_of(r.bytes);
  r.new_sum = sum_of(r.fresh);
  return r;
}

std::string encode(const Journal& j) {
  std::vector<Region> all = j.regions;
  if (!j.copy.empty()) all.push_back(held_region(kCopyFolder, 0, "", j.copy));
  size_t total = kHeaderSize + kChecksumSize;
  for (const Region& r : all) total += region_size(r);
  std::string out = header(j, static_cast<uint32_t>(all.size()), total);
  out.reserve(total);
  for (const Region& r : all) append_region(out, r);
  append_checksum(out, checksum(kVersion, j.nonce, out.data(), out.size()));
  return out;
}

// What is at a journal's or scratch name: nothing, one of ours whole or torn
// (at a scratch name: what a crash left of one), someone else's file, a
// journal of a later version, or a file of another user's.
enum class Found { kNone, kWhole, kTorn, kForeign, kLater, kOthers };

// Whose files at the journal's names count: the running user's, and those of
// the owner of RENT.XD (a user who keeps the books of someone else's folder).
// Asked only when a file is there, as a crash leaves one.
class Owners {
 public:
  explicit Owners(pc::FileSystem& fs) : fs_(fs) {}
  bool allow(uint32_t uid) const {
    if (!known_) {
      const pc::FileInfo rent = fs_.stat(kDataNames[kRentData]);
      user_ = fs_.user();
      books_ = rent.exists;
      books_owner_ = rent.owner;
      known_ = true;
    }
    return uid == user_ || (books_ && uid == books_owner_);
  }

 private:
  pc::FileSystem& fs_;
  mutable bool known_ = false, books_ = false;
  mutable uint32_t user_ = 0, books_owner_ = 0;
};

// Opens the file at a journal's or scratch name for reading: kNone, kForeign
// (a folder, a FIFO, a device) or kOthers with nothing open; else kWhole with
// fd set. owner is whose the file is; a file we may not read is refused by its owner first.
Found open_at_name(pc::FileSystem& fs, const char* name, const Owners& owners, int& fd, uint32_t& owner) {
  fd = fs.open(name, pc::FileSystem::kRead);
  if (fd == -ENOENT) return Found::kNone;
  if (fd < 0) {
    const pc::FileInfo info = fs.stat(name);
    owner = info.owner;
    if (info.exists && !owners.allow(owner)) return Found::kOthers;
    if (fd == -EISDIR || fd == -ENXIO) return Found::kForeign;
    check(fd, name);
  }
  owner = fs.fstat(fd).owner;  // the file read, whatever is at its name by now
  if (owners.allow(owner)) return Found::kWhole;
  fs.close(fd);
  return Found::kOthers;
}

// Where a region may lie: the records of the largest books and the one an
// insert puts past them, the count file's line. A journal saying more is
// not one of ours, so no journal leads recovery far past the books.
constexpr int64_t kRentRegionEnd = int64_t{kMaxCount + 2} * kRecordLength;
constexpr int64_t kLengthLimit = int64_t{1} << 40;

bool region_in_bounds(const Region& r, int64_t size) {
  const int64_t end = r.file == kRentData ? kRentRegionEnd : kCountLineMax + 2 * kJournalLimit;
  if (r.offset < 0 || r.offset > (r.file == kRentData ? end : int64_t{kCountLineMax})) return false;
  return size <= end - r.offset && int64_t{r.fresh_length} <= end - r.offset;
}

// The regions of a journal of the first two formats: file, length, offset,
// the original bytes. The bytes each update wrote are not in them.
bool read_old_regions(const std::string& all, size_t end, uint32_t regions, Journal& j) {
  size_t at = kOldHeaderSize;
  for (uint32_t i = 0; i < regions; ++i) {
    if (end - at < kOldRegionHead) return false;
    Region r{get32(all, at), static_cast<int64_t>(get64(all, at + 8)), {}};
    size_t n = get32(all, at + 4);
    if (end - at - kOldRegionHead < n) return false;
    if (r.file == kInsertedRecord && j.kind == kInsert && n == kRecordLength && j.record.empty()) {
      j.record = all.substr(at + kOldRegionHead, n);
    } else {
      if (r.file > 1 || j.length[r.file] < 0 || !region_in_bounds(r, static_cast<int64_t>(n)) ||
          r.offset + static_cast<int64_t>(n) > j.length[r.file])
        return false;
      r.bytes = all.substr(at + kOldRegionHead, n);
      r.flags = kNewUnknown;
      j.regions.push_back(std::move(r));
    }
    at += kOldRegionHead + n;
  }
  return at == end;
}

bool read_regions(const std::string& all, size_t end, uint32_t regions, Journal& j) {
  size_t at = kHeaderSize;
  for (uint32_t i = 0; i < regions; ++i) {
    if (end - at < kRegionHead) return false;
    Region r{get32(all, at), static_cast<int64_t>(get64(all, at + 8)), {}};
    const size_t n = get32(all, at + 4);
    r.fresh_length = get32(all, at + 16);
    r.flags = get32(all, at + 20);
    const size_t held = (r.flags & kHoldsNew) ? r.fresh_length : 0;
    if ((r.flags & ~(kHoldsNew | kWholeFile)) != 0 || end - at - kRegionHead < n + held + kRegionTail) return false;
    r.bytes = all.substr(at + kRegionHead, n);
    r.fresh = all.substr(at + kRegionHead + n, held);
    r.old_sum = get64(all, at + kRegionHead + n + held);
    r.new_sum = get64(all, at + kRegionHead + n + held + 8);
    at += kRegionHead + n + held + kRegionTail;
    if (r.file == kInsertedRecord && j.kind == kInsert && held == kRecordLength && j.record.empty()) {
      j.record = r.fresh;
    } else if (r.file == kCopyFolder && j.kind == kErase && held > 0 && j.copy.empty()) {
      j.copy = r.fresh;
    } else if (r.file <= 1 && j.length[r.file] >= 0 && region_in_bounds(r, static_cast<int64_t>(n)) &&
               (n == 0 || r.offset + static_cast<int64_t>(n) <= j.length[r.file]) &&
               r.offset + int64_t{r.fresh_length} <= std::max(j.after[r.file], int64_t{0})) {
      // Old bytes lie within the file's length before, new ones within its length after.
      j.regions.push_back(std::move(r));
    } else {
      return false;
    }
  }
  return at == end;
}

// The header's fields, each within what the program writes: lengths of a
// file or -1, a move's numbers within the largest books and a journal's
// room, and the journal at the name of its sequence number's parity.
bool sane_header(const Journal& j, const char* name) {
  for (int file : {kRentData, kCountData}) {
    if (j.length[file] < kUntouched || j.length[file] > kLengthLimit) return false;
    if (j.version == kVersion && (j.after[file] < kUntouched || j.after[file] > kLengthLimit ||
                                  (j.after[file] == kUntouched) != (j.length[file] == kUntouched)))
      return false;
  }
  // A move takes one journal a segment, at most one a record.
  if (j.sequence < 1 || j.sequence > uint64_t{kMaxCount} + 2 || std::strcmp(name_of(j.sequence), name) != 0)
    return false;
  switch (j.kind) {
    case kUndo: return true;
    case kErase: return j.length[kRentData] >= 0 && j.length[kCountData] >= 0;
    case kDelete:
    case kInsert: break;
    default: return false;
  }
  const bool insert = j.kind == kInsert;
  return j.deleted >= 1 && j.deleted <= j.count && j.count <= kMaxCount - (insert ? 1 : 0) && j.segment >= 1 &&
         int64_t{j.segment} * kRecordLength <= 2 * kJournalLimit && j.first >= j.deleted - (insert ? 1 : 0) &&
         j.first <= j.count && j.length[kRentData] >= 0;
}

// A move's journal says of the count what its header says: the count file
// takes the line of the count after the move, and RENT.XD reaches at least
// to the last record the move writes.
bool move_agrees(const Journal& j) {
  if (!is_move(j.kind) || j.version < kVersion) return true;
  const bool insert = j.kind == kInsert;
  const int64_t reach = int64_t{j.count + (insert ? 1 : 0)} * kRecordLength;
  if (j.after[kRentData] < std::max(j.length[kRentData], reach)) return false;
  const std::string line = count_line(insert ? j.count + 1 : std::max(j.count - 1, 0));
  for (const Region& r : j.regions)
    if (r.file == kCountData && (r.flags & kWholeFile))
      return r.fresh == line && j.after[kCountData] == static_cast<int64_t>(line.size());
  return false;  // every move's journal holds the count file
}

// Reads the file at a journal's name: none, one of ours whole or torn, or
// someone else's. Ours are renamed into place whole and keep their header
// when written over, so a file too short to name its format is not ours.
// Every size is checked before it is used.
Found read_journal(pc::FileSystem& fs, const char* name, const Owners& owners, Journal& j, uint32_t& owner) {
  int fd = -1;
  if (Found at = open_at_name(fs, name, owners, fd, owner); at != Found::kWhole) return at;
  File f(fs, name, fd);
  const int64_t size = f.size();
  std::string head = f.read(0, static_cast<size_t>(std::min<int64_t>(size, kHeaderSize)));
  if (head.size() < 12 || std::memcmp(head.data(), kMagic, sizeof kMagic) != 0) return Found::kForeign;
  const uint32_t version = get32(head, 8);
  if (version > kVersion) return Found::kLater;
  if (version < 1) return Found::kForeign;
  const size_t header_size = version == kVersion ? kHeaderSize : kOldHeaderSize;
  if (head.size() < header_size) return Found::kTorn;
  const uint64_t total = get64(head, 72);
  if (total < header_size + kChecksumSize || total > static_cast<uint64_t>(size) ||
      total > static_cast<uint64_t>(2 * kJournalLimit))
    return Found::kTorn;
  std::string all = f.read(0, static_cast<size_t>(total));
  f.close();
  j.version = version;
  j.nonce = get64(all, 16);
  const size_t end = static_cast<size_t>(total) - kChecksumSize;
  if (get64(all, end) != checksum(version, j.nonce, all.data(), end)) return Found::kTorn;
  j.kind = get32(all, 12);
  j.sequence = get64(all, 24);
  j.length[0] = static_cast<int64_t>(get64(all, 32));
  j.length[1] = static_cast<int64_t>(get64(all, 40));
  j.deleted = static_cast<int32_t>(get32(all, 52));
  j.count = static_cast<int32_t>(get32(all, 56));
  j.first = static_cast<int32_t>(get32(all, 60));
  j.segment = static_cast<int32_t>(get32(all, 64));
  j.id = get32(all, 68);
  if (version == kVersion) {
    for (int file = 0; file < 2; ++file) {
      const size_t at = 80 + 24 * static_cast<size_t>(file);
      j.device[file] = get64(all, at);
      j.inode[file] = get64(all, at + 8);
      j.after[file] = static_cast<int64_t>(get64(all, at + 16));
    }
  }
  const uint32_t regions = get32(all, 48);
  // A checksum that holds over a body this program would not write: not ours after all.
  if (!sane_header(j, name)) return Found::kForeign;
  const bool body = version == kVersion ? read_regions(all, end, regions, j) : read_old_regions(all, end, regions, j);
  return body && (j.kind != kInsert || j.record.size() == kRecordLength) && move_agrees(j) ? Found::kWhole
                                                                                        : Found::kForeign;
}

// What is at a journal's scratch name: nothing, what a crash left of one of
// ours (kTorn: nothing yet, or bytes that begin as ours do), someone else's
// file, or another user's.
Found scratch_at(pc::FileSystem& fs, const char* name, const Owners& owners, uint32_t& owner) {
  int fd = -1;
  if (Found at = open_at_name(fs, name, owners, fd, owner); at != Found::kWhole) return at;
  File f(fs, name, fd);
  const int64_t size = f.size();
  std::string head = f.read(0, static_cast<size_t>(std::min<int64_t>(size, sizeof kMagic)));
  return std::memcmp(head.data(), kMagic, head.size()) == 0 ? Found::kTorn : Found::kForeign;
}

// A new file at a journal's scratch name; what a crash left there of ours first goes.
int open_scratch(pc::FileSystem& fs, const char* name) {
  int fd = fs.open(name, pc::FileSystem::kCreateNew);
  uint32_t owner = 0;
  if (fd == -EEXIST && scratch_at(fs, name, Owners(fs), owner) == Found::kTorn) {
    check(fs.unlink(name), name);
    fd = fs.open(name, pc::FileSystem::kCreateNew);
  }
  return fd;
}

// The permission bits a journal may have: it holds bytes of the books, so
// nobody may read it who may not read them.
unsigned journal_perms(pc::FileSystem& fs, const char* name) {
  unsigned perms = 0666;
  for (const char* data : kDataNames)
    if (pc::FileInfo info = fs.stat(data); info.exists && !info.is_dir) perms &= info.perms;
  return perms & fs.stat(name).perms;  // never wider than the umask made it
}

// Writes the journal whole under its scratch name, then renames it into
// place and makes the name durable. A failure removes what it made, where
// the disk allows.
void write_journal(pc::FileSystem& fs, const Journal& j) {
  const char* name = name_of(j.sequence);
  const char* scratch = kScratchNames[(j.sequence + 1) % 2];
  std::string bytes = encode(j);
  File f(fs, scratch, open_scratch(fs, scratch));
  bool renamed = false;
  try {
    f.restrict_to(journal_perms(fs, scratch));
    f.write(0, bytes);
    f.sync();
    f.close();
    check(fs.rename_new(scratch, name), name);
    renamed = true;
    sync_dir(fs);
  } catch (const Failure&) {
    fs.unlink(renamed ? name : scratch);
    fs.sync_dir();
    throw;
  }
}

void remove_journal(pc::FileSystem& fs, const char* name) {
  int r = fs.unlink(name);
  if (r != -ENOENT) check(r, name);
}

// The data files an update writes, open for writing: created when missing, never emptied.
class DataFiles {
 public:
  DataFiles(pc::FileSystem& fs, bool rent, bool count) {
    if (rent) files_[kRentData] = std::make_unique<File>(fs, kDataNames[kRentData], pc::FileSystem::kReadWriteCreate);
    if (count)
      files_[kCountData] = std::make_unique<File>(fs, kDataNames[kCountData], pc::FileSystem::kReadWriteCreate);
  }
  bool has(int file) const { return files_[file] != nullptr; }
  File& operator[](int file) { return *files_[file]; }
  void close() {
    for (auto& f : files_)
      if (f) f->close();
  }

 private:
  std::unique_ptr<File> files_[2];
};

// Notes which file the journal guards: the one open, whatever is at its name by now.
void bind(Journal& j, int file, File& open) {
  const pc::FileInfo info = open.info();
  j.device[file] = info.device;
  j.inode[file] = info.inode;
}

// Checksum of a file's bytes from `from` to its end, read in pieces.
uint64_t sum_from(File& f, const std::string& head) {
  Checksum sum(sum_kind(kVersion), kRegionSeed);
  sum.add(head.data(), head.size());
  const int64_t size = f.size();
  std::string piece;
  for (int64_t at = static_cast<int64_t>(head.size()); at < size; at += static_cast<int64_t>(kPiece)) {
    piece = f.read(at, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), size - at)));
    sum.add(piece.data(), piece.size());
  }
  return sum.value();
}

// What a file was, for an update that rewrites it from its start (the count
// file, an erase): its head as far as `fresh` reaches, a checksum of all of
// it, and the bytes it takes.
Region whole_file(File& f, uint32_t file, std::string fresh) {
  const int64_t size = f.size();
  Region r{file, 0, f.read(0, static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(fresh.size())))),
           std::move(fresh)};
  r.fresh_length = static_cast<uint32_t>(r.fresh.size());
  r.flags = kWholeFile | kHoldsNew;
  r.old_sum = sum_from(f, r.bytes);
  r.new_sum = sum_of(r.fresh);
  return r;
}

// Puts back what an undo or move journal saved: the original bytes, then the lengths.
void restore(DataFiles& files, const Journal& j) {
  for (const Region& r : j.regions)
    if (!(r.flags & kWholeFile)) files[static_cast<int>(r.file)].write(r.offset, r.bytes);
  for (int file : {kRentData, kCountData}) {
    // A move's count is written once, at its end, which recovery then writes again.
    if (j.length[file] == kUntouched || !files.has(file) || (is_move(j.kind) && file == kCountData)) continue;
    if (files[file].size() > j.length[file]) files[file].cut(j.length[file]);
    files[file].sync();
  }
}

// The count file holding RECCOUNT n: written and cut to its line, not synced.
void put_count(File& count, int n) {
  std::string line = count_line(n);
  count.write(0, line);
  count.cut(static_cast<int64_t>(line.size()));
}
void write_count(File& count, int n) {
  put_count(count, n);
  count.sync();
}

void erase_data(DataFiles& files) {
  write_count(files[kCountData], 0);
  files[kRentData].cut(0);
  files[kRentData].sync();
}

// One segment of a move: the destination records lo to hi. A delete's
// segment takes the records one place on, an insert's the records one place
// back; the last step of an insert puts its record in at its place.
struct Step {
  int lo = 0, hi = 0;
  bool put_record = false;
};

// The segment of j's move that starts at `first`; false when the move is done.
bool step_at(const Journal& j, int first, Step& s) {
  if (j.kind == kDelete) {
    if (first > j.count) return false;
    s = {first, std::min(j.count, first + j.segment - 1), false};
    return true;
  }
  if (first < j.deleted - 1) return false;
  if (first == j.deleted - 1) {
    s = {j.deleted, j.deleted, true};
    return true;
  }
  s = {std::max(j.deleted, first - j.segment + 1) + 1, first + 1, false};
  return true;
}

// Where the segment after s begins.
int next_first(const Journal& j, const Step& s) { return j.kind == kDelete ? s.hi + 1 : s.lo - 2; }

int64_t offset_of(int record) { return static_cast<int64_t>(record - 1) * kRecordLength; }

// The count file's region of a move's journals: what it was and the line it takes.
const Region* count_region(const Journal& j) {
  for (const Region& r : j.regions)
    if (r.file == kCountData && (r.flags & kWholeFile)) return &r;
  return nullptr;
}

// Adds n zero bytes to a checksum.
void add_zeros(Checksum& sum, int64_t n) {
  static const char zeros[512] = {};
  for (; n > 0; n -= static_cast<int64_t>(sizeof zeros))
    sum.add(zeros, static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(sizeof zeros))));
}

// n bytes of f at `at`, zeros where they lie at or past `end`.
std::string read_before(File& f, int64_t at, size_t n, int64_t end) {
  std::string out = at < end ? f.read(at, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), end - at)))
                             : std::string();
  out.resize(n, '\0');
  return out;
}

// The two journal files of a move, kept open and written over in place from
// one segment to the next: a name that is already durable needs no folder
// sync, and the sequence number and the nonce tell a whole journal from what
// an older one left in the same file. The first journal of each name is
// written under its scratch name and renamed into place.
class Slots {
 public:
  explicit Slots(pc::FileSystem& fs) : fs_(fs) {}
  // j written whole into the file of its sequence number's parity and
  // synced; its segment region holds the `region` bytes of RENT.XD at `at`
  // that s overwrites, RENT.XD being `length` long.
  void write(const Journal& j, const Step& s, File& rent, int64_t length) {
    const int i = static_cast<int>((j.sequence + 1) % 2);
    File& f = open(i);
    const int64_t at = offset_of(s.lo);
    const int64_t span = offset_of(s.hi + 1) - at;
    const size_t region = at < length ? static_cast<size_t>(std::min(span, length - at)) : 0;
    const bool with_record = j.kind == kInsert;
    const Region* count = count_region(j);
    Region segment{kRentData, at, {}};
    segment.fresh_length = static_cast<uint32_t>(span);
    const uint64_t total = kHeaderSize + (with_record ? kSegmentRegion + kRecordLength : 0) +
                           (count ? region_size(*count) : 0) + kSegmentRegion + region + kChecksumSize;
    std::string head = header(j, 1 + (with_record ? 1 : 0) + (count ? 1 : 0), total);
    if (with_record) append_region(head, held_region(kInsertedRecord, 0, "", j.record));
    if (count) append_region(head, *count);
    append_region_head(head, segment, region);

    // The records that move into the segment, checksummed as they are read:
    // a delete's are the segment's own bytes one record on, then the record
    // after it; an insert's the record before it, then the segment's bytes.
    Checksum sum(sum_kind(kVersion), j.nonce), old_sum(sum_kind(kVersion), kRegionSeed),
        new_sum(sum_kind(kVersion), kRegionSeed);
    int64_t new_left = span;
    if (s.put_record) {
      new_sum.add(j.record.data(), j.record.size());
      new_left = 0;
    } else if (j.kind == kInsert) {
      std::string before = read_before(rent, at - kRecordLength, kRecordLength, length);
      new_sum.add(before.data(), before.size());
      new_left -= kRecordLength;
    }
    char* b = buf_.get();
    std::memcpy(b, head.data(), head.size());
    size_t held = head.size();
    int64_t written = 0;
    for (size_t done = 0; done < region;) {
      const size_t n = std::min(kPiece, region - done);
      rent.read_into(at + static_cast<int64_t>(done), b + held, n);
      old_sum.add(b + held, n);
      if (!s.put_record) {
        // A delete takes in none of its first record; an insert none of its last.
        const int64_t from = j.kind == kDelete ? std::max<int64_t>(0, kRecordLength - static_cast<int64_t>(done)) : 0;
        const int64_t take = std::min<int64_t>(static_cast<int64_t>(n) - std::min<int64_t>(from, n), new_left);
        if (from < static_cast<int64_t>(n) && take > 0) {
          new_sum.add(b + held + from, static_cast<size_t>(take));
          new_left -= take;
        }
      }
      held += n;
      done += n;
      if (done < region) {
        sum.add(b, held);
        f.write(written, b, held);
        written += static_cast<int64_t>(held);
        held = 0;
      }
    }
    if (j.kind == kDelete && !s.put_record && new_left > 0) {
      if (region == static_cast<size_t>(span)) {
        std::string after = read_before(rent, at + span, kRecordLength, length);
        new_sum.add(after.data(), after.size());
        new_left -= kRecordLength;
      }
    }
    add_zeros(new_sum, new_left);  // past the end, records read as zero bytes
    std::string tail;
    append_region_tail(tail, old_sum.value(), new_sum.value());
    std::memcpy(b + held, tail.data(), tail.size());
    held += tail.size();
    sum.add(b, held);
    const uint64_t value = sum.value();
    for (size_t k = 0; k < kChecksumSize; ++k) b[held + k] = static_cast<char>(value >> (8 * k));
    f.write(written, b, held + kChecksumSize);
    f.datasync();
    if (!named_[i]) {
      check(fs_.rename_new(kScratchNames[i], kJournalNames[i]), kJournalNames[i]);
      named_[i] = true;
      sync_dir(fs_);
    }
  }
  void close() {
    for (auto& f : files_)
      if (f) f->close();
  }
  // Room for a piece of records, and for a journal's header and regions around one.
  char* buffer() { return buf_.get(); }

 private:
  File& open(int i) {
    if (files_[i]) return *files_[i];
    if (fs_.stat(kJournalNames[i]).exists) {
      // Left by the move that recovery carries on: written over in place.
      files_[i] = std::make_unique<File>(fs_, kJournalNames[i], pc::FileSystem::kReadWrite);
      named_[i] = true;
      return *files_[i];
    }
    files_[i] = std::make_unique<File>(fs_, kScratchNames[i], open_scratch(fs_, kScratchNames[i]));
    named_[i] = false;
    files_[i]->restrict_to(journal_perms(fs_, kScratchNames[i]));
    return *files_[i];
  }

  pc::FileSystem& fs_;
  std::unique_ptr<File> files_[2];
  bool named_[2] = {false, false};  // at its journal's name, and that name durable
  std::unique_ptr<char[]> buf_{new char[kPiece + 2048]};
};

// Moves the records of j's move from the segment that starts at j.first to
// the end, then writes the count. When `journalled`, j is the whole journal
// on the disk of that segment; every other segment gets its own, in the file
// of its sequence number's parity.
//
// A journal is written over only once the segment it guards is synced, so
// RENT.XD is synced before every second journal rather than after every
// segment: between the two, the journals of both unsynced segments are whole,
// and recovery restores both (see settle). Returns the last sequence number.
uint64_t move_records(Slots& slots, File& rent, File& count, Journal j, bool journalled) {
  const int64_t record = kRecordLength;
  int64_t length = journalled ? j.length[kRentData] : rent.size();
  bool unsynced[2] = {false, false};  // a segment guarded by that file's journal may not be on the disk
  char* buf = slots.buffer();
  // Later journals say what this one says of the count file, and nothing more.
  std::vector<Region> kept;
  if (const Region* c = count_region(j)) kept.push_back(*c);
  j.regions = kept;
  Step s;
  for (int first = j.first; step_at(j, first, s); first = next_first(j, s)) {
    const int64_t at = offset_of(s.lo);
    const int64_t span = offset_of(s.hi + 1) - at;
    if (!journalled) {
      j.sequence += 1;
      j.nonce = fresh_nonce();
      j.first = first;
      j.length[kRentData] = length;
      if (unsynced[(j.sequence + 1) % 2]) {
        rent.datasync();
        unsynced[0] = unsynced[1] = false;
      }
      slots.write(j, s, rent, length);
    }
    journalled = false;
    if (s.put_record) {
      rent.write(at, j.record);
    } else if (j.kind == kDelete) {
      // Each piece reads the records one place on, which no earlier piece has written.
      for (int64_t done = 0; done < span;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), span - done));
        rent.read_into(at + done + record, buf, n);
        rent.write(at + done, buf, n);
        done += static_cast<int64_t>(n);
      }
    } else {
      // From the top down: each piece reads the records one place back, which no earlier piece has written.
      for (int64_t left = span; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), left));
        left -= static_cast<int64_t>(n);
        rent.read_into(at + left - record, buf, n);
        rent.write(at + left, buf, n);
      }
    }
    unsynced[(j.sequence + 1) % 2] = true;
    length = std::max(length, at + span);
  }
  const int n = j.kind == kDelete ? std::max(j.count - 1, 0) : j.count + 1;
  if (kept.empty()) {
    if (unsynced[0] || unsynced[1]) rent.sync();
    write_count(count, n);
  } else {
    // The journals hold the count file as it was and as it is to be, so it
    // may change before the records are on the disk; written first, the two
    // syncs then cost the file system one commit of its own log, not two.
    put_count(count, n);
    if (unsynced[0] || unsynced[1]) rent.sync();
    count.sync();
  }
  return j.sequence;
}

// Removes the journals up to `sequence`, the older first: a journal left
// alone must be the last, never one whose segment a later one moved on from.
// Once they are gone the update stands, so a folder that then fails to sync
// is told as that.
void remove_journals(pc::FileSystem& fs, uint64_t sequence) {
  if (sequence > 1) remove_journal(fs, name_of(sequence - 1));
  remove_journal(fs, name_of(sequence));
}
void sync_after_commit(pc::FileSystem& fs) {
  if (int r = fs.sync_dir(); r < 0) throw console::system_failure(-r, kFolderAfterCommit);
}
void commit(pc::FileSystem& fs, uint64_t sequence) {
  remove_journals(fs, sequence);
  sync_after_commit(fs);
}

// Two whole journals of one move, one segment apart: both segments may be
// unsynced, so both are restored and the move goes on from the older.
bool same_move(const Journal& older, const Journal& newer) {
  Step s;
  return is_move(older.kind) && older.kind == newer.kind && older.version == newer.version &&
         older.sequence + 1 == newer.sequence && older.id == newer.id && older.deleted == newer.deleted &&
         older.count == newer.count && older.segment == newer.segment && older.record == newer.record &&
         step_at(older, older.first, s) && next_first(older, s) == newer.first;
}

// ---- Does a journal fit the files beside it? ----

// The data files as recovery finds them, opened for reading as needed.
class Seen {
 public:
  explicit Seen(pc::FileSystem& fs) : fs_(fs) {}
  // False when the file is not there, or is no file.
  bool open(int file) {
    if (files_[file]) return true;
    const int fd = fs_.open(kDataNames[file], pc::FileSystem::kRead);
    if (fd == -ENOENT || fd == -EISDIR || fd == -ENXIO) return false;
    files_[file] = std::make_unique<File>(fs_, kDataNames[file], fd);
    info_[file] = files_[file]->info();  // the file read, whatever is at its name by now
    length_[file] = files_[file]->size();
    return true;
  }
  const pc::FileInfo& info(int file) const { return info_[file]; }
  int64_t length(int file) const { return length_[file]; }
  File& operator[](int file) { return *files_[file]; }

 private:
  pc::FileSystem& fs_;
  std::unique_ptr<File> files_[2];
  pc::FileInfo info_[2];
  int64_t length_[2] = {0, 0};
};

// The bytes a byte of a region may hold after a crash: the old one, the new
// one, or (past the old length, where a torn write left a hole) a zero.
bool mixes(const std::string& seen, const std::string& old, const std::string& fresh, size_t old_end) {
  for (size_t i = 0; i < seen.size(); ++i) {
    const char c = seen[i];
    if (i < old.size() && c == old[i]) continue;
    if (i < fresh.size() && c == fresh[i]) continue;
    if (i >= old_end && c == '\0') continue;
    return false;
  }
  return true;
}

// A region of a whole file (the count file, or RENT.XD of an erase): the
// file as it was, its head maybe rewritten; or cut to the new bytes, or a
// mix of them and the old head.
bool whole_fits(Seen& seen, int file, const Region& r, int64_t before, bool& untouched) {
  const int64_t length = seen.length(file);
  const size_t h = r.bytes.size();
  if (length == before) {
    std::string head = seen[file].read(0, h);
    if (!mixes(head, r.bytes, r.fresh, h)) return false;
    untouched = untouched && head == r.bytes;
    return sum_from(seen[file], r.bytes) == r.old_sum;
  }
  untouched = false;
  if (length > std::max<int64_t>(before, static_cast<int64_t>(r.fresh.size()))) return false;
  if (length > static_cast<int64_t>(r.fresh.size()) && length > static_cast<int64_t>(h)) return false;
  return mixes(seen[file].read(0, static_cast<size_t>(length)), r.bytes, r.fresh, static_cast<size_t>(before));
}

// A region that the journal holds old and new bytes of.
bool bytes_fit(Seen& seen, int file, const Region& r, bool& untouched) {
  const int64_t length = seen.length(file);
  const size_t span = std::max(r.bytes.size(), r.fresh.size());
  const size_t there = r.offset < length ? static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(span), length - r.offset)) : 0;
  std::string now = there ? seen[file].read(r.offset, there) : std::string();
  untouched = untouched && now.size() >= r.bytes.size() && now.compare(0, r.bytes.size(), r.bytes) == 0;
  // An older format's region: what its update wrote there is not known, so any bytes may be it.
  return (r.flags & kNewUnknown) || mixes(now, r.bytes, r.fresh, r.bytes.size());
}

// n bytes at `at` as the segment region of `j` held them, zeros outside it.
std::string held_at(const Journal& j, int64_t at, size_t n) {
  std::string out(n, '\0');
  for (const Region& r : j.regions) {
    if (r.file != kRentData || (r.flags & kWholeFile)) continue;
    for (size_t i = 0; i < n; ++i) {
      const int64_t k = at + static_cast<int64_t>(i) - r.offset;
      if (k >= 0 && k < static_cast<int64_t>(r.bytes.size())) out[i] = r.bytes[static_cast<size_t>(k)];
    }
  }
  return out;
}

// The records that j's segment takes in, from its own bytes and the record
// next to it (held by `next`, the journal after it, or else on the disk).
// False when they cannot be what the journal says it moves.
bool segment_fresh(Seen& seen, const Journal& j, const Journal* next, Region& r) {
  Step s;
  if (!step_at(j, j.first, s) || !seen.open(kRentData)) return false;
  const int64_t at = offset_of(s.lo), span = offset_of(s.hi + 1) - at;
  const int64_t before = j.length[kRentData];
  const int64_t region = at < before ? std::min(span, before - at) : 0;
  const bool sum_held = !(r.flags & kNewUnknown);  // an older format's holds none
  if (r.offset != at || static_cast<int64_t>(r.bytes.size()) != region || (sum_held && r.fresh_length != span))
    return false;
  auto beside = [&](int64_t from) {
    if (next) return held_at(*next, from, kRecordLength);
    const int64_t end = std::min(before, seen.length(kRentData));
    return read_before(seen[kRentData], from, kRecordLength, end);
  };
  std::string fresh;
  if (s.put_record) {
    fresh = j.record;
  } else if (j.kind == kDelete) {
    fresh = r.bytes.substr(std::min<size_t>(r.bytes.size(), kRecordLength));
    if (region == span) fresh += beside(at + span);
  } else {
    fresh = beside(at - kRecordLength) + r.bytes.substr(0, static_cast<size_t>(std::min(region, span - kRecordLength)));
  }
  fresh.resize(static_cast<size_t>(span), '\0');
  if (sum_held && sum_of(fresh) != r.new_sum) return false;
  r.fresh = std::move(fresh);
  r.flags &= ~kNewUnknown;
  return true;
}

// Whether the segment before j's (a delete's lower one, an insert's higher
// one) has moved: the record next to j's segment holds the record that the
// segment's own bytes begin (a delete) or end (an insert) with. True for the
// first segment of a move.
bool moved_before(Seen& seen, const Journal& j) {
  Step s;
  if (!step_at(j, j.first, s) || !seen.open(kRentData)) return false;
  if (j.first == (j.kind == kDelete ? j.deleted : j.count)) return true;
  const int64_t at = offset_of(s.lo), span = offset_of(s.hi + 1) - at;
  const int64_t beside = j.kind == kDelete ? at - kRecordLength : at + span;
  const int64_t own = j.kind == kDelete ? at : at + span - kRecordLength;
  return read_before(seen[kRentData], beside, kRecordLength, seen.length(kRentData)) == held_at(j, own, kRecordLength);
}

enum class Fit { kNo, kAsBefore, kYes };

// What a journal of an older format leaves out and its update implies: each
// file's length after it, or for an add or change the most it can reach.
// Their pieces were whole records and count lines: a record at RENT.XD's end
// makes it a record longer, the count file is cut to its line (at most
// kCountLineMax, or where the region of its cut begins).
void complete_old(Journal& j) {
  for (int file : {kRentData, kCountData}) j.after[file] = j.length[file];
  if (j.kind == kErase) {
    j.after[kRentData] = 0;
    j.after[kCountData] = static_cast<int64_t>(count_line(0).size());
    return;
  }
  if (is_move(j.kind)) {
    j.after[kRentData] = std::max(j.length[kRentData], offset_of(j.count + (j.kind == kInsert ? 2 : 1)));
    return;
  }
  if (j.length[kRentData] != kUntouched) {
    bool held = false;
    for (const Region& r : j.regions)
      if (r.file == kRentData) {
        held = true;
        j.after[kRentData] = std::max(j.after[kRentData], r.offset + kRecordLength);
      }
    if (!held) j.after[kRentData] += kRecordLength;  // the record went at the end: none of its bytes were there
  }
  if (j.length[kCountData] != kUntouched) {
    j.after[kCountData] = std::max<int64_t>(j.length[kCountData], kCountLineMax);
    for (const Region& r : j.regions)
      if (r.file == kCountData && r.offset > 0) j.after[kCountData] = r.offset;
  }
}

// An erase of an older format holds no bytes, only the files' lengths: they
// are as long as they were and the count's line is not written yet; or the
// count file begins with the line of 0 (cut to it or not yet), RENT.XD as
// long as it was or cut.
bool old_erase_fits(Seen& seen, const Journal& j, bool& untouched) {
  const std::string zero = count_line(0);
  const int64_t count = seen.length(kCountData), rent = seen.length(kRentData);
  const bool begun = count >= static_cast<int64_t>(zero.size()) && seen[kCountData].read(0, zero.size()) == zero;
  if (!begun) return count == j.length[kCountData] && rent == j.length[kRentData];
  untouched = false;
  return count == j.length[kCountData] || count == static_cast<int64_t>(zero.size());
}

// The count file beside a move of an older format, whose journals hold none
// of it: the line of the count the header gives; or, once the move's last
// segment is done, the line of the count after it, or a write torn between.
bool old_move_count_fits(Seen& seen, const Journal& newest, bool& untouched) {
  if (!seen.open(kCountData) || seen.length(kCountData) > static_cast<int64_t>(kCountLineMax)) return false;
  const std::string was = count_line(newest.count);
  const std::string line = count_line(newest.kind == kDelete ? std::max(newest.count - 1, 0) : newest.count + 1);
  const std::string now = seen[kCountData].read(0, static_cast<size_t>(seen.length(kCountData)));
  if (now == was) return true;
  untouched = false;
  Step s;
  const bool last = step_at(newest, newest.first, s) && !step_at(newest, next_first(newest, s), s);
  return last && now.size() >= std::min(was.size(), line.size()) && mixes(now, was, line, was.size());
}

// Whether the files could be a state of j's update: a length it passes
// through (from `lowest` on, for a move's RENT.XD), every region old, new or
// torn between. `next` is the journal of the segment after j's. Which files
// they are (device and inode) counts for nothing: books copied with their
// journals settle as the originals would, and other bytes copied into the
// same files are told by their bytes.
bool fits_one(Seen& seen, Journal j, const Journal* next, bool after_older, int64_t lowest, bool& untouched) {
  if (is_move(j.kind)) {
    bool segment = false;
    for (Region& r : j.regions)
      if (r.file == kRentData && !(r.flags & kWholeFile)) {
        if (segment || !segment_fresh(seen, j, next, r)) return false;
        segment = true;
      }
    Step s;
    if (!segment && (!step_at(j, j.first, s) || j.length[kRentData] > offset_of(s.lo))) return false;
    // The segment before may not be on the disk yet when its journal is the older of a pair.
    if (!after_older && !moved_before(seen, j)) return false;
  }
  for (int file : {kRentData, kCountData}) {
    if (j.length[file] == kUntouched) continue;
    if (!seen.open(file)) return false;
    const int64_t length = seen.length(file), before = j.length[file], after = j.after[file];
    const int64_t low = file == kRentData && is_move(j.kind) ? lowest : before;
    if (j.kind == kErase && file == kRentData) {
      if (length != before && length != after) return false;
    } else if (length < std::min(low, after) || length > std::max(before, after)) {
      return false;
    }
    untouched = untouched && length == low;
    for (const Region& r : j.regions) {
      if (static_cast<int>(r.file) != file) continue;
      const bool ok = (r.flags & kWholeFile) ? whole_fits(seen, file, r, before, untouched) : bytes_fit(seen, file, r, untouched);
      if (!ok) return false;
    }
  }
  if (j.kind == kErase && j.version < kVersion) return old_erase_fits(seen, j, untouched);
  return true;
}

// Whether the files fit the journal (and the one of the segment before it).
//
// A journal of format 3 holds each region's old bytes and new ones (for a
// move's segment, a checksum of the records that move into it), the files'
// lengths before and after, and the count file's head and a checksum of all
// of it. The older formats hold each region's old bytes and the lengths
// before the update only, so recovery checks what follows from them: the
// lengths the update passes through; for a move, the segment's old bytes or
// the records one place on (worked out from those bytes and the record
// beside them), that the segment before has moved, and that the count file
// holds the count before the move (or after its last segment); for an
// erase, the lengths and whether the count file begins with 0. What they
// cannot tell: the bytes an add or change wrote (any bytes at its record may
// be them, so other books of the same lengths are undone at that record),
// whether the books an erase finds as long as they were are the books it
// erased (it is then dropped, and the files kept), and for a move the
// records past its segment.
Fit fits(pc::FileSystem& fs, const Journal& j, const Journal* older) {
  Seen seen(fs);
  bool untouched = true;
  const int64_t lowest = older ? std::min(older->length[kRentData], j.length[kRentData]) : j.length[kRentData];
  if (!fits_one(seen, j, nullptr, older != nullptr, lowest, untouched)) return Fit::kNo;
  if (older && !fits_one(seen, *older, &j, false, lowest, untouched)) return Fit::kNo;
  if (is_move(j.kind) && j.version < kVersion && !old_move_count_fits(seen, j, untouched)) return Fit::kNo;
  const uint64_t first = older ? older->sequence : j.sequence;
  return untouched && first == 1 ? Fit::kAsBefore : Fit::kYes;
}

// What recovery finds at the journals' names.
struct Findings {
  Journal found[2];
  Found state[2] = {Found::kNone, Found::kNone};
  int best = -1;      // the journal to settle, or -1
  bool pair = false;  // the other is the segment before it, to settle too
  Fit fit = Fit::kYes;
  Refused refused;    // why the books are to be left alone, if they are
  int other() const { return best < 0 ? -1 : 1 - best; }
};

Refused refused_at(Found state, const char* name, uint32_t owner) {
  Refused r;
  r.why = state == Found::kOthers ? Refusal::kAnotherUsers
          : state == Found::kLater ? Refusal::kLaterFormat
                                   : Refusal::kForeign;
  r.name = name;
  r.owner = owner;
  return r;
}

// What a journal that the books do not fit was of, and what the books show of it.
Refused of_other_files(pc::FileSystem& fs, const Journal& j, const char* name) {
  Refused r;
  r.why = Refusal::kOtherFiles;
  r.name = name;
  r.update = j.kind == kErase ? Update::kErase : j.kind == kDelete ? Update::kDelete
             : j.kind == kInsert ? Update::kInsert : Update::kUndo;
  r.unit = j.deleted;
  r.units = j.count;
  r.copy = j.copy;
  Seen seen(fs);
  r.same_files = j.version == kVersion;
  for (int file : {kRentData, kCountData})
    if (j.length[file] != kUntouched)
      r.same_files = r.same_files && seen.open(file) && seen.info(file).device == j.device[file] &&
                     seen.info(file).inode == j.inode[file];
  r.half_moved = is_move(j.kind) && j.first != (j.kind == kDelete ? j.deleted : j.count) && moved_before(seen, j);
  return r;
}

// Reads the journals and the scratch names and judges them, changing
// nothing: a disk that cannot be read throws.
Findings look(pc::FileSystem& fs) {
  Findings f;
  const Owners owners(fs);
  uint32_t owner = 0;
  for (int i = 0; i < 2; ++i) {
    f.state[i] = read_journal(fs, kJournalNames[i], owners, f.found[i], owner);
    if (f.state[i] != Found::kNone && f.state[i] != Found::kWhole && f.state[i] != Found::kTorn) {
      f.refused = refused_at(f.state[i], kJournalNames[i], owner);
      return f;
    }
    if (f.state[i] == Found::kWhole && f.found[i].version < kVersion) complete_old(f.found[i]);
  }
  // Someone else's file at a scratch name would stop an update half-way.
  for (const char* scratch : kScratchNames)
    if (Found s = scratch_at(fs, scratch, owners, owner); s == Found::kForeign || s == Found::kOthers) {
      f.refused = refused_at(s, scratch, owner);
      return f;
    }
  for (int i = 0; i < 2; ++i)
    if (f.state[i] == Found::kWhole && (f.best < 0 || f.found[i].sequence > f.found[f.best].sequence)) f.best = i;
  if (f.best < 0) return f;
  const int other = f.other();
  f.pair = f.state[other] == Found::kWhole && same_move(f.found[other], f.found[f.best]);
  f.fit = fits(fs, f.found[f.best], f.pair ? &f.found[other] : nullptr);
  if (f.fit == Fit::kNo) f.refused = of_other_files(fs, f.found[f.best], kJournalNames[f.best]);
  return f;
}

// The same; throws, changing nothing, when the books are to be left alone:
// EEXIST for a file that is not ours, kJournalOfAnotherUser for another
// user's, kJournalOfOtherFiles for a journal of other files.
Findings judged(pc::FileSystem& fs) {
  Findings f = look(fs);
  switch (f.refused.why) {
    case Refusal::kNone: return f;
    case Refusal::kAnotherUsers: fail(kJournalOfAnotherUser, f.refused.name);
    case Refusal::kOtherFiles: fail(kJournalOfOtherFiles, f.refused.name);
    case Refusal::kForeign:
    case Refusal::kLaterFormat: break;
  }
  fail(EEXIST, f.refused.name);
}

Settled finished(uint32_t kind, bool dropped) {
  switch (kind) {
    case kErase: return dropped ? Settled::kEraseDropped : Settled::kErased;
    case kDelete: return dropped ? Settled::kDeleteDropped : Settled::kDeleted;
    case kInsert: return dropped ? Settled::kInsertDropped : Settled::kInserted;
    default: return Settled::kUndone;
  }
}

// Settles what an update left.
Recovery settle(pc::FileSystem& fs) {
  Findings f = judged(fs);
  bool removed = false;
  // A torn journal, or the journal of a segment already done, goes first.
  for (int i = 0; i < 2; ++i)
    if (i != f.best && !(f.pair && i == f.other()) && f.state[i] != Found::kNone) {
      remove_journal(fs, kJournalNames[i]);
      removed = true;
    }
  const Owners owners(fs);
  uint32_t owner = 0;
  for (const char* scratch : kScratchNames)
    if (scratch_at(fs, scratch, owners, owner) == Found::kTorn) {
      remove_journal(fs, scratch);
      removed = true;
    }
  if (f.best < 0) {
    if (removed) sync_dir(fs);
    return {};
  }
  const Journal& j = f.found[f.best];
  Recovery out{finished(j.kind, f.fit == Fit::kAsBefore && j.kind != kUndo), j.copy};
  if (f.fit == Fit::kAsBefore && j.kind != kUndo) {
    // Nothing of it reached the files: they stay as they were.
    commit(fs, j.sequence);
    return out;
  }
  uint64_t last = j.sequence;
  {
    DataFiles files(fs, j.kind != kUndo || j.length[kRentData] != kUntouched,
                    j.kind != kUndo || j.length[kCountData] != kUntouched);
    if (j.kind == kErase) {
      erase_data(files);
    } else {
      if (f.pair) restore(files, f.found[f.other()]);
      restore(files, j);
      if (is_move(j.kind)) {
        Journal from = f.pair ? f.found[f.other()] : j;
        if (from.version < kVersion) {
          // Carried on under journals of this format, which name their files.
          from.version = kVersion;
          for (int file : {kRentData, kCountData}) bind(from, file, files[file]);
          from.after[kRentData] = std::max(files[kRentData].size(), offset_of(from.count + (from.kind == kInsert ? 2 : 1)));
          from.length[kCountData] = files[kCountData].size();
          from.regions = {whole_file(files[kCountData], kCountData,
                                     count_line(from.kind == kDelete ? std::max(from.count - 1, 0) : from.count + 1))};
          from.after[kCountData] = static_cast<int64_t>(from.regions[0].fresh.size());
        }
        Slots slots(fs);
        last = move_records(slots, files[kRentData], files[kCountData], from, true);
        slots.close();
      }
    }
    files.close();
  }
  commit(fs, last);
  return out;
}

// Settles after a failure, if the disk lets it. A failure here is not the one to tell.
Recovery settle_quietly(pc::FileSystem& fs) {
  try {
    return settle(fs);
  } catch (const Failure&) {
    return {};
  }
}

}  // namespace

std::string count_line(int n) { return console::num_text(static_cast<int64_t>(n)) + " \r\n"; }

Refused refusal(pc::FileSystem& fs) { return look(fs).refused; }

void seal(std::string& journal) {
  if (journal.size() < kOldHeaderSize + kChecksumSize) return;
  const uint32_t version = get32(journal, 8);
  if (version < 1 || version > kVersion) return;
  const size_t end = journal.size() - kChecksumSize;
  put64(journal, end, checksum(version, get64(journal, 16), journal.data(), end));
}

Recovery recover(pc::FileSystem& fs) {
  close_year::recover(fs);  // a year's close cut short is finished first
  return settle(fs);
}

void update(pc::FileSystem& fs, const std::vector<Piece>& pieces, int64_t count_length, int64_t rent_length) {
  settle(fs);
  const int64_t cut_to[2] = {rent_length, count_length};
  bool uses[2] = {rent_length >= 0, count_length >= 0};
  for (const Piece& p : pieces) uses[p.file] = true;
  auto files = std::make_unique<DataFiles>(fs, uses[kRentData], uses[kCountData]);
  Journal j;
  j.nonce = fresh_nonce();
  for (int file : {kRentData, kCountData}) {
    if (!uses[file]) {
      j.length[file] = kUntouched;
      continue;
    }
    bind(j, file, (*files)[file]);
    j.length[file] = j.after[file] = (*files)[file].size();
  }
  for (const Piece& p : pieces) {
    File& f = (*files)[p.file];
    const int64_t before = j.length[p.file];
    // A record's region reaches back over the record before it, which stays
    // as it is: the journal then tells these books from others of the length.
    const int64_t from = p.file == kRentData ? std::max<int64_t>(0, p.offset - kRecordLength) : p.offset;
    const int64_t end = p.offset + static_cast<int64_t>(p.bytes.size());
    std::string old = from < std::min(end, before) ? f.read(from, static_cast<size_t>(std::min(end, before) - from)) : "";
    std::string fresh = (from < p.offset ? f.read(from, static_cast<size_t>(p.offset - from)) : "") + p.bytes;
    j.regions.push_back(held_region(p.file, from, std::move(old), std::move(fresh)));
    j.after[p.file] = std::max(j.after[p.file], end);
  }
  for (int file : {kRentData, kCountData}) {
    // What a cut takes off is journalled as a region the update leaves empty.
    const int64_t to = cut_to[file], was = j.length[file];
    if (to < 0) continue;
    if (to < was)
      j.regions.push_back(held_region(file, to, (*files)[file].read(to, static_cast<size_t>(was - to)), ""));
    j.after[file] = to;
  }
  // Only what a start will read back as one of ours.
  for (const Region& r : j.regions)
    if (!region_in_bounds(r, static_cast<int64_t>(r.bytes.size()))) fail(EFBIG, kDataNames[r.file]);
  write_journal(fs, j);
  try {
    for (const Piece& p : pieces) (*files)[p.file].write(p.offset, p.bytes);
    for (int file : {kRentData, kCountData})
      if (cut_to[file] >= 0) (*files)[file].cut(cut_to[file]);
    for (int file : {kRentData, kCountData})
      if (uses[file]) (*files)[file].sync();
    files->close();
    remove_journals(fs, j.sequence);
  } catch (const Failure&) {
    files.reset();
    // Undone now if the disk lets us, else by the next operation or start.
    settle_quietly(fs);
    throw;
  }
  sync_after_commit(fs);
}

void erase(pc::FileSystem& fs, const std::string& copy) {
  settle(fs);
  auto files = std::make_unique<DataFiles>(fs, true, true);
  Journal j;
  j.kind = kErase;
  j.nonce = fresh_nonce();
  j.copy = copy;
  for (int file : {kRentData, kCountData}) {
    bind(j, file, (*files)[file]);
    j.length[file] = (*files)[file].size();
  }
  j.regions.push_back(whole_file((*files)[kRentData], kRentData, ""));
  j.regions.push_back(whole_file((*files)[kCountData], kCountData, count_line(0)));
  j.after[kRentData] = 0;
  j.after[kCountData] = static_cast<int64_t>(count_line(0).size());
  try {
    write_journal(fs, j);
    erase_data(*files);
    files->close();
    remove_journals(fs, j.sequence);
  } catch (const Failure&) {
    files.reset();
    // Once it has begun to change the files the erase is carried on: here if
    // the disk lets us. Otherwise the failure told is the one that stopped it.
    if (settle_quietly(fs).what != Settled::kErased) throw;
    return;
  }
  sync_after_commit(fs);
}

namespace {

// Runs the move j describes from its start. Once the first segment's journal
// is on the disk and the move has begun, it is finished, as for the erase.
void run_move(pc::FileSystem& fs, Journal j) {
  auto files = std::make_unique<DataFiles>(fs, true, true);
  j.sequence = 0;  // the first segment's journal is 1
  j.first = j.kind == kDelete ? j.deleted : j.count;
  j.id = static_cast<uint32_t>(fresh_nonce());
  for (int file : {kRentData, kCountData}) bind(j, file, (*files)[file]);
  const std::string line = count_line(j.kind == kDelete ? std::max(j.count - 1, 0) : j.count + 1);
  j.length[kCountData] = (*files)[kCountData].size();
  j.after[kCountData] = static_cast<int64_t>(line.size());
  j.after[kRentData] = std::max((*files)[kRentData].size(), offset_of(j.count + (j.kind == kInsert ? 2 : 1)));
  j.regions = {whole_file((*files)[kCountData], kCountData, line)};
  auto slots = std::make_unique<Slots>(fs);
  try {
    const uint64_t last = move_records(*slots, (*files)[kRentData], (*files)[kCountData], j, false);
    slots->close();
    files->close();
    remove_journals(fs, last);
  } catch (const Failure&) {
    slots.reset();
    files.reset();
    const Settled done = settle_quietly(fs).what;
    if (done != Settled::kDeleted && done != Settled::kInserted) throw;
    return;
  }
  sync_after_commit(fs);
}

}  // namespace

void delete_record(pc::FileSystem& fs, int n, int count, int segment) {
  settle(fs);
  if (n < 1 || n > count || count > kMaxCount || segment < 1) return;
  Journal j;
  j.kind = kDelete;
  j.deleted = n;
  j.count = count;
  j.segment = std::min(segment, kDeleteSegment);  // no journal past its limit
  run_move(fs, j);
}

bool insert_record(pc::FileSystem& fs, const std::string& record, int n, int count, int segment) {
  settle(fs);
  if (n < 1 || n > count + 1 || count >= kMaxCount || segment < 1 || record.size() != kRecordLength) return false;
  if (n == count + 1) {
    // Nothing moves: the record and the count as one update, as an add.
    std::string line = count_line(count + 1);
    update(fs, {{kRentData, offset_of(n), record}, {kCountData, 0, line}}, static_cast<int64_t>(line.size()));
    return true;
  }
  Journal j;
  j.kind = kInsert;
  j.deleted = n;
  j.count = count;
  j.segment = std::min(segment, kInsertSegment);  // no journal past its limit
  j.record = record;
  run_move(fs, j);
  return true;
}

}  // namespace records::journal
