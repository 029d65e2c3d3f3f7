/*
 * Sorts failed device operations into critical error types and words the message shown for them.
 * DiskCriticalError can decline a failure, while DeviceCriticalError always returns an error. The
 * text functions and the Ignore choice then work from the finished CriticalError alone.
 */
#include "errorstate/critical_error.h"

#include <cerrno>

namespace bramble {

bool DiskCriticalError(const IoError& io, CriticalError* out) {
  // A failed read is never critical, whatever its errno.
  if (!io.writing) return false;
  // Built in a local variable, so *out stays untouched when the result is false.
  CriticalError e;
  e.device = CriticalDevice::kDisk;
  e.writing = true;
  e.io = io;
  switch (io.sys_errno) {
    case EROFS: e.type = 0; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: e.type = 12; break;
    default:
      // The in-memory file system of the tests has no errno: its extended
      // errors say the same.
      if (io.sys_errno == 0 && io.extended == dos::kWriteProtected) {
        e.type = 0;
      } else if (io.sys_errno == 0 && io.extended == dos::kDiskFull) {
        e.type = 12;
      } else {
        return false;
      }
  }
  *out = e;
  return true;
}

CriticalError DeviceCriticalError(const IoError& io, const std::string& device_name) {
  CriticalError e;
  // Searching from position 0 makes rfind a prefix test: LPT1 is a printer, but lpt1 is not,
  // because case counts.
  e.device = (device_name == "PRN" || device_name.rfind("LPT", 0) == 0) ? CriticalDevice::kPrinter
                                                                          : CriticalDevice::kCharacterDevice;
  e.device_name = device_name;
  e.io = io;
  switch (io.sys_errno) {
    case ENXIO:
    case ENODEV:
    case EBUSY:
    case EAGAIN: e.type = 2; break;
    case ENOSPC: e.type = 9; break;
    default: e.type = 12; break;
  }
  return e;
}

std::vector<std::string> CriticalFirstLines(const CriticalError& e) {
  if (e.device == CriticalDevice::kDisk)
    return {std::string("Error on disk ") + e.drive + ": during " + (e.writing ? "write" : "read")};
  if (e.device == CriticalDevice::kPrinter) return {"Error on Printer "};
  return {"Error on " + e.device_name};
}

std::string CriticalSecondLine(const CriticalError& e) {
  const bool printer = e.device == CriticalDevice::kPrinter;
  switch (e.type) {
    case 0: return "Write to write-protected disk";
    case 2: return printer ? "Printer off-line" : "Device not ready";
    case 4: return "CRC data error";
    case 8: return "Sector not found";
    case 9: return "Printer out of paper";
    // For a printer, type 12 reads the same as type 2; other devices get separate texts for the
    // two.
    default: return printer ? "Printer off-line" : "General failure";
  }
}

bool CriticalOffersIgnore(const CriticalError& e) { return e.device != CriticalDevice::kDisk; }

}  // namespace bramble
