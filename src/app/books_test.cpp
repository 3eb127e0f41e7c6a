// Opening the books before the screen comes up: one copy of the program per
// folder, and nothing started while someone else's file is at the journal's
// name; what the start says of a journal it refuses, as the readers say it;
// and a reader of the books that holds them against a copy that would
// write, with or without a lock file, on a memory disk and the real one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>

#include "app/books_reader.h"
#include "app/program.h"
#include "host/disk/posix_fs.h"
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

// The disk left by `op` stopped at its first file call after which `left`
// holds (every call from there on fails, as after a kill).
void stopped(pc::MemoryFileSystem& fs, const std::function<void(pc::FileSystem&)>& op,
             const std::function<bool(const pc::MemoryFileSystem&)>& left) {
  for (long k = 1; k < 1000; ++k) {
    pc::MemoryFileSystem trial;
    for (const auto& name : fs.names()) trial.put(name, fs.contents(name));
    trial.fail_from(k, EIO);
    try {
      op(trial);
    } catch (const console::Failure&) {
    }
    trial.clear_faults();
    if (!left(trial)) continue;
    for (const auto& name : trial.names()) fs.put(name, trial.contents(name));
    return;
  }
  ADD_FAILURE() << "no stop leaves what was asked";
}

// Ten records of their own bytes, counted.
void ten_records(pc::MemoryFileSystem& fs, char first = 'a') {
  std::string rent;
  for (int i = 0; i < 10; ++i) rent += std::string(401, static_cast<char>(first + i));
  fs.put("RENT.XD", rent);
  fs.put("PXMAXREC.XD", " 10 \r\n");
}

// A journal left on ten records, what the start returns for it, and what
// its line says and never says.
struct Left {
  const char* label;
  std::function<void(pc::MemoryFileSystem&)> make;
  int status;
  std::vector<std::string> said, never;
};

std::vector<Left> lefts() {
  namespace journal = records::journal;
  auto has = [](const pc::MemoryFileSystem& d, const char* name) { return d.has(name); };
  auto in_mid_move = [](const pc::MemoryFileSystem& d) {
    return d.has("PROPLEX.JN2") && d.contents("RENT.XD").substr(0, 401) == std::string(401, 'b');
  };
  auto del = [](pc::FileSystem& d) { journal::delete_record(d, 1, 10, 2); };
  return {
      {"someone's notes", [](pc::MemoryFileSystem& fs) { fs.put("PROPLEX.JN2", "my notes"); }, kStatusForeignJournal,
       {"PROPLEX.JN2 is not a journal of this program", "until it is moved out of this folder"}, {}},
      {"a journal of a later version",
       [](pc::MemoryFileSystem& fs) { fs.put("PROPLEX.JN1", std::string("PROPLEXJ\x09\0\0\0", 12) + "later"); },
       kStatusForeignJournal,
       {"PROPLEX.JN1 is the journal of a later version of proplex", "start that version in this folder to settle it"},
       {"moved out"}},
      {"another user's journal, named",
       [=](pc::MemoryFileSystem& fs) {
         stopped(fs, del, in_mid_move);
         fs.set_owner("PROPLEX.JN1", 3000);
         fs.set_user_name(3000, "mallory");
       },
       kStatusForeignJournal,
       {"PROPLEX.JN1 belongs to mallory (uid 3000), neither to you nor to the owner of RENT.XD",
        "that user settles it by starting proplex in this folder"},
       {"moved out"}},
      {"another user's file, no name for the uid",
       [](pc::MemoryFileSystem& fs) {
         fs.put("PROPLEX.JW2", "PROPLEXJ");
         fs.set_owner("PROPLEX.JW2", 4321);
       },
       kStatusForeignJournal, {"PROPLEX.JW2 belongs to uid 4321, neither"}, {}},
      {"an add's journal beside a backup copied over",
       [=](pc::MemoryFileSystem& fs) {
         stopped(fs, [](pc::FileSystem& d) {
           journal::update(d, {{journal::kRentData, 4010, std::string(401, 'n')}, {journal::kCountData, 0, " 11 \r\n"}},
                           6);
         }, [=](const pc::MemoryFileSystem& d) { return has(d, "PROPLEX.JN1"); });
         ten_records(fs, 'A');
       },
       kStatusForeignJournal,
       {"PROPLEX.JN1 was left by an update of other books than the ones in this folder (books copied over them",
        "until it is moved out of this folder"},
       {"half-moved"}},
      {"a delete's journal beside a backup copied over",
       [=](pc::MemoryFileSystem& fs) {
         stopped(fs, del, in_mid_move);
         ten_records(fs, 'A');
       },
       kStatusForeignJournal,
       {"PROPLEX.JN2 was left by a delete of unit 1 of 10 units that was cut short, and the books in this folder are "
        "not a state of it (other books were copied into these files after it)",
        "Copied while it ran, they may be half-moved (the units after unit 1 are one place down in part only)",
        "Do not move the journals away over such books: first put back a copy of them from before it"},
       {"until it is moved out"}},
      {"a delete's journal beside its books half-moved, the count changed",
       [=](pc::MemoryFileSystem& fs) {
         stopped(fs, del, in_mid_move);
         fs.put("PXMAXREC.XD", " 7 \r\n");  // neither the count before nor after
       },
       kStatusForeignJournal,
       {"They are half-moved: the units after unit 1 are one place down in part only",
        "first put back a copy of them from before it"},
       {"until it is moved out"}},
      {"an erase's journal beside other books, its copy's name with an escape",
       [=](pc::MemoryFileSystem& fs) {
         stopped(fs, [](pc::FileSystem& d) { journal::erase(d, "/home/me/erased/\x1b[2J"); },
                 [=](const pc::MemoryFileSystem& d) { return has(d, "PROPLEX.JN1"); });
         fs.remove("RENT.XD");
         ten_records(fs, 'A');
       },
       kStatusForeignJournal,
       {"PROPLEX.JN1 was left by an erase of other books than the ones in this folder (a folder copied with its "
        "journal",
        "; the books that erase was of were kept in /home/me/erased/\x1b[2J"},
       {"\\033"}},  // as it stands: the line that says it escapes it, once (e2e.options_test)
      {"a journal its books fit", [=](pc::MemoryFileSystem& fs) { stopped(fs, del, in_mid_move); }, 0,
       {"an update of the books is under way or was cut short (PROPLEX.JN1 is there): start proplex once in this "
        "folder to settle it, then print"},
       {}},
  };
}

