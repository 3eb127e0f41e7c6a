// The close of a year: the journal that binds the books to their copy, the
// zeroing in blocks, each checked against what was copied just before it
// changes, and its roll-forward after a kill or a power cut.
#include "records/close_year.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "console/failure.h"
#include "records/durable.h"
#include "records/records.h"

namespace records::close_year {
namespace {

constexpr char kMagic[8] = {'P', 'R', 'O', 'P', 'L', 'E', 'X', 'Y'};
// Version 3 sums the copy by its blocks; 2 sums its records a byte at a
// time; 1, an older copy's, names no files either.
constexpr uint32_t kVersion = 3;
constexpr size_t kJournalSize = 88, kOldJournalSize = 56;
constexpr int kBlockRecords = 163;  // about 64 KiB at a time
constexpr size_t kBlockBytes = static_cast<size_t>(kBlockRecords) * kRecordLength;

struct Binding {
  uint32_t year = 0;
  uint32_t count = 0;
  int64_t length = 0;
  uint64_t copy_sum = 0;
  uint64_t nonce = 0;
  // RENT.XD, then PXMAXREC.XD: which files (none named in version 1).
  uint32_t version = kVersion;
  uint64_t device[2] = {0, 0}, inode[2] = {0, 0};
};

[[noreturn]] void fail(int err, const std::string& name) { throw console::system_failure(err, name); }
[[noreturn]] void refuse(const std::string& name) { throw console::Failure(console::kBadFileFormat, name); }

long checked(long r, const std::string& name) {
  if (r < 0) fail(static_cast<int>(-r), name);
  return r;
}

// Nothing at the name that could be the file: none, a folder, a FIFO or a device.
bool no_file(int r) { return r == -ENOENT || r == -EISDIR || r == -ENXIO; }

// An open file that is closed however the step ends. With `maybe`, a name
// with no file at it is no failure: there() is then false.
struct Open {
  Open(pc::FileSystem& disk, std::string path, pc::FileSystem::OpenMode mode, bool maybe = false)
      : fs(disk), name(std::move(path)), fd(disk.open(name, mode)) {
    if (fd < 0 && !(maybe && no_file(fd))) fail(-fd, name);
  }
  ~Open() {
    if (fd >= 0) fs.close(fd);
  }
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  bool there() const { return fd >= 0; }
  int64_t size() { return checked(fs.size(fd), name); }
  // What the file open is, whatever is at its name now.
  pc::FileInfo info() {
    pc::FileInfo i = fs.fstat(fd);
    if (!i.exists) fail(EIO, name);
    return i;
  }
  void read(int64_t at, uint8_t* buf, size_t n) {
    if (checked(fs.pread(fd, buf, n, at), name) != static_cast<long>(n)) fail(EIO, name);
  }
  void write(int64_t at, const uint8_t* buf, size_t n) {
    if (checked(fs.pwrite(fd, buf, n, at), name) != static_cast<long>(n)) fail(ENOSPC, name);
  }
  void close() {
    int f = fd;
    fd = -1;
    checked(fs.close(f), name);
  }
  pc::FileSystem& fs;
  std::string name;
  int fd;
};

// The checksum of a journal's own bytes, in every version.
uint64_t fnv(const void* p, size_t n) { return durable::checksum(durable::Checksum::kBytewise, 0, p, n); }

void put(std::string& s, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
uint64_t get(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

std::string encode(const Binding& b) {
  std::string out(kJournalSize, '\0');
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  put(out, 8, kVersion, 4);
  put(out, 12, b.year, 4);
  put(out, 16, b.count, 4);
  put(out, 24, static_cast<uint64_t>(b.length), 8);
  put(out, 32, b.copy_sum, 8);
  put(out, 40, b.nonce, 8);
  for (size_t f = 0; f < 2; ++f) {
    put(out, 48 + 16 * f, b.device[f], 8);
    put(out, 56 + 16 * f, b.inode[f], 8);
  }
  put(out, kJournalSize - 8, fnv(out.data(), kJournalSize - 8), 8);
  return out;
}

std::string year_path(uint32_t year, const char* file) { return std::to_string(year) + "/" + file; }

// Calls each(block number, offset, its bytes, how many) over the blocks of
// a file from its start to `end`, until it returns false.
template <class Each>
void blocks(Open& f, int64_t end, Each&& each) {
  std::vector<uint8_t> buf(kBlockBytes);
  size_t k = 0;
  for (int64_t at = 0; at < end; at += static_cast<int64_t>(kBlockBytes), ++k) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kBlockBytes), end - at));
    f.read(at, buf.data(), n);
    if (!each(k, at, buf.data(), n)) return;
  }
}

