// Does a journal fit the files beside it? Recovery asks before it touches
// a byte: could the files be a state of that update?
//
// A state of an update: a length the update passes through, and in every
// region the old bytes, the new ones, or a mix of the two as a torn write
// leaves (for a move, the new bytes are the records one place on, checked
// against the journal's checksum of them, and the segment before has
// moved). The bytes decide, not which files they are: books copied whole
// with their journals (cp -a, tar, rsync, a move to another disk) settle as
// the originals would, and other books copied into the same files do not
// fit. A journal of the older formats holds fewer bytes (no new ones): see
// fits() for what they let it tell.
#include "records/journal/fit.h"

#include <algorithm>
#include <memory>

#include "records/journal/import.h"
#include "records/journal/move.h"

namespace records::journal {
namespace {

// The data files as recovery finds them, opened for reading as needed.
class Seen {
 public:
  explicit Seen(pc::FileSystem& fs) : fs_(fs) {}
  // False when the file is not there, or is no file.
  bool open(int file) {
    if (files_[file]) return true;
    files_[file] = durable::open_if_there(fs_, kDataNames[file]);
    if (!files_[file]) return false;
    info_[file] = files_[file]->info();  // the file read, whatever is at its name by now
    length_[file] = files_[file]->size();
    return true;
  }
  const pc::FileInfo& info(int file) const { return info_[file]; }
  int64_t length(int file) const { return length_[file]; }
  File& operator[](int file) { return *files_[file]; }

 private:
  pc::FileSystem& fs_;
  std::unique_ptr<File> files_[2];
  pc::FileInfo info_[2];
  int64_t length_[2] = {0, 0};
};

bool whole_fits(Seen& seen, int file, const Region& r, int64_t before, bool& untouched) {
  return whole_fits(seen[file], seen.length(file), r, before, untouched);
}

// A region that the journal holds old and new bytes of.
bool bytes_fit(Seen& seen, int file, const Region& r, bool& untouched) {
  const int64_t length = seen.length(file);
  const size_t span = std::max(r.bytes.size(), r.fresh.size());
  const size_t there = r.offset < length ? static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(span), length - r.offset)) : 0;
  std::string now = there ? seen[file].read(r.offset, there) : std::string();
  untouched = untouched && now.size() >= r.bytes.size() && now.compare(0, r.bytes.size(), r.bytes) == 0;
  // An older format's region: what its update wrote there is not known, so any bytes may be it.
  return (r.flags & kNewUnknown) || mixes(now, r.bytes, r.fresh, r.bytes.size());
}

// n bytes at `at` as the segment region of `j` held them, zeros outside it.
std::string held_at(const Journal& j, int64_t at, size_t n) {
  std::string out(n, '\0');
  for (const Region& r : j.regions) {
    if (r.file != kRentData || (r.flags & kWholeFile)) continue;
    for (size_t i = 0; i < n; ++i) {
      const int64_t k = at + static_cast<int64_t>(i) - r.offset;
      if (k >= 0 && k < static_cast<int64_t>(r.bytes.size())) out[i] = r.bytes[static_cast<size_t>(k)];
    }
  }
  return out;
}

// The records that j's segment takes in, from its own bytes and the record
// next to it (held by `next`, the journal after it, or else on the disk).
// False when they cannot be what the journal says it moves.
bool segment_fresh(Seen& seen, const Journal& j, const Journal* next, Region& r) {
  Step s;
  if (!step_at(j, j.first, s) || !seen.open(kRentData)) return false;
  const int64_t at = offset_of(s.lo), span = offset_of(s.hi + 1) - at;
  const int64_t before = j.length[kRentData];
  const int64_t region = at < before ? std::min(span, before - at) : 0;
  const bool sum_held = !(r.flags & kNewUnknown);  // an older format's holds none
  if (r.offset != at || static_cast<int64_t>(r.bytes.size()) != region || (sum_held && r.fresh_length != span))
    return false;
  auto beside = [&](int64_t from) {
    if (next) return held_at(*next, from, kRecordLength);
    const int64_t end = std::min(before, seen.length(kRentData));
    return read_before(seen[kRentData], from, kRecordLength, end);
  };
  std::string fresh;
  if (s.put_record) {
    fresh = j.record;
  } else if (j.kind == kDelete) {
    fresh = r.bytes.substr(std::min<size_t>(r.bytes.size(), kRecordLength));
    if (region == span) fresh += beside(at + span);
  } else {
    fresh = beside(at - kRecordLength) + r.bytes.substr(0, static_cast<size_t>(std::min(region, span - kRecordLength)));
  }
  fresh.resize(static_cast<size_t>(span), '\0');
  if (sum_held && sum_of(fresh) != r.new_sum) return false;
  r.fresh = std::move(fresh);
  r.flags &= ~kNewUnknown;
  return true;
}

