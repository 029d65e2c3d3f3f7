#ifndef BRAMBLE_RUNTIME_STANDARD_PRINTER_H_
#define BRAMBLE_RUNTIME_STANDARD_PRINTER_H_

// The standard printer as reports and checks print on it: one printer for
// the whole run, shared by every report whose output is the printer and by
// the lines printed on their own. Bytes are gathered in a buffer and go to
// the platform printer in large writes; a report's close ends the job
// (one print job per report or check run).
//
// Printer trouble (a printer off line or out of paper, no print system, a
// queue that refuses the job) asks Retry, Ignore or Abort through the
// critical-error window (Errors::AskCritical): Retry sends again what the
// printer did not take (or hands the job over again), Ignore drops the job
// and every further byte of it until the job ends, each such call
// answering with the error; Abort ends the program. Without a window
// installed trouble counts as Ignore.
//
// A job of nothing but carriage returns moves no paper. Reports begin with
// such a one (a lone CR that puts the head at the left margin), and on a
// print queue it would come out as an empty sheet, so it is not handed
// over alone: its bytes go ahead of the next job.

#include <cstddef>
#include <cstdint>
#include <string>

#include "errorstate/errors.h"
#include "platform/printer.h"

namespace bramble {

class StandardPrinter {
 public:
  // printer and errors must outlive this object.
  StandardPrinter(Printer& printer, Errors& errors) : printer_(printer), errors_(errors) {}
  StandardPrinter(const StandardPrinter&) = delete;
  StandardPrinter& operator=(const StandardPrinter&) = delete;

  // Adds bytes to the job. Returns 0, or the DOS error of trouble the user
  // chose to ignore (the job is then dropped).
  int Write(const uint8_t* data, size_t n);
  // Ends the job: hands it over (a job of carriage returns only is kept
  // for the next one). Returns 0 or the DOS error of ignored trouble.
  int EndJob();
  // At the end of the run: hands over what is still open (a report left
  // without its close); carriage returns alone are dropped.
  int Finish();

  Printer& printer() { return printer_; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  int Flush();
  // Asks what to do about the printer's last failure: true to retry;
  // false after the job was dropped.
  bool RetryAfterTrouble(int rc);

  Printer& printer_;
  Errors& errors_;
  std::string buffer_;     // bytes not yet given to the printer
  bool content_ = false;   // the job holds a byte other than CR
  int ignored_ = 0;        // the error the user ignored in this job
};

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_STANDARD_PRINTER_H_
