// A disk for the fuzz targets that passes every operation on to an in-memory
// disk chosen per run, and tells of each operation that changed something
// and of each that ended a piece of work on a file (a sync, a close). Building a machine
// costs more than a short run, so a target that needs one only to reach
// files keeps one machine and puts a fresh disk under it.
#pragma once
#include <functional>
#include <string>

#include "pc/filesystem.h"

namespace fuzz {

class ForwardingDisk final : public pc::FileSystem {
 public:
  void use(pc::MemoryFileSystem* disk) { disk_ = disk; }
  enum class Change {
    kWrite,   // bytes written into a file
    kPoint,   // a file created, emptied, cut, renamed or removed
    kSettle,  // a file synced or closed: the end of a piece of work on it
  };
  void on_change(std::function<void(Change)> changed) { changed_ = std::move(changed); }

  int open(const std::string& path, OpenMode mode) override {
    bool existed = disk_->stat(path).exists;
    int r = disk_->open(path, mode);
    bool empties = mode == kCreateTruncate || mode == kCreateReadWrite;
    bool creates = !existed && mode != kRead && mode != kReadWrite;
    return empties || creates ? static_cast<int>(after(r, Change::kPoint)) : r;
  }
  long pread(int fd, void* buf, size_t n, int64_t offset) override { return disk_->pread(fd, buf, n, offset); }
  long pwrite(int fd, const void* buf, size_t n, int64_t offset) override {
    return after(disk_->pwrite(fd, buf, n, offset), Change::kWrite);
  }
  int64_t size(int fd) override { return disk_->size(fd); }
  int truncate(int fd, int64_t length) override {
    return static_cast<int>(after(disk_->truncate(fd, length), Change::kPoint));
  }
  int fsync(int fd) override { return static_cast<int>(after(disk_->fsync(fd), Change::kSettle)); }
  int close(int fd) override { return static_cast<int>(after(disk_->close(fd), Change::kSettle)); }
  int unlink(const std::string& path) override { return static_cast<int>(after(disk_->unlink(path), Change::kPoint)); }
  int rename(const std::string& from, const std::string& to) override {
    return static_cast<int>(after(disk_->rename(from, to), Change::kPoint));
  }
  int sync_dir() override { return disk_->sync_dir(); }
  pc::FileInfo stat(const std::string& path) override { return disk_->stat(path); }

 private:
  long after(long r, Change what) {
    if (r >= 0 && changed_) changed_(what);
    return r;
  }
  pc::MemoryFileSystem* disk_ = nullptr;
  std::function<void(Change)> changed_;
};

}  // namespace fuzz
