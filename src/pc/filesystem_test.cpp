// The in-memory disk: injected faults, what a power cut leaves of writes,
// syncs, creations and renames, its folders; and the disk that only reads.
#include "pc/filesystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace pc {
namespace {

// Replaces the whole file, since the open empties what was there, and closes it again. The sync
// covers the bytes but not the name; a name lasts through a cut that loses names only after
// sync_dir. A failed ASSERT returns from this helper alone, so the calling test carries on.
void write_file(MemoryFileSystem& fs, const std::string& name, const std::string& bytes, bool sync) {
  int fd = fs.open(name, FileSystem::kCreateTruncate);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fs.pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<long>(bytes.size()));
  if (sync) {
    ASSERT_EQ(fs.fsync(fd), 0);
  }
  ASSERT_EQ(fs.close(fd), 0);
}

TEST(MemoryFileSystem, WhatAPowerCutLeaves) {
  struct Case {
    const char* label;
    std::function<void(MemoryFileSystem&)> act;
    // True undoes creations, renames and deletions that no sync_dir has followed; false lets them
    // stand. Bytes are judged apart from this: in the first case the names are kept, yet the
    // unsynced "changed" is lost and OLD is left empty.
    bool lose_names;
    const char* want_old;  // contents of OLD after the cut; "-" when it is gone
    const char* want_new;  // contents of NEW after the cut; "-" when it is gone
  } cases[] = {
      {"emptied and rewritten, not synced", [](MemoryFileSystem& fs) { write_file(fs, "OLD", "changed", false); }, false, "", "-"},
      {"emptied and rewritten, synced", [](MemoryFileSystem& fs) { write_file(fs, "OLD", "changed", true); }, true, "changed", "-"},
      {"a new file synced, its name not", [](MemoryFileSystem& fs) { write_file(fs, "NEW", "new", true); }, true,
       "old", "-"},
      {"a new file synced, its name kept", [](MemoryFileSystem& fs) { write_file(fs, "NEW", "new", true); }, false,
       "old", "new"},
      {"a new file and its name synced",
       [](MemoryFileSystem& fs) {
         write_file(fs, "NEW", "new", true);
         // Without this call the same write leaves no NEW after the cut, although its bytes were
         // synced.
         fs.sync_dir();
       },
       true, "old", "new"},
      {"a rename not synced",
       [](MemoryFileSystem& fs) {
         write_file(fs, "NEW", "new", true);
         // Neither the creation of NEW nor the rename has reached the disk, so the cut undoes
         // both: OLD is "old" again and NEW is gone, rather than coming back.
         fs.rename("NEW", "OLD");
       },
       true, "old", "-"},
      {"a rename synced",
       [](MemoryFileSystem& fs) {
         write_file(fs, "NEW", "new", true);
         fs.rename("NEW", "OLD");
         // One sync_dir after both steps covers the creation and the rename together.
         fs.sync_dir();
       },
       true, "new", "-"},
      {"a deletion not synced", [](MemoryFileSystem& fs) { fs.unlink("OLD"); }, true, "old", "-"},
      {"a deletion kept", [](MemoryFileSystem& fs) { fs.unlink("OLD"); }, false, "-", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem fs;
    // A file made with put counts as already on the disk, name and bytes: OLD comes back as "old"
    // in the cases that never sync it.
    fs.put("OLD", "old");
    c.act(fs);
    fs.power_cut(c.lose_names);
    // The name is asked for first so that a missing file reads "-" and is told apart from an
    // emptied one, which reads "".
    EXPECT_EQ(fs.has("OLD") ? fs.contents("OLD") : "-", c.want_old);
    EXPECT_EQ(fs.has("NEW") ? fs.contents("NEW") : "-", c.want_new);
    EXPECT_EQ(fs.open_count(), 0u);
  }
}

TEST(MemoryFileSystem, InjectedFaults) {
  MemoryFileSystem fs;
  fs.put("F", "abc");
  fs.fail_at(2, ENOSPC);  // the open goes through, the write fails and writes nothing
  int fd = fs.open("F", FileSystem::kReadWrite);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs.pwrite(fd, "xyz", 3, 0), -ENOSPC);
  EXPECT_EQ(fs.contents("F"), "abc");
  EXPECT_EQ(fs.pwrite(fd, "xyz", 3, 0), 3);  // only the one
  // The count starts anew at the next call, and unlike fail_at the fault does not wear off: the
  // sync, the rename and the close all fail until clear_faults.
  fs.fail_from(1, EIO);
  EXPECT_EQ(fs.fsync(fd), -EIO);
  EXPECT_EQ(fs.rename("F", "G"), -EIO);
  EXPECT_EQ(fs.close(fd), -EIO);
  EXPECT_EQ(fs.open_count(), 0u);  // a failed close still releases the file
  fs.clear_faults();
  // The bytes of the one good write are under the old name, as the failed rename moved nothing.
  EXPECT_EQ(fs.contents("F"), "xyz");
}

