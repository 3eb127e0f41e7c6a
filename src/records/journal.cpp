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
// journal may hold, so it moves them in segments. For segment k:
//   a. the journal of sequence k, at the name of k's parity, holds the
//      segment's original bytes, RENT.XD's length before it and where the
//      move stands; fsync it, fsync the folder;
//   b. unlink the journal of segment k - 1 (its name is free for k + 1);
//   c. write the segment's records in place, fsync RENT.XD.
// After the last segment the count file takes count - 1 (written, cut,
// synced) and the journal of the last segment is unlinked (folder synced).
// Recovery takes the whole journal with the highest sequence number, removes
// the other (torn, or a finished segment's), puts the segment's original
// bytes and length back (so the records it reads from are whole again) and
// carries the move on from there to the end: once its first journal is
// synced a delete is always finished, never undone.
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
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "console/failure.h"
#include "console/numtext.h"
#include "records/rentrec.h"

namespace records::journal {
namespace {

using console::Failure;

constexpr const char* kDataNames[2] = {"RENT.XD", "PXMAXREC.XD"};
constexpr char kMagic[8] = {'P', 'R', 'O', 'P', 'L', 'E', 'X', 'J'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 80;
constexpr size_t kRegionHead = 16;
constexpr size_t kChecksumSize = 8;
// The length of a data file that a journal does not touch.
constexpr int64_t kUntouched = -1;

enum Kind : uint32_t { kUndo = 1, kErase = 2, kDelete = 3 };

struct Region {
  uint32_t file = 0;
  int64_t offset = 0;
  std::string bytes;
};

struct Journal {
  uint32_t kind = kUndo;
  uint64_t nonce = 0;
  uint64_t sequence = 1;
  int64_t length[2] = {0, 0};
  int32_t deleted = 0, count = 0, first = 0, segment = 0;  // a delete's move
  std::vector<Region> regions;
};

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
  void write(int64_t offset, const std::string& bytes) {
    long w = fs_.pwrite(fd_, bytes.data(), bytes.size(), offset);
    check(w, name_);
    if (w != static_cast<long>(bytes.size())) fail(ENOSPC, name_);  // the disk took only part
  }
  void cut(int64_t length) { check(fs_.truncate(fd_, length), name_); }
  void restrict_to(unsigned perms) { check(fs_.chmod(fd_, perms), name_); }
  void sync() { check(fs_.fsync(fd_), name_); }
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

uint64_t checksum(uint64_t nonce, const char* bytes, size_t n) {
  uint64_t h = 14695981039346656037ull ^ nonce;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(bytes[i])) * 1099511628211ull;
  return h;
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

std::string encode(const Journal& j) {
  size_t total = kHeaderSize + kChecksumSize;
  for (const Region& r : j.regions) total += kRegionHead + r.bytes.size();
  std::string out(total, '\0');
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  put32(out, 8, kVersion);
  put32(out, 12, j.kind);
  put64(out, 16, j.nonce);
  put64(out, 24, j.sequence);
  put64(out, 32, static_cast<uint64_t>(j.length[0]));
  put64(out, 40, static_cast<uint64_t>(j.length[1]));
  put32(out, 48, static_cast<uint32_t>(j.regions.size()));
  put32(out, 52, static_cast<uint32_t>(j.deleted));
  put32(out, 56, static_cast<uint32_t>(j.count));
  put32(out, 60, static_cast<uint32_t>(j.first));
  put32(out, 64, static_cast<uint32_t>(j.segment));
  put64(out, 72, total);
  size_t at = kHeaderSize;
  for (const Region& r : j.regions) {
    put32(out, at, r.file);
    put32(out, at + 4, static_cast<uint32_t>(r.bytes.size()));
    put64(out, at + 8, static_cast<uint64_t>(r.offset));
    std::memcpy(out.data() + at + kRegionHead, r.bytes.data(), r.bytes.size());
    at += kRegionHead + r.bytes.size();
  }
  put64(out, at, checksum(j.nonce, out.data(), at));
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
  if (get32(head, 8) != kVersion) return Found::kForeign;  // a format this program cannot read
  if (head.size() < kHeaderSize) return Found::kTorn;
  const uint64_t total = get64(head, 72);
  if (total < kHeaderSize + kChecksumSize || total > static_cast<uint64_t>(size) ||
      total > static_cast<uint64_t>(2 * kJournalLimit))
    return Found::kTorn;
  std::string all = f.read(0, static_cast<size_t>(total));
  f.close();
  j.nonce = get64(all, 16);
  const size_t end = static_cast<size_t>(total) - kChecksumSize;
  if (get64(all, end) != checksum(j.nonce, all.data(), end)) return Found::kTorn;
  j.kind = get32(all, 12);
  j.sequence = get64(all, 24);
  j.length[0] = static_cast<int64_t>(get64(all, 32));
  j.length[1] = static_cast<int64_t>(get64(all, 40));
  j.deleted = static_cast<int32_t>(get32(all, 52));
  j.count = static_cast<int32_t>(get32(all, 56));
  j.first = static_cast<int32_t>(get32(all, 60));
  j.segment = static_cast<int32_t>(get32(all, 64));
  const uint32_t regions = get32(all, 48);
  size_t at = kHeaderSize;
  for (uint32_t i = 0; i < regions; ++i) {
    if (end - at < kRegionHead) return Found::kForeign;
    Region r{get32(all, at), static_cast<int64_t>(get64(all, at + 8)), {}};
    size_t n = get32(all, at + 4);
    if (r.file > 1 || r.offset < 0 || j.length[r.file] < 0 || end - at - kRegionHead < n) return Found::kForeign;
    r.bytes = all.substr(at + kRegionHead, n);
    j.regions.push_back(std::move(r));
    at += kRegionHead + n;
  }
  // A checksum that holds over a body this program would not write: not ours after all.
  bool sane = at == end && j.length[0] >= kUntouched && j.length[1] >= kUntouched &&
              (j.kind == kUndo || j.kind == kErase ||
               (j.kind == kDelete && j.deleted >= 1 && j.deleted <= j.count && j.first >= j.deleted &&
                j.first <= j.count && j.segment >= 1 && j.length[kRentData] >= 0));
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

// Moves the records of j's delete one place down from record j.first on,
// segment by segment, then writes the count. When `journalled`, j is the
// synced journal of the segment that starts at j.first; every other segment
// gets its own. Returns the sequence number of the last journal.
uint64_t move_records(pc::FileSystem& fs, File& rent, File& count, Journal j, bool journalled) {
  const int64_t record = kRecordLength;
  int64_t length = journalled ? j.length[kRentData] : rent.size();
  for (int first = j.first; first <= j.count; first += j.segment) {
    const int last = std::min(j.count, first + j.segment - 1);
    const int64_t at = (first - 1) * record;
    const int64_t span = (last - first + 1) * record;
    // The segment's records and the one after: the originals, and what moves in.
    std::string bytes = rent.read(at, static_cast<size_t>(span + record));
    if (!journalled) {
      j.sequence += 1;
      j.nonce = fresh_nonce();
      j.first = first;
      j.length[kRentData] = length;
      j.regions.clear();
      if (at < length)
        j.regions.push_back({kRentData, at, bytes.substr(0, static_cast<size_t>(std::min(span, length - at)))});
      write_journal(fs, j);
      if (j.sequence > 1) remove_journal(fs, name_of(j.sequence - 1));
    }
    journalled = false;
    rent.write(at, bytes.substr(static_cast<size_t>(record)));
    rent.sync();
    length = std::max(length, at + span);
  }
  write_count(count, std::max(j.count - 1, 0));
  return j.sequence;
}

void commit(pc::FileSystem& fs, uint64_t sequence) {
  remove_journal(fs, name_of(sequence));
  sync_dir(fs);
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
  // A torn journal, or the journal of a segment already done, goes first.
  for (int i = 0; i < 2; ++i)
    if (i != best && state[i] != Found::kNone) remove_journal(fs, kJournalNames[i]);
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
      restore(files, j);
      if (j.kind == kDelete) last = move_records(fs, files[kRentData], files[kCountData], j, true);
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

void recover(pc::FileSystem& fs) { settle(fs); }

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

void delete_record(pc::FileSystem& fs, int n, int count, int segment) {
  settle(fs);
  if (n < 1 || n > count || segment < 1) return;
  auto files = std::make_unique<DataFiles>(fs, true, true);
  Journal j;
  j.kind = kDelete;
  j.sequence = 0;  // the first segment's journal is 1
  j.deleted = n;
  j.count = count;
  j.first = n;
  j.segment = segment;
  j.length[kCountData] = kUntouched;
  try {
    uint64_t last = move_records(fs, (*files)[kRentData], (*files)[kCountData], j, false);
    files->close();
    commit(fs, last);
  } catch (const Failure&) {
    files.reset();
    // Once the first segment's journal is on the disk the delete is decided, as for the erase.
    if (!settle_quietly(fs)) throw;
  }
}

}  // namespace records::journal
