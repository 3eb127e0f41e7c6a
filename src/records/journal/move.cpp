// The move of a delete or an insert: records moved one place, in segments of
// as many as fit a journal, through the two journal files in turn.
//
// A delete or an insert moves records one place, far more than one journal
// may hold, so it moves them in segments of as many records as fit a
// journal, through the two journal files, written over in place after the
// first time (the sequence number and the nonce-seeded checksum tell a
// whole journal from an older one's bytes in the same file):
//   a. for segment k, if the segment guarded by the journal in k's file
//      (k - 2's) may not be on the disk yet, fsync RENT.XD;
//   b. the journal of sequence k, in the file of k's parity, holds the
//      segment's original bytes, a checksum of the records that move into
//      it, RENT.XD's length before it and where the move stands; sync it
//      (and the first time, rename it into place and sync the folder);
//   c. write the segment's records in place, a piece at a time.
// After the last segment: the count file takes its new count (written, cut;
// the journals hold it before and after), RENT.XD and the count file are
// fsynced, both journals are unlinked, the older first, and the folder
// synced. At any moment the segments not yet synced have whole
// journals: the last one's, and the one before it.
#include "records/journal/move.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "console/failure.h"
#include "records/journal/recovery.h"

namespace records::journal {
namespace {

// A move's journal also holds the count file's head and its new line.
constexpr int64_t kCountRegion = kRegionHead + 2 * kCountLineMax + kRegionTail;
constexpr int64_t kSegmentRegion = kRegionHead + kRegionTail;
static_assert(kHeaderSize + kCountRegion + kSegmentRegion + int64_t{kDeleteSegment} * kRecordLength + kChecksumSize <=
                  kJournalLimit,
              "a delete's segment fits one journal");
static_assert(kHeaderSize + kCountRegion + kSegmentRegion + int64_t{kDeleteSegment + 1} * kRecordLength +
                      kChecksumSize >
                  kJournalLimit,
              "a delete's segment is as large as a journal allows");
static_assert(kHeaderSize + kCountRegion + 2 * kSegmentRegion + int64_t{kInsertSegment + 1} * kRecordLength +
                      kChecksumSize <=
                  kJournalLimit,
              "an insert's segment fits one journal with the record it puts in");

static_assert(kHeaderSize + 2 * kSegmentRegion + kRecordLength + kCountRegion < kPiece,
              "a journal's head leaves room for records in its first piece");

// Adds n zero bytes to a checksum.
void add_zeros(durable::Checksum& sum, int64_t n) {
  static const char zeros[512] = {};
  for (; n > 0; n -= static_cast<int64_t>(sizeof zeros))
    sum.add(zeros, static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(sizeof zeros))));
}

