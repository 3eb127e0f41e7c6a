// The printer of the real machine. Each job (one report copy, one entries
// report, one calculator tape) goes to the destination given at start:
// appended to a file, opened afresh for the job, written to standard output
// ("-") as a file would get it, or piped to a shell command ("|lp") started
// for the job, whose exit status tells whether the job got through. Bytes go out exactly as sent, a line at a time; a held job (a
// report) in pieces of 64 KiB and at its end.
//
// A destination that cannot be opened or written, a command that cannot be
// started or ends with a failure, and a full disk answer with an error
// status; the bytes already written stay written and are never sent again.
// A piped job of nothing but blanks and backspaces reaches the command empty.
//
// Nothing waits for long: a destination that takes no more bytes for a few
// seconds (a command that never reads, a FIFO whose reader stalls), a FIFO
// that no one reads, and a command still running some seconds after its job
// was closed (it is then stopped) are failures too. Standard output is
// waited on as long as its reader takes (a pager), as any command's is.
// Every failure is logged to standard error with the destination (a file by
// its whole path) and the system's reason.
#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <utility>

#include "pc/printer.h"

namespace host {

using pc::Printer;

class DestinationPrinter final : public Printer {
 public:
  struct Timeouts {
    int stall_ms = 5000;    // the longest wait for the destination to take more bytes
    int finish_ms = 10000;  // the longest wait for a command to end once its job is closed
  };

  // dest: a file name, "|" followed by a shell command, or "-".
  explicit DestinationPrinter(std::string dest) : DestinationPrinter(std::move(dest), Timeouts{}) {}
  DestinationPrinter(std::string dest, Timeouts timeouts);
  ~DestinationPrinter() override;
  DestinationPrinter(const DestinationPrinter&) = delete;
  DestinationPrinter& operator=(const DestinationPrinter&) = delete;

  uint8_t send(uint8_t byte) override;
  uint8_t send_text(std::string_view text) override;
  void hold_job() override;
  uint8_t status() override;
  uint8_t end_job() override;

  // A file name that is not absolute is taken from the folder open at fd
  // (the books'), and a command starts in it; the descriptor stays the
  // caller's, open for as long as this printer.
  void set_folder(int fd) { folder_ = fd; }

  bool is_pipe() const { return pipe_; }
  bool is_standard_output() const { return stdout_; }
  bool separate_jobs() const override { return pipe_; }

 private:
  bool start_job();   // opens the file or starts the command
  bool flush();       // writes out the line held so far
  void close_fd();
  bool reap_child(int wait_ms);  // waits for the command, stopping it after wait_ms; true when it exited with 0
  void log(const std::string& what);  // a failure, with the destination, to standard error

  std::string target_;  // the file name or the command
  int folder_ = AT_FDCWD;  // where a relative name is taken from
  bool pipe_ = false;
  bool stdout_ = false;  // standard output, which stays open from job to job
  Timeouts timeouts_;
  int fd_ = -1;
  bool guard_sigpipe_ = true;  // fd_ is a pipe, FIFO or socket, whose reader may go
  pid_t child_ = -1;
  bool in_job_ = false;
  uint8_t error_ = 0;  // the status of a job that failed; 0 while it goes well
  std::string line_;   // bytes not yet written
  std::string last_logged_;  // the last failure logged, so that a repeated one is not
  bool held_ = false;  // the job goes out in large pieces
  // A piped job that holds nothing but blanks and backspaces (the printer
  // test's) sends the command nothing, so that no blank sheet comes out.
  bool visible_ = false;
};

}  // namespace host
