// The job-at-a-time destinations' common part: opening at the first byte,
// holding and handing on the text, failures as printer status.
#include "host/printing/job_printer.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "pc/bios.h"

namespace host {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr size_t kMaxHeld = 4096;  // raw bytes handed on at the latest at this many

}  // namespace

void JobPrinter::pass_on(std::string_view piece) {
  if (error_ || piece.empty()) return;
  if (uint8_t st = deliver(piece)) error_ = st;
}

uint8_t JobPrinter::send(uint8_t byte) {
  if (!in_job_) {
    if (uint8_t st = open_job()) return st;  // the next byte tries again
    in_job_ = true;
    shown_ = false;
    error_ = 0;
  }
  if (error_) return error_;
  if (!shown_ && byte != ' ' && byte != kBackspace) {
    shown_ = true;
    if (uint8_t st = begin_output()) return error_ = st;
  }
  if (form_ == Form::kRaw) {
    held_ += static_cast<char>(byte);
    if (shown_ && (byte == '\n' || held_.size() >= kMaxHeld)) {
      pass_on(held_);
      held_.clear();
    }
  } else {
    char c = static_cast<char>(byte);
    convert_.feed(std::string_view(&c, 1), text_);
    if (shown_ && !text_.empty()) {
      pass_on(text_);
      text_.clear();
    }
  }
  return error_ ? error_ : pc::kPrnReady;
}

uint8_t JobPrinter::status() { return error_ ? error_ : pc::kPrnReady; }

uint8_t JobPrinter::end_job() {
  kind_ = pc::PrintJob::kOther;
  unit_.clear();
  if (!in_job_) return pc::kPrnReady;
  in_job_ = false;
  if (shown_) {
    if (form_ == Form::kText) convert_.finish(text_);
    pass_on(form_ == Form::kText ? text_ : held_);
  }
  convert_ = PrintText();
  held_.clear();
  text_.clear();
  uint8_t st = close_job(shown_, error_);
  uint8_t result = error_ ? error_ : st ? st : pc::kPrnReady;
  error_ = 0;
  return result;
}

std::string job_title(pc::PrintJob kind) {
  switch (kind) {
    case pc::PrintJob::kBookkeepingReport: return "Proplex bookkeeping report";
    case pc::PrintJob::kEntriesReport: return "Proplex entries report";
    case pc::PrintJob::kCalculatorTape: return "Proplex calculator tape";
    case pc::PrintJob::kArrearsReport: return "Proplex arrears report";
    case pc::PrintJob::kTaxSummary: return "Proplex tax summary";
    case pc::PrintJob::kOther: break;
  }
  return "Proplex print job";
}

}  // namespace host

namespace host {
namespace {

// The text with every byte that is not part of a UTF-8 character, and every
// control character, as "?": a folder's name may hold anything.
std::string printable_utf8(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    bool ok = n > 0 && i + n <= s.size() && !(n == 1 && (c < 0x20 || c == 0x7F)) && !(n == 2 && c < 0xC2);
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok) {
      out.append(s, i, n);
      i += n;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string job_heading(pc::PrintJob kind, const std::string& books, const std::tm& when) {
  char printed[48];
  std::snprintf(printed, sizeof printed, "printed %04d-%02d-%02d %02d:%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min);
  std::string out = job_title(kind);
  if (!books.empty()) out += " - " + printable_utf8(books);
  return out + " - " + printed;
}

}  // namespace host