// The two journal files of a move, kept open and written over in place from
// one segment to the next: a name that is already durable needs no folder
// sync, and the sequence number and the nonce tell a whole journal from what
// an older one left in the same file. The first journal of each name is
// written under its scratch name and renamed into place.
class Slots {
 public:
  explicit Slots(pc::FileSystem& fs) : fs_(fs) {}
  // j written whole into the file of its sequence number's parity and
  // synced; its segment region holds the `region` bytes of RENT.XD at `at`
  // that s overwrites, RENT.XD being `length` long.
  void write(const Journal& j, const Step& s, File& rent, int64_t length) {
    const int i = static_cast<int>((j.sequence + 1) % 2);
    File& f = open(i);
    const int64_t at = offset_of(s.lo);
    const int64_t span = offset_of(s.hi + 1) - at;
    const size_t region = at < length ? static_cast<size_t>(std::min(span, length - at)) : 0;
    const std::string head = head_of(j, at, span, region);

    // The records that move into the segment, checksummed as they are read:
    // a delete's are the segment's own bytes one record on, then the record
    // after it; an insert's the record before it, then the segment's bytes.
    durable::Checksum sum = journal_sum(kVersion, j.nonce), old_sum = region_sum(), new_sum = region_sum();
    int64_t new_left = span;
    if (s.put_record) {
      new_sum.add(j.record.data(), j.record.size());
      new_left = 0;
    } else if (j.kind == kInsert) {
      std::string before = read_before(rent, at - kRecordLength, kRecordLength, length);
      new_sum.add(before.data(), before.size());
      new_left -= kRecordLength;
    }
    char* b = buf_.get();
    std::memcpy(b, head.data(), head.size());
    sum.add(b, head.size());
    size_t held = head.size();
    int64_t written = 0;
    for (size_t done = 0; done < region;) {
      // Each write but the last a whole piece, the first with the head in
      // it: the writes then fall on whole pages of the journal, which the
      // kernel writes, syncs and frees in far fewer and larger pieces.
      const size_t n = std::min(kPiece - held, region - done);
      char* piece = b + held;
      rent.read_into(at + static_cast<int64_t>(done), piece, n);
      // The piece goes into the journal's sum and the old bytes' sum, and
      // but for a record at one end into the new bytes': three sums of one
      // piece, taken in one pass.
      durable::Checksum::Run runs[3] = {{sum, piece, n}, {old_sum, piece, n}, {new_sum, piece, 0}};
      if (!s.put_record) {
        // A delete takes in none of its first record; an insert none of its last.
        const int64_t from = j.kind == kDelete ? std::max<int64_t>(0, kRecordLength - static_cast<int64_t>(done)) : 0;
        const int64_t take = std::min<int64_t>(static_cast<int64_t>(n) - std::min<int64_t>(from, n), new_left);
        if (from < static_cast<int64_t>(n) && take > 0) {
          runs[2].bytes = piece + from;
          runs[2].n = static_cast<size_t>(take);
          new_left -= take;
        }
      }
      durable::Checksum::add_together(runs, runs[2].n > 0 ? 3 : 2);
      held += n;
      done += n;
      if (done < region) {
        f.write(written, b, held);
        written += static_cast<int64_t>(held);
        held = 0;
      }
    }
    if (j.kind == kDelete && !s.put_record && new_left > 0 && region == static_cast<size_t>(span)) {
      std::string after = read_before(rent, at + span, kRecordLength, length);
      new_sum.add(after.data(), after.size());
      new_left -= kRecordLength;
    }
    add_zeros(new_sum, new_left);  // past the end, records read as zero bytes
    std::string tail;
    append_region_tail(tail, old_sum.value(), new_sum.value());
    std::memcpy(b + held, tail.data(), tail.size());
    sum.add(b + held, tail.size());
    held += tail.size();
    durable::put_le(b + held, sum.value(), static_cast<int>(kChecksumSize));
    f.write(written, b, held + kChecksumSize);
    f.datasync();
    if (!named_[i]) {
      durable::rename_into_place(fs_, kScratchNames[i], kJournalNames[i]);
      named_[i] = true;
    }
  }
  void close() {
    for (auto& f : files_)
      if (f) f->close();
  }
  // Room for a piece of records, and for a journal's header and regions around one.
  char* buffer() { return buf_.get(); }

 private:
  // The journal's bytes before the segment's own: the header, the record an
  // insert puts in, the count file's region, the segment region's head.
  static std::string head_of(const Journal& j, int64_t at, int64_t span, size_t region) {
    const bool with_record = j.kind == kInsert;
    const Region* count = count_region(j);
    Region segment{kRentData, at, {}};
    segment.fresh_length = static_cast<uint32_t>(span);
    const uint64_t total = kHeaderSize + (with_record ? kSegmentRegion + kRecordLength : 0) +
                           (count ? region_size(*count) : 0) + kSegmentRegion + region + kChecksumSize;
    std::string head = header(j, 1 + (with_record ? 1 : 0) + (count ? 1 : 0), total);
    if (with_record) append_region(head, held_region(kInsertedRecord, 0, "", j.record));
    if (count) append_region(head, *count);
    append_region_head(head, segment, region);
    return head;
  }

