// A disk for the fuzz targets that passes every operation on to an in-memory
// disk chosen per run, and tells of each operation that changed something
// and of each that ended a piece of work on a file (a sync, a close). Building a machine
// costs more than a short run, so a target that needs one only to reach
// files keeps one machine and puts a fresh disk under it.
#pragma once
#include <functional>
#include <string>

#include "pc/filesystem.h"
#include "pc/headless.h"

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
  // After this many operations the run ends where it stands, once, as a
  // script that has run out does (and as a kill would leave the files).
  void budget(long operations) { budget_ = operations; }
  // Makes the n-th operation that changes the disk (from 1: a creation, a
  // write, a cut, a sync, a rename, a removal) fail with err; with onward,
  // every operation from there on fails too, as after a crash.
  // How many operations the fault has failed so far.
  long failed() const { return failed_; }
  void fail_change(long n, int err, bool onward) {
    fail_at_ = n;
    fail_err_ = err;
    fail_onward_ = onward;
  }

  int open(const std::string& path, OpenMode mode) override {
    spend();
    bool existed = disk_->stat(path).exists;
    bool empties = mode == kCreateTruncate || mode == kCreateReadWrite;
    bool creates = !existed && mode != kRead && mode != kReadWrite;
    if (empties || creates) changing();
    int r = disk_->open(path, mode);
    return empties || creates ? static_cast<int>(after(r, Change::kPoint)) : r;
  }
  long pread(int fd, void* buf, size_t n, int64_t offset) override { return spend(), disk_->pread(fd, buf, n, offset); }
  long pwrite(int fd, const void* buf, size_t n, int64_t offset) override {
    spend(), changing();
    return after(disk_->pwrite(fd, buf, n, offset), Change::kWrite);
  }
  int64_t size(int fd) override { return spend(), disk_->size(fd); }
  int truncate(int fd, int64_t length) override {
    return static_cast<int>(after((spend(), changing(), disk_->truncate(fd, length)), Change::kPoint));
  }
  int chmod(int fd, unsigned perms) override { return spend(), changing(), disk_->chmod(fd, perms); }
  int fsync(int fd) override {
    return static_cast<int>(after((spend(), changing(), disk_->fsync(fd)), Change::kSettle));
  }
  // Never ends the run: destructors close files.
  int close(int fd) override { return static_cast<int>(after(disk_->close(fd), Change::kSettle)); }
  int unlink(const std::string& path) override {
    return static_cast<int>(after((spend(), changing(), disk_->unlink(path)), Change::kPoint));
  }
  int rename(const std::string& from, const std::string& to) override {
    return static_cast<int>(after((spend(), changing(), disk_->rename(from, to)), Change::kPoint));
  }
  int rename_new(const std::string& from, const std::string& to) override {
    return static_cast<int>(after((spend(), changing(), disk_->rename_new(from, to)), Change::kPoint));
  }
  int sync_dir() override { return spend(), changing(), disk_->sync_dir(); }
  int make_folder(const std::string& path) override {
    return static_cast<int>(after((spend(), changing(), disk_->make_folder(path)), Change::kPoint));
  }
  int sync_folder(const std::string& path) override { return spend(), changing(), disk_->sync_folder(path); }
  int remove_folder(const std::string& path) override {
    return static_cast<int>(after((spend(), changing(), disk_->remove_folder(path)), Change::kPoint));
  }
  pc::FileInfo stat(const std::string& path) override { return spend(), disk_->stat(path); }
  pc::FileInfo fstat(int fd) override { return spend(), disk_->fstat(fd); }
  uint32_t user() override { return disk_->user(); }
  std::string user_name(uint32_t uid) override { return disk_->user_name(uid); }
  int access(const std::string& path, bool write) override { return spend(), disk_->access(path, write); }
  int lock(const std::string& path, std::string& holder) override { return disk_->lock(path, holder); }
  int lock_shared(const std::string& path, std::string& holder) override { return disk_->lock_shared(path, holder); }
  void unlock(int handle) override { disk_->unlock(handle); }

 private:
  void spend() {
    if (budget_ < 0 || ++spent_ <= budget_) return;
    budget_ = -1;  // what runs while the run unwinds goes through
    throw pc::ScriptEnd{};
  }
  void changing() {
    if (fail_at_ <= 0) return;
    ++changes_;
    if (changes_ == fail_at_) {
      if (fail_onward_) disk_->fail_from(1, fail_err_);
      else disk_->fail_at(1, fail_err_);
    }
    if (changes_ == fail_at_ || (fail_onward_ && changes_ > fail_at_)) ++failed_;
  }
  long after(long r, Change what) {
    if (r >= 0 && changed_) changed_(what);
    return r;
  }
  pc::MemoryFileSystem* disk_ = nullptr;
  std::function<void(Change)> changed_;
  long budget_ = -1;  // none
  long spent_ = 0;
  long fail_at_ = 0;  // none
  int fail_err_ = 0;
  bool fail_onward_ = false;
  long changes_ = 0;
  long failed_ = 0;
};

}  // namespace fuzz
