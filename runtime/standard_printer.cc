/*
 * Collects printer bytes into jobs and puts each printer failure to the user. Write, Flush and
 * EndJob share content_, which stays true after a flush so that EndJob still hands the job over,
 * and ignored_, which makes Write refuse bytes until EndJob or Finish clears it.
 */
#include "runtime/standard_printer.h"

#include "errorstate/critical_error.h"

namespace bramble {

bool StandardPrinter::RetryAfterTrouble(int rc) {
  const IoError io = printer_.LastError();
  errors_.NoteDos(io);
  if (errors_.AskCritical(DeviceCriticalError(io, "PRN"))) return true;
  printer_.DropJob();
  buffer_.clear();
  content_ = false;
  ignored_ = rc;
  return false;
}

int StandardPrinter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    size_t written = 0;
    const int rc = printer_.Write(buffer_.data() + done, buffer_.size() - done, &written);
    // If 40 of 100 bytes were taken before the failure, a retry sends the other 60 and prints
    // nothing twice.
    done += written;
    if (rc == 0) break;
    if (!RetryAfterTrouble(rc)) return rc;
  }
  buffer_.clear();
  return 0;
}

int StandardPrinter::Write(const uint8_t* data, size_t n) {
  if (ignored_ != 0) return ignored_;
  buffer_.append(reinterpret_cast<const char*>(data), n);
  if (!content_) {
    for (size_t i = 0; i < n; ++i) {
      if (data[i] != '\r') {
        content_ = true;
        break;
      }
    }
  }
  // Carriage returns alone wait: they may be all the job will hold.
  if (content_ && buffer_.size() >= kBufferSize) return Flush();
  return 0;
}

int StandardPrinter::EndJob() {
  // The job was dropped earlier; its error is reported once more and cleared, so that the next job
  // can print.
  if (ignored_ != 0) {
    const int rc = ignored_;
    ignored_ = 0;
    return rc;
  }
  if (!content_) return 0;  // kept for the next job
  if (const int rc = Flush(); rc != 0) {
    ignored_ = 0;
    return rc;
  }
  for (;;) {
    const int rc = printer_.EndJob();
    if (rc == 0) break;
    if (!RetryAfterTrouble(rc)) {
      ignored_ = 0;
      return rc;
    }
  }
  content_ = false;
  return 0;
}

int StandardPrinter::Finish() {
  if (!content_) {
    buffer_.clear();
    ignored_ = 0;
    return 0;
  }
  return EndJob();
}

}  // namespace bramble