TEST(MemoryFileSystem, ABadSpotAndAFileCutWhileRead) {
  MemoryFileSystem fs;
  fs.put("F", "0123456789");
  fs.put("G", "0123456789");
  // A read fails as a whole if its range takes in byte 5, with no short count for the good bytes
  // before it. So 0+5 (bytes 0 to 4) and 6+4 (bytes 6 to 9) pass, while 4+6 (bytes 4 to 9) fails.
  fs.bad_spot("F", 5, EIO);
  // Arms a cut of G down to 2 bytes, set off by the first pread that takes in byte 4.
  fs.cut_after_read("G", 4, 2);
  int f = fs.open("F", FileSystem::kRead), g = fs.open("G", FileSystem::kRead);
  char buf[10];
  struct Case {
    int64_t offset;
    size_t n;
    long want;
  } reads[] = {{0, 5, 5}, {0, 6, -EIO}, {5, 1, -EIO}, {4, 6, -EIO}, {6, 4, 4}};
  for (const auto& r : reads) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.n));
    EXPECT_EQ(fs.pread(f, buf, r.n, r.offset), r.want);
  }
  // The read that takes in byte 4 still sees what was there; the file is cut after it.
  EXPECT_EQ(fs.pread(g, buf, 4, 0), 4);
  // Bytes 0 to 3 stop short of the trigger. Looking through contents does not set it off either,
  // or the next pread at offset 3 would find nothing.
  EXPECT_EQ(fs.contents("G"), "0123456789");
  EXPECT_EQ(fs.pread(g, buf, 3, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "345");
  EXPECT_EQ(fs.contents("G"), "01");
  // Ten bytes are asked for and two are left, so the read comes back short instead of failing.
  EXPECT_EQ(fs.pread(g, buf, 10, 0), 2);
  fs.clear_faults();
  EXPECT_EQ(fs.pread(f, buf, 10, 0), 10);
}

TEST(MemoryFileSystem, CreateReadWriteEmptiesTheFile) {
  MemoryFileSystem fs;
  fs.put("F", "old bytes");
  int fd = fs.open("F", FileSystem::kCreateReadWrite);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs.size(fd), 0);
  EXPECT_EQ(fs.pwrite(fd, "ab", 2, 0), 2);
  char buf[2];
  EXPECT_EQ(fs.pread(fd, buf, 2, 0), 2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  // Closing does not stand in for fsync: "ab" could be read back through fd, but it does not
  // outlast the cut.
  fs.close(fd);
  // The emptying counts at once; the new bytes only once synced.
  fs.power_cut(false);
  EXPECT_EQ(fs.contents("F"), "");
}

