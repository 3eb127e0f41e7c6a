// How each write of a journal is made and made to last: the file wrapper,
// the scratch name and the rename into place, leftovers and owners, the
// nonce and the checksums.
#include "records/durable.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>

#include "console/failure.h"
#include "pc/fnv1a.h"
#include "records/lanes.h"
#include "records/records.h"

namespace records::durable {

void fail(int err, const std::string& name) { throw console::system_failure(err, name); }

// Disk calls give a count, a descriptor or zero on success and minus an errno value on failure, so
// one test of the sign serves them all; -ENOSPC reaches fail() as ENOSPC.
void check(long r, const std::string& name) {
  if (r < 0) fail(static_cast<int>(-r), name);
}

void sync_folder(pc::FileSystem& fs) { check(fs.sync_dir(), "."); }

void remove_file(pc::FileSystem& fs, const std::string& name) {
  int r = fs.unlink(name);
  if (r != -ENOENT) check(r, name);
}

// ---- The file ----

File::File(pc::FileSystem& fs, std::string name, int fd) : fs_(fs), name_(std::move(name)), fd_(fd) {
  // Reads name_ because name has been moved from. A throw here leaves no finished object, so the
  // destructor does not run.
  check(fd_, name_);
}

File::File(pc::FileSystem& fs, const std::string& name, pc::FileSystem::OpenMode mode)
    : File(fs, name, fs.open(name, mode)) {}

File::~File() {
  // The result is dropped because this may run while a failure unwinds, when a second throw would
  // end the program. Call close() where its failure matters.
  if (fd_ >= 0) fs_.close(fd_);
}

int64_t File::size() {
  int64_t s = fs_.size(fd_);
  check(s, name_);
  return s;
}

size_t File::read_some(int64_t offset, char* buf, size_t n) {
  long got = n ? fs_.pread(fd_, buf, n, offset) : 0;
  check(got, name_);
  return static_cast<size_t>(got);
}

std::string File::read(int64_t offset, size_t n) {
  std::string out(n, '\0');
  read_into(offset, out.data(), n);
  return out;
}

void File::read_into(int64_t offset, char* buf, size_t n) {
  // With 10 bytes left in the file and n of 16, read_some() gives 10 and the last 6 bytes of buf
  // are zeroed.
  std::fill(buf + read_some(offset, buf, n), buf + n, '\0');
}

void File::read_all(int64_t offset, char* buf, size_t n) {
  if (read_some(offset, buf, n) != n) fail(EIO, name_);  // the file ends before them
}

void File::write(int64_t offset, const char* bytes, size_t n) {
  if (n == 0) return;
  long w = fs_.pwrite(fd_, bytes, n, offset);
  check(w, name_);
  if (w != static_cast<long>(n)) fail(ENOSPC, name_);  // the disk took only part
}

void File::cut(int64_t length) { check(fs_.truncate(fd_, length), name_); }

pc::FileInfo File::info() { return fs_.fstat(fd_); }

// The present bits are looked up by name, so call this while the file is still at name_. A file
// made 0600 stays 0600 under perms of 0644.
void File::keep_within(unsigned perms) { check(fs_.chmod(fd_, perms & fs_.stat(name_).perms), name_); }

void File::sync() { check(fs_.fsync(fd_), name_); }

void File::datasync() { check(fs_.datasync(fd_), name_); }

void File::close() {
  int fd = fd_;
  // Cleared before the check, so that if close fails and throws, the destructor does not close the
  // same number again.
  fd_ = -1;
  check(fs_.close(fd), name_);
}

std::unique_ptr<File> open_if_there(pc::FileSystem& fs, const std::string& name) {
  const int fd = fs.open(name, pc::FileSystem::kRead);
  if (no_file(fd)) return nullptr;
  return std::make_unique<File>(fs, name, fd);
}

// ---- The checksum ----

namespace {

constexpr uint64_t kLaneSeed = 0x9E3779B97F4A7C15ull;

uint64_t mix(uint64_t h) {
  h = (h ^ (h >> 33)) * lanes::kPrime2;
  return (h ^ (h >> 29)) * lanes::kPrime1;
}

}  // namespace

Checksum::Checksum(Kind kind, uint64_t seed) : kind_(kind) {
  if (kind_ == kBytewise) {
    lane_[0] = pc::kFnvOffsetBasis ^ seed;
  } else {
    // Each lane starts at a different multiple of the constant past the seed, wrapping at 64 bits.
    for (int i = 0; i < 4; ++i) lane_[i] = seed + kLaneSeed * static_cast<uint64_t>(i + 1);
  }
}

void Checksum::add(const void* data, size_t n) {
  const char* bytes = static_cast<const char*>(data);
  total_ += n;
  if (kind_ == kBytewise) {
    lane_[0] = pc::fnv1a(bytes, n, lane_[0]);
    return;
  }
  if (n == 0) return;
  // Bytes held from an earlier call must fill their block first, so that the result does not
  // depend on how the input was split. With 20 held and 50 more, 12 complete the block, one whole
  // block follows and 6 are held.
  if (held_ > 0) {
    const size_t k = std::min(n, sizeof block_ - held_);
    std::memcpy(block_ + held_, bytes, k);
    held_ += k;
    bytes += k;
    n -= k;
    if (held_ < sizeof block_) return;
    const char* block = block_;
    lanes::rounds(&lane_, &block, 1, 1);
    held_ = 0;
  }
  const size_t blocks = n / sizeof block_;
  lanes::rounds(&lane_, &bytes, 1, blocks);
  bytes += blocks * sizeof block_;
  n -= blocks * sizeof block_;
  if (n > 0) std::memcpy(block_, bytes, n);
  held_ = n;
}

void Checksum::add_together(Run* runs, int count) {
  if (count <= 0) return;
  // Each to the start of a block on its own, then the blocks all have.
  size_t blocks = SIZE_MAX;
  for (int i = 0; i < count; ++i) {
    Run& r = runs[i];
    if (r.sum.kind_ != kLanes) throw std::logic_error("added together: a checksum not of lanes");
    // The outer remainder turns a full 32 into 0 when nothing is held; with 20 held it gives 12.
    const size_t k = std::min(r.n, (sizeof block_ - r.sum.held_) % sizeof block_);
    r.sum.add(r.bytes, k);
    r.bytes += k;
    r.n -= k;
    // The shared pass takes one block count for all streams, so the shortest run sets it. A run
    // with less than a block left makes it 0, and the last loop then does all the work.
    blocks = std::min(blocks, r.n / sizeof block_);
  }
  for (int first = 0; first < count; first += lanes::kMostStreams) {
    const int group = std::min(count - first, lanes::kMostStreams);
    uint64_t lane[lanes::kMostStreams][4];
    const char* bytes[lanes::kMostStreams];
    for (int i = 0; i < group; ++i) {
      std::copy(runs[first + i].sum.lane_, runs[first + i].sum.lane_ + 4, lane[i]);
      bytes[i] = runs[first + i].bytes;
    }
    // If blocks is above 0, every run had enough bytes to empty its held block, so these rounds
    // start on a block boundary in each.
    lanes::rounds(lane, bytes, group, blocks);
    for (int i = 0; i < group; ++i) std::copy(lane[i], lane[i] + 4, runs[first + i].sum.lane_);
  }
  // What is left of each after the blocks all had.
  for (int i = 0; i < count; ++i) {
    Run& r = runs[i];
    // These blocks bypassed add(), so their length is counted here. A run of 100 bytes with 20
    // held counts 12 at first, 64 here for 2 blocks, and 24 in the add() below.
    r.sum.total_ += blocks * sizeof block_;
    r.sum.add(r.bytes + blocks * sizeof block_, r.n - blocks * sizeof block_);
  }
}

uint64_t Checksum::value() const {
  if (kind_ == kBytewise) return lane_[0];
  // The length goes in first, then the lanes, then the held bytes one by one. No member changes,
  // so more bytes can be added after a value is taken.
  uint64_t h = total_;
  for (uint64_t lane : lane_) h = mix(h ^ lane);
  for (size_t i = 0; i < held_; ++i) h = mix(h ^ static_cast<uint8_t>(block_[i]));
  return h;
}

uint64_t checksum(Checksum::Kind kind, uint64_t seed, const void* bytes, size_t n) {
  Checksum c(kind, seed);
  c.add(bytes, n);
  return c.value();
}

// ---- The nonce ----

uint64_t random_nonce() {
  // Made once: each making asks the processor or opens the system's source
  // anew, which a move's every segment would pay. One that fails to be made
  // is tried again at the next call.
  static std::random_device rd;
  // Two 32-bit draws fill the two halves. The cast must come before the shift, since shifting a
  // 32-bit value by 32 is undefined.
  return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

uint64_t fresh_nonce() {
  uint64_t n = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    // If this throws, the assignment does not happen and n keeps the clock's count.
    n ^= random_nonce();
  } catch (const std::exception&) {
    // The clock alone still tells this journal from an older one.
  }
  return n;
}

// ---- Whose files, and what is at a name ----

bool Owners::allow(uint32_t uid) const {
  // The answers are kept for the life of this object; a later change to the rent file is not
  // noticed.
  if (!known_) {
    const pc::FileInfo rent = fs_.stat(kRentFile);
    user_ = fs_.user();
    books_ = rent.exists;
    books_owner_ = rent.owner;
    known_ = true;
  }
  // books_ guards books_owner_, which stands for no one when there is no rent file.
  return uid == user_ || (books_ && uid == books_owner_);
}

At open_at_name(pc::FileSystem& fs, const char* name, const Owners& owners, int& fd, uint32_t& owner) {
  // The caller must close fd after kOpen, and after no other answer: it then holds an error or a
  // number already closed.
  fd = fs.open(name, pc::FileSystem::kRead);
  if (fd == -ENOENT) return At::kNone;
  if (fd < 0) {
    const pc::FileInfo info = fs.stat(name);
    owner = info.owner;
    if (info.exists && !owners.allow(owner)) return At::kOthers;
    if (fd == -EISDIR || fd == -ENXIO) return At::kForeign;
    check(fd, name);
  }
  owner = fs.fstat(fd).owner;  // the file read, whatever is at its name by now
  if (owners.allow(owner)) return At::kOpen;
  fs.close(fd);
  return At::kOthers;
}

Leftover leftover_at(pc::FileSystem& fs, const char* name, std::string_view magic, const Owners& owners,
                     uint32_t& owner) {
  int fd = -1;
  switch (open_at_name(fs, name, owners, fd, owner)) {
    case At::kNone: return Leftover::kNone;
    case At::kForeign: return Leftover::kForeign;
    case At::kOthers: return Leftover::kOthers;
    case At::kOpen: break;
  }
  File f(fs, name, fd);
  const int64_t size = f.size();
  std::string head = f.read(0, static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(magic.size()))));
  // Only the bytes present are compared, so an empty file, or one cut off partway through the
  // magic, still counts as ours.
  return std::memcmp(head.data(), magic.data(), head.size()) == 0 ? Leftover::kOurs : Leftover::kForeign;
}