// Whether the segment before j's (a delete's lower one, an insert's higher
// one) has moved: the record next to j's segment holds the record that the
// segment's own bytes begin (a delete) or end (an insert) with. True for the
// first segment of a move.
bool moved_before(Seen& seen, const Journal& j) {
  Step s;
  if (!step_at(j, j.first, s) || !seen.open(kRentData)) return false;
  if (j.first == first_of(j)) return true;
  const int64_t at = offset_of(s.lo), span = offset_of(s.hi + 1) - at;
  const int64_t beside = j.kind == kDelete ? at - kRecordLength : at + span;
  const int64_t own = j.kind == kDelete ? at : at + span - kRecordLength;
  return read_before(seen[kRentData], beside, kRecordLength, seen.length(kRentData)) == held_at(j, own, kRecordLength);
}

// An erase of an older format holds no bytes, only the files' lengths: they
// are as long as they were and the count's line is not written yet; or the
// count file begins with the line of 0 (cut to it or not yet), RENT.XD as
// long as it was or cut.
bool old_erase_fits(Seen& seen, const Journal& j, bool& untouched) {
  const std::string zero = count_line(0);
  const int64_t count = seen.length(kCountData), rent = seen.length(kRentData);
  const bool begun = count >= static_cast<int64_t>(zero.size()) && seen[kCountData].read(0, zero.size()) == zero;
  if (!begun) return count == j.length[kCountData] && rent == j.length[kRentData];
  untouched = false;
  return count == j.length[kCountData] || count == static_cast<int64_t>(zero.size());
}

// The count file beside a move of an older format, whose journals hold none
// of it: the line of the count the header gives; or, once the move's last
// segment is done, the line of the count after it, or a write torn between.
bool old_move_count_fits(Seen& seen, const Journal& newest, bool& untouched) {
  if (!seen.open(kCountData) || seen.length(kCountData) > static_cast<int64_t>(kCountLineMax)) return false;
  const std::string was = count_line(newest.count);
  const std::string line = count_line(count_after(newest));
  const std::string now = seen[kCountData].read(0, static_cast<size_t>(seen.length(kCountData)));
  if (now == was) return true;
  untouched = false;
  Step s;
  const bool last = step_at(newest, newest.first, s) && !step_at(newest, next_first(newest, s), s);
  return last && now.size() >= std::min(was.size(), line.size()) && mixes(now, was, line, was.size());
}

// Whether the files could be a state of j's update: a length it passes
// through (from `lowest` on, for a move's RENT.XD), every region old, new or
// torn between. `next` is the journal of the segment after j's. Which files
// they are (device and inode) counts for nothing: books copied with their
// journals settle as the originals would, and other bytes copied into the
// same files are told by their bytes.
bool fits_one(Seen& seen, Journal j, const Journal* next, bool after_older, int64_t lowest, bool& untouched) {
  if (is_move(j.kind)) {
    bool segment = false;
    for (Region& r : j.regions)
      if (r.file == kRentData && !(r.flags & kWholeFile)) {
        if (segment || !segment_fresh(seen, j, next, r)) return false;
        segment = true;
      }
    Step s;
    if (!segment && (!step_at(j, j.first, s) || j.length[kRentData] > offset_of(s.lo))) return false;
    // The segment before may not be on the disk yet when its journal is the older of a pair.
    if (!after_older && !moved_before(seen, j)) return false;
  }
  for (int file : {kRentData, kCountData}) {
    if (j.length[file] == kUntouched) continue;
    if (!seen.open(file)) return false;
    const int64_t length = seen.length(file), before = j.length[file], after = j.after[file];
    const int64_t low = file == kRentData && is_move(j.kind) ? lowest : before;
    if (j.kind == kErase && file == kRentData) {
      if (length != before && length != after) return false;
    } else if (length < std::min(low, after) || length > std::max(before, after)) {
      return false;
    }
    untouched = untouched && length == low;
    for (const Region& r : j.regions) {
      if (static_cast<int>(r.file) != file) continue;
      const bool ok = (r.flags & kWholeFile) ? whole_fits(seen, file, r, before, untouched) : bytes_fit(seen, file, r, untouched);
      if (!ok) return false;
    }
  }
  if (j.kind == kErase && j.version < kVersion) return old_erase_fits(seen, j, untouched);
  return true;
}

}  // namespace

bool mixes(const std::string& seen, const std::string& old, const std::string& fresh, size_t old_end) {
  for (size_t i = 0; i < seen.size(); ++i) {
    const char c = seen[i];
    if (i < old.size() && c == old[i]) continue;
    if (i < fresh.size() && c == fresh[i]) continue;
    if (i >= old_end && c == '\0') continue;
    return false;
  }
  return true;
}

