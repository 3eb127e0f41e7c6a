// The writer of one update under one journal: an add, a change, a count,
// and the erase.
//
// An update (add, change, a count):
//   1. settle any journal left by a crash (recover);
//   2. open the data files for writing (never emptied, never replaced), so a
//      file that may not be written fails while nothing has changed;
//   3. write the journal: header with the files' identity and their lengths
//      before and after, each region's original bytes and its new bytes
//      (a record's region reaches back over the record before it, which the
//      update leaves as it is: it ties the journal to these books' bytes),
//      checksum; sync it, rename it into place, sync the folder;
//   4. write the data files in place, cut a file to its new length where
//      the update says so (the count file; RENT.XD when an add is taken
//      back), fsync each file written;
//   5. commit: unlink the journal, fsync the folder.
// A failure in 3 removes the journal it made: nothing changed. A failure in
// 4 or 5 undoes the update at once from the journal where the disk allows,
// or else at the next operation or start. A folder sync that fails after
// the unlink is told as what it is: the update stands.
//
// The erase journals no bytes, only what the files were (their lengths, a
// checksum of all their bytes) and where their copy was kept. Once it has
// begun to change them it is carried on to the end; a journal that finds
// the files exactly as they were is dropped and the files kept.
#include "records/journal/update.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "console/failure.h"
#include "records/journal/recovery.h"
#include "records/rentrec.h"

namespace records::journal {

DataFiles::DataFiles(pc::FileSystem& fs, bool rent, bool count) {
  if (rent) files_[kRentData] = std::make_unique<File>(fs, kDataNames[kRentData], pc::FileSystem::kReadWriteCreate);
  if (count) files_[kCountData] = std::make_unique<File>(fs, kDataNames[kCountData], pc::FileSystem::kReadWriteCreate);
}

void DataFiles::close() {
  for (auto& f : files_)
    if (f) f->close();
}

void bind(Journal& j, int file, File& open) {
  const pc::FileInfo info = open.info();
  j.device[file] = info.device;
  j.inode[file] = info.inode;
}

Region whole_file(File& f, uint32_t file, std::string fresh) {
  const int64_t size = f.size();
  Region r{file, 0, f.read(0, static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(fresh.size())))),
           std::move(fresh)};
  r.fresh_length = static_cast<uint32_t>(r.fresh.size());
  r.flags = kWholeFile | kHoldsNew;
  r.old_sum = sum_from(f, r.bytes);
  r.new_sum = sum_of(r.fresh);
  return r;
}

unsigned books_perms(pc::FileSystem& fs) {
  unsigned perms = 0666;
  for (const char* data : kDataNames)
    if (pc::FileInfo info = fs.stat(data); info.exists && !info.is_dir) perms &= info.perms;
  return perms;
}

void restore(DataFiles& files, const Journal& j) {
  for (const Region& r : j.regions)
    if (!(r.flags & kWholeFile)) files[static_cast<int>(r.file)].write(r.offset, r.bytes);
  for (int file : {kRentData, kCountData}) {
    // A move's count is written once, at its end, which recovery then writes again.
    if (j.length[file] == kUntouched || !files.has(file) || (is_move(j.kind) && file == kCountData)) continue;
    if (files[file].size() > j.length[file]) files[file].cut(j.length[file]);
    files[file].sync();
  }
}

void put_count(File& count, int n) {
  std::string line = count_line(n);
  count.write(0, line);
  // A cut to the length it has would change only the file's times.
  if (count.size() != static_cast<int64_t>(line.size())) count.cut(static_cast<int64_t>(line.size()));
}

void write_count(File& count, int n) {
  put_count(count, n);
  count.datasync();
}

void erase_data(DataFiles& files) {
  write_count(files[kCountData], 0);
  files[kRentData].cut(0);
  files[kRentData].sync();
}

void remove_journals(pc::FileSystem& fs, uint64_t sequence) {
  if (sequence > 1) durable::remove_file(fs, name_of(sequence - 1));
  durable::remove_file(fs, name_of(sequence));
}

void sync_after_commit(pc::FileSystem& fs) {
  if (int r = fs.sync_dir(); r < 0) throw console::system_failure(-r, kFolderAfterCommit);
}

void commit(pc::FileSystem& fs, uint64_t sequence) {
  remove_journals(fs, sequence);
  sync_after_commit(fs);
}

