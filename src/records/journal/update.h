// The writer of one update (an add, a change, a count, an erase): what the
// journal's other rooms use of it to open the data files, tell what a file
// was, put the old bytes back and commit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "records/journal/format.h"

namespace records::journal {

// The data files an update writes, open for writing: created when missing, never emptied.
class DataFiles {
 public:
  DataFiles(pc::FileSystem& fs, bool rent, bool count);
  bool has(int file) const { return files_[file] != nullptr; }
  File& operator[](int file) { return *files_[file]; }
  void close();

 private:
  std::unique_ptr<File> files_[2];
};

// Notes which file the journal guards: the one open, whatever is at its name by now.
void bind(Journal& j, int file, File& open);
// What a file was, for an update that rewrites it from its start (the count
// file, an erase): its head as far as `fresh` reaches, a checksum of all of
// it, and the bytes it takes.
Region whole_file(File& f, uint32_t file, std::string fresh);
// The permission bits a journal may have: it holds bytes of the books, so
// nobody may read it who may not read them.
unsigned books_perms(pc::FileSystem& fs);

// Puts back what an undo or move journal saved: the original bytes, then the lengths.
void restore(DataFiles& files, const Journal& j);
// The count file holding RECCOUNT n: written and cut to its line, not synced.
void put_count(File& count, int n);
// The same, synced.
void write_count(File& count, int n);
// The count 0 and RENT.XD empty, both synced.
void erase_data(DataFiles& files);

// Removes the journals up to `sequence`, the older first: a journal left
// alone must be the last, never one whose segment a later one moved on from.
void remove_journals(pc::FileSystem& fs, uint64_t sequence);
// Once the journals are gone the update stands, so a folder that then fails
// to sync is told as that (kFolderAfterCommit).
void sync_after_commit(pc::FileSystem& fs);
void commit(pc::FileSystem& fs, uint64_t sequence);

// Writes the journal whole under its scratch name, then renames it into
// place and makes the name durable; a failure removes what it made.
void write_journal(pc::FileSystem& fs, const Journal& j);

}  // namespace records::journal
