// The in-memory disk for tests: files held in memory, faults injected at a
// chosen operation, and what a power cut would leave.
//
// The fault model every crash test stands on. Each call that may change or
// read the disk counts as one operation, from 1: open, pread, pwrite, size,
// truncate, chmod, fsync, close, unlink, rename, sync_dir, the folders'
// make, sync, remove, list and lock, lock and lock_shared (stat, access and
// the unlocks are looks that never fail here and do not count). fail_at(n) and fail_from(n) name the n-th operation counted
// from the moment they are called, so a test can run an update once to
// learn how many operations it makes and then fail each one in turn; the
// failed operation changes nothing, and fail_from makes every later one fail
// too, as a program that has crashed does nothing more. A file has two
// copies of its bytes: what the program sees, and what the disk is sure to
// hold, taken at each fsync. A power cut (power_cut) drops every open file
// and lock and puts each file back to its bytes as of its last fsync; a
// truncation counts at once on both, the worst case for a file cut short.
// With lose_names, names go back to the last sync_dir too: a file created,
// renamed or removed since is as it was. With torn_last_write, the latest
// write not yet synced (and not undone by a later truncation) lands in part:
// the first half of its bytes over what was synced, as a write the power
// cut short leaves it. short_write_at(n) is the live twin of a tear: the n-th
// operation, a write, takes the first half of its bytes and says so.
#include "pc/filesystem.h"

#include <cerrno>
#include <cstring>

#include "pc/fnv1a.h"

namespace pc {

namespace {
// The device number stat() gives for every file of a memory disk.
constexpr uint64_t kMemoryDevice = 0x4D454D;
}  // namespace

int MemoryFileSystem::count_op() {
  ++ops_;
  if (fail_err_ != 0 && (ops_ == fail_at_ || (fail_onward_ && ops_ >= fail_at_))) return -fail_err_;
  return 0;
}

void MemoryFileSystem::fail_at(long n, int err) {
  fail_at_ = ops_ + n;
  fail_onward_ = false;
  fail_err_ = err;
}

void MemoryFileSystem::fail_from(long n, int err) {
  fail_at_ = ops_ + n;
  fail_onward_ = true;
  fail_err_ = err;
}

void MemoryFileSystem::short_write_at(long n) { short_write_at_ = ops_ + n; }

void MemoryFileSystem::bad_spot(const std::string& path, int64_t offset, int err) {
  auto it = files_.find(path);
  if (it != files_.end()) spots_.push_back({it->second, offset, err, -1});
}

void MemoryFileSystem::cut_after_read(const std::string& path, int64_t offset, int64_t length) {
  auto it = files_.find(path);
  if (it != files_.end()) spots_.push_back({it->second, offset, 0, length});
}

void MemoryFileSystem::clear_faults() {
  fail_at_ = 0;
  fail_onward_ = false;
  fail_err_ = 0;
  short_write_at_ = 0;
  spots_.clear();
}

int MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  if (int e = count_op()) return e;
  if (dirs_.count(path)) return -EISDIR;
  if (specials_.count(path)) return -ENXIO;
  auto it = files_.find(path);
  bool writable = mode != kRead;
  if (mode == kCreateNew && (it != files_.end() || dangling_.count(path))) return -EEXIST;
  if (it == files_.end()) {
    if (mode == kRead || mode == kReadWrite) return -ENOENT;
    if (folder_read_only_ && !dangling_.count(path)) return -EACCES;
    it = files_.emplace(path, new_file(path)).first;
    dangling_.erase(path);
  } else if (it->second->unreadable || (writable && it->second->read_only)) {
    return -EACCES;
  }
  if (mode == kCreateTruncate || mode == kCreateReadWrite) {
    it->second->bytes.clear();
    it->second->synced.clear();
  }
  int fd = next_fd_++;
  fds_[fd] = Handle{it->second, writable};
  return fd;
}

