// The POSIX disk: the files of the process's current directory.
#pragma once
#include "pc/filesystem.h"

namespace host {

// Files of the process's current directory.
class PosixFileSystem final : public pc::FileSystem {
 public:
  int open(const std::string& path, OpenMode mode) override;
  long pread(int fd, void* buf, size_t n, int64_t offset) override;
  long pwrite(int fd, const void* buf, size_t n, int64_t offset) override;
  int64_t size(int fd) override;
  int truncate(int fd, int64_t length) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int unlink(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int sync_dir() override;
  pc::FileInfo stat(const std::string& path) override;
};

}  // namespace host
