#ifndef BRAMBLE_ERRORSTATE_CRITICAL_ERROR_H_
#define BRAMBLE_ERRORSTATE_CRITICAL_ERROR_H_

// Critical errors: the failures of a device that the user can put right
// and then retry: a printer that does not take output, and a write to the
// data directory that fails because the disk is full or the medium is
// read-only. The window that asks Retry, Ignore or Abort is painted by a
// handler that start-up installs (Errors::set_critical_handler).
//
// Which operating-system errors count as which error type:
//
//   type  text                              errno
//   0     "Write to write-protected disk"   EROFS (a write to the data directory)
//   2     "Device not ready"                printer: ENXIO, ENODEV, EBUSY, EAGAIN
//         ("Printer off-line" for the printer)
//   9     "Printer out of paper"            printer: ENOSPC
//   12    "General failure"                 disk: ENOSPC, EDQUOT, EFBIG (a full disk);
//         ("Printer off-line" for the printer)  printer: EIO and any other
//
// Any other disk failure (EIO and the rest) is no critical error: it halts.

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bramble {

enum class CriticalDevice { kDisk, kPrinter, kCharacterDevice };

struct CriticalError {
  CriticalDevice device = CriticalDevice::kDisk;
  bool writing = true;
  char drive = 'C';          // disks: the drive letter shown
  std::string device_name;   // character devices: e.g. "PRN", "LPT1"
  int type = 12;             // the error type of the table above
  IoError io;                // what failed
};

enum class CriticalAnswer { kRetry, kIgnore, kAbort };

class CriticalHandler {
 public:
  virtual ~CriticalHandler() = default;
  // Asks the user; Abort ends the program (exit code 2) and never returns.
  virtual CriticalAnswer Ask(const CriticalError& error) = 0;
};

// The critical error a failed write to the data directory makes, if it is
// one (a full disk or a read-only medium).
bool DiskCriticalError(const IoError& io, CriticalError* out);
// The critical error of a failed write to a printer or other device.
CriticalError DeviceCriticalError(const IoError& io, const std::string& device_name);

// The window's first lines (one or two) and second line, by the error.
std::vector<std::string> CriticalFirstLines(const CriticalError& e);
std::string CriticalSecondLine(const CriticalError& e);
// Whether Ignore is offered (character devices only).
bool CriticalOffersIgnore(const CriticalError& e);

}  // namespace bramble

#endif  // BRAMBLE_ERRORSTATE_CRITICAL_ERROR_H_
