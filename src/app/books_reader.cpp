// The books of one folder read without writing: the shared lock, the
// checks, and the records in blocks.
#include "app/books_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/program.h"
#include "records/close_year.h"
#include "records/records.h"

namespace app {
namespace {

// Records read at once: about 64 KiB.
constexpr int kBlockRecords = 163;

}  // namespace

BooksReader::~BooksReader() {
  // lock_ is still -1 when there was no lock file or only check() was used, and then there is
  // nothing to release.
  if (lock_ >= 0) fs_.unlock(lock_);
}

bool BooksReader::open(const std::string& then, std::string& error) {
  // Shared: other readers may read along, but no copy of the program may
  // change the books while they are read.
  std::string holder;
  int lock = fs_.lock_shared(records::kLockFile, holder);
  if (lock == -EWOULDBLOCK) {
    std::string who = lock_holder_text(holder);
    error = "the books are open in another copy of the program" + (who.empty() ? std::string() : " (" + who + ")") +
            "; " + then + " once it has ended";
    lock_refused_ = true;
    return false;
  }
  // A folder that may not be written, with no lock file: no copy can write a
  // journal there, so none can change the books while they are read.
  const bool unguarded = (lock == -EACCES || lock == -EROFS) && !fs_.stat(records::kLockFile).exists;
  if (lock < 0 && !unguarded) {
    error = std::string("cannot lock the books (") + records::kLockFile + "): " + std::strerror(-lock);
    lock_refused_ = true;
    return false;
  }
  if (lock >= 0) lock_ = lock;
  return check(then, error);
}

int BooksReader::refusal_status() const {
  return lock_refused_ ? kStatusBooksInUse : journal_refused_ ? kStatusForeignJournal : 1;
}

bool BooksReader::check(const std::string& then, std::string& error) {
  // Where the start would refuse, the reader says what the start would say.
  if (journal_refusal(fs_, error, folder_) != 0) {
    journal_refused_ = true;
    return false;
  }
  for (const char* journal : {records::journal::kJournalNames[0], records::journal::kJournalNames[1],
                              records::close_year::kJournalName}) {
    if (fs_.stat(journal).exists) {
      error = std::string("an update of the books is under way or was cut short (") + journal +
              " is there): start proplex once in " + folder_words(folder_) +
              " to settle it, then " + then;
      return false;
    }
  }
  if (!fs_.stat(records::kCountFile).exists) {
    no_books_ = !fs_.stat(records::kRentFile).exists;
    error = "no books " + (folder_.empty() ? "here" : "in " + folder_words(folder_)) + ": " + records::kCountFile +
            " is missing";
    return false;
  }
  if (!count_of(error)) return false;
  return count_ == 0 || holds_records(error);
}

bool BooksReader::count_of(std::string& error) {
  try {
    count_ = records::read_count(fs_);
    return true;
  } catch (const console::Failure& f) {
    error = std::string(records::kCountFile) +
            (f.err ? std::string(": ") + std::strerror(f.err) : std::string(" does not hold a record count"));
    return false;
  }
}

bool BooksReader::holds_records(std::string& error) {
  int fd = fs_.open(records::kRentFile, pc::FileSystem::kRead);
  if (fd < 0) {
    error = std::string(records::kRentFile) + ": " + std::strerror(-fd);
    return false;
  }
  const int64_t size = fs_.size(fd);
  fs_.close(fd);
  if (size < 0) {
    error = std::string(records::kRentFile) + ": " + std::strerror(static_cast<int>(-size));
    return false;
  }
  if (size / records::kRecordLength < count_) {
    error = std::string(records::kRentFile) + " holds " +
            records::counted(static_cast<int>(size / records::kRecordLength), "record", "records") + ", but " +
            records::kCountFile + " counts " + std::to_string(count_);
    return false;
  }
  return true;
}

bool BooksReader::each_block(const std::function<bool(int, int, const uint8_t*)>& each, std::string& error) {
  if (count_ == 0) return true;
  int fd = fs_.open(records::kRentFile, pc::FileSystem::kRead);
  if (fd < 0) {
    error = std::string(records::kRentFile) + ": " + std::strerror(-fd);
    return false;
  }
  bool ok = true;
  std::vector<uint8_t> block(static_cast<size_t>(kBlockRecords) * records::kRecordLength);
  // Record numbers start at 1, file offsets at 0, hence first - 1 below. With 400 records the
  // blocks start at 1, 164 and 327 and hold 163, 163 and 74.
  for (int first = 1; ok && first <= count_; first += kBlockRecords) {
    const int n = std::min(kBlockRecords, count_ - first + 1);
    const size_t want = static_cast<size_t>(n) * records::kRecordLength;
    long got = fs_.pread(fd, block.data(), want, static_cast<int64_t>(first - 1) * records::kRecordLength);
    // Stopping on a short block keeps each from seeing bytes left over from the block before. The
    // break, unlike a return, still reaches the close.
    if (got < 0 || static_cast<size_t>(got) != want) {
      error = std::string(records::kRentFile) + ": " + std::strerror(got < 0 ? static_cast<int>(-got) : EIO);
      ok = false;
      break;
    }
    // The buffer is reused, so the pointer is good only during the call. When each returns false
    // the loop ends and error is left as each set it.
    ok = each(first, n, block.data());
  }
  fs_.close(fd);
  return ok;
}

}  // namespace app
