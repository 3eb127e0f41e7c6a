// The journal's order of writes and syncs. Everything rests on one rule: no
// byte of RENT.XD or PXMAXREC.XD is overwritten, and neither is shortened,
// until its original (and the original length) is in a journal that has
// been synced, and whose name has been synced, and that the next start will
// find whole.
//
// An update (add, change, a count):
//   1. settle any journal left by a crash (recover);
//   2. open the data files for writing (never emptied, never replaced), so a
//      file that may not be written fails while nothing has changed;
//   3. create the journal under a free name (never over a file that is
//      there), no more readable than the books; write it in one write:
//      header, the original bytes of every region about to be overwritten
//      or cut, checksum; fsync it, close it, fsync the folder;
//   4. write the data files in place, cut the count file to its new length,
//      fsync each file written;
//   5. commit: unlink the journal, fsync the folder.
// A failure in 3 removes the journal it made: nothing changed. A failure in
// 4 or 5 undoes the update at once from the journal where the disk allows,
// or else at the next operation or start.
//
// The erase journals no bytes: once its journal is synced the erase is
// decided, and recovery carries it out again (count 0, RENT.XD cut to 0).
//
// A delete moves every later record one place down, far more than one
// journal may hold, so it moves them in segments of as many records as fit
// a journal, through the two journal files, made once at its start and then
// written over in place (the sequence number and the nonce-seeded checksum
// tell a whole journal from an older one's bytes in the same file):
//   0. create PROPLEX.JN1 and, for more than one segment, PROPLEX.JN2;
//   a. for segment k, if the segment guarded by the journal in k's file
//      (k - 2's) may not be on the disk yet, fsync RENT.XD;
//   b. the journal of sequence k, in the file of k's parity, holds the
//      segment's original bytes, RENT.XD's length before it and where the
//      move stands; fsync it (and the folder, the first time only). It is
//      written in pieces; in a file just made, the first piece, which holds
//      the header, is synced before the others, so that a crash can never
//      leave a file of ours that does not begin with our magic;
//   c. write the segment's records in place, a piece at a time.
// After the last segment: fsync RENT.XD, the count file takes count - 1
// (written, cut, synced), both journals are unlinked, the older first, and
// the folder synced. Of 32,767 records, deleting record 1 takes 13 segments:
// 15 journal syncs (two of them for the headers of the two new files), 7 of
// RENT.XD, 1 of the count file and 2 of the folder.
// At any moment the segments not yet synced have whole journals: the last
// one's, and the one before it.
// Recovery takes the whole journal with the highest sequence number, and
// the other one too when it is whole and the segment just before (removing
// it otherwise: torn, or a finished segment's); puts the segments' original
// bytes and length back (so the records they read from are whole again) and
// carries the move on from the first of them to the end: once its first
// journal is synced a delete is always finished, never undone.
//
// A journal is whole when its magic, version, length and checksum (over all
// of it, seeded with its own nonce, so stale bytes cannot pass) agree. A
// torn one was never synced whole, so its update never touched the data:
// it is removed. A file at a journal's name without our magic and version is
// someone else's: it is left alone and every operation refuses until it is
// moved away. Recovery may be cut short and run again: it only rewrites what
// the journal says and removes the journal last.
#include "records/journal.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "console/failure.h"
#include "console/numtext.h"
#include "records/close_year.h"
#include "records/rentrec.h"

