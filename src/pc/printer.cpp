// The memory printer: keeps every byte sent and can be made not ready.
#include "pc/printer.h"

#include "pc/bios.h"

namespace pc {

uint8_t Printer::send_text(std::string_view text) {
  // Empty text returns this without asking the printer, even when it is off line.
  uint8_t st = kPrnReady;
  for (char ch : text) {
    st = send(static_cast<uint8_t>(ch));
    if (!printer_took(st)) break;
  }
  return st;
}

uint8_t MemoryPrinter::send(uint8_t byte) {
  if (offline_) return error_status_;
  // Zero means the allowance is spent, a negative count means no limit: after fail_after(2) two
  // bytes pass and the third is refused.
  if (fail_after_ == 0) return error_status_;
  if (fail_after_ > 0) --fail_after_;
  bytes_ += static_cast<char>(byte);
  in_job_ = true;
  return kPrnReady;
}

uint8_t MemoryPrinter::status() {
  if (offline_ || fail_after_ == 0) return error_status_;
  return kPrnReady;
}

uint8_t MemoryPrinter::end_job() {
  if (in_job_) {
    ++jobs_;
    job_names_.push_back(name_);
    job_units_.push_back(unit_);
  }
  // The names are dropped even when no byte was accepted, so they cannot carry over to the next
  // job.
  in_job_ = false;
  name_ = PrintJob::kOther;
  unit_.clear();
  return kPrnReady;
}

}  // namespace pc