  File& open(int i) {
    if (files_[i]) return *files_[i];
    if (fs_.stat(kJournalNames[i]).exists) {
      // Left by the move that recovery carries on: written over in place.
      files_[i] = std::make_unique<File>(fs_, kJournalNames[i], pc::FileSystem::kReadWrite);
      named_[i] = true;
      return *files_[i];
    }
    files_[i] = std::make_unique<File>(fs_, kScratchNames[i], durable::open_scratch(fs_, kScratchNames[i], kMagic));
    named_[i] = false;
    files_[i]->keep_within(books_perms(fs_));
    return *files_[i];
  }

  pc::FileSystem& fs_;
  std::unique_ptr<File> files_[2];
  bool named_[2] = {false, false};  // at its journal's name, and that name durable
  std::unique_ptr<char[]> buf_{new char[kPiece + 2048]};
};

// Writes the records of segment s in place, a piece at a time, from buf.
void move_segment(File& rent, const Journal& j, const Step& s, char* buf) {
  const int64_t record = kRecordLength;
  const int64_t at = offset_of(s.lo);
  const int64_t span = offset_of(s.hi + 1) - at;
  if (s.put_record) {
    rent.write(at, j.record);
  } else if (j.kind == kDelete) {
    // Each piece reads the records one place on, which no earlier piece has written.
    for (int64_t done = 0; done < span;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), span - done));
      rent.read_into(at + done + record, buf, n);
      rent.write(at + done, buf, n);
      done += static_cast<int64_t>(n);
    }
  } else {
    // From the top down: each piece reads the records one place back, which no earlier piece has written.
    for (int64_t left = span; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), left));
      left -= static_cast<int64_t>(n);
      rent.read_into(at + left - record, buf, n);
      rent.write(at + left, buf, n);
    }
  }
}

// Moves the records of j's move from the segment that starts at j.first to
// the end, then writes the count. When `journalled`, j is the whole journal
// on the disk of that segment; every other segment gets its own, in the file
// of its sequence number's parity.
//
// A journal is written over only once the segment it guards is synced, so
// RENT.XD is synced before every second journal rather than after every
// segment: between the two, the journals of both unsynced segments are whole,
// and recovery restores both. Returns the last sequence number.
uint64_t move_records(Slots& slots, File& rent, File& count, Journal j, bool journalled) {
  int64_t length = journalled ? j.length[kRentData] : rent.size();
  bool unsynced[2] = {false, false};  // a segment guarded by that file's journal may not be on the disk
  // Later journals say what this one says of the count file, and nothing more.
  std::vector<Region> kept;
  if (const Region* c = count_region(j)) kept.push_back(*c);
  j.regions = kept;
  Step s;
  for (int first = j.first; step_at(j, first, s); first = next_first(j, s)) {
    if (!journalled) {
      j.sequence += 1;
      j.nonce = durable::fresh_nonce();
      j.first = first;
      j.length[kRentData] = length;
      if (unsynced[(j.sequence + 1) % 2]) {
        rent.datasync();
        unsynced[0] = unsynced[1] = false;
      }
      slots.write(j, s, rent, length);
    }
    journalled = false;
    move_segment(rent, j, s, slots.buffer());
    unsynced[(j.sequence + 1) % 2] = true;
    length = std::max(length, offset_of(s.hi + 1));
  }
  const int n = count_after(j);
  if (kept.empty()) {
    if (unsynced[0] || unsynced[1]) rent.datasync();
    write_count(count, n);
  } else {
    // The journals hold the count file as it was and as it is to be, so it
    // may change before the records are on the disk.
    put_count(count, n);
    if (unsynced[0] || unsynced[1]) rent.datasync();
    count.datasync();
  }
  return j.sequence;
}

// Binds j, a move of this format, to the files open, with the count file's
// region: what it was and the line it takes at the end.
void bind_move(Journal& j, DataFiles& files) {
  for (int file : {kRentData, kCountData}) bind(j, file, files[file]);
  const std::string line = count_line(count_after(j));
  j.length[kCountData] = files[kCountData].size();
  j.after[kCountData] = static_cast<int64_t>(line.size());
  j.after[kRentData] = std::max(files[kRentData].size(), reach_after(j));
  j.regions = {whole_file(files[kCountData], kCountData, line)};
}

