// The import's journal: the books made the staged records (growing,
// shrinking, made where there were none) on the memory disk and on the real
// one, cut at every file call over books of many blocks, its journal beside
// books it was not written for, what a crash leaves before the journal, and
// the staged file no more readable than the books.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/disk/posix_fs.h"
#include "records/durable.h"
#include "support/records_rig.h"
#include "support/temp_folder.h"

namespace records {
namespace {

using namespace records::testing;
using journal::kStagedName;

// Units `from` on, n of them, as RENT.XD holds them.
std::string units_from(int n, int from) {
  std::vector<int> ids;
  for (int i = 0; i < n; ++i) ids.push_back((from + i - 1) % 20 + 1);
  return rent_of(ids);
}

Files books_after_import(int n, int from) {
  return {{kRentFile, units_from(n, from)}, {kCountFile, journal::count_line(n)}};
}

struct Books {
  const char* label;
  std::function<void(pc::MemoryFileSystem&)> put;
};

const Books kBooks[] = {
    {"seven units and a zero record past the count", fixture},
    {"300 units", [](pc::MemoryFileSystem& fs) { books(fs, 300, 5); }},
    {"none", [](pc::MemoryFileSystem&) {}},
};

struct Import {
  const char* label;
  int units, from;
};

const Import kImports[] = {
    {"three units", 3, 2}, {"170 units", 170, 11}, {"330 units", 330, 3}, {"no unit", 0, 1},
};

TEST(Import, TheBooksBecomeTheStagedRecordsAndNothingElse) {
  for (const Books& b : kBooks) {
    for (const Import& im : kImports) {
      SCOPED_TRACE(std::string(b.label) + ", an import of " + im.label);
      pc::MemoryFileSystem fs;
      b.put(fs);
      const pc::FileInfo was = fs.stat(kRentFile);
      import_units(fs, im.units, im.from);
      EXPECT_EQ(files_of(fs), books_after_import(im.units, im.from)) << describe(files_of(fs));
      if (was.exists) {
        EXPECT_EQ(fs.stat(kRentFile).inode, was.inode) << "RENT.XD is another file";
      }
      EXPECT_EQ(fs.open_count(), 0u);
    }
  }
}

// On the real disk RENT.XD keeps its inode and mode, and the files beside
// it are the books' alone.
TEST(Import, OnTheRealDiskTheBooksKeepTheirFiles) {
  testing_support::TempFolder tmp;
  write_file(kRentFile, units_from(40, 1));
  write_file(kCountFile, journal::count_line(40));
  ASSERT_EQ(::chmod(kRentFile, 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(kRentFile, &before), 0);
  host::PosixFileSystem fs(".");
  import_units(fs, 12, 7);
  struct stat after {};
  ASSERT_EQ(::stat(kRentFile, &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(kRentFile), units_from(12, 7));
  EXPECT_EQ(read_file(kCountFile), journal::count_line(12));
  std::vector<std::string> names;
  for (const auto& e : fsys::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{kCountFile, kRentFile}));
}

// A power cut, the last write torn, at each file call of imports that
// shrink and grow books of many blocks; then the next start, itself cut at
// each of its calls: the books as before or after, and nothing of the
// import left beside them.
TEST(Import, CutAtEveryFileCallOverBooksOfManyBlocks) {
  // 200 units are two pieces of the copy and its tail.
  const Import imports[] = {{"two units", 2, 9}, {"190 other units", 190, 6}, {"220 units", 220, 2}};
  long cuts = 0;
  for (const Import& im : imports) {
    pc::MemoryFileSystem clean;
    books(clean, 200, 5);
    const Files before = files_of(clean), after = books_after_import(im.units, im.from);
    for (long n = 1;; ++n) {
      SCOPED_TRACE(std::string(im.label) + ", cut at file call " + std::to_string(n));
      auto fs = copy_of(clean);
      fs->fail_from(n, EIO);
      try {
        import_units(*fs, im.units, im.from);
      } catch (const Failure&) {
      }
      const bool met = fs->operations() >= n;
      fs->power_cut(true, true);
      // The start cut in its turn, at every other cut that left a journal.
      if (journal_left(*fs) && n % 2 == 0) cuts += settle_cut_anywhere(*fs, before, after);
      Rig next(*fs);
      recover_data_files(next.con);
      const Files now = files_of(*fs);
      EXPECT_TRUE(now == before || now == after) << describe(now);
      if (!met) break;
    }
  }
  EXPECT_GT(cuts, 0) << "no cut left a journal to settle";
}

// An import killed once its journal stands and RENT.XD has begun to change.
void import_cut_short(pc::MemoryFileSystem& fs) {
  const std::string before = fs.contents(kRentFile);
  kill_when(fs, [](Rig& r) { import_units(r.con.pc.fs(), 170, 11); },
            [before](const pc::MemoryFileSystem& d) { return journal_left(d) && d.contents(kRentFile) != before; });
}

// A journal of an import is applied only beside the books it was written
// for and its staged file; books put back as they were keep it from going
// on; a folder copied whole with it settles as the original would.
TEST(Import, ItsJournalFitsOnlyItsOwnBooks) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&, const Files& before)> after_kill;
    journal::Settled settled;  // or kNothing: refused
    bool books_after;          // the books settled as after the import, else as left
  } cases[] = {
      {"left as the kill left them", [](pc::MemoryFileSystem&, const Files&) {}, journal::Settled::kImported, true},
      {"the folder copied whole", [](pc::MemoryFileSystem& fs, const Files&) { copy_whole(fs); },
       journal::Settled::kImported, true},
      {"the books put back as they were",
       [](pc::MemoryFileSystem& fs, const Files& before) {
         for (const auto& [name, bytes] : before) fs.put(name, bytes);
       },
       journal::Settled::kImportDropped, false},
      {"other books copied into the files",
       [](pc::MemoryFileSystem& fs, const Files&) { fs.put(kRentFile, units_from(8, 13)); },
       journal::Settled::kNothing, false},
      {"the staged file gone", [](pc::MemoryFileSystem& fs, const Files&) { fs.remove(kStagedName); },
       journal::Settled::kNothing, false},
      {"a byte of the staged file changed",
       [](pc::MemoryFileSystem& fs, const Files&) {
         std::string staged = fs.contents(kStagedName);
         staged[100] ^= 1;
         fs.put(kStagedName, staged);
       },
       journal::Settled::kNothing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    const Files before = files_of(fs);
    import_cut_short(fs);
    ASSERT_TRUE(fs.has(kStagedName));
    c.after_kill(fs, before);
    const Files left = books_of(fs);
    const journal::Refused refused = journal::refusal(fs);
    if (c.settled == journal::Settled::kNothing) {
      EXPECT_EQ(refused.why, journal::Refusal::kOtherFiles);
      EXPECT_EQ(refused.update, journal::Update::kImport);
      EXPECT_EQ(refused.units, 170);
      EXPECT_THROW(settle_books(fs), Failure);
      EXPECT_EQ(books_of(fs), left) << "a journal that does not fit changed the books";
      continue;
    }
    EXPECT_EQ(refused.why, journal::Refusal::kNone);
    EXPECT_EQ(settle_books(fs).what, c.settled);
    Files want = c.books_after ? books_after_import(170, 11) : before;
    EXPECT_EQ(files_of(fs), want) << describe(files_of(fs));
  }
}

// The journal is written as a later version than a copy without imports
// reads, so that such a copy leaves the books alone rather than take it for
// someone else's file to be moved away.
TEST(Import, ItsJournalIsOfAVersionOfItsOwn) {
  pc::MemoryFileSystem fs;
  fixture(fs);
  import_cut_short(fs);
  const std::string j = fs.contents(kJournal1);
  EXPECT_EQ(j.substr(0, 8), "PROPLEXJ");
  EXPECT_EQ(durable::get32(j, 8), 4u);
  EXPECT_EQ(durable::get32(j, 12), 5u);
}

// What a crash leaves before the journal stands: a staged file of ours,
// which the next start removes, the books untouched. Someone else's file at
// the staged file's name stops an import and is left, and the start leaves
// it be.
TEST(Import, AStagedFileWithoutItsJournal) {
  struct Case {
    const char* label;
    std::string bytes;
    bool ours;
  } cases[] = {
      {"empty, as a crash right after it was made leaves it", "", true},
      {"records staged in part", std::string("PROPLEXI\x01\0\0\0", 12) + std::string(4 + kRecordLength, 'x'), true},
      {"someone's notes", "my notes\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fixture(fs);
    const Files books = files_of(fs);
    fs.put(kStagedName, c.bytes);
    if (!c.ours) {
      try {
        import_units(fs, 3, 1);
        ADD_FAILURE() << "the import went ahead";
      } catch (const Failure& f) {
        EXPECT_EQ(f.err, EEXIST);
        EXPECT_EQ(f.detail, kStagedName);
      }
    }
    EXPECT_EQ(settle_books(fs).what, journal::Settled::kNothing);
    EXPECT_EQ(journal::refusal(fs).why, journal::Refusal::kNone);
    EXPECT_EQ(fs.has(kStagedName), !c.ours);
    if (!c.ours) {
      EXPECT_EQ(fs.contents(kStagedName), c.bytes);
    }
    fs.remove(kStagedName);
    EXPECT_EQ(files_of(fs), books);
  }
}

// The staged file holds the books' bytes: nobody may read it who may not
// read the books.
TEST(Import, TheStagedFileIsNoMoreReadableThanTheBooks) {
  for (unsigned perms : {0600u, 0640u, 0644u}) {
    SCOPED_TRACE(perms);
    pc::MemoryFileSystem fs;
    fixture(fs);
    fs.set_perms(kRentFile, perms);
    fs.set_perms(kCountFile, perms);
    journal::Staged staged(fs);
    EXPECT_EQ(fs.stat(kStagedName).perms & 0777, perms);
  }
}

}  // namespace
}  // namespace records
