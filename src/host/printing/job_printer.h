// What the destinations that take a job as a whole have in common (a CUPS
// queue, a PDF, a text file): the job is opened at its first byte, so that
// the printer test finds out whether the destination is there; bytes of
// nothing but blanks and backspaces (the printer test's) are held back, and
// a job of only those leaves nothing behind; in text form the bytes are
// converted (host/printing/print_text.h) and handed on a line at a time. Each job
// starts on a page of its own.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "host/printing/print_text.h"
#include "host/printing/printer_io.h"
#include "pc/bios.h"
#include "pc/printer.h"

namespace host {

class JobPrinter : public pc::Printer {
 public:
  enum class Form {
    kText,  // as host/printing/print_text.h turns it
    kRaw,   // the bytes as the program sends them
  };
  ~JobPrinter() override = default;

  uint8_t send(uint8_t byte) final;
  uint8_t status() final;
  uint8_t end_job() final;
  bool separate_jobs() const final { return true; }
  void name_job(pc::PrintJob kind) final { kind_ = kind; }
  void name_unit(const std::string& unit) final { unit_ = unit; }
  // The books the jobs come from, as paper and titles name them
  // ("maple", "maple 2026" for a closed year); empty names none.
  void set_books(std::string books) { books_ = std::move(books); }

 protected:
  explicit JobPrinter(Form form) : form_(form) {}
  Form form() const { return form_; }
  pc::PrintJob kind() const { return kind_; }
  // The unit the job is the report of, as stored; empty for none.
  const std::string& unit() const { return unit_; }
  const std::string& books() const { return books_; }

  // Each returns 0 when it went well, else the status to answer with.
  // The job's first byte has come: open what the job goes to.
  virtual uint8_t open_job() = 0;
  // The first byte that shows has come.
  virtual uint8_t begin_output() { return 0; }
  // The next piece of the job: whole lines of text, or bytes.
  virtual uint8_t deliver(std::string_view piece) = 0;
  // The job's end; shown tells whether anything but blanks went out. Called
  // for every job that opened, also after a failure (failed is then its
  // status); closes what open_job opened.
  virtual uint8_t close_job(bool shown, uint8_t failed) = 0;

 private:
  void pass_on(std::string_view piece);

  Form form_;
  pc::PrintJob kind_ = pc::PrintJob::kOther;
  std::string unit_;
  std::string books_;
  bool in_job_ = false;
  bool shown_ = false;
  uint8_t error_ = 0;
  std::string held_;  // raw bytes not yet handed on
  std::string text_;  // converted text not yet handed on
  PrintText convert_;
};

// What a job is called where it is seen: "Proplex bookkeeping report" ...
std::string job_title(pc::PrintJob kind);
// The job's name, its books and when it was printed (local time), as a
// page's footer and a CUPS text job's title say them:
// "Proplex bookkeeping report - maple 2026 - printed 2026-03-31 14:25".
// Bytes of the books' name that are no UTF-8 text show as "?".
std::string job_heading(pc::PrintJob kind, const std::string& books, const std::tm& when);

}  // namespace host
