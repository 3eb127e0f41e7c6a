// The view of several books as one: where each read of RENT.XD falls, in
// which books and where in their file.
#include "app/books_view.h"

#include <algorithm>
#include <cstring>

#include "records/records.h"

namespace app {

bool BooksView::add(BooksReader& books, std::string& error) { return add(books.disk(), books.count(), error); }

bool BooksView::add(pc::FileSystem& disk, int count, std::string& error) {
  if (count_ + count > records::kMaxRecords) {
    error = "the books hold " + std::to_string(count_ + count) + " units together, more than the " +
            std::to_string(records::kMaxRecords) + " one report can take";
    return false;
  }
  parts_.push_back({&disk, count});
  count_ += count;
  count_line_ = records::journal::count_line(count_);
  return true;
}

int64_t BooksView::length(const std::string& path) const {
  if (path == records::kRentFile) return static_cast<int64_t>(count_) * records::kRecordLength;
  if (path == records::kCountFile) return static_cast<int64_t>(count_line_.size());
  return -1;
}

int BooksView::open(const std::string& path, OpenMode mode) {
  const bool there = length(path) >= 0;
  if (mode != kRead) return -EROFS;
  if (!there) return -ENOENT;
  Opened file;
  file.rent = path == records::kRentFile;
  for (size_t i = 0; file.rent && i < parts_.size(); ++i) {
    int fd = parts_[i].count > 0 ? parts_[i].disk->open(records::kRentFile, kRead) : -1;
    if (fd < 0 && parts_[i].count > 0) {
      for (size_t j = 0; j < i; ++j)
        if (file.fds[j] >= 0) parts_[j].disk->close(file.fds[j]);
      return fd;
    }
    file.fds.push_back(fd);
  }
  const int fd = next_fd_++;
  opened_[fd] = std::move(file);
  return fd;
}

long BooksView::pread(int fd, void* buf, size_t n, int64_t offset) {
  auto it = opened_.find(fd);
  if (it == opened_.end()) return -EBADF;
  if (offset < 0) return -EINVAL;
  char* out = static_cast<char*>(buf);
  if (!it->second.rent) {
    if (offset >= static_cast<int64_t>(count_line_.size())) return 0;
    const size_t k = std::min(n, count_line_.size() - static_cast<size_t>(offset));
    std::memcpy(out, count_line_.data() + offset, k);
    return static_cast<long>(k);
  }
  // Each books' records in turn: a read that crosses from one books into
  // the next takes the end of the one and the start of the other.
  size_t done = 0;
  int64_t base = 0;
  for (size_t i = 0; i < parts_.size() && done < n; ++i) {
    const int64_t len = static_cast<int64_t>(parts_[i].count) * records::kRecordLength;
    const int64_t at = offset + static_cast<int64_t>(done);
    if (at < base + len) {
      const int64_t within = at - base;
      const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n - done), len - within));
      const long got = parts_[i].disk->pread(it->second.fds[i], out + done, want, within);
      if (got < 0) return got;
      // The books were checked to hold their records: fewer now is a fault of the disk.
      if (static_cast<size_t>(got) != want) return -EIO;
      done += want;
    }
    base += len;
  }
  return static_cast<long>(done);
}

int64_t BooksView::size(int fd) {
  auto it = opened_.find(fd);
  if (it == opened_.end()) return -EBADF;
  return length(it->second.rent ? records::kRentFile : records::kCountFile);
}

int BooksView::close(int fd) {
  auto it = opened_.find(fd);
  if (it == opened_.end()) return -EBADF;
  int r = 0;
  for (size_t i = 0; i < it->second.fds.size(); ++i) {
    if (it->second.fds[i] < 0) continue;
    if (int e = parts_[i].disk->close(it->second.fds[i]); e < 0 && r == 0) r = e;
  }
  opened_.erase(it);
  return r;
}

pc::FileInfo BooksView::stat(const std::string& path) {
  pc::FileInfo info;
  if (path == "." || path.empty()) {
    info.exists = info.is_dir = true;
    info.perms = 0555;
    return info;
  }
  const int64_t n = length(path);
  if (n < 0) return info;
  info.exists = true;
  info.size = n;
  info.perms = 0444;
  return info;
}

pc::FileInfo BooksView::fstat(int fd) {
  auto it = opened_.find(fd);
  if (it == opened_.end()) return {};
  return stat(it->second.rent ? records::kRentFile : records::kCountFile);
}

int BooksView::access(const std::string& path, bool write) {
  if (!stat(path).exists) return -ENOENT;
  return write ? -EROFS : 0;
}

}  // namespace app
