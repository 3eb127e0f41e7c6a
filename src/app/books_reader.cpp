// The books of one folder read without writing: the shared lock, the
// checks, and the records in blocks.
#include "app/books_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "app/program.h"
#include "records/close_year.h"
#include "records/records.h"

namespace app {
namespace {

// Records read at once: about 64 KiB.
constexpr int kBlockRecords = 163;

// The whole of a small file, or false (with errno's text in error) when it cannot be read.
bool read_file(pc::FileSystem& fs, const char* name, std::string& bytes, std::string& error) {
  int fd = fs.open(name, pc::FileSystem::kRead);
  if (fd < 0) {
    error = std::string(name) + ": " + std::strerror(-fd);
    return false;
  }
  int64_t size = fs.size(fd);
  long got = 0;
  if (size >= 0) {
    bytes.resize(static_cast<size_t>(size));
    got = size > 0 ? fs.pread(fd, bytes.data(), bytes.size(), 0) : 0;
  }
  fs.close(fd);
  int err = size < 0 ? static_cast<int>(-size) : got < 0 ? static_cast<int>(-got) : 0;
  if (err == 0 && got != size) err = EIO;
  if (err != 0) {
    error = std::string(name) + ": " + std::strerror(err);
    return false;
  }
  return true;
}

// The count file's first item as a record count, or -1.
int count_of(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return -1;
  size_t end = text.find_first_of(" ,\r\n", i);
  std::string item = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
  if (!item.empty() && item[0] == '+') item.erase(0, 1);
  int value = -1;
  auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  if (item.empty() || ec != std::errc() || p != item.data() + item.size()) return -1;
  return value >= 0 && value <= records::kMaxRecords ? value : -1;
}

}  // namespace

BooksReader::~BooksReader() {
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
    return false;
  }
  // No lock file: no copy has had the books here, so none holds them now.
  if (lock < 0 && lock != -ENOENT) {
    error = std::string("cannot lock the books (") + records::kLockFile + "): " + std::strerror(-lock);
    return false;
  }
  if (lock >= 0) lock_ = lock;
  return check(then, error);
}

bool BooksReader::check(const std::string& then, std::string& error) {
  // Where the start would refuse, the reader says what the start would say.
  if (journal_refusal(fs_, error) != 0) return false;
  for (const char* journal : {records::journal::kJournalNames[0], records::journal::kJournalNames[1],
                              records::close_year::kJournalName}) {
    if (fs_.stat(journal).exists) {
      error = std::string("an update of the books is under way or was cut short (") + journal +
              " is there): start proplex once in this folder to settle it, then " + then;
      return false;
    }
  }
  if (!fs_.stat(records::kCountFile).exists) {
    error = std::string("no books here: ") + records::kCountFile + " is missing";
    return false;
  }
  std::string count_text;
  if (!read_file(fs_, records::kCountFile, count_text, error)) return false;
  const int count = count_of(count_text);
  if (count < 0) {
    error = std::string(records::kCountFile) + " does not hold a record count";
    return false;
  }
  count_ = count;
  return count == 0 || holds_records(error);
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
    error = std::string(records::kRentFile) + " holds " + std::to_string(size / records::kRecordLength) +
            " records, but " + records::kCountFile + " counts " + std::to_string(count_);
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
  for (int first = 1; ok && first <= count_; first += kBlockRecords) {
    const int n = std::min(kBlockRecords, count_ - first + 1);
    const size_t want = static_cast<size_t>(n) * records::kRecordLength;
    long got = fs_.pread(fd, block.data(), want, static_cast<int64_t>(first - 1) * records::kRecordLength);
    if (got < 0 || static_cast<size_t>(got) != want) {
      error = std::string(records::kRentFile) + ": " + std::strerror(got < 0 ? static_cast<int>(-got) : EIO);
      ok = false;
      break;
    }
    ok = each(first, n, block.data());
  }
  fs_.close(fd);
  return ok;
}

}  // namespace app
