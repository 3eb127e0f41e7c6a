// The console's files: text files read or written whole, files of fixed
// records read and written by number, and the open-file table.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "console/console.h"

namespace console {

// ---- Files ----

Console::File& Console::file(int number) {
  auto it = files_.find(number);
  if (it == files_.end()) fail(kBadFileName, "file not open");
  return it->second;
}

// Numbers start at 1 and the lowest free one is taken, so a closed file's number is used again:
// with 1 and 3 open, the next file becomes 2.
int Console::add_file(File f) {
  int n = 1;
  while (files_.count(n)) ++n;
  files_.emplace(n, std::move(f));
  return n;
}

// The whole file is loaded here, so read_item later works from memory alone. The descriptor stays
// open until close.
int Console::open_text_read(const std::string& name) {
  int fd = pc.fs().open(name, pc::FileSystem::kRead);
  // The file system calls answer a failure with a negative error number, hence the change of sign
  // here and below.
  if (fd < 0) fail_system(-fd, name);
  File f{File::kTextRead, name, fd};
  int64_t size = pc.fs().size(fd);
  if (size < 0) {
    // The file is not in the table yet, so no later close could release this descriptor; it has to
    // go before the throw.
    pc.fs().close(fd);
    fail_system(static_cast<int>(-size), name);
  }
  f.data.resize(static_cast<size_t>(size));
  long got = size > 0 ? pc.fs().pread(fd, f.data.data(), f.data.size(), 0) : 0;
  if (got < 0) {
    pc.fs().close(fd);
    fail_system(static_cast<int>(-got), name);
  }
  // A read shorter than the reported size cuts the buffer, so that no padding zeros are taken for
  // text.
  f.data.resize(static_cast<size_t>(got));
  return add_file(std::move(f));
}

int Console::create_text(const std::string& name) {
  int fd = pc.fs().open(name, pc::FileSystem::kCreateTruncate);
  if (fd < 0) fail_system(-fd, name);
  return add_file(File{File::kTextWrite, name, fd});
}

int Console::open_records(const std::string& name, int record_length) {
  int fd = pc.fs().open(name, pc::FileSystem::kReadWriteCreate);
  // Books that may only be read can still be read.
  if (fd == -EACCES || fd == -EPERM || fd == -EROFS) {
    int refused = fd;
    fd = pc.fs().open(name, pc::FileSystem::kRead);
    if (fd == -ENOENT) fd = refused;  // not there, and none may be made
  }
  if (fd < 0) fail_system(-fd, name);
  File f{File::kRecords, name, fd};
  f.record_length = record_length;
  return add_file(std::move(f));
}

int Console::create_records(const std::string& name, int record_length) {
  int fd = pc.fs().open(name, pc::FileSystem::kCreateReadWrite);
  if (fd < 0) fail_system(-fd, name);
  File f{File::kRecords, name, fd};
  f.record_length = record_length;
  return add_file(std::move(f));
}

// Items end at a comma or white space, and pos is left after the comma. Two commas in a row
// enclose an empty item: "a,,b" gives "a", "" and "b". A comma at the very end adds none: "a,"
// gives "a", then false. Quotes have no special meaning.
bool next_item(std::string_view text, size_t& pos, std::string& item) {
  // DOS text ends at the first Ctrl-Z.
  const size_t end = std::min(text.find('\x1A'), text.size());
  size_t& i = pos;
  while (i < end && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n' || text[i] == '\t')) ++i;
  if (i >= end) return false;
  item.clear();
  while (i < end && text[i] != ',' && text[i] != ' ' && text[i] != '\r' && text[i] != '\n' && text[i] != '\t')
    item += text[i++];
  if (i < end && text[i] == ',') ++i;
  return true;
}

std::string Console::read_item(int number) {
  File& f = file(number);
  if (f.kind != File::kTextRead) fail(kBadFileName, f.name);
  std::string item;
  if (!next_item(f.data, f.read_pos, item)) fail(kInputPastEnd, f.name);
  return item;
}

// An item without digits counts as 0, and reading stops at the first character that cannot belong
// to the number: "12x" gives 12.
double Console::read_number(int number) { return val(read_item(number)); }

// The text only gathers in memory; a full disk shows up when sync or close flushes it, not here.
void Console::write_text(int number, std::string_view text) {
  File& f = file(number);
  if (f.kind != File::kTextWrite) fail(kBadFileName, f.name);
  f.data += text;
}

// num_text puts a blank before a number that is not negative, so 5 is written as " 5 " and -5 as
// "-5 ", each with a line end.
void Console::write_number_line(int number, int64_t n) { write_text(number, num_text(n) + " \r\n"); }

void Console::flush(File& f) {
  if (f.kind != File::kTextWrite || f.data.empty()) return;
  long w = pc.fs().pwrite(f.fd, f.data.data(), f.data.size(), f.write_pos);
  if (w < 0) fail_system(static_cast<int>(-w), f.name);
  f.write_pos += w;
  f.data.clear();
}

void Console::get_record(int number, int64_t n, uint8_t* bytes) {
  const uint8_t* at = record_at(number, n);
  std::memcpy(bytes, at, static_cast<size_t>(file(number).record_length));
}

// Returns a pointer into the file's block, good only until the next call that refills the block or
// closes the file. Record n starts at byte (n - 1) * record_length: with 401-byte records, record
// 5 starts at 1604.
const uint8_t* Console::record_at(int number, int64_t n) {
  File& f = file(number);
  if (f.kind != File::kRecords) fail(kBadFileName, f.name);
  if (n < 1) fail(kBadRecordNumber, f.name);
  const size_t len = static_cast<size_t>(f.record_length);
  const int64_t at = (n - 1) * f.record_length;
  if (f.block_at >= 0 && at >= f.block_at && at + f.record_length <= f.block_at + static_cast<int64_t>(f.block.size()))
    return f.block.data() + (at - f.block_at);
  // The block is about to be overwritten; without this, a failed read would leave it passing for
  // the old records.
  f.block_at = -1;
  // A record longer than kReadAhead still gets a block of its own size.
  const size_t records = std::max<size_t>(1, kReadAhead / len);
  f.block.resize(records * len);
  // After a failed block read, records below single_until are read one at a time, so only the
  // unreadable one fails. If a block of 40 fails at record 1, records up to 40 are read singly and
  // 41 tries a block again.
  if (n >= f.single_until) {
    long got = pc.fs().pread(f.fd, f.block.data(), f.block.size(), at);
    if (got >= 0) {
      // Bytes past the end of the file read as zeros: a partial last record is filled up, and a
      // record beyond the end is all zeros, not a failure.
      std::fill(f.block.begin() + got, f.block.end(), 0);
      f.block_at = at;
      return f.block.data();
    }
    // Somewhere in the block is a record that cannot be read: its turn will tell.
    f.single_until = n + static_cast<int64_t>(records);
  }
  long got = pc.fs().pread(f.fd, f.block.data(), len, at);
  if (got < 0) fail_system(static_cast<int>(-got), f.name);
  std::fill(f.block.begin() + got, f.block.begin() + static_cast<long>(len), 0);
  return f.block.data();
}

void Console::put_record(int number, int64_t n, const uint8_t* bytes) {
  File& f = file(number);
  if (f.kind != File::kRecords) fail(kBadFileName, f.name);
  if (n < 1) fail(kBadRecordNumber, f.name);
  // The block may hold the old bytes of this record, or zeros from past the former end, so the
  // next read must go to the file.
  f.block_at = -1;
  long w = pc.fs().pwrite(f.fd, bytes, static_cast<size_t>(f.record_length), (n - 1) * f.record_length);
  if (w < 0) fail_system(static_cast<int>(-w), f.name);
}

int64_t Console::file_size(int number) {
  File& f = file(number);
  int64_t s = pc.fs().size(f.fd);
  if (s < 0) fail_system(static_cast<int>(-s), f.name);
  // Text not yet flushed counts as part of the size.
  return s + (f.kind == File::kTextWrite ? static_cast<int64_t>(f.data.size()) : 0);
}

void Console::set_file_size(int number, int64_t bytes) {
  File& f = file(number);
  if (f.kind != File::kRecords || bytes < 0) fail(kBadFileName, f.name);
  f.block_at = -1;
  int r = pc.fs().truncate(f.fd, bytes);
  if (r < 0) fail_system(-r, f.name);
}

void Console::sync(int number) {
  // Gathered text must reach the file before fsync can make it last.
  File& f = file(number);
  flush(f);
  int r = pc.fs().fsync(f.fd);
  if (r < 0) fail_system(-r, f.name);
}

// A number that is not open is ignored here, whereas file() fails on it.
void Console::close(int number) {
  auto it = files_.find(number);
  if (it == files_.end()) return;
  File f = std::move(it->second);
  // The entry goes before anything can throw, so a failed close still frees the number and the
  // loop in close_all comes to an end.
  files_.erase(it);
  // The file is released even when its last bytes cannot be written.
  try {
    flush(f);
  } catch (...) {
    pc.fs().close(f.fd);
    throw;
  }
  int r = pc.fs().close(f.fd);
  if (r < 0) fail_system(-r, f.name);
}

void Console::close_all() {
  // Every file is closed; the first failure is reported after all of them.
  std::optional<Failure> first;
  while (!files_.empty()) {
    int n = files_.begin()->first;
    try {
      close(n);
    } catch (const Failure& e) {
      if (!first) first = e;
    }
  }
  if (first) throw *first;
}

void Console::kill(const std::string& name) {
  int r = pc.fs().unlink(name);
  if (r < 0) fail_system(-r, name);
}

void Console::rename(const std::string& from, const std::string& to) {
  int r = pc.fs().rename(from, to);
  if (r < 0) fail_system(-r, from);
}

void Console::sync_dir() {
  int r = pc.fs().sync_dir();
  if (r < 0) fail_system(-r, ".");
}

// A file that does not exist passes. An existing one is opened for writing and closed again, with
// nothing written.
void Console::check_writable(const std::string& name) {
  if (!exists(name)) return;
  int fd = pc.fs().open(name, pc::FileSystem::kReadWrite);
  if (fd < 0) fail_system(-fd, name);
  int r = pc.fs().close(fd);
  if (r < 0) fail_system(-r, name);
}

}  // namespace console