// Runs the move j describes from its start. Once the first segment's journal
// is on the disk and the move has begun, it is finished, as for the erase.
void run_move(pc::FileSystem& fs, Journal j) {
  auto files = std::make_unique<DataFiles>(fs, true, true);
  j.sequence = 0;  // the first segment's journal is 1
  j.first = first_of(j);
  j.id = static_cast<uint32_t>(durable::fresh_nonce());
  bind_move(j, *files);
  auto slots = std::make_unique<Slots>(fs);
  try {
    const uint64_t last = move_records(*slots, (*files)[kRentData], (*files)[kCountData], j, false);
    slots->close();
    files->close();
    remove_journals(fs, last);
  } catch (const console::Failure&) {
    slots.reset();
    files.reset();
    const Settled done = settle_quietly(fs).what;
    if (done != Settled::kDeleted && done != Settled::kInserted) throw;
    return;
  }
  sync_after_commit(fs);
}

}  // namespace

bool step_at(const Journal& j, int first, Step& s) {
  if (j.kind == kDelete) {
    if (first > j.count) return false;
    s = {first, std::min(j.count, first + j.segment - 1), false};
    return true;
  }
  if (first < j.deleted - 1) return false;
  if (first == j.deleted - 1) {
    s = {j.deleted, j.deleted, true};
    return true;
  }
  s = {std::max(j.deleted, first - j.segment + 1) + 1, first + 1, false};
  return true;
}

int next_first(const Journal& j, const Step& s) { return j.kind == kDelete ? s.hi + 1 : s.lo - 2; }

std::string read_before(File& f, int64_t at, size_t n, int64_t end) {
  std::string out = at < end ? f.read(at, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), end - at)))
                             : std::string();
  out.resize(n, '\0');
  return out;
}

bool same_move(const Journal& older, const Journal& newer) {
  Step s;
  return is_move(older.kind) && older.kind == newer.kind && older.version == newer.version &&
         older.sequence + 1 == newer.sequence && older.id == newer.id && older.deleted == newer.deleted &&
         older.count == newer.count && older.segment == newer.segment && older.record == newer.record &&
         step_at(older, older.first, s) && next_first(older, s) == newer.first;
}

uint64_t carry_on(pc::FileSystem& fs, DataFiles& files, Journal from) {
  if (from.version < kVersion) {
    // Carried on under journals of this format, which name their files.
    from.version = kVersion;
    bind_move(from, files);
  }
  Slots slots(fs);
  const uint64_t last = move_records(slots, files[kRentData], files[kCountData], from, true);
  slots.close();
  return last;
}

void delete_record(pc::FileSystem& fs, int n, int count, int segment) {
  settle(fs);
  if (n < 1 || n > count || count > kMaxCount || segment < 1) return;
  Journal j;
  j.kind = kDelete;
  j.deleted = n;
  j.count = count;
  j.segment = std::min(segment, kDeleteSegment);  // no journal past its limit
  run_move(fs, j);
}

bool insert_record(pc::FileSystem& fs, const std::string& record, int n, int count, int segment) {
  settle(fs);
  if (n < 1 || n > count + 1 || count >= kMaxCount || segment < 1 || record.size() != kRecordLength) return false;
  if (n == count + 1) {
    // Nothing moves: the record and the count as one update, as an add.
    std::string line = count_line(count + 1);
    update(fs, {{kRentData, offset_of(n), record}, {kCountData, 0, line}}, static_cast<int64_t>(line.size()));
    return true;
  }
  Journal j;
  j.kind = kInsert;
  j.deleted = n;
  j.count = count;
  j.segment = std::min(segment, kInsertSegment);  // no journal past its limit
  j.record = record;
  run_move(fs, j);
  return true;
}

}  // namespace records::journal
