// The first parallel printer. Bytes go out one at a time, exactly as sent;
// each answer is the BIOS status byte (bits in pc/bios.h). A job is what one
// report copy, one entries report or one calculator tape sends; end_job()
// closes it, and its answer tells whether the job reached its destination.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios.h"

namespace pc {

// What a job is, so that a destination can title or name it by that.
enum class PrintJob { kOther, kBookkeepingReport, kEntriesReport, kCalculatorTape, kArrearsReport, kTaxSummary };

// True when a status byte says the printer took the byte: selected, and no
// time-out, I/O error or paper out.
constexpr bool printer_took(unsigned status) {
  return (status & (kPrnTimeout | kPrnIoError | kPrnOutOfPaper)) == 0 && (status & kPrnSelected) != 0;
}

class Printer {
 public:
  virtual ~Printer() = default;
  // Sends one byte; returns the status after it (kPrnReady when it went out).
  virtual uint8_t send(uint8_t byte) = 0;
  // Sends bytes in order, as send() would one at a time, and stops at the
  // first the printer does not take; returns the status after the last sent.
  virtual uint8_t send_text(std::string_view text);
  // The job under way, or the next one, is a report that nobody watches line
  // by line: its bytes may be held and written in large pieces until it ends.
  virtual void hold_job() {}
  // The status without sending anything.
  virtual uint8_t status() = 0;
  // Ends the job under way, if any; returns kPrnReady or an error status.
  virtual uint8_t end_job() = 0;
  // True when each job starts on a fresh page of its own (a command per job),
  // so the print head does not stay where the last job left it.
  virtual bool separate_jobs() const { return false; }
  // Names the job that the next byte starts, or the one under way; a job
  // nobody names is kOther.
  virtual void name_job(PrintJob) {}
  // The job that the next byte starts, or the one under way, is the report
  // of one unit, by the unit's name as stored: a destination may name the
  // job by it. A job nobody names so is of no one unit.
  virtual void name_unit(const std::string&) {}
};

// Keeps the bytes in memory. A test can take it off line, or make it fail
// after a number of bytes (as a printer runs out of paper mid-page).
class MemoryPrinter final : public Printer {
 public:
  uint8_t send(uint8_t byte) override;
  uint8_t status() override;
  uint8_t end_job() override;

  const std::string& bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }
  int jobs() const { return jobs_; }
  // Off line: every byte is refused with the given status.
  void set_offline(bool off, uint8_t st = kDefaultError) { offline_ = off; error_status_ = st; }
  // Accept n more bytes, then report the error status for every byte after.
  void fail_after(long n, uint8_t st = kDefaultError) { fail_after_ = n; error_status_ = st; }
  // As a printer behind a command that is started for each job.
  void set_separate_jobs(bool on) { separate_jobs_ = on; }
  bool separate_jobs() const override { return separate_jobs_; }
  void name_job(PrintJob kind) override { name_ = kind; }
  void name_unit(const std::string& unit) override { unit_ = unit; }
  // What each job that ended was named, in order; and the unit each was
  // the report of (empty for none).
  const std::vector<PrintJob>& job_names() const { return job_names_; }
  const std::vector<std::string>& job_units() const { return job_units_; }

  static constexpr uint8_t kDefaultError = 0x38;  // selected, out of paper, I/O error

 private:
  std::string bytes_;
  bool offline_ = false;
  long fail_after_ = -1;
  bool separate_jobs_ = false;
  uint8_t error_status_ = kDefaultError;
  bool in_job_ = false;
  int jobs_ = 0;
  PrintJob name_ = PrintJob::kOther;
  std::string unit_;
  std::vector<PrintJob> job_names_;
  std::vector<std::string> job_units_;
};

}  // namespace pc
