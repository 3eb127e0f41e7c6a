/*
 * Appends print jobs to the file at path_ through one descriptor, opened, written and closed in
 * that order.
 */
#include "host/text_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

TextPrinter::~TextPrinter() { end_job(); }

uint8_t TextPrinter::open_job() {
  // O_APPEND without O_TRUNC keeps what earlier jobs wrote.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  return fd_ >= 0 ? 0 : kPrnNotReady;
}

uint8_t TextPrinter::deliver(std::string_view piece) {
  return write_all(fd_, piece) ? 0 : write_error_status(errno);
}

uint8_t TextPrinter::close_job(bool, uint8_t) {
  uint8_t st = ::close(fd_) == 0 ? 0 : write_error_status(errno);
  fd_ = -1;
  return st;
}

}  // namespace host
