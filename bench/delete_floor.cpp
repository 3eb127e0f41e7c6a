// delete_floor: the least a delete of record 1 can cost when a crash must
// lose nothing, the floor the program's delete is measured against. A record
// moved down overwrites the one before it, so every byte behind the deleted
// record is written twice: first its original into a journal, synced, then
// its new value in place. This does that and nothing more, in the steps and
// the order the program's journal takes: each step's records copied into
// one of two journal files beside FILE and synced (the folder synced the
// first time a journal file is made), then moved one record down in place;
// FILE synced before a journal file is written over and at the end; then the
// journals removed and the folder synced. No header, no checksum, no count.
//
//   delete_floor FILE    prints the nanoseconds the delete took
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/journal.h"
#include "records/rentrec.h"

namespace {

constexpr int64_t kRecord = records::kRecordLength;
constexpr int64_t kStep = int64_t{records::journal::kDeleteSegment} * kRecord;
constexpr size_t kPiece = 64 * 1024;

[[noreturn]] void die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

void sync(int fd, const std::string& name) {
  if (fdatasync(fd) != 0) die(name);
}

// n bytes at from in src to to in dst, a piece at a time; past src's end
// reads as zeros, as a record past the last does.
void copy(int src, int64_t from, int dst, int64_t to, int64_t n, std::vector<char>& buf) {
  for (int64_t done = 0; done < n;) {
    const size_t k = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), n - done));
    ssize_t got = pread(src, buf.data(), k, from + done);
    if (got < 0) die("read");
    std::fill(buf.begin() + got, buf.begin() + static_cast<std::ptrdiff_t>(k), '\0');
    if (pwrite(dst, buf.data(), k, to + done) != static_cast<ssize_t>(k)) die("write");
    done += static_cast<int64_t>(k);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: delete_floor FILE\n", stderr);
    return 2;
  }
  const std::string file = argv[1];
  const std::string folder = file.find('/') == std::string::npos ? "." : file.substr(0, file.rfind('/') + 1);
  const std::string journals[2] = {file + ".J1", file + ".J2"};
  const auto start = std::chrono::steady_clock::now();
  int fd = open(file.c_str(), O_RDWR);
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 || dir < 0) die(file);
  const int64_t length = lseek(fd, 0, SEEK_END);
  int journal[2] = {-1, -1};
  bool unsynced[2] = {false, false};
  std::vector<char> buf(kPiece);
  for (int64_t at = 0, step = 0; at < length; at += kStep, ++step) {
    const int i = static_cast<int>(step % 2);
    const int64_t span = std::min(kStep, length - at);
    if (unsynced[i]) {
      sync(fd, file);
      unsynced[0] = unsynced[1] = false;
    }
    const bool made = journal[i] < 0;
    if (made) journal[i] = open(journals[i].c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (journal[i] < 0) die(journals[i]);
    copy(fd, at, journal[i], 0, span, buf);
    sync(journal[i], journals[i]);
    if (made && fsync(dir) != 0) die(folder);
    copy(fd, at + kRecord, fd, at, span, buf);
    unsynced[i] = true;
  }
  sync(fd, file);
  for (int i = 0; i < 2; ++i)
    if (journal[i] >= 0 && (close(journal[i]) != 0 || unlink(journals[i].c_str()) != 0)) die(journals[i]);
  if (fsync(dir) != 0) die(folder);
  close(fd);
  close(dir);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%lld\n", static_cast<long long>(ns.count()));
  return 0;
}
