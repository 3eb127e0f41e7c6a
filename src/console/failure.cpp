// The failure codes of file and printer operations, their messages, and how
// system errors and printer status bytes map onto them.
#include "console/failure.h"

#include <cerrno>

#include "pc/bios.h"
#include "pc/printer.h"

namespace console {

// Each message is a string literal, so the pointer stays valid for the whole run and
// Failure::what() can return it without allocating or throwing.
const char* failure_message(int code) {
  switch (code) {
    case kDeviceTimeout: return "Device timeout";
    case kDeviceFault: return "Device fault";
    case kOutOfPaper: return "Out of paper";
    case kFileNotFound: return "File not found";
    case kDeviceIoError: return "Device I/O error";
    case kDiskFull: return "Disk full";
    case kInputPastEnd: return "Input past end of file";
    case kBadRecordNumber: return "Bad record number";
    case kBadFileName: return "Bad file name";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kPathFileAccess: return "Path/File access error";
    case kBadFileFormat: return "Bad file format";
    // A code without a case, 0 included, still gets text, so callers never receive null.
    default: return "Unprintable error";
  }
}

// Expects the positive number; callers holding a negative result negate it first, so -ENOSPC
// arrives as ENOSPC and becomes kDiskFull.
int failure_for_errno(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return kPermissionDenied;
    case EIO: return kDeviceIoError;
    case ENAMETOOLONG:
    case EINVAL: return kBadFileName;
    default: return kPathFileAccess;
  }
}

int failure_for_printer_status(unsigned status) {
  // Must come first, since 0 is the success result. After it, paper outranks timeout: a refused
  // byte with both bits set reports kOutOfPaper.
  if (pc::printer_took(status)) return 0;
  if (status & pc::kPrnOutOfPaper) return kOutOfPaper;
  if (status & pc::kPrnTimeout) return kDeviceTimeout;
  return kDeviceFault;
}

}  // namespace console