namespace records::journal {
namespace {

using console::Failure;

constexpr const char* kDataNames[2] = {"RENT.XD", "PXMAXREC.XD"};
constexpr char kMagic[8] = {'P', 'R', 'O', 'P', 'L', 'E', 'X', 'J'};
// Version 2 sums words rather than bytes; a journal of version 1 left by an
// older copy is still read and settled.
constexpr uint32_t kVersion = 2;
constexpr size_t kHeaderSize = 80;
constexpr size_t kRegionHead = 16;
constexpr size_t kChecksumSize = 8;
static_assert(kHeaderSize + kRegionHead + int64_t{kDeleteSegment} * kRecordLength + kChecksumSize <= kJournalLimit,
              "a delete's segment fits one journal");
static_assert(kHeaderSize + kRegionHead + int64_t{kDeleteSegment + 1} * kRecordLength + kChecksumSize > kJournalLimit,
              "a delete's segment is as large as a journal allows");
static_assert(kHeaderSize + 2 * kRegionHead + int64_t{kInsertSegment + 1} * kRecordLength + kChecksumSize <=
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
// The region of an insert's journal that holds the record it puts in.
constexpr uint32_t kInsertedRecord = 2;

struct Region {
  uint32_t file = 0;
  int64_t offset = 0;
  std::string bytes;
};

struct Journal {
  uint32_t version = kVersion;
  uint32_t kind = kUndo;
  uint64_t nonce = 0;
  uint64_t sequence = 1;
  int64_t length[2] = {0, 0};
  // A move: the record deleted (or the place inserted at), RECCOUNT before
  // it, where this segment starts (a delete: its first destination; an
  // insert: the highest record it moves up), records per segment.
  int32_t deleted = 0, count = 0, first = 0, segment = 0;
  uint32_t id = 0;  // the same in every journal of one move
  std::string record;  // an insert's record to put in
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
    long w = fs_.pwrite(fd_, bytes, n, offset);
    check(w, name_);
    if (w != static_cast<long>(n)) fail(ENOSPC, name_);  // the disk took only part
  }
  void cut(int64_t length) { check(fs_.truncate(fd_, length), name_); }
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

// The checksum of a journal, seeded with its nonce and taken in pieces.
// Version 1 runs a byte at a time; version 2 runs four lanes of 8-byte words,
// many times faster over a delete's megabytes.
class Checksum {
 public:
  Checksum(uint32_t version, uint64_t nonce) : version_(version) {
    if (version_ == 1) {
      lane_[0] = 14695981039346656037ull ^ nonce;
    } else {
      for (int i = 0; i < 4; ++i) lane_[i] = nonce + kLaneSeed * static_cast<uint64_t>(i + 1);
    }
  }
  void add(const char* bytes, size_t n) {
    total_ += n;
    if (version_ == 1) {
      for (size_t i = 0; i < n; ++i) lane_[0] = (lane_[0] ^ static_cast<uint8_t>(bytes[i])) * 1099511628211ull;
      return;
    }
    while (n > 0) {
      if (held_ == 0 && n >= sizeof block_) {
        round(bytes);
        bytes += sizeof block_;
        n -= sizeof block_;
        continue;
      }
      size_t k = std::min(n, sizeof block_ - held_);
      std::memcpy(block_ + held_, bytes, k);
      held_ += k;
      bytes += k;
      n -= k;
      if (held_ == sizeof block_) {
        round(block_);
        held_ = 0;
      }
    }
  }
  uint64_t value() const {
    if (version_ == 1) return lane_[0];
    uint64_t h = total_;
    for (uint64_t lane : lane_) h = mix(h ^ lane);
    for (size_t i = 0; i < held_; ++i) h = mix(h ^ static_cast<uint8_t>(block_[i]));
    return h;
  }

 private:
  static constexpr uint64_t kLaneSeed = 0x9E3779B97F4A7C15ull;
  static constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;
  static uint64_t word(const char* p) {
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, p, 8);
    } else {
      for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
    }
    return v;
  }
  static uint64_t mix(uint64_t h) {
    h = (h ^ (h >> 33)) * kPrime2;
    return (h ^ (h >> 29)) * kPrime1;
  }
  void round(const char* p) {
    for (int i = 0; i < 4; ++i) lane_[i] = std::rotl(lane_[i] + word(p + 8 * i) * kPrime2, 31) * kPrime1;
  }

