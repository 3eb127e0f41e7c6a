// The journal's bytes: the header and regions written and read back, every
// size checked before it is used, and the checksums that tell a whole
// journal of ours from a torn one or from someone else's file.
#include "records/journal/format.h"

#include <algorithm>
#include <cstring>

#include "console/numtext.h"
#include "records/journal/import.h"
#include "records/rentrec.h"

namespace records::journal {

durable::Checksum journal_sum(uint32_t version, uint64_t nonce) {
  return {version == 1 ? durable::Checksum::kBytewise : durable::Checksum::kLanes, nonce};
}

namespace {

uint64_t checksum(uint32_t version, uint64_t nonce, const char* bytes, size_t n) {
  durable::Checksum c = journal_sum(version, nonce);
  c.add(bytes, n);
  return c.value();
}

void append_checksum(std::string& out, uint64_t sum) {
  out.resize(out.size() + kChecksumSize);
  durable::put64(out, out.size() - kChecksumSize, sum);
}

}  // namespace

durable::Checksum region_sum() { return journal_sum(kVersion, kRegionSeed); }

uint64_t sum_of(const std::string& bytes) { return checksum(kVersion, kRegionSeed, bytes.data(), bytes.size()); }

uint64_t sum_from(File& f, const std::string& head) {
  durable::Checksum sum = region_sum();
  sum.add(head.data(), head.size());
  const int64_t size = f.size();
  std::string piece;
  for (int64_t at = static_cast<int64_t>(head.size()); at < size; at += static_cast<int64_t>(kPiece)) {
    piece = f.read(at, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), size - at)));
    sum.add(piece.data(), piece.size());
  }
  return sum.value();
}

// ---- Writing ----

std::string header(const Journal& j, uint32_t regions, uint64_t total) {
  using durable::put32;
  using durable::put64;
  std::string out(kHeaderSize, '\0');
  std::memcpy(out.data(), kMagic.data(), kMagic.size());
  put32(out, 8, j.kind == kImport ? kImportVersion : kVersion);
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
  durable::put32(out, at, r.file);
  durable::put32(out, at + 4, static_cast<uint32_t>(old_length));
  durable::put64(out, at + 8, static_cast<uint64_t>(r.offset));
  durable::put32(out, at + 16, r.fresh_length);
  durable::put32(out, at + 20, r.flags);
}

void append_region_tail(std::string& out, uint64_t old_sum, uint64_t new_sum) {
  size_t at = out.size();
  out.resize(at + kRegionTail);
  durable::put64(out, at, old_sum);
  durable::put64(out, at + 8, new_sum);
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

// ---- Reading ----

namespace {

using durable::get32;
using durable::get64;

// Where a region may lie: the records of the largest books and the one an
// insert puts past them, the count file's line. A journal saying more is
// not one of ours, so no journal leads recovery far past the books.
constexpr int64_t kRentRegionEnd = int64_t{kMaxCount + 2} * kRecordLength;
constexpr int64_t kLengthLimit = int64_t{1} << 40;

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
    } else if (j.kind == kImport && (r.file == kStagedFile || r.file == kOldBlocks) && held == 0) {
      j.regions.push_back(std::move(r));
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
    // An import makes a file that was not there (-1 before it).
    if (j.version == kVersion && (j.after[file] < kUntouched || j.after[file] > kLengthLimit ||
                                  (j.kind == kImport ? j.after[file] < 0
                                                     : (j.after[file] == kUntouched) != (j.length[file] == kUntouched))))
      return false;
  }
  // A move takes one journal a segment, at most one a record.
  if (j.sequence < 1 || j.sequence > uint64_t{kMaxCount} + 2 || std::strcmp(name_of(j.sequence), name) != 0)
    return false;
  switch (j.kind) {
    case kUndo: return true;
    case kErase: return j.length[kRentData] >= 0 && j.length[kCountData] >= 0;
    case kImport:
      return j.count >= 0 && j.count <= kMaxCount && j.after[kRentData] == offset_of(j.count + 1) &&
             j.after[kCountData] == static_cast<int64_t>(count_line(j.count).size());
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
  if (j.after[kRentData] < std::max(j.length[kRentData], reach_after(j))) return false;
  const std::string line = count_line(count_after(j));
  const Region* r = count_region(j);  // every move's journal holds the count file
  return r && r->fresh == line && j.after[kCountData] == static_cast<int64_t>(line.size());
}

// The header's fields of a journal whose bytes are whole.
void read_header(const std::string& all, Journal& j) {
  j.kind = get32(all, 12);
  j.sequence = get64(all, 24);
  j.length[0] = static_cast<int64_t>(get64(all, 32));
  j.length[1] = static_cast<int64_t>(get64(all, 40));
  j.deleted = static_cast<int32_t>(get32(all, 52));
  j.count = static_cast<int32_t>(get32(all, 56));
  j.first = static_cast<int32_t>(get32(all, 60));
  j.segment = static_cast<int32_t>(get32(all, 64));
  j.id = get32(all, 68);
  if (j.version == kVersion) {
    for (int file = 0; file < 2; ++file) {
      const size_t at = 80 + 24 * static_cast<size_t>(file);
      j.device[file] = get64(all, at);
      j.inode[file] = get64(all, at + 8);
      j.after[file] = static_cast<int64_t>(get64(all, at + 16));
    }
  }
}

}  // namespace

