// What every printer destination of the real machine shares: the status a
// failing destination answers with, as the printer file gives it, the
// write that hands bytes to a file, pipe or FIFO without blocking for ever
// and without being killed by a reader that has gone, and the names a
// failure's line gives its destination by.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/bios.h"

namespace host {

inline constexpr uint8_t kPrnNotReady = pc::kPrnSelected | pc::kPrnIoError | pc::kPrnTimeout;  // cannot open
inline constexpr uint8_t kPrnWriteError = pc::kPrnSelected | pc::kPrnIoError;
inline constexpr uint8_t kPrnPaperOut = pc::kPrnSelected | pc::kPrnIoError | pc::kPrnOutOfPaper;  // disk full

// The answer for a failed write with errno err.
uint8_t write_error_status(int err);

// True when a write to fd can raise SIGPIPE: a pipe, FIFO or socket (or fd
// cannot be looked at). A file or a device never does.
bool may_raise_sigpipe(int fd);

// Writes all of buf to fd; false with errno set when it is refused. A
// destination opened without blocking that is full is waited on for room up
// to stall_ms, then the write fails with ETIMEDOUT; with stall_ms 0 it fails
// at once (EAGAIN), with a stall_ms below 0 it waits as long as it takes. With guard_sigpipe, SIGPIPE from a reader that has gone
// is held back for the write, and one it raised is taken; without, fd must
// be one that raises none (may_raise_sigpipe false), which saves the signal
// mask calls around every write.
bool write_all(int fd, std::string_view buf, int stall_ms = 0, bool guard_sigpipe = true);

// A destination's failure, one line without the program's name before it
// ("printer pdf '...' cannot be made: ..."): on standard error (the log while
// the screen is up), or to what set_printer_log gave, for a report printed
// from the command line that says it in its own one line.
void printer_log(const std::string& line);
void set_printer_log(std::function<void(const std::string&)> log);

// The name the system gives now to the folder open at fd (the current
// folder for AT_FDCWD); empty when it cannot be told.
std::string folder_name(int fd);
// path as the user is to see it: a relative one taken from the folder
// named folder (empty and "." are the folder itself).
std::string path_in(const std::string& folder, const std::string& path);

}  // namespace host
