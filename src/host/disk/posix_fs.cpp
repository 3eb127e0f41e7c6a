// The disk of the real machine: files of one folder, reached through its
// descriptor by the POSIX calls the disk interface stands for.
#include "host/disk/posix_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace host {
namespace {

// 0 when the folder open at fd may be searched (a name in it reached), as
// changing into it would ask, else minus the errno value.
int searchable(int fd) {
  return ::faccessat(fd, ".", X_OK, AT_EACCESS) == 0 ? 0 : -errno;
}

}  // namespace

PosixFileSystem::PosixFileSystem(const std::string& folder) {
  // Readable where it may be, so that it can be synced and locked; else
  // only a way to its names.
  dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_ < 0 && errno == EACCES) dir_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  status_ = dir_ < 0 ? -errno : searchable(dir_);
}

PosixFileSystem::PosixFileSystem(Descriptor folder) : dir_(folder.fd) {
  struct stat st;
  status_ = dir_ < 0 ? -EBADF : ::fstat(dir_, &st) != 0 ? -errno : !S_ISDIR(st.st_mode) ? -ENOTDIR : searchable(dir_);
}

PosixFileSystem::~PosixFileSystem() {
  unlock(folder_fd_ >= 0 ? folder_fd_ : lock_fd_);
  unlock(shared_folder_fd_ >= 0 ? shared_folder_fd_ : shared_fd_);
  if (dir_ >= 0) ::close(dir_);
}

