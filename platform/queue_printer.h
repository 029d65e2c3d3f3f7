#ifndef BRAMBLE_PLATFORM_QUEUE_PRINTER_H_
#define BRAMBLE_PLATFORM_QUEUE_PRINTER_H_

// Printing through the system's print queue (the `lp` command of the CUPS
// client tools). A job's bytes go into an unlinked temporary file, so that
// a long report takes no memory and a refused job can be handed over
// again. EndJob starts
//
//   lp -s [-d QUEUE] [-o raw] -t Bramblestock
//
// without a shell (posix_spawnp, an argument vector; the queue name is one
// argument), in a session of its own (no controlling terminal, default
// signal handling), with the job on its standard input, its output
// discarded and its error output kept as the message of a failure. An lp
// that cannot be started (no print system) or that exits with a status
// other than 0 (no such queue, no default queue, a queue that refuses
// jobs) fails the job; the job stays open for a retry.

#include <string>

#include "platform/printer.h"

namespace bramble {

class QueuePrinter final : public Printer {
 public:
  // queue: "" for the default queue. program: the lp to start, looked up
  // in PATH when it has no '/'.
  QueuePrinter(std::string queue, bool raw, std::string program = "lp");
  ~QueuePrinter() override;
  QueuePrinter(const QueuePrinter&) = delete;
  QueuePrinter& operator=(const QueuePrinter&) = delete;

  int Write(const void* data, size_t n, size_t* written) override;
  int EndJob() override;
  void DropJob() override;
  bool job_open() const override { return fd_ >= 0; }
  IoError LastError() const override { return last_; }
  std::string LastMessage() const override { return message_; }
  std::string Describe() const override;

 private:
  int Fail(int sys_errno, std::string message);

  std::string queue_;
  bool raw_;
  std::string program_;
  int fd_ = -1;  // the job's temporary file
  IoError last_;
  std::string message_;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_QUEUE_PRINTER_H_