long MemoryFileSystem::pread(int fd, void* buf, size_t n, int64_t offset) {
  if (int e = count_op()) return e;
  auto it = fds_.find(fd);
  if (it == fds_.end()) return -EBADF;
  auto& file = it->second.file;
  auto over = [&](const Spot& s) {
    return s.file.lock() == file && s.offset >= offset && s.offset < offset + static_cast<int64_t>(n);
  };
  for (const Spot& s : spots_)
    if (s.err && over(s)) return -s.err;
  auto& bytes = file->bytes;
  size_t k = 0;
  if (offset < static_cast<int64_t>(bytes.size())) {
    size_t avail = bytes.size() - static_cast<size_t>(offset);
    k = n < avail ? n : avail;
    std::memcpy(buf, bytes.data() + offset, k);
  }
  for (auto s = spots_.begin(); s != spots_.end();) {
    if (!s->err && over(*s)) {
      if (bytes.size() > static_cast<size_t>(s->length)) bytes.resize(static_cast<size_t>(s->length));
      if (file->synced.size() > bytes.size()) file->synced.resize(bytes.size());
      s = spots_.erase(s);
    } else {
      ++s;
    }
  }
  return static_cast<long>(k);
}

long MemoryFileSystem::pwrite(int fd, const void* buf, size_t n, int64_t offset) {
  if (int e = count_op()) return e;
  auto it = fds_.find(fd);
  if (it == fds_.end()) return -EBADF;
  if (!it->second.writable) return -EBADF;
  if (ops_ == short_write_at_) n /= 2;
  auto& bytes = it->second.file->bytes;
  size_t end = static_cast<size_t>(offset) + n;
  if (bytes.size() < end) bytes.resize(end, 0);
  std::memcpy(bytes.data() + offset, buf, n);
  const auto* from = static_cast<const uint8_t*>(buf);
  last_write_ = Write{it->second.file, offset, std::vector<uint8_t>(from, from + n)};
  return static_cast<long>(n);
}

int64_t MemoryFileSystem::size(int fd) {
  if (int e = count_op()) return e;
  auto it = fds_.find(fd);
  if (it == fds_.end()) return -EBADF;
  return static_cast<int64_t>(it->second.file->bytes.size());
}

int MemoryFileSystem::truncate(int fd, int64_t length) {
  if (int e = count_op()) return e;
  auto it = fds_.find(fd);
  if (it == fds_.end() || !it->second.writable) return -EBADF;
  auto& file = *it->second.file;
  file.bytes.resize(static_cast<size_t>(length), 0);
  if (file.synced.size() > file.bytes.size()) file.synced.resize(file.bytes.size());
  // The cut is the file's latest change; a write before it has nothing left to tear.
  if (last_write_.file.lock() == it->second.file) last_write_ = {};
  return 0;
}

int MemoryFileSystem::chmod(int fd, unsigned perms) {
  if (int e = count_op()) return e;
  auto it = fds_.find(fd);
  if (it == fds_.end()) return -EBADF;
  it->second.file->perms = perms & 07777;
  return 0;
}

int MemoryFileSystem::fsync(int fd) {
  if (int e = count_op()) return e;
  auto it = fds_.find(fd);
  if (it == fds_.end()) return -EBADF;
  it->second.file->synced = it->second.file->bytes;
  if (last_write_.file.lock() == it->second.file) last_write_ = {};
  return 0;
}

int MemoryFileSystem::close(int fd) {
  // Closing always releases the handle, as close(2) does, even when it reports an error.
  int e = count_op();
  if (fds_.erase(fd) == 0) return -EBADF;
  return e;
}

int MemoryFileSystem::unlink(const std::string& path) {
  if (int e = count_op()) return e;
  if (dirs_.count(path)) return -EISDIR;
  if (folder_read_only_) return -EACCES;
  if (!files_.erase(path)) return -ENOENT;
  ++generation_[path];
  return 0;
}

