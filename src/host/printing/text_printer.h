// The printer as a text file for reading or mailing: each job is appended
// to the file as UTF-8 text (host/printing/print_text.h).
#pragma once
#include <fcntl.h>

#include <string>

#include "host/printing/job_printer.h"

namespace host {

class TextPrinter final : public JobPrinter {
 public:
  explicit TextPrinter(std::string path) : JobPrinter(Form::kText), path_(std::move(path)) {}
  ~TextPrinter() override;

  // A file name that is not absolute is taken from the folder open at fd
  // (the books'); the descriptor stays the caller's, open as long as this printer.
  void set_folder(int fd) { folder_ = fd; }

 private:
  uint8_t open_job() override;
  uint8_t deliver(std::string_view piece) override;
  uint8_t close_job(bool shown, uint8_t failed) override;
  // Logs a failure, once until the file works again.
  void log(const std::string& what, int err);

  std::string path_;
  int folder_ = AT_FDCWD;
  std::string last_logged_;
  int fd_ = -1;
};

}  // namespace host
