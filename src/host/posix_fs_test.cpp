// The POSIX disk: the write loop against a disk that takes part or nothing,
// and the lock of the books between two holders.
#include "host/posix_fs.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace host {
namespace {

// A stand-in for pwrite(2) that takes what its script says, call by call.
struct ScriptedDisk {
  std::vector<ssize_t> script;
  std::string taken;
  size_t calls = 0;
  ssize_t operator()(int, const void* buf, size_t n, off_t) {
    if (calls >= script.size()) return 0;
    ssize_t r = script[calls++];
    if (r < 0) {
      errno = static_cast<int>(-r);
      return -1;
    }
    size_t k = std::min(static_cast<size_t>(r), n);
    taken.append(static_cast<const char*>(buf), k);
    return static_cast<ssize_t>(k);
  }
};

TEST(WriteFully, AgainAfterPartsAndInterruptionsAndNeverForeverOnNothing) {
  struct Case {
    const char* label;
    std::vector<ssize_t> script;
    long want;
    const char* taken;
  } cases[] = {
      {"all at once", {6}, 6, "abcdef"},
      {"in parts", {2, 1, 3}, 6, "abcdef"},
      {"interrupted", {-EINTR, 4, -EINTR, 2}, 6, "abcdef"},
      {"the disk full half way", {3, -ENOSPC}, -ENOSPC, "abc"},
      {"a disk that takes nothing", {0, 0, 0}, -EIO, ""},
      {"nothing after a part", {2, 0}, -EIO, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptedDisk disk{c.script};
    EXPECT_EQ(write_fully(disk, 3, "abcdef", 6, 0), c.want);
    EXPECT_EQ(disk.taken, c.taken);
    EXPECT_LE(disk.calls, c.script.size());
  }
}

namespace fsys = std::filesystem;

using testing_support::TempFolder;

TEST(PosixLock, OneHolderAtATimeAndTheNoteSaysWho) {
  TempFolder folder;
  PosixFileSystem first, second;
  std::string holder;
  int lock = first.lock("BOOKS.LCK", holder);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(second.lock("BOOKS.LCK", holder), -EWOULDBLOCK);
  EXPECT_EQ(holder.rfind("process " + std::to_string(getpid()) + " of ", 0), 0u) << holder;
  first.unlock(lock);
  EXPECT_GE(second.lock("BOOKS.LCK", holder), 0);
}

// The note is written over the last holder's: whatever that one left, the
// file then says only who holds the lock now.
TEST(PosixLock, TheNoteReplacesAnOlderOneOfAnyLength) {
  for (const std::string& left : {std::string(300, 'x') + "\n", std::string("p\n"), std::string()}) {
    TempFolder folder;
    std::ofstream("BOOKS.LCK", std::ios::binary) << left;
    PosixFileSystem first;
    std::string holder;
    int lock = first.lock("BOOKS.LCK", holder);
    ASSERT_GE(lock, 0);
    std::stringstream note;
    note << std::ifstream("BOOKS.LCK", std::ios::binary).rdbuf();
    EXPECT_EQ(note.str().rfind("process " + std::to_string(getpid()) + " of ", 0), 0u) << note.str();
    EXPECT_EQ(note.str().find('\n'), note.str().size() - 1) << "left " << left.size() << " bytes: " << note.str();
    first.unlock(lock);
  }
}

TEST(PosixLock, ReadersShareTheLockButNeverWithTheWriter) {
  TempFolder folder;
  PosixFileSystem writer, reader1, reader2;
  std::string holder;
  // Before any writer: the folder's lock alone, and no lock file made.
  int r0 = reader1.lock_shared("BOOKS.LCK", holder);
  ASSERT_GE(r0, 0);
  EXPECT_FALSE(fsys::exists("BOOKS.LCK"));
  EXPECT_EQ(writer.lock("BOOKS.LCK", holder), -EWOULDBLOCK);
  reader1.unlock(r0);
  int w = writer.lock("BOOKS.LCK", holder);
  ASSERT_GE(w, 0);
  EXPECT_EQ(reader1.lock_shared("BOOKS.LCK", holder), -EWOULDBLOCK);
  EXPECT_EQ(holder.rfind("process " + std::to_string(getpid()) + " of ", 0), 0u) << holder;
  writer.unlock(w);
  int r1 = reader1.lock_shared("BOOKS.LCK", holder), r2 = reader2.lock_shared("BOOKS.LCK", holder);
  ASSERT_GE(r1, 0);
  ASSERT_GE(r2, 0);
  EXPECT_EQ(writer.lock("BOOKS.LCK", holder), -EWOULDBLOCK);
  reader1.unlock(r1);
  reader2.unlock(r2);
  EXPECT_GE(writer.lock("BOOKS.LCK", holder), 0);
}

// A folder without books: the folder itself is locked and no file is made
// until the first file is, which brings the lock file with it.
TEST(PosixLock, BeforeTheBooksTheFolderIsLockedAndNothingMade) {
  struct Case {
    const char* label;
    bool older_lock_file;  // a lock file left there, which is taken at once
  } cases[] = {{"an empty folder", false}, {"a lock file left behind", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    if (c.older_lock_file) std::fclose(std::fopen("BOOKS.LCK", "w"));
    PosixFileSystem first, second, reader;
    std::string holder;
    int lock = first.lock_before_books("BOOKS.LCK", holder);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(fsys::exists("BOOKS.LCK"), c.older_lock_file);
    // One writer: a second copy is refused either way, and told who has the folder.
    holder.clear();
    EXPECT_EQ(second.lock_before_books("BOOKS.LCK", holder), -EWOULDBLOCK);
    EXPECT_EQ(holder.rfind("process " + std::to_string(getpid()) + " of ", 0), 0u) << holder;
    EXPECT_EQ(second.lock("BOOKS.LCK", holder), -EWOULDBLOCK);
    EXPECT_EQ(reader.lock_shared("BOOKS.LCK", holder), -EWOULDBLOCK);
    EXPECT_EQ(fsys::exists("BOOKS.LCK"), c.older_lock_file);
    // Opening what is there makes nothing; the first file made brings the lock file first.
    EXPECT_EQ(first.open("RENT.XD", pc::FileSystem::kRead), -ENOENT);
    EXPECT_EQ(first.stat("RENT.XD").exists, false);
    int fd = first.open("PXMAXREC.XD", pc::FileSystem::kCreateTruncate);
    ASSERT_GE(fd, 0);
    first.close(fd);
    ASSERT_TRUE(fsys::exists("BOOKS.LCK"));
    holder.clear();
    EXPECT_EQ(second.lock("BOOKS.LCK", holder), -EWOULDBLOCK);
    EXPECT_EQ(holder.rfind("process " + std::to_string(getpid()) + " of ", 0), 0u) << holder;
    first.unlock(lock);
    int again = second.lock("BOOKS.LCK", holder);
    EXPECT_GE(again, 0);
    second.unlock(again);
  }
}

TEST(PosixLock, NeverThroughASymlink) {
  TempFolder folder;
  {
    std::FILE* f = std::fopen("precious", "w");
    std::fputs("keep me", f);
    std::fclose(f);
  }
  fsys::create_symlink("precious", "BOOKS.LCK");
  PosixFileSystem disk;
  std::string holder;
  EXPECT_EQ(disk.lock("BOOKS.LCK", holder), -ELOOP);
  std::FILE* f = std::fopen("precious", "r");
  char buf[16] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 7u);
  std::fclose(f);
  EXPECT_STREQ(buf, "keep me");
}

TEST(PosixOpen, CreateNewNeverTakesATakenName) {
  TempFolder folder;
  fsys::create_symlink("nowhere", "LINK");
  PosixFileSystem disk;
  EXPECT_EQ(disk.open("LINK", pc::FileSystem::kCreateNew), -EEXIST);
  EXPECT_FALSE(fsys::exists("nowhere"));
  int fd = disk.open("NEW", pc::FileSystem::kCreateNew);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(disk.close(fd), 0);
  EXPECT_EQ(disk.open("NEW", pc::FileSystem::kCreateNew), -EEXIST);
}

// Only a regular file opens, in every mode, and nothing at the name waits:
// a FIFO with no writer would hold a blocking open for ever.
TEST(PosixOpen, OnlyARegularFileOpensAndNoneWaits) {
  TempFolder folder;
  ASSERT_EQ(mkfifo("FIFO", 0644), 0);
  fsys::create_directory("DIR");
  fsys::create_symlink("/dev/null", "DEVICE");
  fsys::create_symlink("FIFO", "LINK TO FIFO");
  fsys::create_symlink("gone/FILE", "LINK TO NOTHING");
  { std::ofstream("FILE") << "12"; }
  fsys::create_symlink("FILE", "LINK TO FILE");
  PosixFileSystem disk;
  struct Case {
    const char* name;
    int want;  // 0 opens
    pc::FileInfo info;
  } cases[] = {
      {"FIFO", -ENXIO, {.exists = true, .perms = 0644, .is_special = true}},
      {"DIR", -EISDIR, {.exists = true, .is_dir = true}},
      {"DEVICE", -ENXIO, {.exists = true, .is_special = true, .is_link = true}},
      {"LINK TO FIFO", -ENXIO, {.exists = true, .perms = 0644, .is_special = true, .is_link = true}},
      {"LINK TO NOTHING", -ENOENT, {.is_link = true}},
      {"FILE", 0, {.exists = true, .size = 2, .perms = 0644}},
      {"LINK TO FILE", 0, {.exists = true, .size = 2, .perms = 0644, .is_link = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::FileInfo info = disk.stat(c.name);
    EXPECT_EQ(info.exists, c.info.exists);
    EXPECT_EQ(info.is_dir, c.info.is_dir);
    EXPECT_EQ(info.is_special, c.info.is_special);
    EXPECT_EQ(info.is_link, c.info.is_link);
    if (c.info.perms) {
      EXPECT_EQ(info.perms, c.info.perms);
    }
    if (c.info.size) {
      EXPECT_EQ(info.size, c.info.size);
    }
    for (auto mode : {pc::FileSystem::kRead, pc::FileSystem::kReadWrite, pc::FileSystem::kReadWriteCreate}) {
      int fd = disk.open(c.name, mode);
      if (c.want == 0) {
        EXPECT_GE(fd, 0);
        if (fd < 0) continue;
        // Reads wait as on any file: the descriptor is not left non-blocking.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        char buf[2];
        EXPECT_EQ(disk.pread(fd, buf, 2, 0), 2);
        EXPECT_EQ(disk.close(fd), 0);
      } else if (!(c.want == -ENOENT && mode == pc::FileSystem::kReadWriteCreate)) {
        EXPECT_EQ(fd, c.want) << "mode " << mode;
      }
    }
  }
  EXPECT_TRUE(fsys::is_fifo("FIFO"));
}

TEST(PosixAccess, AsksWithoutOpening) {
  TempFolder folder;
  { std::ofstream("FILE") << "12"; }
  PosixFileSystem disk;
  EXPECT_EQ(disk.access("FILE", false), 0);
  EXPECT_EQ(disk.access("FILE", true), 0);
  EXPECT_EQ(disk.access("NONE", false), -ENOENT);
  EXPECT_EQ(disk.access(".", true), 0);
  // Whether a mode 0444 file may be written depends on who asks: root may.
  fsys::permissions("FILE", fsys::perms::owner_read | fsys::perms::group_read | fsys::perms::others_read);
  EXPECT_EQ(disk.access("FILE", true), geteuid() == 0 ? 0 : -EACCES);
}

}  // namespace
}  // namespace host
