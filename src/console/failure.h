// The program's failure model: a failing file or printer operation throws
// Failure, which abandons the work under way; the main loop catches it and
// runs the failure handler in force (or, with none, ends the program with
// the failure's own message).
#pragma once
#include <exception>
#include <string>

namespace console {

// The handlers a function can name before work that may fail.
enum class Handler {
  kNone,             // the program ends with the failure's message
  kMissingDataFile,  // "DATA FILE NOT FOUND", then the main menu
  kPrinterError,     // "PRINTER ERROR HAS OCCURED", then the main menu
  kRecordNotFound,   // "RECORD NOT FOUND", then the main menu, files closed
};

// Failure numbers and their messages, as the PC's runtime named them.
enum FailureCode {
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccess = 75,
  kBadFileFormat = 90,  // a data file whose contents cannot be what the program wrote
};

const char* failure_message(int code);

struct Failure : std::exception {
  explicit Failure(int c, std::string d = {}, int e = 0) : code(c), detail(std::move(d)), err(e) {}
  int code;
  std::string detail;  // what failed, for the end-of-program message
  int err;             // the system's error number behind it, 0 when there is none
  const char* what() const noexcept override { return failure_message(code); }
};

// The failure a system error number stands for.
int failure_for_errno(int err);
// That failure, of the named file, keeping the number.
inline Failure system_failure(int err, std::string name) { return Failure(failure_for_errno(err), std::move(name), err); }
// The failure a printer status byte stands for, or 0 when the printer took the byte.
int failure_for_printer_status(unsigned status);

}  // namespace console
