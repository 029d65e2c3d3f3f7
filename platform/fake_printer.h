#ifndef BRAMBLE_PLATFORM_FAKE_PRINTER_H_
#define BRAMBLE_PLATFORM_FAKE_PRINTER_H_

// A printer for tests: keeps every job handed over, and fails on request
// (the next writes or job ends, with an errno of the test's choosing, as a
// printer that is off line, out of paper or refusing jobs would).

#include <string>
#include <vector>

#include "platform/printer.h"

namespace bramble {

class FakePrinter final : public Printer {
 public:
  int Write(const void* data, size_t n, size_t* written) override;
  int EndJob() override;
  void DropJob() override;
  bool job_open() const override { return open_; }
  IoError LastError() const override { return last_; }
  std::string LastMessage() const override { return message_; }
  std::string Describe() const override { return "test printer"; }

  // The next `count` writes fail with sys_errno; a failing write takes
  // `take` bytes first.
  void FailWrites(int count, int sys_errno, size_t take = 0);
  // The next `count` job ends fail with sys_errno.
  void FailEndJobs(int count, int sys_errno);

  std::vector<std::string> jobs;  // handed over, in order
  std::string job;                // the bytes of the open job
  int dropped = 0;                // jobs dropped

 private:
  int Fail(int sys_errno);
  bool open_ = false;
  int fail_writes_ = 0, write_errno_ = 0;
  size_t take_ = 0;
  int fail_ends_ = 0, end_errno_ = 0;
  IoError last_;
  std::string message_;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_FAKE_PRINTER_H_
