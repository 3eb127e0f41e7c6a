// What is durable, written once for every journal of the program: a file
// open for one step, the write of a new file under a scratch name (synced,
// renamed into place without replacing a file there, the folder synced),
// whether a file at a scratch name is what a crash left of ours, whose files
// count at all, the nonce, the checksums, and the little-endian fields of a
// journal's bytes. The journals order their writes; this is how each write
// is made and made to last.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pc/filesystem.h"

namespace records::durable {

// Throws console::Failure for the system error err (positive) on name.
[[noreturn]] void fail(int err, const std::string& name);
// The same when r, a disk call's result, is minus an errno value.
void check(long r, const std::string& name);
// Makes the folder's names durable; a failure throws, naming the folder ".".
void sync_folder(pc::FileSystem& fs);
// Removes the file at name; none there is no failure.
void remove_file(pc::FileSystem& fs, const std::string& name);
// Whether an open's result says there is nothing at the name that could be
// the file: none, a folder, a FIFO or a device.
inline bool no_file(int r) { return r == -ENOENT || r == -EISDIR || r == -ENXIO; }

// A file open for the length of one step; closed quietly when a failure
// leaves early. Every call that fails throws console::Failure naming it.
class File {
 public:
  // Takes fd, as the disk's open returned it: a failure there throws.
  File(pc::FileSystem& fs, std::string name, int fd);
  File(pc::FileSystem& fs, const std::string& name, pc::FileSystem::OpenMode mode);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  int64_t size();
  // n bytes at offset; bytes past the end read as zeros.
  std::string read(int64_t offset, size_t n);
  // n bytes at offset into buf, zeros past the end.
  void read_into(int64_t offset, char* buf, size_t n);
  // All n bytes at offset into buf, or a failure (EIO): for a file that is
  // known to be that long, where zeros would pass for its bytes.
  void read_all(int64_t offset, char* buf, size_t n);
  void write(int64_t offset, const std::string& bytes) { write(offset, bytes.data(), bytes.size()); }
  // All n bytes, or a failure: a disk that takes only part of them is full.
  void write(int64_t offset, const char* bytes, size_t n);
  void cut(int64_t length);
  // Which file is open: its device, inode and owner.
  pc::FileInfo info();
  // No permission bits beyond perms, and none beyond those the file was made with.
  void keep_within(unsigned perms);
  void sync();
  // The bytes and the length made durable, not the times.
  void datasync();
  void close();

 private:
  pc::FileSystem& fs_;
  std::string name_;
  int fd_ = -1;
  // How many of the n bytes at offset the disk gave.
  size_t read_some(int64_t offset, char* buf, size_t n);
};

// The file at name open to read, or none where nothing there could be it
// (no_file); any other failure throws.
std::unique_ptr<File> open_if_there(pc::FileSystem& fs, const std::string& name);

// Little-endian fields of `width` bytes.
inline void put_le(char* at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) at[i] = static_cast<char>(v >> (8 * i));
}
inline uint64_t get_le(const char* at, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(at[i]);
  return v;
}
inline void put32(std::string& s, size_t at, uint32_t v) { put_le(s.data() + at, v, 4); }
inline void put64(std::string& s, size_t at, uint64_t v) { put_le(s.data() + at, v, 8); }
inline uint32_t get32(const std::string& s, size_t at) { return static_cast<uint32_t>(get_le(s.data() + at, 4)); }
inline uint64_t get64(const std::string& s, size_t at) { return get_le(s.data() + at, 8); }

// The checksum that tells whole bytes from torn or stale ones, seeded (with
// a journal's nonce, so that an older journal's bytes cannot pass) and taken
// in pieces. kBytewise is FNV-1a from the offset basis xor the seed (seed 0:
// FNV-1a itself); kLanes runs four lanes of 8-byte words, many times faster
// over a delete's megabytes.
class Checksum {
 public:
  enum Kind { kBytewise, kLanes };
  Checksum(Kind kind, uint64_t seed);
  void add(const void* bytes, size_t n);
  uint64_t value() const;

  // Bytes for several checksums of lanes, each its own: as add() on each in
  // turn, in one pass whose rounds run side by side. A run's bytes and
  // length are used up.
  struct Run {
    Checksum& sum;
    const char* bytes;
    size_t n;
  };
  static void add_together(Run* runs, int count);

 private:
  Kind kind_;
  uint64_t lane_[4] = {};
  char block_[32] = {};
  size_t held_ = 0;
  uint64_t total_ = 0;
};

// The checksum of n bytes at once.
uint64_t checksum(Checksum::Kind kind, uint64_t seed, const void* bytes, size_t n);

// 64 random bits from the system; throws std::exception where it has none.
uint64_t random_nonce();
// A journal's nonce: the clock mixed with random bits, or the clock alone
// where the system gives none, which still tells it from an older journal.
uint64_t fresh_nonce();

// Whose files at a journal's names count: the running user's, and those of
// the owner of RENT.XD (a user who keeps the books of someone else's
// folder). Asked only when a file is there, as a crash leaves one.
class Owners {
 public:
  explicit Owners(pc::FileSystem& fs) : fs_(fs) {}
  bool allow(uint32_t uid) const;

 private:
  pc::FileSystem& fs_;
  mutable bool known_ = false, books_ = false;
  mutable uint32_t user_ = 0, books_owner_ = 0;
};

// What is at a journal's or scratch name: nothing, a file open to read on
// (fd set), no file (a folder, a FIFO, a device), or another user's.
enum class At { kNone, kOpen, kForeign, kOthers };
// Opens the file at name for reading. owner is whose it is; a file we may
// not read is refused by its owner first. Other failures throw.
At open_at_name(pc::FileSystem& fs, const char* name, const Owners& owners, int& fd, uint32_t& owner);

// What is at a scratch name: nothing, what a crash left of ours (nothing
// written yet, or bytes that begin with our magic), someone else's file, or
// another user's.
enum class Leftover { kNone, kOurs, kForeign, kOthers };
Leftover leftover_at(pc::FileSystem& fs, const char* name, std::string_view magic, const Owners& owners,
                     uint32_t& owner);

// A new file at a scratch name, open to read and write; a leftover of ours
// there goes first. Returns what the disk's open does (minus an errno value:
// -EEXIST when someone else's file is there).
int open_scratch(pc::FileSystem& fs, const char* scratch, std::string_view magic);
// Renames the synced file at scratch to name, never over a file there, and
// makes the name durable.
void rename_into_place(pc::FileSystem& fs, const char* scratch, const char* name);
// Writes bytes as a new file at name: made at scratch (open_scratch),
// within the permission bits `within`, synced, renamed into place and the
// folder synced. A failure removes what it made, where the disk allows.
void write_new(pc::FileSystem& fs, const char* scratch, const char* name, const std::string& bytes,
               std::string_view magic, unsigned within);

}  // namespace records::durable