int PosixFileSystem::open(const std::string& path, OpenMode mode) {
  if (status_) return status_;
  if (mode != kRead && mode != kReadWrite) {
    if (int e = make_lock_file_first()) return e;
  }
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
  if (::fstatat(dir_, path.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? -EISDIR : -ENXIO;
  int fd = ::openat(dir_, path.c_str(), flags, 0666);
  if (fd < 0) return -errno;
  // What was at the name may have changed since the look.
  int e = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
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
  if (::fstat(fd, &st) != 0) return -errno;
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
  if (status_) return status_;
  return ::unlinkat(dir_, path.c_str(), 0) == 0 ? 0 : -errno;
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
  if (status_) return status_;
  return ::renameat(dir_, from.c_str(), dir_, to.c_str()) == 0 ? 0 : -errno;
}

int PosixFileSystem::rename_new(const std::string& from, const std::string& to) {
  if (status_) return status_;
  if (::renameat2(dir_, from.c_str(), dir_, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -errno;
  struct stat st;
  if (::fstatat(dir_, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  if (S_ISDIR(st.st_mode)) {
    // A file system without the flag: the name is taken first as an empty
    // folder, which mkdir never puts over anything, and the folder moved
    // over it.
    if (::mkdirat(dir_, to.c_str(), 0700) != 0) return -errno;
    if (::renameat(dir_, from.c_str(), dir_, to.c_str()) == 0) return 0;
    int e = errno;
    ::unlinkat(dir_, to.c_str(), AT_REMOVEDIR);
    return -e;
  }
  // A second name, which link(2) never puts over a file, then the first name goes.
  if (::linkat(dir_, from.c_str(), dir_, to.c_str(), 0) == 0) return ::unlinkat(dir_, from.c_str(), 0) == 0 ? 0 : -errno;
  return -errno;
}

// Some file systems cannot sync a directory; that is no failure of ours.
int PosixFileSystem::sync_descriptor(int fd) {
  int r = ::fsync(fd) == 0 ? 0 : -errno;
  return (r == -EINVAL || r == -EROFS) ? 0 : r;
}

int PosixFileSystem::sync_dir() {
  if (status_) return status_;
  // A folder bound by its path alone (O_PATH) is opened to be synced.
  if (::fcntl(dir_, F_GETFL) & O_PATH) return sync_folder(".");
  return sync_descriptor(dir_);
}

int PosixFileSystem::make_folder(const std::string& path) {
  if (status_) return status_;
  return ::mkdirat(dir_, path.c_str(), 0700) == 0 ? 0 : -errno;
}

int PosixFileSystem::sync_folder(const std::string& path) {
  if (status_) return status_;
  int fd = ::openat(dir_, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  int r = sync_descriptor(fd);
  ::close(fd);
  return r;
}

int PosixFileSystem::remove_folder(const std::string& path) {
  if (status_) return status_;
  return ::unlinkat(dir_, path.c_str(), AT_REMOVEDIR) == 0 ? 0 : -errno;
}

int list_names(int fd, std::vector<std::string>& names) {
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    return -e;
  }
  names.clear();
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int e = errno;
  ::closedir(d);
  return -e;
}

int PosixFileSystem::list_folder(const std::string& path, std::vector<std::string>& names) {
  if (status_) return status_;
  int fd = ::openat(dir_, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  return list_names(fd, names);
}

int PosixFileSystem::lock_folder(const std::string& path, bool shared) {
  if (status_) return status_;
  int fd = ::openat(dir_, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  // The exclusive holder only clears a few names away; one that takes longer
  // than two seconds is not waited for.
  constexpr int kTries = 200;
  const timespec pause{0, 10'000'000};
  for (int tries = 1; ::flock(fd, shared ? LOCK_SH | LOCK_NB : LOCK_EX | LOCK_NB) != 0; ++tries) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK && shared && tries < kTries) {
      ::nanosleep(&pause, nullptr);
      continue;
    }
    int e = errno;
    ::close(fd);
    return -e;
  }
  return fd;
}

void PosixFileSystem::unlock_folder(int handle) {
  if (handle >= 0) ::close(handle);
}

namespace {

// Who holds the lock, as the second copy tells it.
std::string holder_note(pid_t pid = getpid(), uid_t uid = geteuid()) {
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::string user;
  if (const passwd* pw = getpwuid(uid)) user = pw->pw_name;
  else user = "uid " + std::to_string(uid);
  return "process " + std::to_string(pid) + " of " + user + " on " + (host[0] ? host : "this machine") + "\n";
}

// Who holds the lock of the open folder, from the kernel's list of locks,
// for a folder that has no lock file to say it; empty when it cannot tell.
std::string folder_holder(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return "";
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return "";
  std::string note;
  char line[256];
  // "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF"; a waiter's line begins with "->".
  while (note.empty() && std::fgets(line, sizeof line, locks)) {
    char kind[16], mode[16], rw[16], dev[64];
    long pid = 0;
    if (std::strstr(line, "->") == nullptr &&
        std::sscanf(line, "%*d: %15s %15s %15s %ld %63s", kind, mode, rw, &pid, dev) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && std::strcmp(dev, want) == 0 && pid > 0) {
      struct stat proc;
      std::string dir = "/proc/" + std::to_string(pid);
      if (::stat(dir.c_str(), &proc) == 0) note = holder_note(static_cast<pid_t>(pid), proc.st_uid);
    }
  }
  std::fclose(locks);
  return note;
}

// Takes the lock of the lock file open at fd (LOCK_EX or LOCK_SH) without
// waiting. 0, or minus an errno value with fd closed; EWOULDBLOCK with holder
// set to what the file says of the copy that has it.
int take_lock(int fd, int how, std::string& holder) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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

// The folder that the file at path is in.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr int kNoFolderLock = -1;

}  // namespace

// Takes the lock of the folder of the lock file at path (LOCK_EX or
// LOCK_SH) without waiting: a descriptor of its own, so that two locks of
// one process stand apart as two processes' would; kNoFolderLock where the
// folder cannot be locked (one we may not read, a file system that locks no
// folders), the lock file alone then guarding; or -EWOULDBLOCK with holder
// set to what the lock file at path says.
int PosixFileSystem::folder_lock(const std::string& path, int how, std::string& holder) {
  int fd = ::openat(dir_, folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return kNoFolderLock;
  while (flock(fd, how | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    if (e != EWOULDBLOCK) {
      ::close(fd);
      return kNoFolderLock;
    }
    holder.clear();
    int note = ::openat(dir_, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (note >= 0) {
      char buf[256];
      ssize_t got = ::pread(note, buf, sizeof buf, 0);
      holder.assign(buf, got > 0 ? static_cast<size_t>(got) : 0);
      ::close(note);
    }
    if (holder.empty()) holder = folder_holder(fd);
    ::close(fd);
    return -EWOULDBLOCK;
  }
  return fd;
}

// The lock file, made when missing, locked, and saying who holds it.
int PosixFileSystem::lock_file(const std::string& path, std::string& holder) {
  // Never through a symlink: the note would land in whatever it points at.
  if (status_) return status_;
  int fd = ::openat(dir_, path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool writable = fd >= 0;
  // Another user's lock file, or a folder we may not write: the lock works on a file open for reading.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    int refused = errno;
    fd = ::openat(dir_, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);  // a FIFO would wait
    // No lock file, and none may be made: why it may not be made is the answer.
    if (fd < 0 && errno == ENOENT) return -refused;
  }
  if (fd < 0) return -errno;
  if (int e = take_lock(fd, LOCK_EX, holder)) return e;
  if (writable) {
    std::string note = holder_note();
    // Only a help to the user: a note that cannot be written leaves the lock
    // as good. Written over the last holder's in place and cut only where
    // that one was longer, so a start frees and takes no block of the disk.
    const auto n = static_cast<off_t>(note.size());
    struct stat st {};
    if (write_fully(::pwrite, fd, note.data(), note.size(), 0) == n && ::fstat(fd, &st) == 0 && st.st_size > n &&
        ::ftruncate(fd, n) != 0) {
      // The end of the longer note stays behind this one: the lock is as good.
    }
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = fd;
  return fd;
}

int PosixFileSystem::lock(const std::string& path, std::string& holder) {
  if (status_) return status_;
  int folder = folder_lock(path, LOCK_EX, holder);
  if (folder == -EWOULDBLOCK) return folder;
  int fd = lock_file(path, holder);
  if (fd < 0) {
    if (folder >= 0) ::close(folder);
    return fd;
  }
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = folder;
  lock_to_make_.clear();
  return fd;
}

int PosixFileSystem::lock_before_books(const std::string& path, std::string& holder) {
  if (status_) return status_;
  struct stat st;
  // A lock file that is there already (an older copy's, or one the books
  // left behind) is taken at once, as it may be held.
  if (::fstatat(dir_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return lock(path, holder);
  int folder = folder_lock(path, LOCK_EX, holder);
  // Without the folder's lock only the lock file keeps one writer.
  if (folder == kNoFolderLock) return lock(path, holder);
  if (folder < 0) return folder;
  unlock(folder_fd_ >= 0 ? folder_fd_ : lock_fd_);
  folder_fd_ = folder;
  lock_to_make_ = path;
  return folder;
}

// The first file made in a folder locked before its books brings the lock
// file with it, so that a copy that finds the books finds their lock too.
int PosixFileSystem::make_lock_file_first() {
  if (lock_to_make_.empty()) return 0;
  std::string holder;
  int fd = lock_file(lock_to_make_, holder);
  if (fd < 0) return fd;
  lock_to_make_.clear();
  return 0;
}

int PosixFileSystem::lock_shared(const std::string& path, std::string& holder) {
  if (status_) return status_;
  int folder = folder_lock(path, LOCK_SH, holder);
  if (folder == -EWOULDBLOCK) return folder;
  constexpr int kLookFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::openat(dir_, path.c_str(), kLookFlags);
  // A folder that cannot be locked and has no lock file: the reader makes
  // one (empty, the writer's note comes with the writer), for a copy
  // started meanwhile to find it held. Where none may be made, no copy can
  // write the books' journal there either; where every user may write, the
  // program never writes the books, so nothing is made there (-EROFS).
  if (fd < 0 && errno == ENOENT && folder < 0) {
    struct stat st;
    if (::fstat(dir_, &st) == 0 && (st.st_mode & S_IWOTH)) return -EROFS;
    fd = ::openat(dir_, path.c_str(), kLookFlags | O_CREAT, 0666);
  }
  int e = fd < 0 ? -errno : take_lock(fd, LOCK_SH, holder);
  // No lock file: the folder's lock alone, where there is one.
  if (e != 0 && !(e == -ENOENT && folder >= 0)) {
    if (folder >= 0) ::close(folder);
    return e;
  }
  unlock(shared_folder_fd_ >= 0 ? shared_folder_fd_ : shared_fd_);
  shared_fd_ = e == 0 ? fd : -1;
  shared_folder_fd_ = folder;
  return e == 0 ? fd : folder;
}

void PosixFileSystem::unlock(int handle) {
  if (handle < 0) return;
  // A lock goes with the last descriptor of its file or folder; a handle
  // lets go of the folder's lock and the lock file's together.
  if (handle == lock_fd_ || handle == folder_fd_) {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    if (folder_fd_ >= 0) ::close(folder_fd_);
    lock_fd_ = folder_fd_ = -1;
    lock_to_make_.clear();
  } else if (handle == shared_fd_ || handle == shared_folder_fd_) {
    if (shared_fd_ >= 0) ::close(shared_fd_);
    if (shared_folder_fd_ >= 0) ::close(shared_folder_fd_);
    shared_fd_ = shared_folder_fd_ = -1;
  }
}

namespace {

void fill(pc::FileInfo& info, const struct stat& st) {
  info.exists = true;
  info.is_dir = S_ISDIR(st.st_mode);
  info.is_special = !info.is_dir && !S_ISREG(st.st_mode);
  info.size = st.st_size;
  info.perms = static_cast<unsigned>(st.st_mode & 07777);
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  info.owner = static_cast<uint32_t>(st.st_uid);
}

}  // namespace

pc::FileInfo PosixFileSystem::stat(const std::string& path) {
  struct stat st;
  pc::FileInfo info;
  if (status_) return info;
  if (::fstatat(dir_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) info.is_link = true;
  if (::fstatat(dir_, path.c_str(), &st, 0) == 0) fill(info, st);
  return info;
}

pc::FileInfo PosixFileSystem::fstat(int fd) {
  struct stat st;
  pc::FileInfo info;
  if (::fstat(fd, &st) == 0) fill(info, st);
  return info;
}

uint32_t PosixFileSystem::user() { return static_cast<uint32_t>(::geteuid()); }

std::string PosixFileSystem::user_name(uint32_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_name) return {};
  return pw.pw_name;
}

int PosixFileSystem::access(const std::string& path, bool write) {
  if (status_) return status_;
  // As the effective user, the one whose opens would be refused.
  return ::faccessat(dir_, path.c_str(), write ? W_OK : R_OK, AT_EACCESS) == 0 ? 0 : -errno;
}

}  // namespace host
