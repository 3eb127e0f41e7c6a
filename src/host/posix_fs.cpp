// The disk of the real machine: files of the process's current directory,
// through the POSIX calls the disk interface stands for.
#include "host/posix_fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace host {

PosixFileSystem::~PosixFileSystem() {
  unlock(lock_fd_);
  unlock(shared_fd_);
}

int PosixFileSystem::open(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case kRead: flags |= O_RDONLY; break;
    case kReadWrite: flags |= O_RDWR; break;
    case kReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    case kCreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case kCreateReadWrite: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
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
  return write_fully(::pwrite, fd, buf, n, offset);
}

int64_t PosixFileSystem::size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -errno;
  return st.st_size;
}

int PosixFileSystem::truncate(int fd, int64_t length) {
  return ::ftruncate(fd, length) == 0 ? 0 : -errno;
}

int PosixFileSystem::chmod(int fd, unsigned perms) { return ::fchmod(fd, perms) == 0 ? 0 : -errno; }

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

namespace {

// Who holds the lock, as the second copy tells it.
std::string holder_note() {
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::string user;
  if (const passwd* pw = getpwuid(geteuid())) user = pw->pw_name;
  else user = "uid " + std::to_string(geteuid());
  return "process " + std::to_string(getpid()) + " of " + user + " on " + (host[0] ? host : "this machine") + "\n";
}

}  // namespace

int PosixFileSystem::lock(const std::string& path, std::string& holder) {
  // Never through a symlink: the note would land in whatever it points at.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool writable = fd >= 0;
  // Another user's lock file, or a folder we may not write: the lock works on a file open for reading.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return -e;
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    if (e == EWOULDBLOCK) {
      char buf[256];
      ssize_t got = ::pread(fd, buf, sizeof buf, 0);
      holder.assign(buf, got > 0 ? static_cast<size_t>(got) : 0);
    }
    ::close(fd);
    return -e;
  }
  if (writable) {
    std::string note = holder_note();
    // Only a help to the user: a note that cannot be written leaves the lock as good.
    if (::ftruncate(fd, 0) == 0) (void)write_fully(::pwrite, fd, note.data(), note.size(), 0);
  }
  unlock(lock_fd_);
  lock_fd_ = fd;
  return fd;
}

int PosixFileSystem::lock_shared(const std::string& path, std::string& holder) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return -e;
  }
  while (flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    if (e == EWOULDBLOCK) {
      char buf[256];
      ssize_t got = ::pread(fd, buf, sizeof buf, 0);
      holder.assign(buf, got > 0 ? static_cast<size_t>(got) : 0);
    }
    ::close(fd);
    return -e;
  }
  unlock(shared_fd_);
  shared_fd_ = fd;
  return fd;
}

void PosixFileSystem::unlock(int handle) {
  if (handle < 0) return;
  // The lock goes with the last descriptor of the file.
  if (handle == lock_fd_) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  } else if (handle == shared_fd_) {
    ::close(shared_fd_);
    shared_fd_ = -1;
  }
}

pc::FileInfo PosixFileSystem::stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return pc::FileInfo{true, S_ISDIR(st.st_mode), st.st_size, static_cast<unsigned>(st.st_mode & 07777)};
}

}  // namespace host
