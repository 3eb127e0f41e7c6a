// The POSIX disk: the files of one folder, reached through a descriptor of it.
#pragma once
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <vector>

#include "pc/filesystem.h"

namespace host {

// The files of one folder, bound to it when the disk is made: the folder is
// opened once and every name is reached through that descriptor (openat,
// fstatat, renameat2, unlinkat, fsync of it), so the disk goes on working on
// that folder whatever becomes of the process's current folder or of the
// folder's name. A relative path is taken from the folder, an absolute one
// as it is. open() lets only regular files through (-EISDIR for a folder,
// -ENXIO for a FIFO, device or socket) and never waits on one that is not.
// The lock is flock(2) on the folder of the lock file and on the lock file
// itself, which the kernel lets go when the process ends in any way: the
// folder's lock keeps one writer while there are no books yet, and no lock
// file is made until the first file is.
class PosixFileSystem final : public pc::FileSystem {
 public:
  // Bound to the folder at path (a relative one from the current folder, as
  // it is now). A folder that cannot be used leaves status() saying why, and
  // every call failing with it.
  explicit PosixFileSystem(const std::string& folder = ".");
  // Bound to the folder open at folder_fd (an O_PATH descriptor will do),
  // which the disk takes over.
  struct Descriptor {
    int fd;
  };
  explicit PosixFileSystem(Descriptor folder);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  // 0, or minus the errno value that kept the folder from being used
  // (-ENOENT, -ENOTDIR, -EACCES when it may not be searched ...).
  int status() const { return status_; }
  // The folder's descriptor, for work beside the books that the disk's
  // calls do not cover; it stays the disk's.
  int folder() const { return dir_; }

  int open(const std::string& path, OpenMode mode) override;
  long pread(int fd, void* buf, size_t n, int64_t offset) override;
  long pwrite(int fd, const void* buf, size_t n, int64_t offset) override;
  int64_t size(int fd) override;
  int truncate(int fd, int64_t length) override;
  int chmod(int fd, unsigned perms) override;
  int fsync(int fd) override;
  int datasync(int fd) override;
  int close(int fd) override;
  int unlink(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int rename_new(const std::string& from, const std::string& to) override;
  int sync_dir() override;
  int make_folder(const std::string& path) override;
  int sync_folder(const std::string& path) override;
  int remove_folder(const std::string& path) override;
  int list_folder(const std::string& path, std::vector<std::string>& names) override;
  int lock_folder(const std::string& path, bool shared) override;
  void unlock_folder(int handle) override;
  pc::FileInfo stat(const std::string& path) override;
  pc::FileInfo fstat(int fd) override;
  uint32_t user() override;
  std::string user_name(uint32_t uid) override;
  int access(const std::string& path, bool write) override;
  int lock(const std::string& path, std::string& holder) override;
  int lock_before_books(const std::string& path, std::string& holder) override;
  int lock_shared(const std::string& path, std::string& holder) override;
  void unlock(int handle) override;

 private:
  int lock_file(const std::string& path, std::string& holder);
  int make_lock_file_first();
  int folder_lock(const std::string& path, int how, std::string& holder);
  int sync_descriptor(int fd);

  int dir_ = -1;     // the folder bound
  int status_ = 0;

  int lock_fd_ = -1;
  int shared_fd_ = -1;
  int folder_fd_ = -1;         // the folder's lock of the writer
  int shared_folder_fd_ = -1;  // the folder's lock of a reader
  std::string lock_to_make_;   // the lock file that the first file made brings
};

// The names in the folder open at fd, "." and ".." left out, into names
// (emptied first); the call closes fd. 0, or minus the errno value that
// kept the folder from being read or cut the list short.
int list_names(int fd, std::vector<std::string>& names);

// Writes all n bytes at offset with write_at (pwrite(2) or a stand-in taking
// the same arguments), again after an interruption or a partial write.
// Returns n, or minus an errno value; a write that takes no bytes is -EIO
// rather than a loop.
template <typename WriteAt>
long write_fully(WriteAt&& write_at, int fd, const void* buf, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = write_at(fd, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    // A disk that takes nothing would be asked forever.
    if (r == 0) return -EIO;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

}  // namespace host
