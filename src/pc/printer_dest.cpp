#include "pc/printer_dest.h"

#include <fcntl.h>
#include <unistd.h>

#include "pc/bios.h"

namespace pc {

// A first form: appends to a file. Pipes come with the printing work.
DestinationPrinter::DestinationPrinter(std::string dest) : dest_(std::move(dest)) {}

DestinationPrinter::~DestinationPrinter() { end_job(); }

uint8_t DestinationPrinter::send(uint8_t byte) {
  if (fd_ < 0) fd_ = ::open(dest_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) return kPrnSelected | kPrnIoError | kPrnTimeout;
  if (::write(fd_, &byte, 1) != 1) return kPrnSelected | kPrnIoError;
  return kPrnReady;
}

uint8_t DestinationPrinter::status() { return kPrnReady; }

uint8_t DestinationPrinter::end_job() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return kPrnReady;
}

}  // namespace pc
