// The text file destination: jobs appended as UTF-8 text.
#include "host/printing/text_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

TextPrinter::~TextPrinter() { end_job(); }

void TextPrinter::log(const std::string& what, int err) {
  std::string line = "printer text '" + path_in(folder_name(folder_), path_) + "' " + what + ": " + std::strerror(err);
  if (line == last_logged_) return;
  last_logged_ = line;
  printer_log(line);
}

uint8_t TextPrinter::open_job() {
  // Never waits: a FIFO that no one reads, or that stops reading, is a
  // failure, not a hang.
  fd_ = ::openat(folder_, path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    log("cannot be opened", errno);
    return kPrnNotReady;
  }
  last_logged_.clear();
  return 0;
}

uint8_t TextPrinter::deliver(std::string_view piece) {
  if (write_all(fd_, piece)) return 0;
  int err = errno;
  log("cannot be written", err);
  return write_error_status(err);
}

uint8_t TextPrinter::close_job(bool, uint8_t) {
  uint8_t st = 0;
  if (::close(fd_) != 0) {
    const int err = errno;
    log("cannot be written", err);
    st = write_error_status(err);
  }
  fd_ = -1;
  return st;
}

}  // namespace host
