// The disk of the real machine: files of the process's current directory,
// through the POSIX calls the disk interface stands for.
#include "host/posix_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

int PosixFileSystem::open(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case kRead: flags |= O_RDONLY; break;
    case kReadWrite: flags |= O_RDWR; break;
    case kReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    case kCreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case kCreateReadWrite: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return -errno;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -EISDIR;
  }
  return fd;
}

long PosixFileSystem::pread(int fd, void* buf, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

long PosixFileSystem::pwrite(int fd, const void* buf, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

int64_t PosixFileSystem::size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -errno;
  return st.st_size;
}

int PosixFileSystem::truncate(int fd, int64_t length) {
  return ::ftruncate(fd, length) == 0 ? 0 : -errno;
}

int PosixFileSystem::fsync(int fd) { return ::fsync(fd) == 0 ? 0 : -errno; }

int PosixFileSystem::close(int fd) { return ::close(fd) == 0 ? 0 : -errno; }

int PosixFileSystem::unlink(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : -errno;
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

int PosixFileSystem::sync_dir() {
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  int r = ::fsync(fd) == 0 ? 0 : -errno;
  ::close(fd);
  // Some file systems cannot sync a directory; that is no failure of ours.
  return (r == -EINVAL || r == -EROFS) ? 0 : r;
}

pc::FileInfo PosixFileSystem::stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return pc::FileInfo{true, S_ISDIR(st.st_mode), st.st_size};
}

}  // namespace host
