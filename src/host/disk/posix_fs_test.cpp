// The POSIX disk: the write loop against a disk that takes part or nothing,
// the lock of the books between two holders, and a disk that keeps to its
// folder whatever the process or the folder's name does.
#include "host/disk/posix_fs.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_rig.h"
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

// ---- A disk bound to its folder ----

void spit(const fsys::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string slurp(const fsys::path& p) {
  std::stringstream s;
  s << std::ifstream(p, std::ios::binary).rdbuf();
  return s.str();
}

// The whole of a file read through the disk, or "(minus errno)" when it cannot be.
std::string read_through(pc::FileSystem& disk, const std::string& name) {
  int fd = disk.open(name, pc::FileSystem::kRead);
  if (fd < 0) return "(" + std::to_string(fd) + ")";
  std::string bytes(static_cast<size_t>(std::max<int64_t>(disk.size(fd), 0)), '\0');
  long got = disk.pread(fd, bytes.data(), bytes.size(), 0);
  disk.close(fd);
  return got == static_cast<long>(bytes.size()) ? bytes : "(short)";
}

// Folders in the current one, each with a RENT.XD of its own.
void folders_with_books(std::initializer_list<std::pair<const char*, const char*>> books) {
  for (const auto& [folder, bytes] : books) {
    fsys::create_directories(folder);
    spit(fsys::path(folder) / "RENT.XD", bytes);
  }
}

// Writes a new file through the disk; 0 or minus an errno value.
int write_through(pc::FileSystem& disk, const std::string& name, const std::string& bytes) {
  int fd = disk.open(name, pc::FileSystem::kCreateNew);
  if (fd < 0) return fd;
  long w = disk.pwrite(fd, bytes.data(), bytes.size(), 0);
  int s = disk.fsync(fd);
  disk.close(fd);
  return w < 0 ? static_cast<int>(w) : s;
}

// After the process has moved to another folder, and after the folder has
// been renamed and another made at its old name, every call of the disk
// still reaches the files of the folder it was made for, and nothing lands
// in the current folder or at the old name.
TEST(PosixBinding, ADiskKeepsToItsFolderWhereverTheProcessGoesAndWhateverTheFolderIsCalled) {
  TempFolder top;
  folders_with_books({{"A", "the books of A"}, {"elsewhere", "other books"}});
  PosixFileSystem disk("A");
  ASSERT_EQ(disk.status(), 0);
  struct Step {
    const char* label;
    std::function<void()> move;
    fsys::path real;  // where the folder is now
    fsys::path decoy;  // a folder the disk must not touch
  } steps[] = {
      {"the process moved elsewhere", [&] { fsys::current_path(top.path / "elsewhere"); }, top.path / "A",
       top.path / "elsewhere"},
      {"the folder renamed and another made at its name",
       [&] {
         fsys::rename(top.path / "A", top.path / "B");
         fsys::create_directories(top.path / "A");
         spit(top.path / "A/RENT.XD", "a stranger");
       },
       top.path / "B", top.path / "A"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.move();
    EXPECT_EQ(read_through(disk, "RENT.XD"), "the books of A");
    EXPECT_EQ(disk.stat("RENT.XD").size, 14);
    EXPECT_EQ(disk.access("RENT.XD", true), 0);
    ASSERT_EQ(write_through(disk, "NEW.XD", "new"), 0);
    EXPECT_EQ(slurp(step.real / "NEW.XD"), "new");
    EXPECT_EQ(disk.rename_new("NEW.XD", "MOVED.XD"), 0);
    EXPECT_EQ(disk.rename("MOVED.XD", "PXMAXREC.XD"), 0);
    EXPECT_EQ(slurp(step.real / "PXMAXREC.XD"), "new");
    EXPECT_EQ(disk.unlink("PXMAXREC.XD"), 0);
    EXPECT_EQ(disk.make_folder("sub"), 0);
    EXPECT_TRUE(fsys::is_directory(step.real / "sub"));
    EXPECT_EQ(disk.sync_folder("sub"), 0);
    EXPECT_EQ(disk.remove_folder("sub"), 0);
    EXPECT_EQ(disk.sync_dir(), 0);
    std::string holder;
    int lock = disk.lock("BOOKS.LCK", holder);
    ASSERT_GE(lock, 0);
    EXPECT_TRUE(fsys::exists(step.real / "BOOKS.LCK"));
    // Another disk of the folder under its name now finds it held.
    PosixFileSystem other(step.real.string());
    EXPECT_EQ(other.lock("BOOKS.LCK", holder), -EWOULDBLOCK);
    disk.unlock(lock);
    fsys::remove(step.real / "BOOKS.LCK");
    std::vector<std::string> names;
    ASSERT_EQ(disk.list_folder(".", names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"RENT.XD"});
    for (const char* name : {"NEW.XD", "MOVED.XD", "PXMAXREC.XD", "BOOKS.LCK", "sub"})
      EXPECT_FALSE(fsys::exists(step.decoy / name)) << name;
    EXPECT_NE(slurp(step.decoy / "RENT.XD"), "the books of A");
  }
}

// Two disks of two folders in one process, their calls interleaved, each
// reading and locking its own books.
TEST(PosixBinding, TwoDisksOfTwoFoldersEachReadTheirOwnFiles) {
  TempFolder top;
  folders_with_books({{"A", "aaaa"}, {"B", "bbbbbbbb"}});
  PosixFileSystem a((top.path / "A").string()), b("B");
  int fa = a.open("RENT.XD", pc::FileSystem::kRead), fb = b.open("RENT.XD", pc::FileSystem::kRead);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  EXPECT_EQ(a.size(fa), 4);
  EXPECT_EQ(b.size(fb), 8);
  char ca = 0, cb = 0;
  EXPECT_EQ(b.pread(fb, &cb, 1, 7), 1);
  EXPECT_EQ(a.pread(fa, &ca, 1, 3), 1);
  EXPECT_EQ(ca, 'a');
  EXPECT_EQ(cb, 'b');
  a.close(fa);
  b.close(fb);
  std::string holder;
  EXPECT_GE(a.lock("BOOKS.LCK", holder), 0);
  EXPECT_GE(b.lock("BOOKS.LCK", holder), 0);
  EXPECT_NE(a.stat(".").inode, b.stat(".").inode);
}

// A relative path is taken from the folder, an absolute one as it is.
TEST(PosixBinding, RelativePathsFromTheFolderAbsoluteOnesAsTheyAre) {
  TempFolder top;
  fsys::create_directories("books");
  PosixFileSystem disk("books");
  const std::string elsewhere = (top.path / "kept").string();
  EXPECT_EQ(disk.make_folder("kept"), 0);
  EXPECT_EQ(disk.make_folder(elsewhere), 0);
  EXPECT_TRUE(fsys::is_directory(top.path / "books/kept"));
  EXPECT_TRUE(fsys::is_directory(top.path / "kept"));
  EXPECT_EQ(write_through(disk, elsewhere + "/RENT.XD", "x"), 0);
  EXPECT_EQ(slurp(top.path / "kept/RENT.XD"), "x");
  EXPECT_EQ(disk.stat(elsewhere + "/RENT.XD").size, 1);
  EXPECT_FALSE(disk.stat("kept/RENT.XD").exists);
}

TEST(PosixBinding, AFolderThatCannotBeUsedSaysWhyOnEveryCall) {
  TempFolder top;
  spit("afile", "");
  fsys::create_directories("real");
  spit("real/RENT.XD", "12");
  struct Case {
    const char* label;
    std::function<std::unique_ptr<PosixFileSystem>()> make;
    int want;
  } cases[] = {
      {"no such folder", [] { return std::make_unique<PosixFileSystem>("none"); }, -ENOENT},
      {"a file", [] { return std::make_unique<PosixFileSystem>("afile"); }, -ENOTDIR},
      {"no descriptor", [] { return std::make_unique<PosixFileSystem>(PosixFileSystem::Descriptor{-1}); }, -EBADF},
      {"a file's descriptor",
       [] { return std::make_unique<PosixFileSystem>(PosixFileSystem::Descriptor{::open("afile", O_RDONLY)}); },
       -ENOTDIR},
      {"a folder's path descriptor",
       [] {
         return std::make_unique<PosixFileSystem>(PosixFileSystem::Descriptor{::open("real", O_PATH | O_DIRECTORY)});
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto disk = c.make();
    EXPECT_EQ(disk->status(), c.want);
    std::string holder;
    if (c.want == 0) {
      EXPECT_EQ(read_through(*disk, "RENT.XD"), "12");
      EXPECT_EQ(disk->sync_dir(), 0);
      continue;
    }
    EXPECT_EQ(disk->open("RENT.XD", pc::FileSystem::kReadWriteCreate), c.want);
    EXPECT_EQ(disk->make_folder("x"), c.want);
    EXPECT_EQ(disk->lock("L", holder), c.want);
    EXPECT_EQ(disk->lock_shared("L", holder), c.want);
    EXPECT_EQ(disk->sync_dir(), c.want);
    EXPECT_FALSE(disk->stat(".").exists);
  }
}

// Runs check as the ordinary user 65534 (in a child, when this is root) in
// a folder of its own; what check returns is the failure, empty when none.
std::string as_ordinary_user(const fsys::path& folder, const std::function<std::string()>& check) {
  if (::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) != 0) return "cannot give the folder to uid 65534";
  return testing_support::as_ordinary_user(check);
}

// A folder that may be written and searched but not read cannot be locked
// itself: the reader then makes the lock file and holds it, so that a copy
// started meanwhile is kept out; and a folder that may not be searched is
// refused as changing into it would be.
TEST(PosixBinding, AFolderThatCannotBeReadIsLockedThroughItsLockFile) {
  TempFolder top;
  fsys::create_directories("wx");
  fsys::create_directories("shut");
  if (::geteuid() == 0 && (::chown("shut", 65534, 65534) != 0 || ::chown("wx", 65534, 65534) != 0))
    GTEST_SKIP() << "cannot give a folder to uid 65534";
  std::string failed = as_ordinary_user(top.path, [&]() -> std::string {
    if (::chmod((top.path / "wx").c_str(), 0300) != 0 || ::chmod((top.path / "shut").c_str(), 0600) != 0)
      return "chmod";
    PosixFileSystem reader((top.path / "wx").string()), writer((top.path / "wx").string());
    if (reader.status() != 0) return "the folder could not be bound: " + std::to_string(reader.status());
    std::string holder;
    int lock = reader.lock_shared("BOOKS.LCK", holder);
    if (lock < 0) return "the reader holds no lock: " + std::to_string(lock);
    if (writer.lock("BOOKS.LCK", holder) != -EWOULDBLOCK) return "the writer was let in beside the reader";
    reader.unlock(lock);
    if (writer.lock("BOOKS.LCK", holder) < 0) return "the writer was kept out after the reader";
    PosixFileSystem shut((top.path / "shut").string());
    if (shut.status() != -EACCES) return "a folder that may not be searched: " + std::to_string(shut.status());
    return "";
  });
  EXPECT_EQ(failed, "");
  fsys::permissions(top.path / "wx", fsys::perms::owner_all);
  fsys::permissions(top.path / "shut", fsys::perms::owner_all);
}

TEST(PosixFolders, ListedLockedAndMovedNeverOverAnother) {
  TempFolder top;
  fsys::create_directories("root/.partial");
  fsys::create_directories("root/taken");
  spit("root/.partial/RENT.XD", "copy");
  spit("root/taken/RENT.XD", "older copy");
  PosixFileSystem one("."), two(".");
  std::vector<std::string> names;
  ASSERT_EQ(one.list_folder("root", names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".partial", "taken"}));
  EXPECT_EQ(one.list_folder("none", names), -ENOENT);
  // Copiers share the lock; the one who clears waits for none of them.
  int a = one.lock_folder("root", true), b = two.lock_folder("root", true);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(two.lock_folder("root", false), -EWOULDBLOCK);
  one.unlock_folder(a);
  EXPECT_EQ(one.lock_folder("root", false), -EWOULDBLOCK);
  two.unlock_folder(b);
  int clearing = one.lock_folder("root", false);
  EXPECT_GE(clearing, 0);
  one.unlock_folder(clearing);
  // A folder never goes over another, empty or not.
  fsys::create_directories("root/empty");
  EXPECT_EQ(one.rename_new("root/.partial", "root/taken"), -EEXIST);
  EXPECT_EQ(one.rename_new("root/.partial", "root/empty"), -EEXIST);
  EXPECT_EQ(slurp("root/taken/RENT.XD"), "older copy");
  EXPECT_EQ(one.rename_new("root/.partial", "root/whole"), 0);
  EXPECT_EQ(slurp("root/whole/RENT.XD"), "copy");
  EXPECT_FALSE(fsys::exists("root/.partial"));
}

}  // namespace
}  // namespace host
