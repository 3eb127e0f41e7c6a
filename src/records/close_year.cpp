// The close of a year: the journal that binds the books to their copy, the
// zeroing in blocks, each checked against what was copied just before it
// changes, and its roll-forward after a kill or a power cut.
#include "records/close_year.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "console/failure.h"
#include "pc/fnv1a.h"
#include "records/durable.h"
#include "records/records.h"

namespace records::close_year {
namespace {

constexpr std::string_view kMagic = "PROPLEXY";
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

[[noreturn]] void refuse(const std::string& name) { throw console::Failure(console::kBadFileFormat, name); }

using durable::File;
using durable::open_if_there;

char* as_chars(uint8_t* p) { return reinterpret_cast<char*>(p); }

// Which file f, open at name, is; a disk that cannot tell stops the step,
// as a journal naming no file could never be finished.
pc::FileInfo which(File& f, const std::string& name) {
  const pc::FileInfo info = f.info();
  if (!info.exists) durable::fail(EIO, name);
  return info;
}

std::string encode(const Binding& b) {
  std::string out(kJournalSize, '\0');
  out.replace(0, kMagic.size(), kMagic);
  durable::put32(out, 8, kVersion);
  durable::put32(out, 12, b.year);
  durable::put32(out, 16, b.count);
  durable::put64(out, 24, static_cast<uint64_t>(b.length));
  durable::put64(out, 32, b.copy_sum);
  durable::put64(out, 40, b.nonce);
  for (size_t f = 0; f < 2; ++f) {
    durable::put64(out, 48 + 16 * f, b.device[f]);
    durable::put64(out, 56 + 16 * f, b.inode[f]);
  }
  durable::put64(out, kJournalSize - 8, pc::fnv1a(out.data(), kJournalSize - 8));
  return out;
}

std::string year_path(uint32_t year, const char* file) { return std::to_string(year) + "/" + file; }

// Calls each(block number, offset, its bytes, how many) over the blocks of
// a file from its start to `end`, until it returns false.
template <class Each>
void blocks(File& f, int64_t end, Each&& each) {
  std::vector<uint8_t> buf(kBlockBytes);
  size_t k = 0;
  for (int64_t at = 0; at < end; at += static_cast<int64_t>(kBlockBytes), ++k) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kBlockBytes), end - at));
    f.read_all(at, as_chars(buf.data()), n);
    if (!each(k, at, buf.data(), n)) return;
  }
}

// Zeroes the records in the first n bytes of a block.
void zero_block(uint8_t* p, size_t n) {
  for (size_t r = 0; r + kRecordLength <= n; r += kRecordLength) zero_amounts(p + r);
}

std::string stranger_line(const std::string& name, uint32_t owner) {
  return name + " belongs to user " + std::to_string(owner) + ", who is neither you nor the owner of " + kRentFile +
         ", so it is neither used nor removed";
}

bool whole(const std::string& bytes, size_t size) {
  return bytes.size() == size && durable::get64(bytes, size - 8) == pc::fnv1a(bytes.data(), size - 8);
}