namespace {

// The names under folder (a key of the disk's maps), and what they would be under another.
bool under(const std::string& name, const std::string& folder) {
  return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 && name[folder.size()] == '/';
}

template <class Map>
void move_under(Map& names, const std::string& from, const std::string& to) {
  Map moved;
  for (auto it = names.begin(); it != names.end();) {
    if (under(it->first, from)) {
      moved.emplace(to + it->first.substr(from.size()), it->second);
      it = names.erase(it);
    } else {
      ++it;
    }
  }
  names.insert(moved.begin(), moved.end());
}

}  // namespace

bool MemoryFileSystem::holds_names(const std::string& folder) const {
  for (const auto& [name, file] : files_)
    if (under(name, folder)) return true;
  for (const auto& [name, d] : dirs_)
    if (under(name, folder)) return true;
  return false;
}

// A folder moves with everything under it; over an empty one only, as rename(2).
int MemoryFileSystem::rename_folder(const std::string& from, const std::string& to) {
  if (files_.count(to) || specials_.count(to)) return -ENOTDIR;
  if (under(to, from)) return -EINVAL;
  if (dirs_.count(to) && holds_names(to)) return -ENOTEMPTY;
  if (folder_read_only_) return -EACCES;
  dirs_.erase(from);
  dirs_[to] = true;
  move_under(files_, from, to);
  move_under(dirs_, from, to);
  return 0;
}

int MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  if (int e = count_op()) return e;
  if (dirs_.count(from)) return rename_folder(from, to);
  auto it = files_.find(from);
  if (it == files_.end()) return -ENOENT;
  if (dirs_.count(to)) return -EISDIR;
  if (folder_read_only_) return -EACCES;
  auto file = it->second;
  files_.erase(it);
  if (files_.count(to)) ++generation_[to];
  files_[to] = file;
  return 0;
}

int MemoryFileSystem::rename_new(const std::string& from, const std::string& to) {
  if (files_.count(to) || dirs_.count(to) || specials_.count(to) || dangling_.count(to)) {
    if (int e = count_op()) return e;
    return -EEXIST;
  }
  return rename(from, to);
}

std::shared_ptr<MemoryFileSystem::File> MemoryFileSystem::new_file(const std::string& path) {
  auto file = std::make_shared<File>();
  file->owner = user_;
  const uint64_t h = fnv1a(path.data(), path.size());
  file->inode = (h ^ (generation_[path] * 0x9E3779B97F4A7C15ull)) | 1;
  return file;
}

int MemoryFileSystem::sync_dir() {
  if (int e = count_op()) return e;
  synced_names_ = files_;
  return 0;
}

int MemoryFileSystem::make_folder(const std::string& path) {
  if (int e = count_op()) return e;
  if (dirs_.count(path) || files_.count(path) || specials_.count(path)) return -EEXIST;
  dirs_.insert({path, true});
  return 0;
}

// Names are kept for the whole disk at once: any folder's sync keeps them all.
int MemoryFileSystem::sync_folder(const std::string& /*path*/) { return sync_dir(); }

int MemoryFileSystem::remove_folder(const std::string& path) {
  if (int e = count_op()) return e;
  if (!dirs_.count(path)) return files_.count(path) ? -ENOTDIR : -ENOENT;
  if (holds_names(path)) return -ENOTEMPTY;
  dirs_.erase(path);
  return 0;
}

int MemoryFileSystem::list_folder(const std::string& path, std::vector<std::string>& names) {
  if (int e = count_op()) return e;
  const bool top = path == "." || path.empty();
  if (!top && !dirs_.count(path)) return files_.count(path) ? -ENOTDIR : -ENOENT;
  names.clear();
  auto take = [&](const std::string& name) {
    std::string rest = top ? name : under(name, path) ? name.substr(path.size() + 1) : std::string();
    if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
  };
  for (const auto& [name, file] : files_) take(name);
  for (const auto& [name, d] : dirs_) take(name);
  for (const std::string& name : specials_) take(name);
  for (const std::string& name : dangling_) take(name);
  return 0;
}

