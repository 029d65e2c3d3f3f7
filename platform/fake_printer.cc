/*
 * Gathers written bytes into the open job and files it under the finished jobs when it ends;
 * counters armed beforehand make the next writes or job ends fail, and a failed end leaves the job
 * open so that it can be ended again.
 */
#include "platform/fake_printer.h"

#include <algorithm>

#include "platform/posix_file_system.h"

namespace bramble {

int FakePrinter::Fail(int sys_errno) {
  last_ = IoError{DosErrorFromErrno(sys_errno, false), ExtendedErrorFromErrno(sys_errno, true), sys_errno, true};
  message_ = "test printer: " + SystemErrorText(sys_errno);
  return last_.dos;
}

int FakePrinter::Write(const void* data, size_t n, size_t* written) {
  open_ = true;
  const auto* p = static_cast<const char*>(data);
  if (fail_writes_ > 0) {
    --fail_writes_;
    *written = std::min(take_, n);
    // The bytes taken before the failure stay in the job: with take 3 and n 10, three are kept.
    job.append(p, *written);
    return Fail(write_errno_);
  }
  job.append(p, n);
  *written = n;
  return 0;
}

int FakePrinter::EndJob() {
  if (!open_) return 0;
  if (fail_ends_ > 0) {
    --fail_ends_;
    return Fail(end_errno_);
  }
  jobs.push_back(job);
  job.clear();
  open_ = false;
  return 0;
}

void FakePrinter::DropJob() {
  if (open_) ++dropped;
  job.clear();
  open_ = false;
}

void FakePrinter::FailWrites(int count, int sys_errno, size_t take) {
  fail_writes_ = count;
  write_errno_ = sys_errno;
  take_ = take;
}

void FakePrinter::FailEndJobs(int count, int sys_errno) {
  fail_ends_ = count;
  end_errno_ = sys_errno;
}

}  // namespace bramble
