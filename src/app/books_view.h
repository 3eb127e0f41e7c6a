// The books of several folders seen as one set of books, for the reports
// printed from the command line: a disk that only reads, on which RENT.XD
// is records 1 to count of each books in the order added, one after
// another, and PXMAXREC.XD the count file of the sum of their counts. Each
// read goes on to the books' own disk; nothing is copied, so the view costs
// the same whatever the books hold.
//
// Every call that would write (an open to write, a write, a cut, a rename,
// a removal, a folder made, a lock) fails with -EROFS, so the program's
// routines read the view as they read books on a read-only disk.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "app/books_reader.h"
#include "pc/filesystem.h"

namespace app {

class BooksView final : public pc::FileSystem {
 public:
  // Adds the records of books (opened and checked), after those added
  // before; false, with the reason, when all together are more than one
  // set of books holds. The books' disk must outlive the view.
  bool add(BooksReader& books, std::string& error);
  // The same for records 1 to count of the RENT.XD on disk.
  bool add(pc::FileSystem& disk, int count, std::string& error);
  int count() const { return count_; }

  int open(const std::string& path, OpenMode mode) override;
  long pread(int fd, void* buf, size_t n, int64_t offset) override;
  long pwrite(int, const void*, size_t, int64_t) override { return -EROFS; }
  int64_t size(int fd) override;
  int truncate(int, int64_t) override { return -EROFS; }
  int chmod(int, unsigned) override { return -EROFS; }
  int fsync(int fd) override { return opened_.count(fd) ? 0 : -EBADF; }
  int close(int fd) override;
  int unlink(const std::string&) override { return -EROFS; }
  int rename(const std::string&, const std::string&) override { return -EROFS; }
  int rename_new(const std::string&, const std::string&) override { return -EROFS; }
  int sync_dir() override { return -EROFS; }
  int make_folder(const std::string&) override { return -EROFS; }
  int sync_folder(const std::string&) override { return -EROFS; }
  int remove_folder(const std::string&) override { return -EROFS; }
  pc::FileInfo stat(const std::string& path) override;
  pc::FileInfo fstat(int fd) override;
  uint32_t user() override { return parts_.empty() ? 0 : parts_.front().disk->user(); }
  int access(const std::string& path, bool write) override;
  int lock(const std::string&, std::string&) override { return -EROFS; }
  int lock_before_books(const std::string&, std::string&) override { return -EROFS; }
  // The books' own readers hold their locks; the view has nothing more to hold.
  int lock_shared(const std::string&, std::string&) override { return 0; }
  void unlock(int) override {}

 private:
  struct Part {
    pc::FileSystem* disk;
    int count;
  };
  // An open file of the view: RENT.XD with a descriptor of each books'
  // RENT.XD (-1 for books of no records), or the count file.
  struct Opened {
    bool rent = false;
    std::vector<int> fds;
  };
  int64_t length(const std::string& path) const;  // -1 when the view has no such file

  std::vector<Part> parts_;
  int count_ = 0;
  std::string count_line_;
  std::map<int, Opened> opened_;
  int next_fd_ = 3;
};

}  // namespace app