// The journal as found on the disk: nothing, someone else's file (kForeign),
// another user's (kOthers, owner set) or ours (kOpen), read into b; torn
// when it is an older copy's that never began its work. It is renamed into
// place whole, so a file there that is not whole is someone else's, an
// empty one included; only an older copy wrote it in place, and left it
// torn. The file judged is the one read.
durable::At read_journal(pc::FileSystem& fs, const durable::Owners& owners, Binding& b, uint32_t& owner,
                         bool& torn) {
  int fd = -1;
  if (durable::At at = durable::open_at_name(fs, kJournalName, owners, fd, owner); at != durable::At::kOpen) return at;
  File j(fs, kJournalName, fd);
  const std::string bytes = j.read(0, static_cast<size_t>(std::min<int64_t>(j.size(), kJournalSize + 1)));
  if (bytes.size() < 12 || bytes.compare(0, kMagic.size(), kMagic) != 0) return durable::At::kForeign;
  b.version = durable::get32(bytes, 8);
  torn = b.version == 1 && !whole(bytes, kOldJournalSize);
  if (b.version != 1 && ((b.version != 2 && b.version != kVersion) || !whole(bytes, kJournalSize)))
    return durable::At::kForeign;
  if (torn) return durable::At::kOpen;
  b.year = durable::get32(bytes, 12);
  b.count = durable::get32(bytes, 16);
  b.length = static_cast<int64_t>(durable::get64(bytes, 24));
  b.copy_sum = durable::get64(bytes, 32);
  b.nonce = durable::get64(bytes, 40);
  if (b.version != 1) {
    for (size_t f = 0; f < 2; ++f) {
      b.device[f] = durable::get64(bytes, 48 + 16 * f);
      b.inode[f] = durable::get64(bytes, 56 + 16 * f);
    }
  }
  return durable::At::kOpen;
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
std::string misfit(pc::FileSystem& fs, const Binding& b, File* books) {
  const std::string copy_name = year_path(b.year, kRentFile);
  const int64_t end = static_cast<int64_t>(b.count) * kRecordLength;
  if (b.count > static_cast<uint32_t>(kMaxRecords) || b.length < end) return kJournalName;
  if (!books || !bound(b, 0, which(*books, kRentFile))) return kRentFile;
  if (b.version != 1) {
    const auto count = open_if_there(fs, kCountFile);
    if (!count || !bound(b, 1, which(*count, kCountFile))) return kCountFile;
  }
  const auto copy = open_if_there(fs, copy_name);
  if (!copy || copy->size() != b.length) return copy_name;
  // A copy that is not the journal's is named before books that do not fit.
  bool fits = books->size() == b.length;
  CopySum sum(b);
  std::vector<uint8_t> mine(kBlockBytes), zeroed(kBlockBytes);
  blocks(*copy, sum.end(b), [&](size_t, int64_t at, uint8_t* theirs, size_t n) {
    const size_t in = in_records(at, n, end);
    sum.add(theirs, n, in);
    if (fits && in > 0) {
      books->read_all(at, as_chars(mine.data()), in);
      std::memcpy(zeroed.data(), theirs, in);
      zero_block(zeroed.data(), in);
      fits = copy_or_zeroed(mine.data(), theirs, zeroed.data(), in);
    }
    return true;
  });
  if (sum.value() != b.copy_sum) return copy_name;
  return fits ? std::string() : kRentFile;
}

// Removes the file at name, durably; one gone already is no failure.
void remove_durably(pc::FileSystem& fs, const char* name) {
  durable::remove_file(fs, name);
  durable::sync_folder(fs);
}

// Writes the zeroed form of records 1 to RECCOUNT over the books (open to
// be written), each from its own bytes, durably. With check, each block is
// first told to be the copy's by its sum (read to the block's end, as the
// copy's sums were taken); the first that is not stops it: false, with the
// blocks written in written. Without, every record is known to be the
// copy's or its zeroed form.
bool zero_books(const Binding& b, File& books, const Copied* check, size_t& written) {
  const int64_t end = static_cast<int64_t>(b.count) * kRecordLength, block = static_cast<int64_t>(kBlockBytes);
  const int64_t read_to = check ? std::min((end + block - 1) / block * block, b.length) : end;
  bool fits = true;
  written = 0;
  blocks(books, read_to, [&](size_t k, int64_t at, uint8_t* p, size_t n) {
    if (check && !check->same_block(k, p, n)) return fits = false;
    const size_t in = in_records(at, n, end);
    zero_block(p, in);
    books.write(at, as_chars(p), in);
    written = k + 1;
    return true;
  });
  if (fits) {
    books.datasync();
    books.close();
  }
  return fits;
}

// What zero_books wrote before a block that was not the copy's, put back
// from the copy (those blocks were the copy's), durably; then the journal
// goes and the close is refused: the books are left as another hand made
// them. A failure on the way leaves the journal, which then does not fit.
[[noreturn]] void put_back(pc::FileSystem& fs, const Binding& b, File& books, size_t written) {
  const int64_t end = static_cast<int64_t>(b.count) * kRecordLength;
  File copy(fs, year_path(b.year, kRentFile), pc::FileSystem::kRead);
  blocks(copy, std::min(end, static_cast<int64_t>(written * kBlockBytes)), [&](size_t, int64_t at, uint8_t* p, size_t n) {
    books.write(at, as_chars(p), n);
    return true;
  });
  books.datasync();
  books.close();
  remove_durably(fs, kJournalName);
  refuse(kRentFile);
}

// Finishes the zeroing over the file the journal names, opened for it.
void roll_forward(pc::FileSystem& fs, const Binding& b) {
  File books(fs, kRentFile, pc::FileSystem::kReadWrite);
  if (!bound(b, 0, which(books, kRentFile))) refuse(kRentFile);
  size_t written = 0;
  zero_books(b, books, nullptr, written);
}

// Someone else's file at the scratch name is left, and stops the close; a
// crash's leftover of ours goes.
void clear_scratch(pc::FileSystem& fs, const durable::Owners& owners) {
  uint32_t owner = 0;
  switch (durable::leftover_at(fs, kScratchName, kMagic, owners, owner)) {
    case durable::Leftover::kNone: return;
    case durable::Leftover::kOurs: break;
    default: refuse(kScratchName);
  }
  remove_durably(fs, kScratchName);
}

// The nonce, or a failure of the close like a disk's when the system has
// no random numbers to give.
uint64_t nonce_from(const std::function<uint64_t()>& nonce) {
  try {
    return nonce ? nonce() : durable::random_nonce();
  } catch (const std::exception&) {
    durable::fail(EIO, "the system's random numbers");
  }
}

}  // namespace

