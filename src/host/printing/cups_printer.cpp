// The CUPS destination: a job per print job through libcups, loaded late.
#include "host/printing/cups_printer.h"

#include <cups/cups.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/real_clock.h"
#include "host/shared_library.h"

namespace host {

// The functions of libcups the queue is printed through.
#define CUPS_FUNCTIONS(X)                                                                                      \
  X(cupsAddOption) X(cupsCreateJob) X(cupsEncryption) X(cupsFinishDocument) X(cupsFreeDests) X(cupsFreeOptions) \
  X(cupsGetNamedDest) X(cupsGetOption) X(cupsLastErrorString) X(cupsServer) X(cupsSetPasswordCB2)             \
  X(cupsStartDocument) X(cupsWriteRequestData) X(httpClose) X(httpConnect2) X(httpSetTimeout) X(ippPort)
struct CupsLibrary {
  CUPS_FUNCTIONS(PROPLEX_FUNCTION_SLOT)
  explicit CupsLibrary(SharedLibrary& lib) { CUPS_FUNCTIONS(PROPLEX_FUNCTION_TAKE) }
};

namespace {

// libcups would ask for a password on the terminal; there is none to give.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// An answer that does not come in time ends the request.
int give_up(http_t*, void*) { return 0; }

// Page options of a text job: 12 characters an inch put 80 columns on A4
// and on Letter within half-inch margins.
int text_options(const CupsLibrary& cups, cups_option_t** options) {
  int n = 0;
  n = cups.cupsAddOption("cpi", "12", n, options);
  n = cups.cupsAddOption("lpi", "6", n, options);
  for (const char* side : {"page-left", "page-right", "page-top", "page-bottom"})
    n = cups.cupsAddOption(side, "36", n, options);
  n = cups.cupsAddOption("prettyprint", "false", n, options);
  return n;
}

}  // namespace

CupsPrinter::CupsPrinter(std::string queue, Form form, std::string soname)
    : JobPrinter(form), queue_(std::move(queue)), soname_(std::move(soname)) {}

CupsPrinter::~CupsPrinter() {
  end_job();
  disconnect();
}

void CupsPrinter::disconnect() {
  if (http_ != nullptr) cups_->httpClose(http_);
  http_ = nullptr;
  job_id_ = 0;
}

void CupsPrinter::log_line(const std::string& what) {
  std::string line = "printer " + (queue_.empty() ? std::string("cups") : "cups:" + queue_) + ": " + what;
  if (line == last_logged_) return;
  last_logged_ = line;
  printer_log(line);
}

void CupsPrinter::log_failure(const char* what) { log_line(std::string(what) + ": " + cups_->cupsLastErrorString()); }

uint8_t CupsPrinter::open_job() {
  // The printer test asks again and again while the user waits: a queue
  // that was wanting is not asked again at once.
  int64_t now = monotonic_ns();
  if (failed_at_ns_ >= 0 && now - failed_at_ns_ < kRetryNs) return kPrnNotReady;
  auto refuse = [&] {
    disconnect();
    failed_at_ns_ = now;
    return kPrnNotReady;
  };
  if (cups_ == nullptr) {
    // Without libcups no server can be reached.
    std::string why;
    cups_ = load_library<CupsLibrary>(soname_, why);
    if (cups_ == nullptr) {
      log_line("cannot reach the server: " + why);
      return refuse();
    }
    cups_->cupsSetPasswordCB2(no_password, nullptr);
  }
  const CupsLibrary& cups = *cups_;
  http_ = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1, kConnectMs,
                            nullptr);
  if (http_ == nullptr) {
    log_failure("cannot reach the server");
    return refuse();
  }
  cups.httpSetTimeout(http_, kReplySec, give_up, nullptr);
  cups_dest_t* dest = cups.cupsGetNamedDest(http_, queue_.empty() ? nullptr : queue_.c_str(), nullptr);
  if (dest == nullptr) {
    log_failure(queue_.empty() ? "no default queue" : "no such queue");
    return refuse();
  }
  auto option = [&](const char* name) {
    const char* v = cups.cupsGetOption(name, dest->num_options, dest->options);
    return std::string(v ? v : "");
  };
  dest_ = dest->name;
  bool stopped = option("printer-state") == "5";
  bool refusing = option("printer-is-accepting-jobs") == "false";
  std::string reasons = option("printer-state-reasons");
  cups.cupsFreeDests(1, dest);
  // The server would take a job into a stopped queue and keep it there.
  if (stopped || refusing) {
    log_line(dest_ + (stopped ? " is stopped" : " is not accepting jobs") + (reasons.empty() ? "" : " (" + reasons + ")"));
    return refuse();
  }
  failed_at_ns_ = -1;
  last_logged_.clear();
  return 0;
}

uint8_t CupsPrinter::begin_output() {
  const CupsLibrary& cups = *cups_;
  // A text job's title says what a PDF's footer says; a raw job's stays the job's name.
  std::string title = job_title(kind());
  if (form() == Form::kText) {
    std::time_t now = std::time(nullptr);
    std::tm when{};
    localtime_r(&now, &when);
    title = job_heading(kind(), books(), when);
  }
  cups_option_t* options = nullptr;
  int n = form() == Form::kText ? text_options(cups, &options) : 0;
  job_id_ = cups.cupsCreateJob(http_, dest_.c_str(), title.c_str(), n, options);
  cups.cupsFreeOptions(n, options);
  if (job_id_ == 0) {
    log_failure("the job was refused");
    return kPrnWriteError;
  }
  const char* format = form() == Form::kText ? "text/plain" : CUPS_FORMAT_RAW;
  if (cups.cupsStartDocument(http_, dest_.c_str(), job_id_, title.c_str(), format, 1) != HTTP_STATUS_CONTINUE) {
    log_failure("the job could not start");
    return kPrnWriteError;
  }
  return 0;
}

uint8_t CupsPrinter::deliver(std::string_view piece) {
  if (cups_->cupsWriteRequestData(http_, piece.data(), piece.size()) == HTTP_STATUS_CONTINUE) return 0;
  log_failure("the job was cut off");
  return kPrnWriteError;
}

uint8_t CupsPrinter::close_job(bool shown, uint8_t failed) {
  uint8_t st = 0;
  if (shown && job_id_ != 0 && !failed) {
    if (cups_->cupsFinishDocument(http_, dest_.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      log_failure("the job was not taken");
      st = kPrnWriteError;
    }
  }
  // A job cut off is ended by the server when the connection closes.
  disconnect();
  return st;
}

}  // namespace host
