// The view of several books as one: its count and records across the seams
// of the books, in the order they were added, every write refused, on
// memory disks and on the real disk.
#include "app/books_view.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/disk/posix_fs.h"
#include "records/records.h"
#include "support/books.h"
#include "support/temp_folder.h"

namespace app {
namespace {

using records::kRecordLength;
using testing_support::bytes_of;
using testing_support::named_unit;

// Books of n units named PREFIX1 ... PREFIXn, and what RENT.XD holds past
// the count (a delete leaves records behind), which the view leaves out.
std::vector<records::RENTREC> units(const std::string& prefix, int n) {
  std::vector<records::RENTREC> out;
  for (int i = 1; i <= n; ++i) out.push_back(named_unit(prefix + std::to_string(i)));
  return out;
}

struct Books {
  std::string prefix;
  int count;
  int left_behind;  // records in RENT.XD past the count
};

void put(pc::MemoryFileSystem& disk, const Books& b) {
  disk.put(records::kRentFile, bytes_of(units(b.prefix, b.count + b.left_behind)));
  disk.put(records::kCountFile, testing_support::count_line(b.count));
}

// What the view's file holds, read in pieces of `piece` bytes.
std::string read_all(pc::FileSystem& view, const char* name, size_t piece) {
  int fd = view.open(name, pc::FileSystem::kRead);
  EXPECT_GE(fd, 0) << name;
  if (fd < 0) return "";
  std::string out;
  std::string buf(piece, '\0');
  for (int64_t at = 0;; at += static_cast<int64_t>(piece)) {
    long got = view.pread(fd, buf.data(), piece, at);
    EXPECT_GE(got, 0) << "at " << at;
    if (got <= 0) break;
    out.append(buf.data(), static_cast<size_t>(got));
  }
  EXPECT_EQ(view.close(fd), 0);
  return out;
}

// Three books that differ in size (the first the largest, one empty), added
// in each order: the count is their sum, RENT.XD their records one after
// another in that order, whether read a record at a time, in pieces that
// cross the seams, or at once.
TEST(BooksView, TheRecordsOfEachBooksInTheOrderAdded) {
  const std::vector<Books> all = {{"A", 5, 2}, {"B", 0, 1}, {"C", 3, 0}};
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0}};
  for (const auto& order : orders) {
    std::string label;
    for (int i : order) label += all[static_cast<size_t>(i)].prefix;
    SCOPED_TRACE(label);
    std::vector<std::unique_ptr<pc::MemoryFileSystem>> disks;
    BooksView view;
    std::vector<records::RENTREC> want;
    std::string error;
    for (int i : order) {
      const Books& b = all[static_cast<size_t>(i)];
      disks.push_back(std::make_unique<pc::MemoryFileSystem>());
      put(*disks.back(), b);
      ASSERT_TRUE(view.add(*disks.back(), b.count, error)) << error;
      const auto u = units(b.prefix, b.count);
      want.insert(want.end(), u.begin(), u.end());
    }
    const int count = static_cast<int>(want.size());
    EXPECT_EQ(view.count(), count);
    EXPECT_EQ(read_all(view, records::kCountFile, 64), records::journal::count_line(count));
    EXPECT_EQ(view.stat(records::kRentFile).size, count * kRecordLength);
    for (size_t piece : {static_cast<size_t>(kRecordLength), size_t{1000}, size_t{7}, size_t{1 << 16}}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      EXPECT_EQ(read_all(view, records::kRentFile, piece), bytes_of(want));
    }
    for (auto& disk : disks) EXPECT_EQ(disk->open_count(), 0u);
  }
}

// One read that takes the end of one books and the start of the next, and
// reads that begin past the end.
TEST(BooksView, AReadAcrossTheSeamTakesFromBoth) {
  pc::MemoryFileSystem first, second;
  put(first, {"FIRST", 2, 3});
  put(second, {"SECOND", 2, 0});
  BooksView view;
  std::string error;
  ASSERT_TRUE(view.add(first, 2, error) && view.add(second, 2, error)) << error;
  int fd = view.open(records::kRentFile, pc::FileSystem::kRead);
  ASSERT_GE(fd, 0);
  const std::string whole = bytes_of(units("FIRST", 2)) + bytes_of(units("SECOND", 2));
  std::string buf(kRecordLength, '\0');
  const int64_t at = 2 * kRecordLength - 100;  // the last 100 bytes of FIRST2, then SECOND1
  EXPECT_EQ(view.pread(fd, buf.data(), buf.size(), at), kRecordLength);
  EXPECT_EQ(buf, whole.substr(static_cast<size_t>(at), kRecordLength));
  EXPECT_EQ(view.pread(fd, buf.data(), buf.size(), 4 * kRecordLength - 1), 1);
  EXPECT_EQ(view.pread(fd, buf.data(), buf.size(), 4 * kRecordLength), 0);
  EXPECT_EQ(view.pread(fd, buf.data(), buf.size(), 10 * kRecordLength), 0);
  EXPECT_EQ(view.size(fd), 4 * kRecordLength);
  EXPECT_EQ(view.close(fd), 0);
  EXPECT_EQ(view.pread(fd, buf.data(), buf.size(), 0), -EBADF);
}