void zero_amounts(uint8_t* record) {
  for (int i = 0; i < kAmounts; ++i) {
    if (i != kMonthlyRent) std::memset(record + kAmountsOffset + 8 * i, 0, 8);
  }
}

int recover(pc::FileSystem& fs) {
  const durable::Owners owners(fs);
  clear_scratch(fs, owners);
  Binding b;
  uint32_t owner = 0;
  bool torn = false;
  switch (read_journal(fs, owners, b, owner, torn)) {
    case durable::At::kNone: return 0;
    case durable::At::kForeign:
    case durable::At::kOthers: refuse(kJournalName);
    case durable::At::kOpen: break;
  }
  if (torn) {
    remove_durably(fs, kJournalName);
    return 0;
  }
  // The books read for the fit are closed before they are opened to be written.
  if (std::string bad = misfit(fs, b, open_if_there(fs, kRentFile).get()); !bad.empty()) refuse(bad);
  roll_forward(fs, b);
  remove_durably(fs, kJournalName);
  return static_cast<int>(b.year);
}

std::string unfinished(pc::FileSystem& fs) {
  try {
    const durable::Owners owners(fs);
    uint32_t owner = 0;
    switch (durable::leftover_at(fs, kScratchName, kMagic, owners, owner)) {
      case durable::Leftover::kForeign: return std::string(kScratchName) + " is not a journal of this program";
      case durable::Leftover::kOthers: return stranger_line(kScratchName, owner);
      default: break;
    }
    Binding b;
    bool torn = false;
    switch (read_journal(fs, owners, b, owner, torn)) {
      case durable::At::kNone: return {};
      case durable::At::kForeign: return std::string(kJournalName) + " is not a journal of this program";
      case durable::At::kOthers: return stranger_line(kJournalName, owner);
      case durable::At::kOpen: break;
    }
    if (torn) return {};
    std::string bad = misfit(fs, b, open_if_there(fs, kRentFile).get());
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
  if (!info.exists || durable::Owners(fs).allow(info.owner)) return {};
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
    char le[8];
    durable::put_le(le, block_sum(k), sizeof le);
    all.add(le, sizeof le);
  }
  return all.value();
}

namespace {

// The whole of a file into bytes; false when nothing that could be the file is there.
bool whole_file(pc::FileSystem& fs, const std::string& name, std::string& bytes) {
  const auto f = open_if_there(fs, name);
  if (!f) return false;
  bytes.assign(static_cast<size_t>(f->size()), '\0');
  f->read_all(0, bytes.data(), bytes.size());
  return true;
}

// RENT.XD of the books and of the copy, as long as each other, in one pass:
// same while their bytes are, closed while the books' are the copy's with
// records before closed_end zeroed (closed_end < 0: they cannot be).
Compared compare_rent(File& books, File& copy, int64_t closed_end, Copied& copied) {
  Compared seen{true, closed_end >= 0};
  std::vector<uint8_t> mine(kBlockBytes);
  blocks(copy, copy.size(), [&](size_t, int64_t at, uint8_t* theirs, size_t n) {
    copied.add(theirs, n);
    books.read_all(at, as_chars(mine.data()), n);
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
  File books(fs, kRentFile, pc::FileSystem::kReadWrite);
  bind(b, 0, which(books, kRentFile));
  b.length = books.size();
  if (b.length < static_cast<int64_t>(count) * kRecordLength) refuse(kRentFile);
  {
    // The copy is there, as long as the books and the bytes it was made of.
    const std::string copy_name = year_path(b.year, kRentFile);
    File copy(fs, copy_name, pc::FileSystem::kRead);
    if (copy.size() != b.length || copied.length() != b.length) refuse(copy_name);
  }
  b.copy_sum = copied.sum();
  // Written whole under the scratch name, synced, renamed into place, never
  // over a file there; a failure removes what it made where the disk allows.
  durable::write_new(fs, kScratchName, kJournalName, encode(b), kMagic, 0666);
  size_t written = 0;
  if (!zero_books(b, books, &copied, written)) put_back(fs, b, books, written);
  remove_durably(fs, kJournalName);
}

}  // namespace

Compared compare_with_copy(pc::FileSystem& fs, int year, Copied& copied) {
  const uint32_t y = static_cast<uint32_t>(year);
  try {
    std::string count, copy_count;
    const bool counted = whole_file(fs, kCountFile, count);
    if (counted != whole_file(fs, year_path(y, kCountFile), copy_count) || count != copy_count) return {};
    const auto books = open_if_there(fs, kRentFile);
    const auto copy = open_if_there(fs, year_path(y, kRentFile));
    if (!books || !copy) return {!books && !copy, false};
    if (books->size() != copy->size()) return {};
    const int n = counted ? count_in_text(count) : -1;
    const int64_t closed_end = static_cast<int64_t>(n) * kRecordLength;
    return compare_rent(*books, *copy, n >= 0 && closed_end <= books->size() ? closed_end : -1, copied);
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