const Region* count_region(const Journal& j) {
  for (const Region& r : j.regions)
    if (r.file == kCountData && (r.flags & kWholeFile)) return &r;
  return nullptr;
}

bool region_in_bounds(const Region& r, int64_t size) {
  const int64_t end = r.file == kRentData ? kRentRegionEnd : kCountLineMax + 2 * kJournalLimit;
  if (r.offset < 0 || r.offset > (r.file == kRentData ? end : int64_t{kCountLineMax})) return false;
  return size <= end - r.offset && int64_t{r.fresh_length} <= end - r.offset;
}

// Ours are renamed into place whole and keep their header when written
// over, so a file too short to name its format is not ours. Every size is
// checked before it is used.
Found read_journal(pc::FileSystem& fs, const char* name, const durable::Owners& owners, Journal& j, uint32_t& owner) {
  int fd = -1;
  switch (durable::open_at_name(fs, name, owners, fd, owner)) {
    case durable::At::kNone: return Found::kNone;
    case durable::At::kForeign: return Found::kForeign;
    case durable::At::kOthers: return Found::kOthers;
    case durable::At::kOpen: break;
  }
  File f(fs, name, fd);
  const int64_t size = f.size();
  std::string head = f.read(0, static_cast<size_t>(std::min<int64_t>(size, kHeaderSize)));
  if (head.size() < 12 || std::memcmp(head.data(), kMagic.data(), kMagic.size()) != 0) return Found::kForeign;
  const uint32_t version = get32(head, 8);
  if (version > kImportVersion) return Found::kLater;
  if (version < 1) return Found::kForeign;
  // An import's journal is laid out as this version's.
  const uint32_t layout = version == kImportVersion ? kVersion : version;
  const size_t header_size = layout == kVersion ? kHeaderSize : kOldHeaderSize;
  if (head.size() < header_size) return Found::kTorn;
  const uint64_t total = get64(head, 72);
  if (total < header_size + kChecksumSize || total > static_cast<uint64_t>(size) ||
      total > static_cast<uint64_t>(2 * kJournalLimit))
    return Found::kTorn;
  std::string all = f.read(0, static_cast<size_t>(total));
  f.close();
  j.version = layout;
  j.nonce = get64(all, 16);
  const size_t end = static_cast<size_t>(total) - kChecksumSize;
  if (get64(all, end) != checksum(layout, j.nonce, all.data(), end)) return Found::kTorn;
  read_header(all, j);
  const uint32_t regions = get32(all, 48);
  // A checksum that holds over a body this program would not write: not ours after all.
  if (!sane_header(j, name) || (version == kImportVersion) != (j.kind == kImport)) return Found::kForeign;
  const bool body = layout == kVersion ? read_regions(all, end, regions, j) : read_old_regions(all, end, regions, j);
  return body && (j.kind != kInsert || j.record.size() == kRecordLength) && move_agrees(j) &&
                 (j.kind != kImport || import_agrees(j))
             ? Found::kWhole
             : Found::kForeign;
}

std::string count_line(int n) { return console::num_text(static_cast<int64_t>(n)) + " \r\n"; }

void seal(std::string& journal) {
  if (journal.size() < kOldHeaderSize + kChecksumSize) return;
  const uint32_t version = get32(journal, 8);
  if (version < 1 || version > kImportVersion) return;
  const size_t end = journal.size() - kChecksumSize;
  durable::put64(journal, end, checksum(version, get64(journal, 16), journal.data(), end));
}

}  // namespace records::journal
