// The job-at-a-time destinations' common part: opening at the first byte,
// holding and handing on the text, failures as printer status.
#include "host/job_printer.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "pc/bios.h"

namespace host {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr size_t kMaxHeld = 4096;  // raw bytes handed on at the latest at this many

}  // namespace

uint8_t write_error_status(int err) { return err == ENOSPC || err == EDQUOT ? kPrnPaperOut : kPrnWriteError; }

bool write_all(int fd, std::string_view buf) {
  sigset_t pipe_set, old_mask, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  int err = 0;
  while (!buf.empty()) {
    ssize_t w = ::write(fd, buf.data(), buf.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      err = w < 0 ? errno : EIO;
      break;
    }
    buf.remove_prefix(static_cast<size_t>(w));
  }
  if (err == EPIPE && !was_pending) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = err;
  return err == 0;
}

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
    case pc::PrintJob::kOther: break;
  }
  return "Proplex print job";
}

}  // namespace host
