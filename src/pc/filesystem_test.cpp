// The in-memory disk: injected faults, and what a power cut leaves of
// writes, syncs, creations and renames.
#include "pc/filesystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace pc {
namespace {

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
         fs.sync_dir();
       },
       true, "old", "new"},
      {"a rename not synced",
       [](MemoryFileSystem& fs) {
         write_file(fs, "NEW", "new", true);
         fs.rename("NEW", "OLD");
       },
       true, "old", "-"},
      {"a rename synced",
       [](MemoryFileSystem& fs) {
         write_file(fs, "NEW", "new", true);
         fs.rename("NEW", "OLD");
         fs.sync_dir();
       },
       true, "new", "-"},
      {"a deletion not synced", [](MemoryFileSystem& fs) { fs.unlink("OLD"); }, true, "old", "-"},
      {"a deletion kept", [](MemoryFileSystem& fs) { fs.unlink("OLD"); }, false, "-", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem fs;
    fs.put("OLD", "old");
    c.act(fs);
    fs.power_cut(c.lose_names);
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
  fs.fail_from(1, EIO);
  EXPECT_EQ(fs.fsync(fd), -EIO);
  EXPECT_EQ(fs.rename("F", "G"), -EIO);
  EXPECT_EQ(fs.close(fd), -EIO);
  EXPECT_EQ(fs.open_count(), 0u);  // a failed close still releases the file
  fs.clear_faults();
  EXPECT_EQ(fs.contents("F"), "xyz");
}

TEST(MemoryFileSystem, ABadSpotAndAFileCutWhileRead) {
  MemoryFileSystem fs;
  fs.put("F", "0123456789");
  fs.put("G", "0123456789");
  fs.bad_spot("F", 5, EIO);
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
  EXPECT_EQ(fs.contents("G"), "0123456789");
  EXPECT_EQ(fs.pread(g, buf, 3, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "345");
  EXPECT_EQ(fs.contents("G"), "01");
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
    fs.power_cut(true, true);
    EXPECT_EQ(fs.contents("F"), c.want);
  }
}

TEST(MemoryFileSystem, AShortWriteWritesTheFirstHalf) {
  MemoryFileSystem fs;
  fs.put("F", "......");
  int fd = fs.open("F", FileSystem::kReadWrite);
  fs.short_write_at(1);
  EXPECT_EQ(fs.pwrite(fd, "abcdef", 6, 0), 3);
  EXPECT_EQ(fs.contents("F"), "abc...");
  EXPECT_EQ(fs.pwrite(fd, "abcdef", 6, 0), 6);  // only the one
  fs.short_write_at(1);
  EXPECT_EQ(fs.fsync(fd), 0);  // not a write: nothing happens
  EXPECT_EQ(fs.pwrite(fd, "xy", 2, 0), 2);
}

TEST(MemoryFileSystem, CreateNewTakesOnlyAFreeName) {
  MemoryFileSystem fs;
  fs.put("F", "theirs");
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
  EXPECT_EQ(fs.contents("L"), "process 7 of ann on box");
  EXPECT_EQ(fs.lock("L", holder), -EWOULDBLOCK);
  EXPECT_EQ(holder, "process 7 of ann on box");
  fs.unlock(first);
  int second = fs.lock("L", holder);
  EXPECT_GE(second, 0);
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
  fs.put("L", "process 7 of ann on box");
  int a = fs.lock_shared("L", holder), b = fs.lock_shared("L", holder);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(fs.lock("L", holder), -EWOULDBLOCK);
  fs.unlock(a);
  EXPECT_EQ(fs.lock("L", holder), -EWOULDBLOCK);
  fs.unlock(b);
  int writer = fs.lock("L", holder);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(fs.lock_shared("L", holder), -EWOULDBLOCK);
  EXPECT_EQ(holder, fs.contents("L"));
}

}  // namespace
}  // namespace pc
