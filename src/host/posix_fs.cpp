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
  // Non-blocking, so that a FIFO or a device at the name never holds the
  // program in open(); only a regular file is let through.
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (mode) {
    case kRead: flags |= O_RDONLY; break;
    case kReadWrite: flags |= O_RDWR; break;
    case kReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    case kCreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case kCreateReadWrite: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  struct stat st;
  // A device is not even opened: opening some does something.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? -EISDIR : -ENXIO;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return -errno;
  // What was at the name may have changed since the look.
  int e = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  if (e == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) e = errno;
  if (e != 0) {
    ::close(fd);
    return -e;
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

int PosixFileSystem::datasync(int fd) { return ::fdatasync(fd) == 0 ? 0 : -errno; }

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

// Takes the lock of the lock file open at fd (LOCK_EX or LOCK_SH) without
// waiting. 0, or minus an errno value with fd closed; EWOULDBLOCK with holder
// set to what the file says of the copy that has it.
int take_lock(int fd, int how, std::string& holder) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return -e;
  }
  while (flock(fd, how | LOCK_NB) != 0) {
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
  return 0;
}

}  // namespace

int PosixFileSystem::lock(const std::string& path, std::string& holder) {
  // Never through a symlink: the note would land in whatever it points at.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool writable = fd >= 0;
  // Another user's lock file, or a folder we may not write: the lock works on a file open for reading.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    int refused = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);  // a FIFO would wait
    // No lock file, and none may be made: why it may not be made is the answer.
    if (fd < 0 && errno == ENOENT) return -refused;
  }
  if (fd < 0) return -errno;
  if (int e = take_lock(fd, LOCK_EX, holder)) return e;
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
  if (int e = take_lock(fd, LOCK_SH, holder)) return e;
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
  pc::FileInfo info;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) info.is_link = true;
  if (::stat(path.c_str(), &st) != 0) return info;
  info.exists = true;
  info.is_dir = S_ISDIR(st.st_mode);
  info.is_special = !info.is_dir && !S_ISREG(st.st_mode);
  info.size = st.st_size;
  info.perms = static_cast<unsigned>(st.st_mode & 07777);
  return info;
}

int PosixFileSystem::access(const std::string& path, bool write) {
  // As the effective user, the one whose opens would be refused.
  return ::faccessat(AT_FDCWD, path.c_str(), write ? W_OK : R_OK, AT_EACCESS) == 0 ? 0 : -errno;
}

}  // namespace host
