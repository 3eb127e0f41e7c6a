// The count of print jobs, taken at each job's end.
#include "host/printing/job_tally.h"

namespace host {

namespace {

bool shows(std::string_view bytes) { return bytes.find_first_not_of(" \b") != std::string_view::npos; }

}  // namespace

void JobTally::saw(std::string_view bytes, uint8_t status) {
  in_job_ = true;
  // Once the job shows something, nothing more needs a look.
  if (!shown_) shown_ = shows(bytes);
  if (!pc::printer_took(status)) refused_ = true;
}

uint8_t JobTally::send(uint8_t byte) {
  uint8_t st = to_.send(byte);
  const char c = static_cast<char>(byte);
  saw(std::string_view(&c, 1), st);
  return st;
}

uint8_t JobTally::send_text(std::string_view text) {
  uint8_t st = to_.send_text(text);
  saw(text, st);
  return st;
}

uint8_t JobTally::end_job() {
  uint8_t st = to_.end_job();
  if (in_job_) {
    if (refused_ || !pc::printer_took(st)) ++failed_;
    else if (shown_) ++printed_;
  }
  in_job_ = shown_ = refused_ = false;
  return st;
}

}  // namespace host