// What a books' disk says goes on: a read that fails there fails here, and
// books that hold fewer records than when they were checked are a fault,
// never records of zeros.
TEST(BooksView, TheFaultsOfABooksDiskComeThrough) {
  pc::MemoryFileSystem first, second;
  put(first, {"F", 3, 0});
  put(second, {"S", 3, 0});
  second.bad_spot(records::kRentFile, kRecordLength + 5, EIO);
  BooksView view;
  std::string error;
  ASSERT_TRUE(view.add(first, 3, error) && view.add(second, 4, error)) << error;
  int fd = view.open(records::kRentFile, pc::FileSystem::kRead);
  ASSERT_GE(fd, 0);
  std::string buf(kRecordLength, '\0');
  EXPECT_EQ(view.pread(fd, buf.data(), buf.size(), 3 * kRecordLength), kRecordLength);  // S1
  EXPECT_EQ(view.pread(fd, buf.data(), buf.size(), 4 * kRecordLength), -EIO);            // S2, the bad spot
  EXPECT_EQ(view.pread(fd, buf.data(), buf.size(), 6 * kRecordLength), -EIO);            // S4, not there
  view.close(fd);
  // A books' RENT.XD gone: the view's open fails and leaves nothing open.
  first.remove(records::kRentFile);
  EXPECT_EQ(view.open(records::kRentFile, pc::FileSystem::kRead), -ENOENT);
  EXPECT_EQ(second.open_count(), 0u);
}

TEST(BooksView, EveryWriteIsRefused) {
  pc::MemoryFileSystem disk;
  put(disk, {"U", 2, 0});
  BooksView view;
  std::string error;
  ASSERT_TRUE(view.add(disk, 2, error)) << error;
  int fd = view.open(records::kRentFile, pc::FileSystem::kRead);
  ASSERT_GE(fd, 0);
  std::string holder;
  struct Case {
    const char* label;
    std::function<long()> call;
  } cases[] = {
      {"open RENT.XD to write", [&] { return view.open(records::kRentFile, pc::FileSystem::kReadWrite); }},
      {"open it as the console does", [&] { return view.open(records::kRentFile, pc::FileSystem::kReadWriteCreate); }},
      {"empty the count", [&] { return view.open(records::kCountFile, pc::FileSystem::kCreateTruncate); }},
      {"make a journal", [&] { return view.open("PROPLEX.JN1", pc::FileSystem::kCreateNew); }},
      {"write", [&] { return view.pwrite(fd, "x", 1, 0); }},
      {"cut", [&] { return view.truncate(fd, 0); }},
      {"chmod", [&] { return view.chmod(fd, 0600); }},
      {"unlink", [&] { return view.unlink(records::kRentFile); }},
      {"rename", [&] { return view.rename(records::kRentFile, "X"); }},
      {"rename new", [&] { return view.rename_new(records::kRentFile, "X"); }},
      {"sync the folder", [&] { return view.sync_dir(); }},
      {"make a folder", [&] { return view.make_folder("d"); }},
      {"sync a folder", [&] { return view.sync_folder("d"); }},
      {"remove a folder", [&] { return view.remove_folder("d"); }},
      {"lock", [&] { return view.lock(records::kLockFile, holder); }},
      {"lock before books", [&] { return view.lock_before_books(records::kLockFile, holder); }},
      {"may it be written", [&] { return view.access(records::kRentFile, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.call(), -EROFS);
  }
  EXPECT_EQ(view.access(records::kRentFile, false), 0);
  EXPECT_EQ(view.access("PROPLEX.JN1", false), -ENOENT);
  EXPECT_FALSE(view.stat("PROPLEX.JN1").exists);
  EXPECT_EQ(view.open("PROPLEX.JN1", pc::FileSystem::kRead), -ENOENT);
  view.close(fd);
  EXPECT_EQ(disk.names(), (std::vector<std::string>{records::kCountFile, records::kRentFile}));
  EXPECT_EQ(disk.contents(records::kRentFile), bytes_of(units("U", 2)));
}

// The same on the real disk: two folders, each on a disk bound to it, read
// through the view in either order while the process is in neither.
TEST(BooksView, BooksOfTwoFoldersOnTheRealDisk) {
  testing_support::TempFolder top;
  namespace fs = std::filesystem;
  const Books a{"ASH", 3, 1}, b{"BIRCH", 1, 0};
  for (const Books& books : {a, b}) {
    fs::create_directories(books.prefix);
    std::ofstream(fs::path(books.prefix) / records::kRentFile, std::ios::binary)
        << bytes_of(units(books.prefix, books.count + books.left_behind));
  }
  fs::create_directories("elsewhere");
  fs::current_path("elsewhere");
  host::PosixFileSystem disk_a((top.path / "ASH").string()), disk_b((top.path / "BIRCH").string());
  for (bool a_first : {true, false}) {
    SCOPED_TRACE(a_first ? "ASH, BIRCH" : "BIRCH, ASH");
    BooksView view;
    std::string error;
    ASSERT_TRUE(view.add(a_first ? disk_a : disk_b, a_first ? 3 : 1, error)) << error;
    ASSERT_TRUE(view.add(a_first ? disk_b : disk_a, a_first ? 1 : 3, error)) << error;
    const std::string want = a_first ? bytes_of(units("ASH", 3)) + bytes_of(units("BIRCH", 1))
                                     : bytes_of(units("BIRCH", 1)) + bytes_of(units("ASH", 3));
    EXPECT_EQ(read_all(view, records::kRentFile, 1000), want);
    EXPECT_EQ(read_all(view, records::kCountFile, 3), " 4 \r\n");
  }
}

}  // namespace
}  // namespace app