// Zeroes the records in the first n bytes of a block.
void zero_block(uint8_t* p, size_t n) {
  for (size_t r = 0; r + kRecordLength <= n; r += kRecordLength) zero_amounts(p + r);
}

// kStranger: a file of another user's, neither the running user's nor the
// owner's of RENT.XD, whatever it holds.
enum class Found { kNone, kTorn, kForeign, kStranger, kWhole };

// The first bytes of an open file, as many as there are up to n.
std::string head_of(Open& f, size_t n) {
  std::string bytes(static_cast<size_t>(std::min<int64_t>(f.size(), static_cast<int64_t>(n))), '\0');
  if (!bytes.empty()) f.read(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

// Who may leave a file of the close's here: the user this runs as, or the
// owner of the books. Anyone else's is never used nor removed.
bool own(pc::FileSystem& fs, uint32_t owner) {
  if (owner == fs.user()) return true;
  const pc::FileInfo rent = fs.stat(kRentFile);
  return rent.exists && rent.owner == owner;
}

std::string stranger_line(const std::string& name, uint32_t owner) {
  return name + " belongs to user " + std::to_string(owner) + ", who is neither you nor the owner of " + kRentFile +
         ", so it is neither used nor removed";
}

// What is at a name of the close's, opened: nothing (kNone), no file
// (kForeign), another user's (kStranger, owner set), or a file of one's own
// to read on (kWhole).
Found look_at(Open& f, uint32_t& owner) {
  if (!f.there()) return f.fd == -ENOENT ? Found::kNone : Found::kForeign;
  owner = f.info().owner;
  return own(f.fs, owner) ? Found::kWhole : Found::kStranger;
}

bool whole(const std::string& bytes, size_t size) {
  return bytes.size() == size && get(bytes, size - 8, 8) == fnv(bytes.data(), size - 8);
}

// The journal as found on the disk. It is renamed into place whole, so a
// file there that is not whole is someone else's, an empty one included;
// only an older copy wrote it in place, and left it torn. The file judged
// is the one read.
Found read_journal(pc::FileSystem& fs, Binding& b, uint32_t& owner) {
  Open j(fs, kJournalName, pc::FileSystem::kRead, true);
  if (Found found = look_at(j, owner); found != Found::kWhole) return found;
  const std::string bytes = head_of(j, kJournalSize + 1);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return Found::kForeign;
  b.version = static_cast<uint32_t>(get(bytes, 8, 4));
  if (b.version == 1 && !whole(bytes, kOldJournalSize)) return Found::kTorn;
  if (b.version != 1 && ((b.version != 2 && b.version != kVersion) || !whole(bytes, kJournalSize)))
    return Found::kForeign;
  b.year = static_cast<uint32_t>(get(bytes, 12, 4));
  b.count = static_cast<uint32_t>(get(bytes, 16, 4));
  b.length = static_cast<int64_t>(get(bytes, 24, 8));
  b.copy_sum = get(bytes, 32, 8);
  b.nonce = get(bytes, 40, 8);
  if (b.version != 1) {
    for (size_t f = 0; f < 2; ++f) {
      b.device[f] = get(bytes, 48 + 16 * f, 8);
      b.inode[f] = get(bytes, 56 + 16 * f, 8);
    }
  }
  return Found::kWhole;
}

// What is at the scratch name: nothing; what a crash leaves there, ours
// (kTorn: nothing yet, or bytes that begin as a journal does); someone
// else's file (kForeign) or another user's (kStranger).
Found read_scratch(pc::FileSystem& fs, uint32_t& owner) {
  Open j(fs, kScratchName, pc::FileSystem::kRead, true);
  if (Found found = look_at(j, owner); found != Found::kWhole) return found;
  const std::string bytes = head_of(j, sizeof kMagic);
  return std::memcmp(bytes.data(), kMagic, bytes.size()) == 0 ? Found::kTorn : Found::kForeign;
}

// Which file is open, for the journal to name.
void bind(Binding& b, size_t f, const pc::FileInfo& info) {
  b.device[f] = info.device;
  b.inode[f] = info.inode;
}
// The file open is the very one the journal names, not another of the same bytes.
bool bound(const Binding& b, size_t f, const pc::FileInfo& info) {
  return b.version == 1 || (info.device == b.device[f] && info.inode == b.inode[f]);
}

// The journal's sum of the copy, taken as the copy is read: of its blocks
// in version 3, of its records 1 to RECCOUNT a byte at a time before.
class CopySum {
 public:
  explicit CopySum(const Binding& b) : by_blocks_(b.version == kVersion) {}
  // How far the copy is read for the sum.
  int64_t end(const Binding& b) const {
    return by_blocks_ ? b.length : static_cast<int64_t>(b.count) * kRecordLength;
  }
  void add(const uint8_t* p, size_t n, size_t in_records) {
    if (by_blocks_) blocks_.add(p, n);
    else records_.add(p, in_records);
  }
  uint64_t value() const { return by_blocks_ ? blocks_.sum() : records_.value(); }

 private:
  bool by_blocks_;
  Copied blocks_;
  durable::Checksum records_{durable::Checksum::kBytewise, 0};
};

// True when every byte of the books is the copy's or its zeroed form's.
bool copy_or_zeroed(const uint8_t* mine, const uint8_t* theirs, const uint8_t* zeroed, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (mine[i] != theirs[i] && mine[i] != zeroed[i]) return false;
  return true;
}

// How many of the n bytes of a block at `at` lie in the records before `end`.
size_t in_records(int64_t at, size_t n, int64_t end) {
  return at < end ? static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), end - at)) : 0;
}

