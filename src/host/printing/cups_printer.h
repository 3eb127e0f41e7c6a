// The printer as a CUPS queue, through libcups: each job (one report copy,
// one entries report, one calculator tape) is a CUPS job of its own, titled
// by what it is, created when its first byte that shows is sent and
// finished when it ends. In text form the job is UTF-8 text/plain with
// options that give 80 columns on the page; in raw form the bytes go as the
// program sends them, for a printer that speaks them.
//
// A server that is down or slow, no default queue, a queue that is missing,
// stopped or not accepting jobs, and a job the server refuses answer with a
// failure status: nothing waits longer than a few seconds, nothing is said
// on the terminal, and the server's own words go to standard error (the log).
// libcups is loaded at the first job; where it cannot be, every job fails as
// for a server that is down, with the loader's reason in the log.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/printing/job_printer.h"

typedef struct _http_s http_t;

namespace host {

struct CupsLibrary;

class CupsPrinter final : public JobPrinter {
 public:
  static constexpr const char* kSoname = "libcups.so.2";

  // queue: the queue's name, or empty for the user's default queue;
  // soname: the library to print through.
  CupsPrinter(std::string queue, Form form, std::string soname = kSoname);
  ~CupsPrinter() override;

  static constexpr int kConnectMs = 5000;     // to reach the server
  static constexpr double kReplySec = 10.0;   // for any one answer of the server
  static constexpr int64_t kRetryNs = 500'000'000;  // a failed queue is asked again at most this often

 private:
  uint8_t open_job() override;
  uint8_t begin_output() override;
  uint8_t deliver(std::string_view piece) override;
  uint8_t close_job(bool shown, uint8_t failed) override;

  // Logs a failure, once until something else happens; log_failure adds
  // what the server said.
  void log_line(const std::string& what);
  void log_failure(const char* what);
  void disconnect();

  std::string queue_;  // as asked; empty for the default
  std::string soname_;
  std::unique_ptr<const CupsLibrary> cups_;  // loaded at the first job
  std::string dest_;   // the queue found for the job
  http_t* http_ = nullptr;
  int job_id_ = 0;
  int64_t failed_at_ns_ = -1;  // when the queue was last found wanting
  std::string last_logged_;
};

}  // namespace host
