// The close of a year: the journal that binds the books to their copy, the
// zeroing in blocks, and its roll-forward after a kill or a power cut.
#include "records/close_year.h"

#include <algorithm>
#include <cstring>
#include <functional>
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
  return bytes.size() == size && get(bytes, size - 8, 8) == fnv(reinterpret_cast<const uint8_t*>(bytes.data()), size - 8);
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
  return b.version != kVersion || (info.device == b.device[f] && info.inode == b.inode[f]);
}

// Empty when the books (open as books) and the copy are those the journal
// names and every record is the copy's or its zeroed form; else the file
// that does not fit.
std::string misfit(pc::FileSystem& fs, const Binding& b, Open& books) {
  const std::string copy_name = year_path(b.year, kRentFile);
  if (b.count > static_cast<uint32_t>(kMaxRecords) || b.length < static_cast<int64_t>(b.count) * kRecordLength)
    return kJournalName;
  if (!books.there() || !bound(b, 0, books.info())) return kRentFile;
  if (b.version == kVersion) {
    Open count(fs, kCountFile, pc::FileSystem::kRead, true);
    if (!count.there() || !bound(b, 1, count.info())) return kCountFile;
  }
  Open copy(fs, copy_name, pc::FileSystem::kRead, true);
  if (!copy.there() || copy.size() != b.length || records_sum(copy, b.count) != b.copy_sum) return copy_name;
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

// Writes the zeroed form of the copy's records over the books, durably:
// over the file the journal names, opened for it.
void roll_forward(pc::FileSystem& fs, const Binding& b) {
  Open copy(fs, year_path(b.year, kRentFile), pc::FileSystem::kRead);
  Open books(fs, kRentFile, pc::FileSystem::kReadWrite);
  if (!bound(b, 0, books.info())) refuse(kRentFile);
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
  const int n = count_in_text(count);
  if (n < 0 || static_cast<size_t>(n) * kRecordLength > rent.size()) return false;
  for (int r = 0; r < n; ++r) zero_amounts(reinterpret_cast<uint8_t*>(copy_rent.data()) + static_cast<size_t>(r) * kRecordLength);
  return rent == copy_rent;
}

void close_books(pc::FileSystem& fs, int year, const std::function<uint64_t()>& nonce) {
  recover(fs);
  pc::FileInfo count_file;
  const int count = read_count(fs, &count_file);
  if (count == 0) return;  // no record, no amount
  Binding b;
  b.year = static_cast<uint32_t>(year);
  b.count = static_cast<uint32_t>(count);
  b.nonce = nonce_from(nonce);
  bind(b, 1, count_file);
  {
    Open books(fs, kRentFile, pc::FileSystem::kRead);
    bind(b, 0, books.info());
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