// Empty when the books (open as books) and the copy are those the journal
// names and every record is the copy's or its zeroed form; else the file
// that does not fit. The copy is read once, for its sum and the records.
std::string misfit(pc::FileSystem& fs, const Binding& b, Open& books) {
  const std::string copy_name = year_path(b.year, kRentFile);
  const int64_t end = static_cast<int64_t>(b.count) * kRecordLength;
  if (b.count > static_cast<uint32_t>(kMaxRecords) || b.length < end) return kJournalName;
  if (!books.there() || !bound(b, 0, books.info())) return kRentFile;
  if (b.version != 1) {
    Open count(fs, kCountFile, pc::FileSystem::kRead, true);
    if (!count.there() || !bound(b, 1, count.info())) return kCountFile;
  }
  Open copy(fs, copy_name, pc::FileSystem::kRead, true);
  if (!copy.there() || copy.size() != b.length) return copy_name;
  // A copy that is not the journal's is named before books that do not fit.
  bool fits = books.size() == b.length;
  CopySum sum(b);
  std::vector<uint8_t> mine(kBlockBytes), zeroed(kBlockBytes);
  blocks(copy, sum.end(b), [&](size_t, int64_t at, uint8_t* theirs, size_t n) {
    const size_t in = in_records(at, n, end);
    sum.add(theirs, n, in);
    if (fits && in > 0) {
      books.read(at, mine.data(), in);
      std::memcpy(zeroed.data(), theirs, in);
      zero_block(zeroed.data(), in);
      fits = copy_or_zeroed(mine.data(), theirs, zeroed.data(), in);
    }
    return true;
  });
  if (sum.value() != b.copy_sum) return copy_name;
  return fits ? std::string() : kRentFile;
}