// ---- The scratch name and the rename ----

int open_scratch(pc::FileSystem& fs, const char* scratch, std::string_view magic) {
  int fd = fs.open(scratch, pc::FileSystem::kCreateNew);
  uint32_t owner = 0;
  // Anything but our own leftover stays untouched, and the -EEXIST goes back to the caller.
  if (fd == -EEXIST && leftover_at(fs, scratch, magic, Owners(fs), owner) == Leftover::kOurs) {
    check(fs.unlink(scratch), scratch);
    fd = fs.open(scratch, pc::FileSystem::kCreateNew);
  }
  return fd;
}

void rename_into_place(pc::FileSystem& fs, const char* scratch, const char* name) {
  check(fs.rename_new(scratch, name), name);
  // If this throws, the file is already at its new name.
  sync_folder(fs);
}

void write_new(pc::FileSystem& fs, const char* scratch, const char* name, const std::string& bytes,
               std::string_view magic, unsigned within) {
  // Opened outside the try, so a failure to open does not lead to the cleanup below, which would
  // unlink a file this call did not make.
  File f(fs, scratch, open_scratch(fs, scratch, magic));
  bool renamed = false;
  try {
    // Permissions are narrowed before any byte is written, and the bytes are synced before the
    // rename, so that a crash cannot leave name on a file with part of its contents.
    f.keep_within(within);
    f.write(0, bytes);
    f.sync();
    f.close();
    check(fs.rename_new(scratch, name), name);
    renamed = true;
    sync_folder(fs);
  } catch (const console::Failure&) {
    // If the rename failed, name may belong to an existing file, so only scratch is removed.
    // Results are ignored here to let the first failure reach the caller.
    fs.unlink(renamed ? name : scratch);
    fs.sync_dir();
    throw;
  }
}

}  // namespace records::durable