bool whole_fits(File& f, int64_t length, const Region& r, int64_t before, bool& untouched) {
  const size_t h = r.bytes.size();
  if (length == before) {
    std::string head = f.read(0, h);
    if (!mixes(head, r.bytes, r.fresh, h)) return false;
    untouched = untouched && head == r.bytes;
    return sum_from(f, r.bytes) == r.old_sum;
  }
  untouched = false;
  if (length > std::max<int64_t>(before, static_cast<int64_t>(r.fresh.size()))) return false;
  if (length > static_cast<int64_t>(r.fresh.size()) && length > static_cast<int64_t>(h)) return false;
  return mixes(f.read(0, static_cast<size_t>(length)), r.bytes, r.fresh, static_cast<size_t>(before));
}

// What a journal of an older format leaves out and its update implies: each
// file's length after it, or for an add or change the most it can reach.
// Their pieces were whole records and count lines: a record at RENT.XD's end
// makes it a record longer, the count file is cut to its line (at most
// kCountLineMax, or where the region of its cut begins).
void complete_old(Journal& j) {
  for (int file : {kRentData, kCountData}) j.after[file] = j.length[file];
  if (j.kind == kErase) {
    j.after[kRentData] = 0;
    j.after[kCountData] = static_cast<int64_t>(count_line(0).size());
    return;
  }
  if (is_move(j.kind)) {
    j.after[kRentData] = std::max(j.length[kRentData], reach_after(j));
    return;
  }
  if (j.length[kRentData] != kUntouched) {
    bool held = false;
    for (const Region& r : j.regions)
      if (r.file == kRentData) {
        held = true;
        j.after[kRentData] = std::max(j.after[kRentData], r.offset + kRecordLength);
      }
    if (!held) j.after[kRentData] += kRecordLength;  // the record went at the end: none of its bytes were there
  }
  if (j.length[kCountData] != kUntouched) {
    j.after[kCountData] = std::max<int64_t>(j.length[kCountData], kCountLineMax);
    for (const Region& r : j.regions)
      if (r.file == kCountData && r.offset > 0) j.after[kCountData] = r.offset;
  }
}

// Whether the files fit the journal (and the one of the segment before it).
//
// A journal of format 3 holds each region's old bytes and new ones (for a
// move's segment, a checksum of the records that move into it), the files'
// lengths before and after, and the count file's head and a checksum of all
// of it. The older formats hold each region's old bytes and the lengths
// before the update only, so recovery checks what follows from them: the
// lengths the update passes through; for a move, the segment's old bytes or
// the records one place on (worked out from those bytes and the record
// beside them), that the segment before has moved, and that the count file
// holds the count before the move (or after its last segment); for an
// erase, the lengths and whether the count file begins with 0. What they
// cannot tell: the bytes an add or change wrote (any bytes at its record may
// be them, so other books of the same lengths are undone at that record),
// whether the books an erase finds as long as they were are the books it
// erased (it is then dropped, and the files kept), and for a move the
// records past its segment.
Fit fits(pc::FileSystem& fs, const Journal& j, const Journal* older) {
  if (j.kind == kImport) return import_fits(fs, j);
  Seen seen(fs);
  bool untouched = true;
  const int64_t lowest = older ? std::min(older->length[kRentData], j.length[kRentData]) : j.length[kRentData];
  if (!fits_one(seen, j, nullptr, older != nullptr, lowest, untouched)) return Fit::kNo;
  if (older && !fits_one(seen, *older, &j, false, lowest, untouched)) return Fit::kNo;
  if (is_move(j.kind) && j.version < kVersion && !old_move_count_fits(seen, j, untouched)) return Fit::kNo;
  const uint64_t first = older ? older->sequence : j.sequence;
  return untouched && first == 1 ? Fit::kAsBefore : Fit::kYes;
}

// What a journal that the books do not fit was of, and what the books show of it.
Refused of_other_files(pc::FileSystem& fs, const Journal& j, const char* name) {
  Refused r;
  r.why = Refusal::kOtherFiles;
  r.name = name;
  r.update = j.kind == kErase ? Update::kErase : j.kind == kDelete ? Update::kDelete
             : j.kind == kInsert ? Update::kInsert : j.kind == kImport ? Update::kImport : Update::kUndo;
  r.unit = j.deleted;
  r.units = j.count;
  r.copy = j.copy;
  Seen seen(fs);
  r.same_files = j.version == kVersion;
  for (int file : {kRentData, kCountData})
    if (j.length[file] != kUntouched)
      r.same_files = r.same_files && seen.open(file) && seen.info(file).device == j.device[file] &&
                     seen.info(file).inode == j.inode[file];
  r.half_moved = is_move(j.kind) && j.first != first_of(j) && moved_before(seen, j);
  return r;
}

}  // namespace records::journal