// Every journal the start refuses is refused with a line that says what it
// is and a way out that never tears the books (never moving the journals of
// a delete away first); --export and --print say the same words, and where
// the start would settle the journal they say to start it once.
TEST(OpenBooks, EveryRefusalSaysWhatTheReadersSayAndAWayOut) {
  for (const Left& c : lefts()) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    ten_records(fs);
    c.make(fs);
    const std::vector<std::string> before = fs.names();
    std::string message, error;
    EXPECT_EQ(open_books(fs, message), c.status) << message;
    BooksReader reader(fs);
    EXPECT_FALSE(reader.check("print", error));
    if (c.status) {
      EXPECT_EQ(error, message);
    } else {
      message = error;
    }
    for (const std::string& s : c.said) EXPECT_NE(message.find(s), std::string::npos) << s << "\n" << message;
    for (const std::string& s : c.never) EXPECT_EQ(message.find(s), std::string::npos) << s << "\n" << message;
    std::vector<std::string> now = fs.names();
    now.erase(std::remove(now.begin(), now.end(), "PROPLEX.LCK"), now.end());  // what the start's lock makes
    EXPECT_EQ(now, before);
  }
}

// Given the books' folder, the start and the readers name it where they
// would say "this folder" or "here"; given none, they say it so.
TEST(OpenBooks, TheFolderGivenIsNamedInWhatIsSaid) {
  const std::string folder = "/home/ann/books";
  const Left* under_way = nullptr;
  const std::vector<Left> all = lefts();
  for (const Left& c : all)
    if (std::string(c.label) == "a journal its books fit") under_way = &c;
  ASSERT_NE(under_way, nullptr);
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> make;
    std::string named, unnamed;  // what is said with the folder given, and without
  } cases[] = {
      {"no count file", [](pc::MemoryFileSystem& fs) { fs.remove("PXMAXREC.XD"); },
       "no books in /home/ann/books: PXMAXREC.XD is missing", "no books here: PXMAXREC.XD is missing"},
      {"an update under way", under_way->make,
       "(PROPLEX.JN1 is there): start proplex once in /home/ann/books to settle it, then print",
       "(PROPLEX.JN1 is there): start proplex once in this folder to settle it, then print"},
      {"someone's file at the journal's name", [](pc::MemoryFileSystem& fs) { fs.put("PROPLEX.JN1", "x"); },
       "the books are left as they are until it is moved out of /home/ann/books",
       "the books are left as they are until it is moved out of this folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    ten_records(fs);
    c.make(fs);
    std::string named, unnamed;
    EXPECT_FALSE(BooksReader(fs, folder).check("print", named));
    EXPECT_FALSE(BooksReader(fs).check("print", unnamed));
    EXPECT_NE(named.find(c.named), std::string::npos) << named;
    EXPECT_NE(unnamed.find(c.unnamed), std::string::npos) << unnamed;
  }
  // A second copy of the program is told which books the first has open.
  pc::MemoryFileSystem fs;
  ten_records(fs);
  std::string message;
  ASSERT_EQ(open_books(fs, message, folder), 0) << message;
  EXPECT_EQ(open_books(fs, message, folder), kStatusBooksInUse);
  EXPECT_EQ(message.rfind("the books in /home/ann/books are open in another copy of the program", 0), 0u) << message;
  EXPECT_EQ(open_books(fs, message), kStatusBooksInUse);
  EXPECT_EQ(message.rfind("the books in this folder are open in another copy of the program", 0), 0u) << message;
  // A folder's name stays as it is: the line that says it escapes it once
  // (e2e.options_test holds that line to one escape).
  EXPECT_EQ(folder_words("/home/ann/\x1b[2Jbooks"), "/home/ann/\x1b[2Jbooks");
}

}  // namespace
}  // namespace app