// What the last write leaves when the power goes in the middle of it.
TEST(MemoryFileSystem, ATornLastWrite) {
  struct Case {
    const char* label;
    std::function<void(MemoryFileSystem&, int)> act;
    const char* want;
  } cases[] = {
      {"torn over synced bytes", [](MemoryFileSystem& fs, int fd) { fs.pwrite(fd, "ABCD", 4, 1); }, "oAB"},
      {"only the last of two is torn",
       [](MemoryFileSystem& fs, int fd) {
         // This write is lost whole because a later one follows it, so bytes 0 and 1 go back to
         // "ol". Of the six bytes written at 3, the first three stay, which gives "old" + "ABC".
         fs.pwrite(fd, "XX", 2, 0);
         fs.pwrite(fd, "ABCDEF", 6, 3);
       },
       "oldABC"},
      {"a synced write is whole",
       [](MemoryFileSystem& fs, int fd) {
         fs.pwrite(fd, "ABCD", 4, 1);
         fs.fsync(fd);
       },
       "oABCD"},
      {"a cut after the write leaves nothing to tear",
       [](MemoryFileSystem& fs, int fd) {
         fs.pwrite(fd, "ABCD", 4, 1);
         // The new length outlasts the cut but the unsynced bytes do not: "oABCD" cut to 2 was
         // "oA", and what remains is the first two bytes of "old".
         fs.truncate(fd, 2);
       },
       "ol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem fs;
    fs.put("F", "old");
    int fd = fs.open("F", FileSystem::kReadWrite);
    ASSERT_GE(fd, 0);
    c.act(fs, fd);
    // The second argument tears the last unsynced write, keeping its first half instead of
    // dropping it. "ABCD" at 1 over "old" leaves "AB" after the "o".
    fs.power_cut(true, true);
    EXPECT_EQ(fs.contents("F"), c.want);
  }
}

TEST(MemoryFileSystem, AShortWriteWritesTheFirstHalf) {
  MemoryFileSystem fs;
  fs.put("F", "......");
  int fd = fs.open("F", FileSystem::kReadWrite);
  fs.short_write_at(1);
  // A short write reports the 3 bytes it wrote, not an error, so a caller has to compare the count
  // with what it asked for.
  EXPECT_EQ(fs.pwrite(fd, "abcdef", 6, 0), 3);
  EXPECT_EQ(fs.contents("F"), "abc...");
  EXPECT_EQ(fs.pwrite(fd, "abcdef", 6, 0), 6);  // only the one
  fs.short_write_at(1);
  EXPECT_EQ(fs.fsync(fd), 0);  // not a write: nothing happens
  // The fsync used up the fault, since the count runs over calls and not over writes; a halved
  // write would have returned 1.
  EXPECT_EQ(fs.pwrite(fd, "xy", 2, 0), 2);
}

TEST(MemoryFileSystem, CreateNewTakesOnlyAFreeName) {
  MemoryFileSystem fs;
  fs.put("F", "theirs");
  // The refusal has to come before any emptying, so the file that holds the name keeps its bytes.
  EXPECT_EQ(fs.open("F", FileSystem::kCreateNew), -EEXIST);
  EXPECT_EQ(fs.contents("F"), "theirs");
  int fd = fs.open("G", FileSystem::kCreateNew);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs.pwrite(fd, "ours", 4, 0), 4);
  EXPECT_EQ(fs.contents("G"), "ours");
}

TEST(MemoryFileSystem, OneLockPerPathUntilUnlockOrThePowerGoes) {
  MemoryFileSystem fs;
  fs.set_lock_note("process 7 of ann on box");
  std::string holder;
  int first = fs.lock("L", holder);
  ASSERT_GE(first, 0);
  // The note set beforehand becomes the text of the lock file. A refused lock hands that text back
  // in holder, which lets the caller say who is in the way.
  EXPECT_EQ(fs.contents("L"), "process 7 of ann on box");
  EXPECT_EQ(fs.lock("L", holder), -EWOULDBLOCK);
  EXPECT_EQ(holder, "process 7 of ann on box");
  fs.unlock(first);
  int second = fs.lock("L", holder);
  EXPECT_GE(second, 0);
  // The second lock is still held here; the cut itself frees it, with no unlock.
  fs.power_cut(false);
  EXPECT_GE(fs.lock("L", holder), 0);
}