  uint32_t version_;
  uint64_t lane_[4] = {};
  char block_[32] = {};
  size_t held_ = 0;
  uint64_t total_ = 0;
};

uint64_t checksum(uint32_t version, uint64_t nonce, const char* bytes, size_t n) {
  Checksum c(version, nonce);
  c.add(bytes, n);
  return c.value();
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
  return out;
}

void append_region_head(std::string& out, uint32_t file, size_t length, int64_t offset) {
  size_t at = out.size();
  out.resize(at + kRegionHead);
  put32(out, at, file);
  put32(out, at + 4, static_cast<uint32_t>(length));
  put64(out, at + 8, static_cast<uint64_t>(offset));
}

void append_checksum(std::string& out, uint64_t sum) {
  out.resize(out.size() + kChecksumSize);
  put64(out, out.size() - kChecksumSize, sum);
}

std::string encode(const Journal& j) {
  size_t total = kHeaderSize + kChecksumSize;
  for (const Region& r : j.regions) total += kRegionHead + r.bytes.size();
  std::string out = header(j, static_cast<uint32_t>(j.regions.size()), total);
  out.reserve(total);
  for (const Region& r : j.regions) {
    append_region_head(out, r.file, r.bytes.size(), r.offset);
    out += r.bytes;
  }
  append_checksum(out, checksum(kVersion, j.nonce, out.data(), out.size()));
  return out;
}

enum class Found { kNone, kWhole, kTorn, kForeign };

// Reads the file at a journal's name: none, one of ours whole or torn, or someone else's.
Found read_journal(pc::FileSystem& fs, const char* name, Journal& j) {
  int fd = fs.open(name, pc::FileSystem::kRead);
  if (fd == -ENOENT) return Found::kNone;
  if (fd == -EISDIR || fd == -ENXIO) return Found::kForeign;  // a folder, a FIFO, a device
  File f(fs, name, fd);
  const int64_t size = f.size();
  std::string head = f.read(0, static_cast<size_t>(std::min<int64_t>(size, kHeaderSize)));
  // What a crash leaves of a journal being written: nothing, or the start of its magic.
  if (head.size() < sizeof kMagic)
    return std::memcmp(head.data(), kMagic, head.size()) == 0 ? Found::kTorn : Found::kForeign;
  if (std::memcmp(head.data(), kMagic, sizeof kMagic) != 0) return Found::kForeign;
  if (head.size() < 12) return Found::kTorn;
  const uint32_t version = get32(head, 8);
  if (version != 1 && version != kVersion) return Found::kForeign;  // a format this program cannot read
  if (head.size() < kHeaderSize) return Found::kTorn;
  const uint64_t total = get64(head, 72);
  if (total < kHeaderSize + kChecksumSize || total > static_cast<uint64_t>(size) ||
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
  const uint32_t regions = get32(all, 48);
  size_t at = kHeaderSize;
  for (uint32_t i = 0; i < regions; ++i) {
    if (end - at < kRegionHead) return Found::kForeign;
    Region r{get32(all, at), static_cast<int64_t>(get64(all, at + 8)), {}};
    size_t n = get32(all, at + 4);
    if (end - at - kRegionHead < n) return Found::kForeign;
    if (r.file == kInsertedRecord && j.kind == kInsert && n == kRecordLength && j.record.empty()) {
      j.record = all.substr(at + kRegionHead, n);
      at += kRegionHead + n;
      continue;
    }
    if (r.file > 1 || r.offset < 0 || j.length[r.file] < 0) return Found::kForeign;
    r.bytes = all.substr(at + kRegionHead, n);
    j.regions.push_back(std::move(r));
    at += kRegionHead + n;
  }
  // A checksum that holds over a body this program would not write: not ours after all.
  bool sane = at == end && j.length[0] >= kUntouched && j.length[1] >= kUntouched &&
              (j.kind == kUndo || j.kind == kErase ||
               (j.kind == kDelete && j.deleted >= 1 && j.deleted <= j.count && j.first >= j.deleted &&
                j.first <= j.count && j.segment >= 1 && j.length[kRentData] >= 0) ||
               (j.kind == kInsert && j.deleted >= 1 && j.deleted <= j.count && j.count < kMaxCount &&
                j.first >= j.deleted - 1 && j.first <= j.count && j.segment >= 1 && j.length[kRentData] >= 0 &&
                j.record.size() == kRecordLength));
  return sane ? Found::kWhole : Found::kForeign;
}

// Creates the journal under its name, writes it whole, and makes it and its
// name durable. A failure removes what it made, where the disk allows.
void write_journal(pc::FileSystem& fs, const Journal& j) {
  const char* name = name_of(j.sequence);
  std::string bytes = encode(j);
  // It holds bytes of the books: nobody may read it who may not read them.
  unsigned perms = 0666;
  for (const char* data : kDataNames)
    if (pc::FileInfo info = fs.stat(data); info.exists && !info.is_dir) perms &= info.perms;
  File f(fs, name, pc::FileSystem::kCreateNew);
  try {
    f.restrict_to(perms & fs.stat(name).perms);  // never wider than the umask made it
    f.write(0, bytes);
    f.sync();
    f.close();
    sync_dir(fs);
  } catch (const Failure&) {
    fs.unlink(name);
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

// Puts back what an undo or delete journal saved: the original bytes, then the lengths.
void restore(DataFiles& files, const Journal& j) {
  for (const Region& r : j.regions) files[static_cast<int>(r.file)].write(r.offset, r.bytes);
  for (int file : {kRentData, kCountData}) {
    if (j.length[file] == kUntouched) continue;
    if (files[file].size() > j.length[file]) files[file].cut(j.length[file]);
    files[file].sync();
  }
}

void write_count(File& count, int n) {
  std::string line = count_line(n);
  count.write(0, line);
  count.cut(static_cast<int64_t>(line.size()));
  count.sync();
}

void erase_data(DataFiles& files) {
  write_count(files[kCountData], 0);
  files[kRentData].cut(0);
  files[kRentData].sync();
}

// The two journal files of a delete, kept open and written over in place
// from one segment to the next: a name that is already durable needs no
// folder sync, and the sequence number and the nonce tell a whole journal
// from what an older one left in the same file.
class Slots {
 public:
  explicit Slots(pc::FileSystem& fs) : fs_(fs) {}
  // j written whole into the file of its sequence number's parity and synced;
  // its one region is `region` bytes of RENT.XD at `offset` (none when 0).
  void write(const Journal& j, File& rent, int64_t offset, size_t region) {
    const int i = static_cast<int>((j.sequence + 1) % 2);
    File& f = open(i);
    const bool with_record = j.kind == kInsert;
    const uint64_t total = kHeaderSize + (with_record ? kRegionHead + kRecordLength : 0) +
                           (region ? kRegionHead + region : 0) + kChecksumSize;
    Checksum sum(kVersion, j.nonce);
    std::string head = header(j, (region ? 1 : 0) + (with_record ? 1 : 0), total);
    if (with_record) {
      append_region_head(head, kInsertedRecord, kRecordLength, 0);
      head += j.record;
    }
    if (region) append_region_head(head, kRentData, region, offset);
    char* b = buf_.get();
    std::memcpy(b, head.data(), head.size());
    size_t held = head.size();
    int64_t at = 0;
    for (size_t done = 0; done < region;) {
      const size_t n = std::min(kPiece, region - done);
      rent.read_into(offset + static_cast<int64_t>(done), b + held, n);
      held += n;
      done += n;
      if (done < region) {
        sum.add(b, held);
        f.write(at, b, held);
        // A new file's later pieces may reach the disk before its first: its
        // header goes first, so that what a crash leaves begins as ours.
        if (at == 0 && fresh_[i]) f.datasync();
        fresh_[i] = false;
        at += static_cast<int64_t>(held);
        held = 0;
      }
    }
    sum.add(b, held);
    const uint64_t value = sum.value();
    for (size_t k = 0; k < kChecksumSize; ++k) b[held + k] = static_cast<char>(value >> (8 * k));
    f.write(at, b, held + kChecksumSize);
    f.datasync();
    fresh_[i] = false;
    if (!named_) {
      sync_dir(fs_);
      named_ = true;
    }
  }
  // Both files are made at the start of a delete, so that one folder sync makes both names durable.
  void make_both() {
    open(0);
    open(1);
  }
  void close() {
    for (auto& f : files_)
      if (f) f->close();
  }
  // Room for a piece of records, and for a journal's header and checksum around one.
  char* buffer() { return buf_.get(); }

 private:
  File& open(int i) {
    if (files_[i]) return *files_[i];
    const char* name = kJournalNames[i];
    int fd = fs_.open(name, pc::FileSystem::kCreateNew);
    if (fd == -EEXIST) {
      // Left by the delete that recovery carries on: written over, its name synced again once.
      files_[i] = std::make_unique<File>(fs_, name, pc::FileSystem::kReadWrite);
      named_ = false;
      return *files_[i];
    }
    files_[i] = std::make_unique<File>(fs_, name, fd);
    named_ = false;
    fresh_[i] = true;
    // It holds bytes of the books: nobody may read it who may not read them.
    unsigned perms = 0666;
    for (const char* data : kDataNames)
      if (pc::FileInfo info = fs_.stat(data); info.exists && !info.is_dir) perms &= info.perms;
    files_[i]->restrict_to(perms & fs_.stat(name).perms);  // never wider than the umask made it
    return *files_[i];
  }

  pc::FileSystem& fs_;
  std::unique_ptr<File> files_[2];
  bool named_ = false;                // both names are durable
  bool fresh_[2] = {false, false};    // made by this run, nothing of it synced yet
  std::unique_ptr<char[]> buf_{new char[kHeaderSize + 2 * kRegionHead + kRecordLength + kPiece + kChecksumSize]};
};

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
  Step s;
  for (int first = j.first; step_at(j, first, s); first = next_first(j, s)) {
    const int64_t at = (s.lo - 1) * record;
    const int64_t span = (s.hi - s.lo + 1) * record;
    if (!journalled) {
      j.sequence += 1;
      j.nonce = fresh_nonce();
      j.first = first;
      j.length[kRentData] = length;
      if (unsynced[(j.sequence + 1) % 2]) {
        rent.datasync();
        unsynced[0] = unsynced[1] = false;
      }
      slots.write(j, rent, at, at < length ? static_cast<size_t>(std::min(span, length - at)) : 0);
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
  if (unsynced[0] || unsynced[1]) rent.sync();
  write_count(count, j.kind == kDelete ? std::max(j.count - 1, 0) : j.count + 1);
  return j.sequence;
}

// Removes the journals up to `sequence`, the older first: a journal left
// alone must be the last, never one whose segment a later one moved on from.
void commit(pc::FileSystem& fs, uint64_t sequence) {
  if (sequence > 1) remove_journal(fs, name_of(sequence - 1));
  remove_journal(fs, name_of(sequence));
  sync_dir(fs);
}

// Two whole journals of one move, one segment apart: both segments may be
// unsynced, so both are restored and the move goes on from the older.
bool same_move(const Journal& older, const Journal& newer) {
  Step s;
  return is_move(older.kind) && older.kind == newer.kind && older.sequence + 1 == newer.sequence &&
         older.id == newer.id && older.deleted == newer.deleted && older.count == newer.count &&
         older.segment == newer.segment && older.record == newer.record && step_at(older, older.first, s) &&
         next_first(older, s) == newer.first;
}

// Settles what an update left; true when that finished an erase or a delete.
bool settle(pc::FileSystem& fs) {
  Journal found[2];
  Found state[2];
  for (int i = 0; i < 2; ++i) {
    state[i] = read_journal(fs, kJournalNames[i], found[i]);
    if (state[i] == Found::kForeign) fail(EEXIST, kJournalNames[i]);
  }
  int best = -1;
  for (int i = 0; i < 2; ++i)
    if (state[i] == Found::kWhole && (best < 0 || found[i].sequence > found[best].sequence)) best = i;
  const int other = best < 0 ? -1 : 1 - best;
  const bool pair = best >= 0 && state[other] == Found::kWhole && same_move(found[other], found[best]);
  // A torn journal, or the journal of a segment already done, goes first.
  for (int i = 0; i < 2; ++i)
    if (i != best && !(pair && i == other) && state[i] != Found::kNone) remove_journal(fs, kJournalNames[i]);
  if (best < 0) {
    if (state[0] != Found::kNone || state[1] != Found::kNone) sync_dir(fs);
    return false;
  }
  const Journal& j = found[best];
  uint64_t last = j.sequence;
  {
    DataFiles files(fs, j.kind != kUndo || j.length[kRentData] != kUntouched,
                    j.kind != kUndo || j.length[kCountData] != kUntouched);
    if (j.kind == kErase) {
      erase_data(files);
    } else {
      if (pair) restore(files, found[other]);
      restore(files, j);
      if (is_move(j.kind)) {
        Slots slots(fs);
        last = move_records(slots, files[kRentData], files[kCountData], pair ? found[other] : j, true);
        slots.close();
      }
    }
    files.close();
  }
  commit(fs, last);
  return j.kind != kUndo;
}

// Settles after a failure, if the disk lets it; true when that finished an
// erase or a delete. A failure here is not the one to tell.
bool settle_quietly(pc::FileSystem& fs) {
  try {
    return settle(fs);
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace

std::string count_line(int n) { return console::num_text(static_cast<int64_t>(n)) + " \r\n"; }

std::string foreign(pc::FileSystem& fs) {
  for (const char* name : kJournalNames) {
    Journal j;
    if (read_journal(fs, name, j) == Found::kForeign) return name;
  }
  return {};
}

void recover(pc::FileSystem& fs) {
  close_year::recover(fs);  // a year's close cut short is finished first
  settle(fs);
}

void update(pc::FileSystem& fs, const std::vector<Piece>& pieces, int64_t count_length) {
  settle(fs);
  bool uses[2] = {false, count_length >= 0};
  for (const Piece& p : pieces) uses[p.file] = true;
  auto files = std::make_unique<DataFiles>(fs, uses[kRentData], uses[kCountData]);
  Journal j;
  j.nonce = fresh_nonce();
  for (int file : {kRentData, kCountData}) j.length[file] = uses[file] ? (*files)[file].size() : kUntouched;
  for (const Piece& p : pieces) {
    const int64_t end = std::min(p.offset + static_cast<int64_t>(p.bytes.size()), j.length[p.file]);
    if (p.offset < end)
      j.regions.push_back({p.file, p.offset, (*files)[p.file].read(p.offset, static_cast<size_t>(end - p.offset))});
  }
  const int64_t count_was = j.length[kCountData];
  if (count_length >= 0 && count_length < count_was)
    j.regions.push_back(
        {kCountData, count_length, (*files)[kCountData].read(count_length, static_cast<size_t>(count_was - count_length))});
  write_journal(fs, j);
  try {
    for (const Piece& p : pieces) (*files)[p.file].write(p.offset, p.bytes);
    if (count_length >= 0) (*files)[kCountData].cut(count_length);
    for (int file : {kRentData, kCountData})
      if (uses[file]) (*files)[file].sync();
    files->close();
    commit(fs, j.sequence);
  } catch (const Failure&) {
    files.reset();
    // Undone now if the disk lets us, else by the next operation or start.
    settle_quietly(fs);
    throw;
  }
}

void erase(pc::FileSystem& fs) {
  settle(fs);
  auto files = std::make_unique<DataFiles>(fs, true, true);
  Journal j;
  j.kind = kErase;
  j.nonce = fresh_nonce();
  for (int file : {kRentData, kCountData}) j.length[file] = (*files)[file].size();
  try {
    write_journal(fs, j);
    erase_data(*files);
    files->close();
    commit(fs, j.sequence);
  } catch (const Failure&) {
    files.reset();
    // Once its journal is on the disk the erase is decided: finished here if
    // the disk lets us. Otherwise the failure told is the one that stopped it.
    if (!settle_quietly(fs)) throw;
  }
}

namespace {

// Runs the move j describes from its start. Once the first segment's journal
// is on the disk the move is decided, as for the erase.
void run_move(pc::FileSystem& fs, Journal j, int journals) {
  auto files = std::make_unique<DataFiles>(fs, true, true);
  j.sequence = 0;  // the first segment's journal is 1
  j.first = j.kind == kDelete ? j.deleted : j.count;
  j.length[kCountData] = kUntouched;
  j.id = static_cast<uint32_t>(fresh_nonce());
  auto slots = std::make_unique<Slots>(fs);
  try {
    if (journals > 1) slots->make_both();
    uint64_t last = move_records(*slots, (*files)[kRentData], (*files)[kCountData], j, false);
    slots->close();
    files->close();
    commit(fs, last);
  } catch (const Failure&) {
    slots.reset();
    files.reset();
    if (!settle_quietly(fs)) throw;
  }
}

}  // namespace

void delete_record(pc::FileSystem& fs, int n, int count, int segment) {
  settle(fs);
  if (n < 1 || n > count || segment < 1) return;
  Journal j;
  j.kind = kDelete;
  j.deleted = n;
  j.count = count;
  j.segment = segment;
  run_move(fs, j, (count - n) / segment + 1);
}

bool insert_record(pc::FileSystem& fs, const std::string& record, int n, int count, int segment) {
  settle(fs);
  if (n < 1 || n > count + 1 || count >= kMaxCount || segment < 1 || record.size() != kRecordLength) return false;
  if (n == count + 1) {
    // Nothing moves: the record and the count as one update, as an add.
    std::string line = count_line(count + 1);
    update(fs, {{kRentData, static_cast<int64_t>(n - 1) * kRecordLength, record}, {kCountData, 0, line}},
           static_cast<int64_t>(line.size()));
    return true;
  }
  Journal j;
  j.kind = kInsert;
  j.deleted = n;
  j.count = count;
  j.segment = segment;
  j.record = record;
  // The segments, then the step that puts the record in.
  run_move(fs, j, (count - n) / segment + 2);
  return true;
}

}  // namespace records::journal
