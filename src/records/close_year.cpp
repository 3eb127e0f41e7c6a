// The close of a year: the journal that binds the books to their copy, the
// zeroing in blocks, and its roll-forward after a kill or a power cut.
#include "records/close_year.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "console/failure.h"
#include "records/records.h"

namespace records::close_year {
namespace {

constexpr char kMagic[8] = {'P', 'R', 'O', 'P', 'L', 'E', 'X', 'Y'};
// Version 2 names the files it binds; 1, an older copy's, only their bytes.
constexpr uint32_t kVersion = 2;
constexpr size_t kJournalSize = 88, kOldJournalSize = 56;
constexpr const char* kBound[2] = {kRentFile, kCountFile};
constexpr int kBlockRecords = 163;  // about 64 KiB at a time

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

// An open file that is closed however the step ends.
struct Open {
  Open(pc::FileSystem& disk, std::string path, pc::FileSystem::OpenMode mode)
      : fs(disk), name(std::move(path)), fd(static_cast<int>(checked(disk.open(name, mode), name))) {}
  ~Open() {
    if (fd >= 0) fs.close(fd);
  }
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  int64_t size() { return checked(fs.size(fd), name); }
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

// FNV-1a, 64 bits.
uint64_t fnv(const uint8_t* p, size_t n, uint64_t h = 0xcbf29ce484222325ULL) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
  return h;
}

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
  put(out, kJournalSize - 8, fnv(reinterpret_cast<const uint8_t*>(out.data()), kJournalSize - 8), 8);
  return out;
}

std::string year_path(uint32_t year, const char* file) { return std::to_string(year) + "/" + file; }

// Calls each(first record, records in the block, bytes) over records 1 to count of a file.
template <class Each>
void blocks(Open& f, uint32_t count, Each&& each) {
  std::vector<uint8_t> buf(static_cast<size_t>(kBlockRecords) * kRecordLength);
  for (uint32_t first = 1; first <= count; first += kBlockRecords) {
    const uint32_t n = std::min<uint32_t>(kBlockRecords, count - first + 1);
    f.read(static_cast<int64_t>(first - 1) * kRecordLength, buf.data(), static_cast<size_t>(n) * kRecordLength);
    each(first, n, buf.data());
  }
}

uint64_t records_sum(Open& f, uint32_t count) {
  uint64_t h = 0xcbf29ce484222325ULL;
  blocks(f, count, [&h](uint32_t, uint32_t n, const uint8_t* p) { h = fnv(p, static_cast<size_t>(n) * kRecordLength, h); });
  return h;
}

enum class Found { kNone, kTorn, kForeign, kWhole };

// The first bytes of a file, as many as there are up to n.
std::string head_of(pc::FileSystem& fs, const char* name, size_t n) {
  Open f(fs, name, pc::FileSystem::kRead);
  std::string bytes(static_cast<size_t>(std::min<int64_t>(f.size(), static_cast<int64_t>(n))), '\0');
  if (!bytes.empty()) f.read(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

bool whole(const std::string& bytes, size_t size) {
  return bytes.size() == size && get(bytes, size - 8, 8) == fnv(reinterpret_cast<const uint8_t*>(bytes.data()), size - 8);
}

// The journal as found on the disk. It is renamed into place whole, so a
// file there that is not whole is someone else's, an empty one included;
// only an older copy wrote it in place, and left it torn.
Found read_journal(pc::FileSystem& fs, Binding& b) {
  const pc::FileInfo info = fs.stat(kJournalName);
  if (!info.exists) return Found::kNone;
  if (info.is_dir || info.is_special) return Found::kForeign;
  const std::string bytes = head_of(fs, kJournalName, kJournalSize + 1);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return Found::kForeign;
  b.version = static_cast<uint32_t>(get(bytes, 8, 4));
  if (b.version == 1 && !whole(bytes, kOldJournalSize)) return Found::kTorn;
  if (b.version != 1 && (b.version != kVersion || !whole(bytes, kJournalSize))) return Found::kForeign;
  b.year = static_cast<uint32_t>(get(bytes, 12, 4));
  b.count = static_cast<uint32_t>(get(bytes, 16, 4));
  b.length = static_cast<int64_t>(get(bytes, 24, 8));
  b.copy_sum = get(bytes, 32, 8);
  b.nonce = get(bytes, 40, 8);
  if (b.version == kVersion) {
    for (size_t f = 0; f < 2; ++f) {
      b.device[f] = get(bytes, 48 + 16 * f, 8);
      b.inode[f] = get(bytes, 56 + 16 * f, 8);
    }
  }
  return Found::kWhole;
}

// What a crash leaves at the scratch name is ours: nothing yet, or bytes
// that begin as a journal does.
bool leftover_of_ours(pc::FileSystem& fs) {
  const pc::FileInfo info = fs.stat(kScratchName);
  if (!info.exists || info.is_dir || info.is_special) return false;
  const std::string bytes = head_of(fs, kScratchName, sizeof kMagic);
  return std::memcmp(bytes.data(), kMagic, bytes.size()) == 0;
}

// The files a journal names, as stat() tells them, through any symbolic link.
void bind(pc::FileSystem& fs, Binding& b) {
  for (size_t f = 0; f < 2; ++f) {
    const pc::FileInfo info = fs.stat(kBound[f]);
    b.device[f] = info.device;
    b.inode[f] = info.inode;
  }
}

// Empty when the books and the copy are those the journal names and every
// record is the copy's or its zeroed form; else the file that does not fit.
std::string misfit(pc::FileSystem& fs, const Binding& b) {
  const std::string copy_name = year_path(b.year, kRentFile);
  if (b.count > static_cast<uint32_t>(kMaxRecords) || b.length < static_cast<int64_t>(b.count) * kRecordLength)
    return kJournalName;
  if (b.version == kVersion) {
    // The very files it was written for, not others of the same bytes.
    for (size_t f = 0; f < 2; ++f) {
      const pc::FileInfo info = fs.stat(kBound[f]);
      if (!info.exists || info.device != b.device[f] || info.inode != b.inode[f]) return kBound[f];
    }
  }
  if (!fs.stat(copy_name).exists) return copy_name;
  Open copy(fs, copy_name, pc::FileSystem::kRead);
  if (copy.size() != b.length || records_sum(copy, b.count) != b.copy_sum) return copy_name;
  if (!fs.stat(kRentFile).exists) return kRentFile;
  Open books(fs, kRentFile, pc::FileSystem::kRead);
  if (books.size() != b.length) return kRentFile;
  std::vector<uint8_t> mine(static_cast<size_t>(kBlockRecords) * kRecordLength);
  bool fits = true;
  blocks(copy, b.count, [&](uint32_t first, uint32_t n, const uint8_t* theirs) {
    if (!fits) return;
    const size_t len = static_cast<size_t>(n) * kRecordLength;
    books.read(static_cast<int64_t>(first - 1) * kRecordLength, mine.data(), len);
    std::vector<uint8_t> zeroed(theirs, theirs + len);
    for (uint32_t r = 0; r < n; ++r) zero_amounts(zeroed.data() + static_cast<size_t>(r) * kRecordLength);
    for (size_t i = 0; fits && i < len; ++i) fits = mine[i] == theirs[i] || mine[i] == zeroed[i];
  });
  return fits ? std::string() : kRentFile;
}

// Writes the zeroed form of the copy's records over the books, durably.
void roll_forward(pc::FileSystem& fs, const Binding& b) {
  Open copy(fs, year_path(b.year, kRentFile), pc::FileSystem::kRead);
  Open books(fs, kRentFile, pc::FileSystem::kReadWrite);
  blocks(copy, b.count, [&](uint32_t first, uint32_t n, const uint8_t* theirs) {
    const size_t len = static_cast<size_t>(n) * kRecordLength;
    std::vector<uint8_t> zeroed(theirs, theirs + len);
    for (uint32_t r = 0; r < n; ++r) zero_amounts(zeroed.data() + static_cast<size_t>(r) * kRecordLength);
    books.write(static_cast<int64_t>(first - 1) * kRecordLength, zeroed.data(), len);
  });
  checked(fs.datasync(books.fd), kRentFile);
  books.close();
}

void remove_journal(pc::FileSystem& fs) {
  checked(fs.unlink(kJournalName), kJournalName);
  checked(fs.sync_dir(), ".");
}

// Someone else's file at the scratch name is left, and stops the close; a
// crash's leftover of ours goes.
void clear_scratch(pc::FileSystem& fs) {
  if (!fs.stat(kScratchName).exists) return;
  if (!leftover_of_ours(fs)) refuse(kScratchName);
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

// RECCOUNT from the count file's text, or -1 when it holds none.
int count_in(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos || text[i] < '0' || text[i] > '9') return -1;
  long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n <= kMaxRecords; ++i) n = n * 10 + (text[i] - '0');
  return n <= kMaxRecords ? static_cast<int>(n) : -1;
}

}  // namespace

void zero_amounts(uint8_t* record) {
  for (int i = 0; i < kAmounts; ++i) {
    if (i != kMonthlyRent) std::memset(record + kAmountsOffset + 8 * i, 0, 8);
  }
}

void recover(pc::FileSystem& fs) {
  clear_scratch(fs);
  Binding b;
  switch (read_journal(fs, b)) {
    case Found::kNone: return;
    case Found::kForeign: refuse(kJournalName);
    case Found::kTorn: remove_journal(fs); return;
    case Found::kWhole: break;
  }
  std::string bad = misfit(fs, b);
  if (!bad.empty()) refuse(bad);
  roll_forward(fs, b);
  remove_journal(fs);
}

std::string unfinished(pc::FileSystem& fs) {
  try {
    if (fs.stat(kScratchName).exists && !leftover_of_ours(fs))
      return std::string(kScratchName) + " is not a journal of this program";
    Binding b;
    switch (read_journal(fs, b)) {
      case Found::kNone:
      case Found::kTorn: return {};
      case Found::kForeign: return std::string(kJournalName) + " is not a journal of this program";
      case Found::kWhole: break;
    }
    std::string bad = misfit(fs, b);
    if (bad.empty()) return {};
    return "the close of " + std::to_string(b.year) + " cannot be finished: " + bad +
           " is no longer what it was when the close began";
  } catch (const console::Failure&) {
    // A disk that cannot be read is the first operation's to report.
    return {};
  }
}

bool closed_from(pc::FileSystem& fs, int year) {
  auto whole = [&fs](const std::string& name, std::string& bytes) {
    if (!fs.stat(name).exists) return false;
    Open f(fs, name, pc::FileSystem::kRead);
    bytes.assign(static_cast<size_t>(f.size()), '\0');
    if (!bytes.empty()) f.read(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return true;
  };
  const uint32_t y = static_cast<uint32_t>(year);
  std::string count, copy_count, rent, copy_rent;
  try {
    if (!whole(kCountFile, count) || !whole(year_path(y, kCountFile), copy_count) || count != copy_count) return false;
    if (!whole(kRentFile, rent) || !whole(year_path(y, kRentFile), copy_rent) || rent.size() != copy_rent.size())
      return false;
  } catch (const console::Failure&) {
    return false;
  }
  const int n = count_in(count);
  if (n < 0 || static_cast<size_t>(n) * kRecordLength > rent.size()) return false;
  for (int r = 0; r < n; ++r) zero_amounts(reinterpret_cast<uint8_t*>(copy_rent.data()) + static_cast<size_t>(r) * kRecordLength);
  return rent == copy_rent;
}

void close_books(pc::FileSystem& fs, int year) {
  recover(fs);
  std::string count_text(32, '\0');
  {
    Open c(fs, kCountFile, pc::FileSystem::kRead);
    long got = checked(fs.pread(c.fd, count_text.data(), count_text.size(), 0), kCountFile);
    count_text.resize(static_cast<size_t>(got));
  }
  const int count = count_in(count_text);
  if (count < 0) refuse(kCountFile);
  if (count == 0) return;  // no record, no amount
  Binding b;
  b.year = static_cast<uint32_t>(year);
  b.count = static_cast<uint32_t>(count);
  b.nonce = fresh_nonce();
  bind(fs, b);
  {
    Open books(fs, kRentFile, pc::FileSystem::kRead);
    b.length = books.size();
    if (b.length < static_cast<int64_t>(count) * kRecordLength) refuse(kRentFile);
    Open copy(fs, year_path(b.year, kRentFile), pc::FileSystem::kRead);
    b.copy_sum = records_sum(copy, b.count);
    // The journal binds the books to a copy that is theirs.
    if (copy.size() != b.length || records_sum(books, b.count) != b.copy_sum) refuse(copy.name);
  }
  write_journal(fs, b);
  recover(fs);
}

}  // namespace records::close_year