TEST(MemoryFileSystem, SharedLocksStandTogetherButNeverBesideTheWritersLock) {
  MemoryFileSystem fs;
  std::string holder;
  // No lock file: the reader holds the folder's lock, makes no file, and keeps the writer out.
  int folder = fs.lock_shared("L", holder);
  ASSERT_GE(folder, 0);
  EXPECT_FALSE(fs.has("L"));
  EXPECT_EQ(fs.lock("L", holder), -EWOULDBLOCK);
  fs.unlock(folder);
  // The file's presence alone locks nothing: both kinds of lock can still be taken while it lies
  // there.
  fs.put("L", "process 7 of ann on box");
  int a = fs.lock_shared("L", holder), b = fs.lock_shared("L", holder);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(fs.lock("L", holder), -EWOULDBLOCK);
  fs.unlock(a);
  // Shared locks are counted one by one, so b still keeps the writer out after a has been given
  // back.
  EXPECT_EQ(fs.lock("L", holder), -EWOULDBLOCK);
  fs.unlock(b);
  int writer = fs.lock("L", holder);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(fs.lock_shared("L", holder), -EWOULDBLOCK);
  // Compared with the file as it stands now, so the check holds whether or not taking the writer's
  // lock changed the text put there.
  EXPECT_EQ(holder, fs.contents("L"));
}

TEST(MemoryFileSystem, FoldersAreListedMovedWithAllTheyHoldAndRemovedOnlyWhenEmpty) {
  MemoryFileSystem fs;
  fs.put("RENT.XD", "books");
  ASSERT_EQ(fs.make_folder("e"), 0);
  ASSERT_EQ(fs.make_folder("e/.x.partial"), 0);
  write_file(fs, "e/.x.partial/RENT.XD", "copy", true);
  ASSERT_EQ(fs.make_folder("e/older"), 0);
  // Sorts the names so that the checks do not depend on the order list_folder gives. EXPECT is
  // used because ASSERT cannot stand in a function that returns a value.
  auto listed = [&fs](const std::string& folder) {
    std::vector<std::string> names;
    EXPECT_EQ(fs.list_folder(folder, names), 0) << folder;
    std::sort(names.begin(), names.end());
    return names;
  };
  // A listing goes one level deep: "e" appears here, but nothing from inside it.
  EXPECT_EQ(listed("."), (std::vector<std::string>{"RENT.XD", "e"}));
  EXPECT_EQ(listed("e"), (std::vector<std::string>{".x.partial", "older"}));
  std::vector<std::string> none;
  EXPECT_EQ(fs.list_folder("nowhere", none), -ENOENT);
  EXPECT_EQ(fs.list_folder("RENT.XD", none), -ENOTDIR);
  // Over a folder that holds something: refused; over nothing or an empty one: moved whole.
  ASSERT_EQ(fs.make_folder("e/full"), 0);
  fs.put("e/full/PXMAXREC.XD", " 1 \r\n");
  EXPECT_EQ(fs.rename("e/.x.partial", "e/full"), -ENOTEMPTY);
  // rename_new refuses a taken name even when the folder there is empty, with EEXIST and not
  // ENOTEMPTY.
  EXPECT_EQ(fs.rename_new("e/.x.partial", "e/older"), -EEXIST);
  EXPECT_EQ(fs.rename_new("e/.x.partial", "e/x"), 0);
  // Files below the folder move with it: their paths change from e/.x.partial/ to e/x/, and
  // nothing is left under the old one.
  EXPECT_EQ(fs.contents("e/x/RENT.XD"), "copy");
  EXPECT_FALSE(fs.has("e/.x.partial/RENT.XD"));
  EXPECT_FALSE(fs.stat("e/.x.partial").exists);
  EXPECT_EQ(listed("e"), (std::vector<std::string>{"full", "older", "x"}));
  EXPECT_EQ(fs.remove_folder("e/x"), -ENOTEMPTY);
  EXPECT_EQ(fs.unlink("e/x/RENT.XD"), 0);
  EXPECT_EQ(fs.remove_folder("e/x"), 0);
  EXPECT_EQ(fs.remove_folder("e/x"), -ENOENT);
}

