// The import's journal: the records staged whole beside the books, a
// journal that names them and holds what the books were, the copy over
// RENT.XD in place, and its roll-forward after a kill or a power cut.
//
// An import:
//   1. the records written into the staged file as they come, which is
//      then synced and its name made durable;
//   2. the journal written (scratch name, synced, renamed into place, the
//      folder synced): the staged file's length and checksum, the books'
//      lengths, the sums of RENT.XD's blocks and the bytes of the blocks a
//      torn write could mix, the count file as it was;
//   3. the staged records copied over RENT.XD in place, in pieces of whole
//      pairs of blocks but the last, RENT.XD cut to their length and
//      synced; then the count written and synced;
//   4. commit: the journal removed and the folder synced, then the staged
//      file removed (a start removes one that no journal names).
// A failure before 2 leaves the books as they were. From 2 on the import is
// rolled forward from the staged file, which is whole and checked: now if
// the disk lets us, else at the next start. A journal whose books are every
// byte as they were before it is dropped instead, so that books put back
// from a copy after a crash stay as they were put back.
#include "records/journal/import.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "console/failure.h"
#include "records/journal/recovery.h"
#include "records/journal/update.h"

namespace records::journal {
namespace {

constexpr uint32_t kStagedVersion = 1;
constexpr int64_t kPair = 2 * kImportBlock;
// The copy's pieces: whole pairs of blocks, so that a write torn at its
// middle tears at a block's edge.
constexpr int64_t kCopyPiece = 8 * kPair;

// Where the copy's last piece begins: from there to the new length every
// byte is checked on its own.
int64_t tail_of(int64_t length) { return length / kPair * kPair; }
int64_t blocks_in(int64_t length) { return (std::max<int64_t>(length, 0) + kImportBlock - 1) / kImportBlock; }

uint64_t block_sum(const std::string& bytes, size_t at, size_t n) {
  durable::Checksum sum = region_sum();
  sum.add(bytes.data() + at, n);
  return sum.value();
}

const Region* region_of(const Journal& j, uint32_t file) {
  for (const Region& r : j.regions)
    if (r.file == file) return &r;
  return nullptr;
}

}  // namespace

// ---- Staging ----

struct Staged::Writer {
  explicit Writer(pc::FileSystem& disk)
      : fs(disk), nonce(durable::fresh_nonce()), file(disk, kStagedName, durable::open_scratch(disk, kStagedName, kStagedMagic)) {}
  ~Writer() {
    if (!kept) fs.unlink(kStagedName);
  }
  void put(const char* bytes, size_t n) {
    held.append(bytes, n);
    sum.add(bytes, n);
    if (static_cast<int64_t>(held.size()) >= kCopyPiece) flush();
  }
  void flush() {
    file.write(written, held);
    written += static_cast<int64_t>(held.size());
    held.clear();
  }
  int64_t length() const { return written + static_cast<int64_t>(held.size()); }

