// The disk as the program sees it: files of the books' folder, opened by
// name and read and written at offsets. The real one (POSIX) is the host's;
// the in-memory one here is for tests, and can fail a chosen operation.
//
// Every call returns 0 or a count on success and minus an errno value on
// failure, like the system calls it stands for.
#pragma once
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pc {

struct FileInfo {
  bool exists = false;
  bool is_dir = false;
  int64_t size = 0;
  unsigned perms = 0;  // the permission bits, 0644 and the like
  bool is_special = false;  // neither a file nor a folder: a FIFO, a device, a socket
  bool is_link = false;     // the name is a symbolic link; exists is false when it leads nowhere
  // Which file it is: the same pair for as long as the file lives, whatever
  // is written into it; another file (a copy, a file made anew) has another.
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t owner = 0;  // the user id of its owner
};

class FileSystem {
 public:
  enum OpenMode { kRead, kReadWrite, kReadWriteCreate, kCreateTruncate, kCreateReadWrite, kCreateNew };
  virtual ~FileSystem() = default;
  // kReadWrite never creates or empties; kReadWriteCreate creates a missing file and never
  // empties one. kCreateTruncate: write only, created or emptied. kCreateReadWrite: read and
  // write, created or emptied. kCreateNew: read and write, a new file only (-EEXIST when the
  // name is taken, a symlink included). New files get 0666 less the umask.
  virtual int open(const std::string& path, OpenMode mode) = 0;
  virtual long pread(int fd, void* buf, size_t n, int64_t offset) = 0;
  virtual long pwrite(int fd, const void* buf, size_t n, int64_t offset) = 0;
  virtual int64_t size(int fd) = 0;
  virtual int truncate(int fd, int64_t length) = 0;
  // Sets the permission bits of an open file.
  virtual int chmod(int fd, unsigned perms) = 0;
  virtual int fsync(int fd) = 0;
  // As fsync for the bytes and the length, not for the file's times.
  virtual int datasync(int fd) { return fsync(fd); }
  virtual int close(int fd) = 0;
  virtual int unlink(const std::string& path) = 0;
  // Replaces `to` atomically when it exists.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // As rename, but never over a file: -EEXIST when `to` is taken.
  virtual int rename_new(const std::string& from, const std::string& to) = 0;
  // Makes the directory's entries (creations, renames, deletions) durable.
  virtual int sync_dir() = 0;
  // Another folder, by its path: made private to the user (-EEXIST when the
  // name is taken), its entries made durable, removed when empty.
  virtual int make_folder(const std::string& path) = 0;
  virtual int sync_folder(const std::string& path) = 0;
  virtual int remove_folder(const std::string& path) = 0;
  // The names in the folder at path, "." and ".." left out, in no order.
  virtual int list_folder(const std::string& /*path*/, std::vector<std::string>& /*names*/) { return -ENOSYS; }
  // An advisory lock of the folder at path, for work in folders that are not
  // the books' (the erase's copies): shared, it waits a little (a disk that
  // can, two seconds at most) for an exclusive holder to let go; exclusive,
  // it never waits. -EWOULDBLOCK while another holds it the other way; a
  // handle for unlock_folder, or minus an errno value (a disk that cannot
  // lock folders says -ENOLCK).
  virtual int lock_folder(const std::string& /*path*/, bool /*shared*/) { return -ENOLCK; }
  virtual void unlock_folder(int /*handle*/) {}
  virtual FileInfo stat(const std::string& path) = 0;
  // The same of a file open at fd: the file read, whatever is at its name now.
  virtual FileInfo fstat(int fd) = 0;
  // The (effective) user id this process works as, to tell one's own files.
  virtual uint32_t user() = 0;
  // The name of the user with that id, for a message; empty where there is none.
  virtual std::string user_name(uint32_t /*uid*/) { return {}; }
  // 0 when this process may read (or, with write, write) path, else minus an
  // errno value (-ENOENT when it is not there). Asks without opening.
  virtual int access(const std::string& path, bool /*write*/) { return stat(path).exists ? 0 : -ENOENT; }
  // Takes the advisory lock of the file at path (created when missing), held until
  // unlock or the end of the process, whatever becomes of the process; the file then says
  // who holds it. Returns a handle, or -EWOULDBLOCK with holder set to what the file says
  // when another holds it.
  virtual int lock(const std::string& path, std::string& holder) = 0;
  // The same lock for books that are not there yet: until this disk first
  // makes a file, nothing is made at path (a disk that can, holds the lock
  // without a file); the lock file then comes first, held as lock() holds it.
  virtual int lock_before_books(const std::string& path, std::string& holder) { return lock(path, holder); }
  // The same lock taken shared, by a reader that never writes: any number of
  // readers hold it at once, never beside the one above. It writes nothing
  // into the file, and holds the folder's lock where there is no lock file,
  // so a copy started meanwhile is kept out all the same. A disk that cannot
  // lock the folder makes the lock file, empty; -EACCES or -EROFS when no
  // file may be made there (then no copy can write the books either).
  virtual int lock_shared(const std::string& path, std::string& holder) = 0;
  virtual void unlock(int handle) = 0;
};

// Files held in memory. Operations are counted from 1; fail_at(n, err) makes
// the n-th operation from then on fail with err (ENOSPC, EIO, EACCES …), and
// fail_from(n, err) makes it and every later one fail, as a crashed program
// would do nothing more. A failed write writes nothing. short_write_at(n)
// makes the n-th operation, when it is a write, write the first half of its
// bytes and return that count. bad_spot(path, offset, err) makes every read
// of the file that takes in that byte fail with err, however the reads are
// cut up; cut_after_read(path, offset, length) cuts the file to length right
// after the first read that takes in that byte, as another program might
// while this one reads through it.
//
// It also keeps what a power cut would leave: a file's bytes as of its last
// fsync (a truncation counts at once, the worst case), and the directory's
// names as of the last sync_dir. Files given by put() count as on the disk.
// The lock is one per path and goes with the power. Folders are names with
// files under them ("erased/X/RENT.XD"): made, renamed with all they hold,
// removed when empty; a power cut leaves them as they are.
//
// It can also stand for the odd things a real folder may hold: a file that
// may not be read, a FIFO or device, a symbolic link that leads nowhere, and
// a folder that may not be written (no file is created, removed or renamed).
class MemoryFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, OpenMode mode) override;
  long pread(int fd, void* buf, size_t n, int64_t offset) override;
  long pwrite(int fd, const void* buf, size_t n, int64_t offset) override;
  int64_t size(int fd) override;
  int truncate(int fd, int64_t length) override;
  int chmod(int fd, unsigned perms) override;
  int fsync(int fd) override;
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
  FileInfo stat(const std::string& path) override;
  FileInfo fstat(int fd) override;
  uint32_t user() override { return user_; }
  std::string user_name(uint32_t uid) override {
    auto it = user_names_.find(uid);
    return it == user_names_.end() ? std::string() : it->second;
  }
  int access(const std::string& path, bool write) override;
  int lock(const std::string& path, std::string& holder) override;
  int lock_shared(const std::string& path, std::string& holder) override;
  void unlock(int handle) override;

  // The power goes off: every open file and lock is gone, each file's bytes go
  // back to its last fsync, and with lose_names the names go back to the last
  // sync_dir (without it, every creation, rename and deletion stays). With
  // torn_last_write, the last write not yet synced lands in part: the first
  // half of its bytes, over what was synced. Injected faults are cleared.
  void power_cut(bool lose_names, bool torn_last_write = false);

  void fail_at(long n, int err);
  void fail_from(long n, int err);
  void short_write_at(long n);
  void bad_spot(const std::string& path, int64_t offset, int err);
  void cut_after_read(const std::string& path, int64_t offset, int64_t length);
  void clear_faults();
  long operations() const { return ops_; }

  // Direct access for tests: contents by name, without counting operations.
  // A file's inode number follows from its name and how many files of that
  // name came before it on this disk, so a disk filled by put() with the
  // same names holds the same files as far as stat() can tell. put() over a
  // file writes into it (its inode stays, as cp does); remove() ends it.
  bool has(const std::string& path) const { return files_.count(path) != 0; }
  std::string contents(const std::string& path) const;
  void put(const std::string& path, const std::string& bytes);
  void remove(const std::string& path) {
    if (files_.count(path)) ++generation_[path];
    files_.erase(path);
    synced_names_.erase(path);
    dirs_.erase(path);
    specials_.erase(path);
    dangling_.erase(path);
  }
  void make_dir(const std::string& path) { dirs_.insert({path, true}); }
  void set_read_only(const std::string& path, bool ro);
  // Neither read nor written by anyone (mode 000 for an ordinary user).
  void set_unreadable(const std::string& path, bool unreadable);
  // A FIFO or device at path: stat sees it, open refuses it with -ENXIO.
  void make_special(const std::string& path) { specials_.insert(path); }
  // A symbolic link at path to a file that is not there; creating the file
  // at path makes the link lead somewhere (its target is created).
  void make_dangling_link(const std::string& path) { dangling_.insert(path); }
  void set_folder_read_only(bool ro) { folder_read_only_ = ro; }
  void set_perms(const std::string& path, unsigned perms);
  // Who the disk's process runs as (kUser unless set), and who owns a file;
  // a file made by the disk is owned by the user it runs as then.
  static constexpr uint32_t kUser = 1000;
  void set_user(uint32_t uid) { user_ = uid; }
  void set_owner(const std::string& path, uint32_t uid);
  // The name user_name() gives for a user id (none unless set).
  void set_user_name(uint32_t uid, std::string name) { user_names_[uid] = std::move(name); }
  // The folder itself, as stat(".") sees it: its permission bits and owner.
  void set_folder(unsigned perms, uint32_t owner) {
    folder_perms_ = perms;
    folder_owner_ = owner;
  }
  std::vector<std::string> names() const;
  size_t open_count() const { return fds_.size(); }
  // What the lock file of the memory disk says of its holder.
  void set_lock_note(std::string note) { lock_note_ = std::move(note); }

 private:
  struct File {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> synced;  // what a power cut leaves
    bool read_only = false;
    bool unreadable = false;
    unsigned perms = 0644;
    uint64_t inode = 0;
    uint32_t owner = kUser;
  };
  std::shared_ptr<File> new_file(const std::string& path);
  std::map<std::string, uint64_t> generation_;  // files of that name ended so far
  struct Handle {
    std::shared_ptr<File> file;
    bool writable = false;
  };
  int count_op();  // 0 or the injected error (negative)
  bool holds_names(const std::string& folder) const;
  int rename_folder(const std::string& from, const std::string& to);
  struct Write {
    std::weak_ptr<File> file;
    int64_t offset = 0;
    std::vector<uint8_t> bytes;
  };

  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<std::string, std::shared_ptr<File>> synced_names_;  // as of the last sync_dir
  std::map<std::string, bool> dirs_;
  std::set<std::string> specials_;
  std::set<std::string> dangling_;
  bool folder_read_only_ = false;
  uint32_t user_ = kUser;
  std::map<uint32_t, std::string> user_names_;
  unsigned folder_perms_ = 0755;
  uint32_t folder_owner_ = kUser;
  std::map<int, Handle> fds_;
  int next_fd_ = 3;
  long ops_ = 0;
  long fail_at_ = 0;
  bool fail_onward_ = false;
  int fail_err_ = 0;
  long short_write_at_ = 0;
  Write last_write_;  // the latest write not yet synced
  struct Spot {
    std::weak_ptr<File> file;
    int64_t offset = 0;
    int err = 0;          // a bad spot: reads over it fail
    int64_t length = -1;  // else the file is cut to this after the first read over it
  };
  std::vector<Spot> spots_;
  std::map<std::string, int> locks_;  // path -> handle
  std::multimap<std::string, int> shared_locks_;  // path -> handle of each reader
  std::multimap<std::string, std::pair<int, bool>> folder_locks_;  // path -> handle, shared
  std::string lock_note_ = "process 1 of tester on memory";
};