TEST(MemoryFileSystem, AFolderLockIsSharedByCopiersAndHeldAloneByTheOneWhoClears) {
  MemoryFileSystem fs;
  int a = fs.lock_folder("e", true), b = fs.lock_folder("e", true);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(fs.lock_folder("e", false), -EWOULDBLOCK);
  // Locks on different folders do not meet, so "other" can be held alone while "e" is shared.
  EXPECT_GE(fs.lock_folder("other", false), 0);
  fs.unlock_folder(a);
  fs.unlock_folder(b);
  int alone = fs.lock_folder("e", false);
  ASSERT_GE(alone, 0);
  // The lock held alone keeps out both kinds, shared and exclusive.
  EXPECT_EQ(fs.lock_folder("e", true), -EWOULDBLOCK);
  EXPECT_EQ(fs.lock_folder("e", false), -EWOULDBLOCK);
  fs.unlock_folder(alone);
  EXPECT_GE(fs.lock_folder("e", true), 0);
}

// Every call that would change a file or a name is refused as a folder and
// files that may not be written refuse it; what it reads is the disk's.
TEST(ReadOnlyFileSystem, ReadsAndRefusesEveryWrite) {
  MemoryFileSystem books;
  books.put("RENT.XD", "records");
  ReadOnlyFileSystem ro(books);
  int fd = ro.open("RENT.XD", FileSystem::kRead);
  ASSERT_GE(fd, 0);
  char got[7];
  EXPECT_EQ(ro.pread(fd, got, 7, 0), 7);
  EXPECT_EQ(std::string(got, 7), "records");
  EXPECT_EQ(ro.size(fd), 7);
  // The file is open for reading, so a write through it gets EBADF, while calls that go by name
  // get EACCES.
  EXPECT_EQ(ro.pwrite(fd, "x", 1, 0), -EBADF);
  EXPECT_EQ(ro.truncate(fd, 0), -EBADF);
  EXPECT_EQ(ro.close(fd), 0);
  struct Case {
    const char* label;
    // Each call is kept here and runs in the loop below, under its own label.
    std::function<int()> call;
    int want;
  } cases[] = {
      {"open to write", [&] { return ro.open("RENT.XD", FileSystem::kReadWrite); }, -EACCES},
      {"open to write what is not there", [&] { return ro.open("NEW", FileSystem::kReadWrite); }, -ENOENT},
      {"create", [&] { return ro.open("NEW", FileSystem::kReadWriteCreate); }, -EACCES},
      {"empty", [&] { return ro.open("RENT.XD", FileSystem::kCreateTruncate); }, -EACCES},
      {"create new", [&] { return ro.open("NEW", FileSystem::kCreateNew); }, -EACCES},
      {"unlink", [&] { return ro.unlink("RENT.XD"); }, -EACCES},
      {"rename", [&] { return ro.rename("RENT.XD", "X"); }, -EACCES},
      {"rename new", [&] { return ro.rename_new("RENT.XD", "X"); }, -EACCES},
      {"make a folder", [&] { return ro.make_folder("d"); }, -EACCES},
      {"may the file be written", [&] { return ro.access("RENT.XD", true); }, -EACCES},
      {"may the folder be written", [&] { return ro.access(".", true); }, -EACCES},
      {"may the file be read", [&] { return ro.access("RENT.XD", false); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.call(), c.want);
  }
  EXPECT_EQ(books.contents("RENT.XD"), "records");
  // No NEW or X has appeared, so the refused creations and renames left no trace on the disk
  // underneath.
  EXPECT_EQ(books.names(), std::vector<std::string>{"RENT.XD"});
  // The books' lock is taken shared, so another reader reads along and a writer is kept out.
  std::string holder;
  int lock = ro.lock("L", holder);
  ASSERT_GE(lock, 0);
  EXPECT_GE(books.lock_shared("L", holder), 0);
  EXPECT_EQ(books.lock("L", holder), -EWOULDBLOCK);
  EXPECT_FALSE(books.has("L"));
}

}  // namespace
}  // namespace pc
