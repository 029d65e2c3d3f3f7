#ifndef BRAMBLE_PLATFORM_PRINTER_H_
#define BRAMBLE_PLATFORM_PRINTER_H_

// The standard printer: what reports and checks print on, as a series of
// jobs. Bytes written go into the open job (one is started by the first
// write); EndJob hands the job over. Two kinds:
//
//   QueuePrinter   a print job of the system's print queue: the bytes are
//                  kept in a temporary file and handed to `lp` at EndJob
//   DevicePrinter  a file or device (such as /dev/usb/lp0): the bytes are
//                  appended as they are written
//
// The setting BRAMBLESTOCK_PRINTER chooses (PrinterFromSetting):
//   unset or empty   the default queue
//   queue:NAME       the queue NAME
//   raw:NAME         the queue NAME, the bytes passed unchanged (-o raw)
//   a path (with /)  appended to that file or device
//
// Failures come back as DOS error numbers with the detail in LastError()
// (the errno behind them; a queue that refused a job counts as EIO) and
// the printer's own words in LastMessage(). Nothing here asks the user:
// the run time above turns a failure into the critical-error window.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace bramble {

class Printer {
 public:
  virtual ~Printer() = default;

  // Adds n bytes to the open job, starting a job when none is open.
  // *written receives the count taken before a failure (all n on success),
  // so that a retry can go on with the rest. Returns a DOS error number.
  virtual int Write(const void* data, size_t n, size_t* written) = 0;
  // Hands the open job over (no effect without one). On failure the job
  // stays open, so that EndJob can be tried again or the job dropped.
  virtual int EndJob() = 0;
  // Forgets the open job. What a device already received stays printed.
  virtual void DropJob() = 0;
  virtual bool job_open() const = 0;

  virtual IoError LastError() const = 0;
  // What went wrong last, in words (the queue's message, the system's
  // reason); empty after success.
  virtual std::string LastMessage() const = 0;
  // Where the printing goes, for messages ("print queue office").
  virtual std::string Describe() const = 0;
};

// The text of an errno value ("No such file or directory").
std::string SystemErrorText(int sys_errno);

struct PrinterChoice {
  std::unique_ptr<Printer> printer;  // nullptr when the setting is wrong
  std::string error;                 // why, for the user
};

// The printer a value of BRAMBLESTOCK_PRINTER names (nullopt: unset). A
// queue name must not be empty or begin with '-'; a path must contain a
// '/' (so that a queue name written without "queue:" is not taken for a
// file in the current directory).
PrinterChoice PrinterFromSetting(std::optional<std::string_view> setting);
// The printer of the environment's BRAMBLESTOCK_PRINTER.
PrinterChoice PrinterFromEnvironment();

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_PRINTER_H_