void remove_journal(pc::FileSystem& fs) {
  checked(fs.unlink(kJournalName), kJournalName);
  checked(fs.sync_dir(), ".");
}

// Writes the zeroed form of records 1 to RECCOUNT over the books (open to
// be written), each from its own bytes, durably. With check, each block is
// first told to be the copy's by its sum (read to the block's end, as the
// copy's sums were taken); the first that is not stops it: false, with the
// blocks written in written. Without, every record is known to be the
// copy's or its zeroed form.
bool zero_books(pc::FileSystem& fs, const Binding& b, Open& books, const Copied* check, size_t& written) {
  const int64_t end = static_cast<int64_t>(b.count) * kRecordLength, block = static_cast<int64_t>(kBlockBytes);
  const int64_t read_to = check ? std::min((end + block - 1) / block * block, b.length) : end;
  bool fits = true;
  written = 0;
  blocks(books, read_to, [&](size_t k, int64_t at, uint8_t* p, size_t n) {
    if (check && !check->same_block(k, p, n)) return fits = false;
    const size_t in = in_records(at, n, end);
    zero_block(p, in);
    books.write(at, p, in);
    written = k + 1;
    return true;
  });
  if (fits) {
    checked(fs.datasync(books.fd), kRentFile);
    books.close();
  }
  return fits;
}

// What zero_books wrote before a block that was not the copy's, put back
// from the copy (those blocks were the copy's), durably; then the journal
// goes and the close is refused: the books are left as another hand made
// them. A failure on the way leaves the journal, which then does not fit.
[[noreturn]] void put_back(pc::FileSystem& fs, const Binding& b, Open& books, size_t written) {
  const int64_t end = static_cast<int64_t>(b.count) * kRecordLength;
  Open copy(fs, year_path(b.year, kRentFile), pc::FileSystem::kRead);
  blocks(copy, std::min(end, static_cast<int64_t>(written * kBlockBytes)), [&](size_t, int64_t at, uint8_t* p, size_t n) {
    books.write(at, p, n);
    return true;
  });
  checked(fs.datasync(books.fd), kRentFile);
  books.close();
  remove_journal(fs);
  refuse(kRentFile);
}

// Finishes the zeroing over the file the journal names, opened for it.
void roll_forward(pc::FileSystem& fs, const Binding& b) {
  Open books(fs, kRentFile, pc::FileSystem::kReadWrite);
  if (!bound(b, 0, books.info())) refuse(kRentFile);
  size_t written = 0;
  zero_books(fs, b, books, nullptr, written);
}

// Someone else's file at the scratch name is left, and stops the close; a
// crash's leftover of ours goes.
void clear_scratch(pc::FileSystem& fs) {
  uint32_t owner = 0;
  switch (read_scratch(fs, owner)) {
    case Found::kNone: return;
    case Found::kTorn: break;
    default: refuse(kScratchName);
  }
  checked(fs.unlink(kScratchName), kScratchName);
  checked(fs.sync_dir(), ".");
}

