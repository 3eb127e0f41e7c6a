// Opening the books before the screen comes up: one copy of the program per
// folder, and nothing started while someone else's file is at the journal's
// name; and a reader of the books that holds them against a copy that would
// write, with or without a lock file, on a memory disk and the real one.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>

#include "app/books_reader.h"
#include "app/program.h"
#include "host/posix_fs.h"
#include "pc/filesystem.h"
#include "support/temp_folder.h"

namespace app {
namespace {

TEST(OpenBooks, ASecondCopyIsRefusedAndToldWhereTheBooksAreOpen) {
  struct Case {
    const char* label;
    std::string note;  // what the lock file says of the first copy
    std::string told;  // what the second copy is told of it
  } cases[] = {
      {"a note", "process 41 of ann on office\n", "(process 41 of ann on office)"},
      {"no note yet", "", "program; nothing"},
      {"a note with escapes", "process 7\x1b]2;pwned\x07 of ann\n", "(process 7]2;pwned of ann)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fs.put("RENT.XD", "records");
    fs.put("PXMAXREC.XD", " 1 \r\n");
    fs.set_lock_note(c.note);
    std::string message;
    ASSERT_EQ(open_books(fs, message), 0) << message;
    const auto before = fs.names();
    EXPECT_EQ(open_books(fs, message), kStatusBooksInUse);
    EXPECT_NE(message.find("open in another copy of the program"), std::string::npos) << message;
    EXPECT_NE(message.find(c.told), std::string::npos) << message;
    EXPECT_EQ(message.find('\x1b'), std::string::npos);
    EXPECT_EQ(fs.names(), before);
    EXPECT_EQ(fs.contents("RENT.XD"), "records");
  }
}

TEST(OpenBooks, SomeoneElsesFileAtTheJournalsNameStopsTheStart) {
  pc::MemoryFileSystem fs;
  fs.put("PXMAXREC.XD", " 1 \r\n");
  fs.put("PROPLEX.JN2", "my notes");
  std::string message;
  EXPECT_EQ(open_books(fs, message), kStatusForeignJournal);
  EXPECT_NE(message.find("PROPLEX.JN2 is not a journal of this program"), std::string::npos) << message;
  EXPECT_EQ(fs.contents("PROPLEX.JN2"), "my notes");
  EXPECT_EQ(fs.contents("PXMAXREC.XD"), " 1 \r\n");
  // The books are not held by a copy that did not start.
  fs.remove("PROPLEX.JN2");
  EXPECT_EQ(open_books(fs, message), 0) << message;
}

// A journal beside other books than it was written for: the start is
// refused the same way, before anything is settled.
TEST(OpenBooks, AJournalOfOtherBooksStopsTheStart) {
  pc::MemoryFileSystem left;
  left.put("RENT.XD", std::string(2 * 401, 'r'));
  left.put("PXMAXREC.XD", " 2 \r\n");
  // An add whose journal is on the disk and whose record is not: every call fails from the data's write on.
  for (long k = 1; !left.has("PROPLEX.JN1") && k < 100; ++k) {
    pc::MemoryFileSystem trial;
    for (const auto& name : left.names()) trial.put(name, left.contents(name));
    trial.fail_from(k, EIO);
    try {
      records::journal::update(trial, {{records::journal::kRentData, 802, std::string(401, 'n')}}, -1);
    } catch (const console::Failure&) {
    }
    trial.clear_faults();
    if (trial.has("PROPLEX.JN1")) left.put("PROPLEX.JN1", trial.contents("PROPLEX.JN1"));
  }
  ASSERT_TRUE(left.has("PROPLEX.JN1"));
  // The same journal beside books copied in anew: other files.
  pc::MemoryFileSystem fs;
  fs.put("PROPLEX.JN1", left.contents("PROPLEX.JN1"));
  fs.put("PXMAXREC.XD", " 3 \r\n");
  // A RENT.XD of that name made before and removed: this one is another file.
  fs.put("RENT.XD", "");
  fs.remove("RENT.XD");
  fs.put("RENT.XD", std::string(3 * 401, 'o'));
  std::string message;
  EXPECT_EQ(open_books(fs, message), kStatusForeignJournal);
  EXPECT_NE(message.find("PROPLEX.JN1 was left by an update of other books"), std::string::npos) << message;
  EXPECT_EQ(fs.contents("PROPLEX.JN1"), left.contents("PROPLEX.JN1"));
  EXPECT_EQ(fs.contents("RENT.XD"), std::string(3 * 401, 'o'));
  // Beside its own books it is no reason to refuse: the start settles it.
  EXPECT_EQ(open_books(left, message), 0) << message;
}

TEST(OpenBooks, ALockThatCannotBeTaken) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> setup;
    int status;
  } cases[] = {
      {"a directory in its place", [](pc::MemoryFileSystem& fs) { fs.make_dir("PROPLEX.LCK"); }, kStatusBooksInUse},
      {"a folder nobody may write to", [](pc::MemoryFileSystem& fs) { fs.fail_at(1, EACCES); }, 0},
      {"a disk that cannot be written", [](pc::MemoryFileSystem& fs) { fs.fail_at(1, EROFS); }, 0},
      {"someone else's lock file we may not open",
       [](pc::MemoryFileSystem& fs) {
         fs.put("PROPLEX.LCK", "process 9 of bob on office");
         fs.fail_at(1, EACCES);
       },
       kStatusBooksInUse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    fs.put("PXMAXREC.XD", " 1 \r\n");
    c.setup(fs);
    std::string message;
    EXPECT_EQ(open_books(fs, message), c.status) << message;
    if (c.status) {
      EXPECT_NE(message.find("cannot lock the books (PROPLEX.LCK)"), std::string::npos) << message;
    }
    EXPECT_EQ(fs.contents("PXMAXREC.XD"), " 1 \r\n");
  }
}

// A reader holds the books shared whether a copy ever left a lock file or
// not: a copy started while they are read is refused as books in use, and
// may start once the reader is done; the reader, refused by a copy that
// has them, says so (lock_refused) for the status of books in use.
TEST(BooksReader, HoldsTheBooksWithOrWithoutALockFile) {
  struct Case {
    const char* label;
    bool real_disk;
    bool lock_file;
  } cases[] = {
      {"memory, no lock file", false, false},
      {"memory, a lock file", false, true},
      {"real disk, no lock file", true, false},
      {"real disk, a lock file", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::TempFolder folder;
    pc::MemoryFileSystem memory;
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"RENT.XD", std::string(401, 'r')},
                                      {"PXMAXREC.XD", " 1 \r\n"}}) {
      if (c.real_disk) std::ofstream(name, std::ios::binary) << bytes;
      else memory.put(name, bytes);
    }
    if (c.lock_file && c.real_disk) std::ofstream("PROPLEX.LCK") << "";
    if (c.lock_file && !c.real_disk) memory.put("PROPLEX.LCK", "");
    auto disk = [&]() -> std::unique_ptr<pc::FileSystem> {
      if (c.real_disk) return std::make_unique<host::PosixFileSystem>(folder.path.string());
      return nullptr;
    };
    auto reader_disk = disk(), writer_disk = disk();
    pc::FileSystem& rd = c.real_disk ? *reader_disk : memory;
    pc::FileSystem& wd = c.real_disk ? *writer_disk : memory;
    std::string error, message;
    {
      BooksReader reader(rd);
      ASSERT_TRUE(reader.open("print", error)) << error;
      EXPECT_EQ(open_books(wd, message), kStatusBooksInUse) << message;
      EXPECT_FALSE(reader.lock_refused());
    }
    ASSERT_EQ(open_books(wd, message), 0) << message;
    BooksReader late(rd);
    EXPECT_FALSE(late.open("print", error));
    EXPECT_TRUE(late.lock_refused());
    EXPECT_NE(error.find("the books are open in another copy of the program"), std::string::npos) << error;
  }
}

// A lock that cannot be taken at all (a folder in the lock file's place):
// refused as a start is, for the same status.
TEST(BooksReader, ALockThatCannotBeTakenIsRefusedAsBooksInUse) {
  pc::MemoryFileSystem disk;
  disk.put("RENT.XD", std::string(401, 'r'));
  disk.put("PXMAXREC.XD", " 1 \r\n");
  disk.make_dir("PROPLEX.LCK");
  BooksReader reader(disk);
  std::string error;
  EXPECT_FALSE(reader.open("export", error));
  EXPECT_TRUE(reader.lock_refused());
  EXPECT_EQ(error, "cannot lock the books (PROPLEX.LCK): Is a directory");
  std::string message;
  EXPECT_EQ(open_books(disk, message), kStatusBooksInUse);
}

}  // namespace
}  // namespace app