// A memory disk cannot wait: a shared lock beside an exclusive one is refused as the exclusive is.
int MemoryFileSystem::lock_folder(const std::string& path, bool shared) {
  if (int e = count_op()) return e;
  auto [first, last] = folder_locks_.equal_range(path);
  for (auto it = first; it != last; ++it)
    if (!shared || !it->second.second) return -EWOULDBLOCK;
  int handle = next_fd_++;
  folder_locks_.insert({path, {handle, shared}});
  return handle;
}

void MemoryFileSystem::unlock_folder(int handle) {
  for (auto it = folder_locks_.begin(); it != folder_locks_.end(); ++it) {
    if (it->second.first == handle) {
      folder_locks_.erase(it);
      return;
    }
  }
}

void MemoryFileSystem::power_cut(bool lose_names, bool torn_last_write) {
  fds_.clear();
  locks_.clear();
  shared_locks_.clear();
  folder_locks_.clear();
  if (lose_names) files_ = synced_names_;
  for (auto& [name, file] : files_) file->bytes = file->synced;
  if (auto file = last_write_.file.lock(); file && torn_last_write) {
    size_t half = last_write_.bytes.size() / 2;
    size_t end = static_cast<size_t>(last_write_.offset) + half;
    if (file->bytes.size() < end) file->bytes.resize(end, 0);
    std::memcpy(file->bytes.data() + last_write_.offset, last_write_.bytes.data(), half);
    file->synced = file->bytes;
  }
  last_write_ = {};
  clear_faults();
}

int MemoryFileSystem::lock(const std::string& path, std::string& holder) {
  if (int e = count_op()) return e;
  if (dirs_.count(path)) return -EISDIR;
  if (locks_.count(path) || shared_locks_.count(path)) {
    holder = contents(path);
    return -EWOULDBLOCK;
  }
  if (folder_read_only_ && !files_.count(path)) return -EACCES;
  auto& file = files_[path];
  if (!file) file = new_file(path);
  file->bytes.assign(lock_note_.begin(), lock_note_.end());
  int handle = next_fd_++;
  locks_[path] = handle;
  return handle;
}

// Without a lock file the reader holds the folder's lock, as the real disk
// does: no file is made, and a writer is kept out all the same.
int MemoryFileSystem::lock_shared(const std::string& path, std::string& holder) {
  if (int e = count_op()) return e;
  if (dirs_.count(path)) return -EISDIR;
  if (locks_.count(path)) {
    holder = contents(path);
    return -EWOULDBLOCK;
  }
  int handle = next_fd_++;
  shared_locks_.insert({path, handle});
  return handle;
}

void MemoryFileSystem::unlock(int handle) {
  for (auto it = locks_.begin(); it != locks_.end(); ++it) {
    if (it->second == handle) {
      locks_.erase(it);
      return;
    }
  }
  for (auto it = shared_locks_.begin(); it != shared_locks_.end(); ++it) {
    if (it->second == handle) {
      shared_locks_.erase(it);
      return;
    }
  }
}

namespace {

FileInfo info_of(const std::vector<uint8_t>& bytes, unsigned perms, uint64_t inode, uint32_t owner) {
  FileInfo info{true, false, static_cast<int64_t>(bytes.size()), perms};
  info.device = kMemoryDevice;
  info.inode = inode;
  info.owner = owner;
  return info;
}

}  // namespace

FileInfo MemoryFileSystem::stat(const std::string& path) {
  if (path == "." || path.empty()) {
    FileInfo folder{.exists = true, .is_dir = true, .perms = folder_perms_};
    folder.owner = folder_owner_;
    return folder;
  }
  // Folders and FIFOs are the disk's user's, as the files it makes are.
  if (dirs_.count(path)) return FileInfo{.exists = true, .is_dir = true, .owner = user_};
  if (specials_.count(path)) return FileInfo{.exists = true, .perms = 0644, .is_special = true, .owner = user_};
  if (dangling_.count(path)) return FileInfo{.is_link = true};
  auto it = files_.find(path);
  if (it == files_.end()) return {};
  return info_of(it->second->bytes, it->second->perms, it->second->inode, it->second->owner);
}

