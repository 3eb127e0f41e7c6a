// The printer of the real machine: the bytes of each job are appended to a
// file, or piped to a command ("|lp") that is started for each job.
#pragma once
#include <string>

#include "pc/printer.h"

namespace pc {

class DestinationPrinter final : public Printer {
 public:
  // dest: a file name, or "|" followed by a shell command.
  explicit DestinationPrinter(std::string dest);
  ~DestinationPrinter() override;
  uint8_t send(uint8_t byte) override;
  uint8_t status() override;
  uint8_t end_job() override;

 private:
  std::string dest_;
  int fd_ = -1;
};

}  // namespace pc
