// Counts the print jobs that reached the destination and those that did
// not, for the lines the program ends with; every call goes on to the
// destination unchanged.
#pragma once
#include "pc/printer.h"

namespace host {

class JobTally final : public pc::Printer {
 public:
  explicit JobTally(pc::Printer& destination) : to_(destination) {}

  uint8_t send(uint8_t byte) override;
  uint8_t send_text(std::string_view text) override;
  void hold_job() override { to_.hold_job(); }
  uint8_t status() override { return to_.status(); }
  uint8_t end_job() override;
  bool separate_jobs() const override { return to_.separate_jobs(); }
  void name_job(pc::PrintJob kind) override { to_.name_job(kind); }
  void name_unit(const std::string& unit) override { to_.name_unit(unit); }

  // Jobs that ended well with something on them beside the printer test's
  // blank and backspace, and jobs that failed.
  int printed() const { return printed_; }
  int failed() const { return failed_; }

 private:
  void saw(std::string_view bytes, uint8_t status);

  pc::Printer& to_;
  bool in_job_ = false;
  bool shown_ = false;   // the job has more than blanks and backspaces
  bool refused_ = false;  // a byte of the job was not taken
  int printed_ = 0;
  int failed_ = 0;
};

}  // namespace host