void write_journal(pc::FileSystem& fs, const Journal& j) {
  durable::write_new(fs, kScratchNames[(j.sequence + 1) % 2], name_of(j.sequence), encode(j), kMagic, books_perms(fs));
}

namespace {

// The journal of an update of these pieces and cuts, the files open.
Journal journal_of(DataFiles& files, const std::vector<Piece>& pieces, const int64_t (&cut_to)[2], const bool (&uses)[2]) {
  Journal j;
  j.nonce = durable::fresh_nonce();
  for (int file : {kRentData, kCountData}) {
    if (!uses[file]) {
      j.length[file] = kUntouched;
      continue;
    }
    bind(j, file, files[file]);
    j.length[file] = j.after[file] = files[file].size();
  }
  for (const Piece& p : pieces) {
    File& f = files[p.file];
    const int64_t before = j.length[p.file];
    // A record's region reaches back over the record before it, which stays
    // as it is: the journal then tells these books from others of the length.
    const int64_t from = p.file == kRentData ? std::max<int64_t>(0, p.offset - kRecordLength) : p.offset;
    const int64_t end = p.offset + static_cast<int64_t>(p.bytes.size());
    std::string old = from < std::min(end, before) ? f.read(from, static_cast<size_t>(std::min(end, before) - from)) : "";
    std::string fresh = (from < p.offset ? f.read(from, static_cast<size_t>(p.offset - from)) : "") + p.bytes;
    j.regions.push_back(held_region(p.file, from, std::move(old), std::move(fresh)));
    j.after[p.file] = std::max(j.after[p.file], end);
  }
  for (int file : {kRentData, kCountData}) {
    // What a cut takes off is journalled as a region the update leaves empty.
    const int64_t to = cut_to[file], was = j.length[file];
    if (to < 0) continue;
    if (to < was) j.regions.push_back(held_region(file, to, files[file].read(to, static_cast<size_t>(was - to)), ""));
    j.after[file] = to;
  }
  return j;
}

}  // namespace

void update(pc::FileSystem& fs, const std::vector<Piece>& pieces, int64_t count_length, int64_t rent_length) {
  settle(fs);
  const int64_t cut_to[2] = {rent_length, count_length};
  bool uses[2] = {rent_length >= 0, count_length >= 0};
  for (const Piece& p : pieces) uses[p.file] = true;
  auto files = std::make_unique<DataFiles>(fs, uses[kRentData], uses[kCountData]);
  const Journal j = journal_of(*files, pieces, cut_to, uses);
  // Only what a start will read back as one of ours.
  for (const Region& r : j.regions)
    if (!region_in_bounds(r, static_cast<int64_t>(r.bytes.size()))) fail(EFBIG, kDataNames[r.file]);
  write_journal(fs, j);
  try {
    for (const Piece& p : pieces) (*files)[p.file].write(p.offset, p.bytes);
    for (int file : {kRentData, kCountData})
      if (cut_to[file] >= 0) (*files)[file].cut(cut_to[file]);
    for (int file : {kRentData, kCountData})
      if (uses[file]) (*files)[file].sync();
    files->close();
    remove_journals(fs, j.sequence);
  } catch (const console::Failure&) {
    files.reset();
    // Undone now if the disk lets us, else by the next operation or start.
    settle_quietly(fs);
    throw;
  }
  sync_after_commit(fs);
}

void erase(pc::FileSystem& fs, const std::string& copy) {
  settle(fs);
  auto files = std::make_unique<DataFiles>(fs, true, true);
  Journal j;
  j.kind = kErase;
  j.nonce = durable::fresh_nonce();
  j.copy = copy;
  for (int file : {kRentData, kCountData}) {
    bind(j, file, (*files)[file]);
    j.length[file] = (*files)[file].size();
  }
  j.regions.push_back(whole_file((*files)[kRentData], kRentData, ""));
  j.regions.push_back(whole_file((*files)[kCountData], kCountData, count_line(0)));
  j.after[kRentData] = 0;
  j.after[kCountData] = static_cast<int64_t>(count_line(0).size());
  try {
    write_journal(fs, j);
    erase_data(*files);
    files->close();
    remove_journals(fs, j.sequence);
  } catch (const console::Failure&) {
    files.reset();
    // Once it has begun to change the files the erase is carried on: here if
    // the disk lets us. Otherwise the failure told is the one that stopped it.
    if (settle_quietly(fs).what != Settled::kErased) throw;
    return;
  }
  sync_after_commit(fs);
}

}  // namespace records::journal