FileInfo MemoryFileSystem::fstat(int fd) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) return {};
  const File& f = *it->second.file;
  return info_of(f.bytes, f.perms, f.inode, f.owner);
}

void MemoryFileSystem::set_owner(const std::string& path, uint32_t uid) {
  if (auto it = files_.find(path); it != files_.end()) it->second->owner = uid;
}

int MemoryFileSystem::access(const std::string& path, bool write) {
  if (path == ".") return write && folder_read_only_ ? -EACCES : 0;
  if (dirs_.count(path) || specials_.count(path)) return 0;
  auto it = files_.find(path);
  if (it == files_.end()) return -ENOENT;
  if (it->second->unreadable || (write && it->second->read_only)) return -EACCES;
  return 0;
}

std::string MemoryFileSystem::contents(const std::string& path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return {};
  return std::string(it->second->bytes.begin(), it->second->bytes.end());
}

void MemoryFileSystem::put(const std::string& path, const std::string& bytes) {
  auto file = new_file(path);
  if (auto it = files_.find(path); it != files_.end()) file->inode = it->second->inode;
  file->bytes.assign(bytes.begin(), bytes.end());
  file->synced = file->bytes;
  files_[path] = file;
  synced_names_[path] = file;
}

void MemoryFileSystem::set_perms(const std::string& path, unsigned perms) {
  auto it = files_.find(path);
  if (it != files_.end()) it->second->perms = perms;
}

void MemoryFileSystem::set_read_only(const std::string& path, bool ro) {
  auto it = files_.find(path);
  if (it != files_.end()) it->second->read_only = ro;
}

void MemoryFileSystem::set_unreadable(const std::string& path, bool unreadable) {
  auto it = files_.find(path);
  if (it != files_.end()) it->second->unreadable = unreadable;
}

std::vector<std::string> MemoryFileSystem::names() const {
  std::vector<std::string> out;
  for (const auto& [name, file] : files_) out.push_back(name);
  return out;
}

int CountingFileSystem::open(const std::string& path, OpenMode mode) {
  int fd = disk_.open(path, mode);
  if (fd >= 0) names_[fd] = path;
  return fd;
}

long CountingFileSystem::pread(int fd, void* buf, size_t n, int64_t offset) {
  long r = disk_.pread(fd, buf, n, offset);
  if (r > 0) bytes_read[names_[fd]] += r;
  return r;
}

long CountingFileSystem::pwrite(int fd, const void* buf, size_t n, int64_t offset) {
  long w = disk_.pwrite(fd, buf, n, offset);
  if (w > 0) {
    bytes_written += w;
    int64_t& end = write_end[names_[fd]];
    if (offset + w > end) end = offset + w;
  }
  return w;
}

int CountingFileSystem::fsync(int fd) {
  ++fsyncs;
  return disk_.fsync(fd);
}

int CountingFileSystem::datasync(int fd) {
  ++fsyncs;
  return disk_.datasync(fd);
}

int CountingFileSystem::close(int fd) {
  names_.erase(fd);
  return disk_.close(fd);
}

int CountingFileSystem::sync_dir() {
  ++dir_syncs;
  return disk_.sync_dir();
}

int CountingFileSystem::sync_folder(const std::string& path) {
  ++dir_syncs;
  return disk_.sync_folder(path);
}

int ReadOnlyFileSystem::open(const std::string& path, OpenMode mode) {
  if (mode == kRead) return disk_.open(path, mode);
  // A name that is not there could not be made; one that is may not be written.
  const FileInfo info = disk_.stat(path);
  if (info.is_dir) return -EISDIR;
  return !info.exists && mode == kReadWrite ? -ENOENT : -EACCES;
}

int ReadOnlyFileSystem::access(const std::string& path, bool write) {
  int r = disk_.access(path, false);
  return write && r == 0 ? -EACCES : r;
}

}  // namespace pc
