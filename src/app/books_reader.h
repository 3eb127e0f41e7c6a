// The books of one folder read without writing, for the CSV export and the
// reports printed from the command line: the books' lock taken shared, and
// the two files checked to be books the program could have written before
// anything is made of them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "pc/filesystem.h"
#include "records/rentrec.h"

namespace app {

class BooksReader {
 public:
  // folder names the books' folder in what is said ("here" when empty).
  explicit BooksReader(pc::FileSystem& fs, std::string folder = {}) : fs_(fs), folder_(std::move(folder)) {}
  ~BooksReader();
  BooksReader(const BooksReader&) = delete;
  BooksReader& operator=(const BooksReader&) = delete;

  // Takes the books' lock shared (held until the object goes), whether or
  // not a copy has left a lock file, and checks that no update is under way
  // or was cut short, that the count file holds a record count and that
  // RENT.XD holds as many records as it counts (reading them). False, with
  // a one-line reason, which ends by saying when to `then` ("export");
  // lock_refused() then tells books another copy of the program has open,
  // or whose lock cannot be taken, as a start is refused.
  bool open(const std::string& then, std::string& error);
  bool lock_refused() const { return lock_refused_; }
  // The exit status of a refusal, as a start would end: books in use, a
  // journal left alone, or 1 for books that cannot be read.
  int refusal_status() const;
  // The same checks without the lock, for a caller that holds the books.
  bool check(const std::string& then, std::string& error);
  int count() const { return count_; }
  // After open or check said there are no books: neither data file is there.
  bool no_books() const { return no_books_; }
  // The disk the books are read from.
  pc::FileSystem& disk() { return fs_; }
  // RENT.XD holds the records counted; false with the reason when not.
  bool holds_records(std::string& error);
  // Calls each(record number, its 401 bytes) for records 1 to count(), read
  // in blocks of about 64 KiB, until it returns false; false with the reason
  // in error when a block cannot be read (and then each's own false too).
  // Called for each record directly, without a call through a pointer.
  template <class Each>
  bool each_record(Each&& each, std::string& error) {
    return each_block(
        [&each](int first, int n, const uint8_t* block) {
          for (int i = 0; i < n; ++i) {
            if (!each(first + i, block + static_cast<size_t>(i) * records::kRecordLength)) return false;
          }
          return true;
        },
        error);
  }
  // The same a block at a time: each(first record number, records, their bytes).
  bool each_block(const std::function<bool(int, int, const uint8_t*)>& each, std::string& error);

 private:
  // Reads the count as the menus do (records::read_count); false with the
  // reason when the count file cannot be read or holds no count.
  bool count_of(std::string& error);

  pc::FileSystem& fs_;
  std::string folder_;
  int lock_ = -1;
  int count_ = 0;
  bool lock_refused_ = false;
  bool journal_refused_ = false;
  bool no_books_ = false;
};

}  // namespace app