// Another disk seen through a counter: every call goes on to it, and the
// counter keeps the syncs, the bytes written, how far into each file a
// write reached and the bytes read of each file, for benchmarks and tests
// of what an operation costs.
class CountingFileSystem final : public FileSystem {
 public:
  explicit CountingFileSystem(FileSystem& disk) : disk_(disk) {}
  int open(const std::string& path, OpenMode mode) override;
  long pread(int fd, void* buf, size_t n, int64_t offset) override;
  long pwrite(int fd, const void* buf, size_t n, int64_t offset) override;
  int64_t size(int fd) override { return disk_.size(fd); }
  int truncate(int fd, int64_t length) override { return disk_.truncate(fd, length); }
  int chmod(int fd, unsigned perms) override { return disk_.chmod(fd, perms); }
  int fsync(int fd) override;
  int datasync(int fd) override;
  int close(int fd) override;
  int unlink(const std::string& path) override { return disk_.unlink(path); }
  int rename(const std::string& from, const std::string& to) override { return disk_.rename(from, to); }
  int rename_new(const std::string& from, const std::string& to) override { return disk_.rename_new(from, to); }
  int sync_dir() override;
  int make_folder(const std::string& path) override { return disk_.make_folder(path); }
  int sync_folder(const std::string& path) override;
  int remove_folder(const std::string& path) override { return disk_.remove_folder(path); }
  int list_folder(const std::string& path, std::vector<std::string>& names) override {
    return disk_.list_folder(path, names);
  }
  int lock_folder(const std::string& path, bool shared) override { return disk_.lock_folder(path, shared); }
  void unlock_folder(int handle) override { disk_.unlock_folder(handle); }
  FileInfo stat(const std::string& path) override { return disk_.stat(path); }
  FileInfo fstat(int fd) override { return disk_.fstat(fd); }
  uint32_t user() override { return disk_.user(); }
  std::string user_name(uint32_t uid) override { return disk_.user_name(uid); }
  int access(const std::string& path, bool write) override { return disk_.access(path, write); }
  int lock(const std::string& path, std::string& holder) override { return disk_.lock(path, holder); }
  int lock_shared(const std::string& path, std::string& holder) override { return disk_.lock_shared(path, holder); }
  void unlock(int handle) override { disk_.unlock(handle); }

