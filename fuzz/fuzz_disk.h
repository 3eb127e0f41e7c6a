// A disk for the fuzz targets that passes every operation on to an in-memory
// disk chosen per run, and tells of each change that succeeded. Building a
// machine costs more than a short run, so a target that needs one only to
// reach files keeps one machine and puts a fresh disk under it.
#pragma once
#include <functional>
#include <string>

#include "pc/filesystem.h"

namespace fuzz {

class ForwardingDisk final : public pc::FileSystem {
 public:
  void use(pc::MemoryFileSystem* disk) { disk_ = disk; }
  void on_change(std::function<void()> changed) { changed_ = std::move(changed); }

  int open(const std::string& path, OpenMode mode) override {
    int r = disk_->open(path, mode);
    return mode == kRead || mode == kReadWrite ? r : static_cast<int>(after(r));
  }
  long pread(int fd, void* buf, size_t n, int64_t offset) override { return disk_->pread(fd, buf, n, offset); }
  long pwrite(int fd, const void* buf, size_t n, int64_t offset) override {
    return after(disk_->pwrite(fd, buf, n, offset));
  }
  int64_t size(int fd) override { return disk_->size(fd); }
  int truncate(int fd, int64_t length) override { return static_cast<int>(after(disk_->truncate(fd, length))); }
  int fsync(int fd) override { return disk_->fsync(fd); }
  int close(int fd) override { return disk_->close(fd); }
  int unlink(const std::string& path) override { return static_cast<int>(after(disk_->unlink(path))); }
  int rename(const std::string& from, const std::string& to) override {
    return static_cast<int>(after(disk_->rename(from, to)));
  }
  int sync_dir() override { return disk_->sync_dir(); }
  pc::FileInfo stat(const std::string& path) override { return disk_->stat(path); }

 private:
  long after(long r) {
    if (r >= 0 && changed_) changed_();
    return r;
  }
  pc::MemoryFileSystem* disk_ = nullptr;
  std::function<void()> changed_;
};

}  // namespace fuzz