  pc::FileSystem& fs;
  uint64_t nonce;
  durable::Checksum sum = journal_sum(kVersion, nonce);
  File file;
  std::string held;      // not written yet
  int64_t written = 0;
  bool kept = false;     // the journal's now: it goes with the journal
};

// What an earlier update left is settled first, as every update does: a
// start would otherwise take the staged file for a leftover and remove it.
Staged::Staged(pc::FileSystem& fs) : w_((settle(fs), std::make_unique<Writer>(fs))) {
  w_->file.keep_within(books_perms(fs));
  std::string head(static_cast<size_t>(kStagedHeader), '\0');
  std::memcpy(head.data(), kStagedMagic.data(), kStagedMagic.size());
  durable::put32(head, 8, kStagedVersion);
  w_->put(head.data(), head.size());
}

Staged::~Staged() = default;

void Staged::add(const uint8_t* record) {
  if (count_ >= kMaxCount) fail(EFBIG, kStagedName);
  w_->put(reinterpret_cast<const char*>(record), kRecordLength);
  ++count_;
}

// ---- The journal ----

namespace {

// What RENT.XD is before the import: its length and binding, the sums of its
// blocks, and the bytes of the blocks whose every byte is checked on its own
// (the tail's, and where the books grow, the block that holds its end).
void rent_as_was(pc::FileSystem& fs, Journal& j) {
  Region sums{kOldBlocks, 0, {}};
  const int fd = fs.open(kRentFile, pc::FileSystem::kReadWrite);
  if (fd == -ENOENT) {
    j.length[kRentData] = kUntouched;
    j.regions.push_back(sums);
    return;
  }
  File f(fs, kRentFile, fd);
  bind(j, kRentData, f);
  const int64_t was = f.size(), tail = tail_of(j.after[kRentData]);
  j.length[kRentData] = was;
  sums.bytes.resize(static_cast<size_t>(8 * blocks_in(was)));
  for (int64_t at = 0; at < was; at += kCopyPiece) {
    const std::string piece = f.read(at, static_cast<size_t>(std::min(kCopyPiece, was - at)));
    for (size_t b = 0; b < piece.size(); b += kImportBlock) {
      const size_t n = std::min(piece.size() - b, static_cast<size_t>(kImportBlock));
      durable::put64(sums.bytes, static_cast<size_t>(8 * ((at + static_cast<int64_t>(b)) / kImportBlock)),
                     block_sum(piece, b, n));
    }
  }
  j.regions.push_back(std::move(sums));
  if (tail < was) j.regions.push_back(Region{kRentData, tail, f.read(tail, static_cast<size_t>(std::min(was, tail + kPair) - tail))});
  const int64_t last = was / kImportBlock * kImportBlock;
  if (last < was && was < tail) j.regions.push_back(Region{kRentData, last, f.read(last, static_cast<size_t>(was - last))});
  f.close();
}

// What PXMAXREC.XD is before it: length and binding, and the file as a whole-file region.
void count_as_was(pc::FileSystem& fs, Journal& j) {
  const int fd = fs.open(kCountFile, pc::FileSystem::kReadWrite);
  if (fd == -ENOENT) {
    j.length[kCountData] = kUntouched;
    return;
  }
  File c(fs, kCountFile, fd);
  bind(j, kCountData, c);
  j.length[kCountData] = c.size();
  j.regions.push_back(whole_file(c, kCountData, count_line(j.count)));
  c.close();
}

// The import's journal of the staged records, from the books as they are.
Journal import_journal(pc::FileSystem& fs, const Staged::Writer& w, int units) {
  Journal j;
  j.kind = kImport;
  j.nonce = w.nonce;
  j.count = units;
  j.after[kRentData] = offset_of(units + 1);
  j.after[kCountData] = static_cast<int64_t>(count_line(units).size());
  rent_as_was(fs, j);
  count_as_was(fs, j);
  Region staged{kStagedFile, 0, {}};
  staged.fresh_length = static_cast<uint32_t>(w.length());
  staged.new_sum = w.sum.value();
  j.regions.push_back(std::move(staged));
  return j;
}

// The staged records over RENT.XD in place, cut to their length, synced;
// then the count. Both files are made where they are missing.
void copy_staged(pc::FileSystem& fs, const Journal& j) {
  File staged(fs, kStagedName, pc::FileSystem::kRead);
  DataFiles files(fs, true, true);
  File& rent = files[kRentData];
  const int64_t end = j.after[kRentData], tail = tail_of(end);
  for (int64_t at = 0; at < end;) {
    const int64_t n = at < tail ? std::min(kCopyPiece, tail - at) : end - at;
    rent.write(at, staged.read(kStagedHeader + at, static_cast<size_t>(n)));
    at += n;
  }
  if (rent.size() > end) rent.cut(end);
  rent.datasync();
  write_count(files[kCountData], j.count);
  files.close();
  staged.close();
}

}  // namespace

void replace_records(pc::FileSystem& fs, Staged& staged) {
  Staged::Writer& w = *staged.w_;
  w.flush();
  w.file.sync();
  w.file.close();
  durable::sync_folder(fs);
  const Journal j = import_journal(fs, w, staged.count());
  write_journal(fs, j);
  w.kept = true;
  try {
    copy_staged(fs, j);
    remove_journals(fs, j.sequence);
  } catch (const console::Failure&) {
    // Once the journal stands the import is carried on: here if the disk
    // lets us, else by the next start. The failure told is the one that stopped it.
    if (settle_quietly(fs).what != Settled::kImported) throw;
    return;
  }
  sync_after_commit(fs);
  durable::remove_file(fs, kStagedName);
}

// ---- Reading it back, and recovery ----

bool import_agrees(const Journal& j) {
  int staged = 0, sums = 0, counts = 0;
  for (const Region& r : j.regions) {
    switch (r.file) {
      case kStagedFile: staged += int64_t{r.fresh_length} == kStagedHeader + offset_of(j.count + 1) ? 1 : 2; break;
      case kOldBlocks: sums += static_cast<int64_t>(r.bytes.size()) == 8 * blocks_in(j.length[kRentData]) ? 1 : 2; break;
      case kCountData: counts += (r.flags & kWholeFile) && r.fresh == count_line(j.count) ? 1 : 2; break;
      case kRentData:
        if (r.offset % kImportBlock != 0 || static_cast<int64_t>(r.bytes.size()) > kPair) return false;
        break;
      default: return false;
    }
  }
  return staged == 1 && sums == 1 && counts == (j.length[kCountData] >= 0 ? 1 : 0);
}

namespace {

// The staged file is the one the journal names: its magic, length and checksum.
bool staged_whole(File& f, const Journal& j) {
  const Region* r = region_of(j, kStagedFile);
  const int64_t size = f.size();
  if (size != int64_t{r->fresh_length} || f.read(0, kStagedMagic.size()) != kStagedMagic) return false;
  durable::Checksum sum = journal_sum(kVersion, j.nonce);
  for (int64_t at = 0; at < size; at += kCopyPiece) {
    const std::string piece = f.read(at, static_cast<size_t>(std::min(kCopyPiece, size - at)));
    sum.add(piece.data(), piece.size());
  }
  return sum.value() == r->new_sum;
}

// The region of old bytes the journal holds of the block at `at` (the tail's
// pair of blocks, or the block that held the old end); null when it holds
// only the block's sum.
const Region* held_at(const Journal& j, int64_t at) {
  const int64_t tail = tail_of(j.after[kRentData]);
  const int64_t start = at >= tail && at < tail + kPair ? tail : at;
  for (const Region& h : j.regions)
    if (h.file == kRentData && h.offset == start) return &h;
  return nullptr;
}

// A block of RENT.XD as seen (n bytes at `at`) could be one of the import's:
// the staged bytes; the old ones, by the block's sum; else byte by byte the
// staged, the old where the journal holds them, or zero past the old length.
// old is set when it is the block as it was. Without the staged file only
// the old block fits.
bool block_fits(const Journal& j, File* staged, int64_t at, const std::string& seen, bool& old) {
  const int64_t was = j.length[kRentData], end = j.after[kRentData], n = static_cast<int64_t>(seen.size());
  const std::string& sums = region_of(j, kOldBlocks)->bytes;
  const bool whole_old = at + n <= was && (n == kImportBlock || at + n == was);
  old = whole_old && block_sum(seen, 0, seen.size()) == durable::get64(sums, static_cast<size_t>(8 * (at / kImportBlock)));
  if (old) return true;
  if (!staged) return false;
  const std::string fresh = at < end ? staged->read(kStagedHeader + at, static_cast<size_t>(std::min(n, end - at))) : "";
  if (seen == fresh) return true;
  std::string held;
  size_t old_end = static_cast<size_t>(std::clamp<int64_t>(was - at, 0, n));
  if (const Region* h = held_at(j, at)) {
    held = h->bytes.substr(static_cast<size_t>(std::min<int64_t>(at - h->offset, static_cast<int64_t>(h->bytes.size()))));
    old = seen.size() == held.size() && seen == held;
  } else if (old_end > 0) {
    return false;  // bytes of the books as they were that are neither theirs nor the staged ones
  }
  return mixes(seen, held, fresh, old_end);
}

// RENT.XD could be a state of the import: a length it passes through, and
// every block as block_fits takes it. untouched stays true only for the file
// as it was.
bool rent_fits(pc::FileSystem& fs, const Journal& j, File* staged, bool& untouched) {
  const int64_t was = j.length[kRentData], end = j.after[kRentData];
  const auto f = durable::open_if_there(fs, kRentFile);
  if (!f) return was == kUntouched;
  const int64_t length = f->size(), from = std::max<int64_t>(was, 0);
  if (length < std::min(from, end) || length > std::max(from, end)) return false;
  untouched = untouched && length == was;
  for (int64_t at = 0; at < length; at += kImportBlock) {
    bool old = false;
    if (!block_fits(j, staged, at, f->read(at, static_cast<size_t>(std::min(kImportBlock, length - at))), old))
      return false;
    untouched = untouched && old;
  }
  return true;
}

// PXMAXREC.XD could be a state of it: as it was, or the new line over it.
bool count_fits(pc::FileSystem& fs, const Journal& j, bool& untouched) {
  const int64_t was = j.length[kCountData];
  const std::string line = count_line(j.count);
  const auto f = durable::open_if_there(fs, kCountFile);
  if (!f) return was == kUntouched;
  const int64_t length = f->size();
  if (was == kUntouched) {
    untouched = false;
    return length <= static_cast<int64_t>(line.size()) && mixes(f->read(0, static_cast<size_t>(length)), "", line, 0);
  }
  const Region* r = region_of(j, kCountData);
  return r && whole_fits(*f, length, *r, was, untouched);
}

}  // namespace

// Books every byte as they were fit whatever became of the staged file;
// any other state of the import only beside the staged file it names.
Fit import_fits(pc::FileSystem& fs, const Journal& j) {
  int fd = -1;
  uint32_t owner = 0;
  std::unique_ptr<File> staged;
  if (durable::open_at_name(fs, kStagedName, durable::Owners(fs), fd, owner) == durable::At::kOpen) {
    staged = std::make_unique<File>(fs, kStagedName, fd);
    if (!staged_whole(*staged, j)) staged.reset();
  }
  bool untouched = true;
  if (!rent_fits(fs, j, staged.get(), untouched) || !count_fits(fs, j, untouched)) return Fit::kNo;
  return untouched ? Fit::kAsBefore : staged ? Fit::kYes : Fit::kNo;
}

void settle_import(pc::FileSystem& fs, const Journal& j, bool dropped) {
  if (!dropped) copy_staged(fs, j);
  commit(fs, j.sequence);
  durable::remove_file(fs, kStagedName);
}

bool clear_staged(pc::FileSystem& fs) {
  uint32_t owner = 0;
  if (durable::leftover_at(fs, kStagedName, kStagedMagic, durable::Owners(fs), owner) != durable::Leftover::kOurs)
    return false;
  durable::remove_file(fs, kStagedName);
  return true;
}

}  // namespace records::journal