  long fsyncs = 0;     // of files, data syncs included
  long dir_syncs = 0;  // of the folder
  int64_t bytes_written = 0;
  std::map<std::string, int64_t> write_end;  // by name: the end of the furthest write
  std::map<std::string, int64_t> bytes_read;  // by name, over every read of it

 private:
  FileSystem& disk_;
  std::map<int, std::string> names_;  // of the open files
};

// Another disk whose books are read and never written: every call that
// would change a file or a name is refused with -EACCES, as files and a
// folder that may not be written refuse it, so the program treats the books
// as read-only books; the books' lock is taken shared, as a reader takes it.
class ReadOnlyFileSystem final : public FileSystem {
 public:
  explicit ReadOnlyFileSystem(FileSystem& disk) : disk_(disk) {}
  int open(const std::string& path, OpenMode mode) override;
  long pread(int fd, void* buf, size_t n, int64_t offset) override { return disk_.pread(fd, buf, n, offset); }
  long pwrite(int, const void*, size_t, int64_t) override { return -EBADF; }
  int64_t size(int fd) override { return disk_.size(fd); }
  int truncate(int, int64_t) override { return -EBADF; }
  int chmod(int, unsigned) override { return -EBADF; }
  int fsync(int fd) override { return disk_.fsync(fd); }
  int close(int fd) override { return disk_.close(fd); }
  int unlink(const std::string&) override { return -EACCES; }
  int rename(const std::string&, const std::string&) override { return -EACCES; }
  int rename_new(const std::string&, const std::string&) override { return -EACCES; }
  int sync_dir() override { return 0; }
  int make_folder(const std::string&) override { return -EACCES; }
  int sync_folder(const std::string&) override { return 0; }
  int remove_folder(const std::string&) override { return -EACCES; }
  int list_folder(const std::string& path, std::vector<std::string>& names) override {
    return disk_.list_folder(path, names);
  }
  FileInfo stat(const std::string& path) override { return disk_.stat(path); }
  FileInfo fstat(int fd) override { return disk_.fstat(fd); }
  uint32_t user() override { return disk_.user(); }
  int access(const std::string& path, bool write) override;
  int lock(const std::string& path, std::string& holder) override { return disk_.lock_shared(path, holder); }
  int lock_before_books(const std::string& path, std::string& holder) override {
    return disk_.lock_shared(path, holder);
  }
  int lock_shared(const std::string& path, std::string& holder) override { return disk_.lock_shared(path, holder); }
  void unlock(int handle) override { disk_.unlock(handle); }

 private:
  FileSystem& disk_;
};

}  // namespace pc