// Writes the journal whole under the scratch name, syncs it and renames it
// into place, never over a file there. A failure before the rename removes
// the scratch file where the disk allows.
void write_journal(pc::FileSystem& fs, const Binding& b) {
  const std::string bytes = encode(b);
  bool made = false;
  try {
    Open j(fs, kScratchName, pc::FileSystem::kCreateNew);
    made = true;
    j.write(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    checked(fs.fsync(j.fd), kScratchName);
    j.close();
    checked(fs.rename_new(kScratchName, kJournalName), kJournalName);
  } catch (const console::Failure&) {
    if (made) fs.unlink(kScratchName);
    throw;
  }
  checked(fs.sync_dir(), ".");
}

uint64_t fresh_nonce() {
  std::random_device rd;
  return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

// The nonce, or a failure of the close like a disk's when the system has
// no random numbers to give.
uint64_t nonce_from(const std::function<uint64_t()>& nonce) {
  try {
    return nonce ? nonce() : fresh_nonce();
  } catch (const std::exception&) {
    fail(EIO, "the system's random numbers");
  }
}

}  // namespace

void zero_amounts(uint8_t* record) {
  for (int i = 0; i < kAmounts; ++i) {
    if (i != kMonthlyRent) std::memset(record + kAmountsOffset + 8 * i, 0, 8);
  }
}

int recover(pc::FileSystem& fs) {
  clear_scratch(fs);
  Binding b;
  uint32_t owner = 0;
  switch (read_journal(fs, b, owner)) {
    case Found::kNone: return 0;
    case Found::kForeign:
    case Found::kStranger: refuse(kJournalName);
    case Found::kTorn: remove_journal(fs); return 0;
    case Found::kWhole: break;
  }
  {
    Open books(fs, kRentFile, pc::FileSystem::kRead, true);
    std::string bad = misfit(fs, b, books);
    if (!bad.empty()) refuse(bad);
  }
  roll_forward(fs, b);
  remove_journal(fs);
  return static_cast<int>(b.year);
}

std::string unfinished(pc::FileSystem& fs) {
  try {
    uint32_t owner = 0;
    switch (read_scratch(fs, owner)) {
      case Found::kForeign: return std::string(kScratchName) + " is not a journal of this program";
      case Found::kStranger: return stranger_line(kScratchName, owner);
      default: break;
    }
    Binding b;
    switch (read_journal(fs, b, owner)) {
      case Found::kNone:
      case Found::kTorn: return {};
      case Found::kForeign: return std::string(kJournalName) + " is not a journal of this program";
      case Found::kStranger: return stranger_line(kJournalName, owner);
      case Found::kWhole: break;
    }
    Open books(fs, kRentFile, pc::FileSystem::kRead, true);
    std::string bad = misfit(fs, b, books);
    if (bad.empty()) return {};
    return "the close of " + std::to_string(b.year) + " cannot be finished: " + bad +
           " is no longer what it was when the close began";
  } catch (const console::Failure&) {
    // A disk that cannot be read is the first operation's to report.
    return {};
  }
}

std::string not_ours(pc::FileSystem& fs, const std::string& name) {
  const pc::FileInfo info = fs.stat(name);
  if (info.is_link) return name + " is a symbolic link, which the close neither follows nor removes";
  if (!info.exists || own(fs, info.owner)) return {};
  return stranger_line(name, info.owner);
}

durable::Checksum Copied::fresh() { return durable::Checksum(durable::Checksum::kLanes, 0); }

bool Copied::same_block(size_t k, const void* bytes, size_t n) const {
  durable::Checksum c = fresh();
  c.add(bytes, n);
  return c.value() == block_sum(k);
}

void Copied::add(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  length_ += static_cast<int64_t>(n);
  while (n > 0) {
    const size_t k = std::min(n, kBlockBytes - in_block_);
    block_.add(p, k);
    in_block_ += k;
    p += k;
    n -= k;
    if (in_block_ == kBlockBytes) {
      sums_.push_back(block_.value());
      block_ = fresh();
      in_block_ = 0;
    }
  }
}

uint64_t Copied::block_sum(size_t k) const { return k < sums_.size() ? sums_[k] : block_.value(); }

uint64_t Copied::sum() const {
  durable::Checksum all = fresh();
  for (size_t k = 0; k < blocks(); ++k) {
    uint8_t le[8];
    const uint64_t v = block_sum(k);
    for (int i = 0; i < 8; ++i) le[i] = static_cast<uint8_t>(v >> (8 * i));
    all.add(le, sizeof le);
  }
  return all.value();
}

namespace {

// The whole of a file into bytes; false when nothing that could be the file is there.
bool whole_file(pc::FileSystem& fs, const std::string& name, std::string& bytes) {
  Open f(fs, name, pc::FileSystem::kRead, true);
  if (!f.there()) return false;
  bytes.assign(static_cast<size_t>(f.size()), '\0');
  if (!bytes.empty()) f.read(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return true;
}

// RENT.XD of the books and of the copy, as long as each other, in one pass:
// same while their bytes are, closed while the books' are the copy's with
// records before closed_end zeroed (closed_end < 0: they cannot be).
Compared compare_rent(Open& books, Open& copy, int64_t closed_end, Copied& copied) {
  Compared seen{true, closed_end >= 0};
  std::vector<uint8_t> mine(kBlockBytes);
  blocks(copy, copy.size(), [&](size_t, int64_t at, uint8_t* theirs, size_t n) {
    copied.add(theirs, n);
    books.read(at, mine.data(), n);
    seen.same = seen.same && std::memcmp(mine.data(), theirs, n) == 0;
    if (seen.closed) {
      zero_block(theirs, in_records(at, n, closed_end));
      seen.closed = std::memcmp(mine.data(), theirs, n) == 0;
    }
    return seen.same || seen.closed;
  });
  return seen;
}

// The close itself, the copy known: the journal, then the books zeroed
// block by block, each checked against what was copied.
void close_copied(pc::FileSystem& fs, int year, const Copied& copied, const std::function<uint64_t()>& nonce) {
  pc::FileInfo count_file;
  const int count = read_count(fs, &count_file);
  if (count == 0) return;  // no record, no amount
  Binding b;
  b.year = static_cast<uint32_t>(year);
  b.count = static_cast<uint32_t>(count);
  b.nonce = nonce_from(nonce);
  bind(b, 1, count_file);
  Open books(fs, kRentFile, pc::FileSystem::kReadWrite);
  bind(b, 0, books.info());
  b.length = books.size();
  if (b.length < static_cast<int64_t>(count) * kRecordLength) refuse(kRentFile);
  {
    // The copy is there, as long as the books and the bytes it was made of.
    Open copy(fs, year_path(b.year, kRentFile), pc::FileSystem::kRead);
    if (copy.size() != b.length || copied.length() != b.length) refuse(copy.name);
  }
  b.copy_sum = copied.sum();
  write_journal(fs, b);
  size_t written = 0;
  if (!zero_books(fs, b, books, &copied, written)) put_back(fs, b, books, written);
  remove_journal(fs);
}

}  // namespace

Compared compare_with_copy(pc::FileSystem& fs, int year, Copied& copied) {
  const uint32_t y = static_cast<uint32_t>(year);
  try {
    std::string count, copy_count;
    const bool counted = whole_file(fs, kCountFile, count);
    if (counted != whole_file(fs, year_path(y, kCountFile), copy_count) || count != copy_count) return {};
    Open books(fs, kRentFile, pc::FileSystem::kRead, true);
    Open copy(fs, year_path(y, kRentFile), pc::FileSystem::kRead, true);
    if (!books.there() || !copy.there()) return {!books.there() && !copy.there(), false};
    if (books.size() != copy.size()) return {};
    const int n = counted ? count_in_text(count) : -1;
    const int64_t closed_end = static_cast<int64_t>(n) * kRecordLength;
    return compare_rent(books, copy, n >= 0 && closed_end <= books.size() ? closed_end : -1, copied);
  } catch (const console::Failure&) {
    return {};
  }
}

bool closed_from(pc::FileSystem& fs, int year) {
  Copied copied;
  return compare_with_copy(fs, year, copied).closed;
}

void close_books(pc::FileSystem& fs, int year, const Copied& copied, const std::function<uint64_t()>& nonce) {
  recover(fs);
  close_copied(fs, year, copied, nonce);
}

void close_books(pc::FileSystem& fs, int year, const std::function<uint64_t()>& nonce) {
  recover(fs);
  // A count that is none is told before a copy that is not the books.
  if (read_count(fs) == 0) return;
  Copied copied;
  if (!compare_with_copy(fs, year, copied).same) refuse(year_path(static_cast<uint32_t>(year), kRentFile));
  close_copied(fs, year, copied, nonce);
}

}  // namespace records::close_year
