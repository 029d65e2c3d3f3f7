#include "platform/device_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_file_system.h"

namespace bramble {

DevicePrinter::~DevicePrinter() { DropJob(); }

int DevicePrinter::Fail(int sys_errno) {
  last_ = IoError{DosErrorFromErrno(sys_errno, false), ExtendedErrorFromErrno(sys_errno, true), sys_errno, true};
  message_ = path_ + ": " + SystemErrorText(sys_errno);
  return last_.dos;
}

int DevicePrinter::Write(const void* data, size_t n, size_t* written) {
  *written = 0;
  if (fd_ < 0) {
    fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) return Fail(errno);
  }
  const auto* p = static_cast<const char*>(data);
  while (*written < n) {
    const ssize_t put = write(fd_, p + *written, n - *written);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (put == 0) return Fail(EIO);
    *written += static_cast<size_t>(put);
  }
  last_ = IoError{};
  message_.clear();
  return 0;
}

int DevicePrinter::EndJob() {
  if (fd_ < 0) return 0;
  const int rc = close(fd_);
  fd_ = -1;
  // A file system that reports a lost write only at close (NFS, a full
  // disk with delayed allocation) fails the job here; the bytes are gone,
  // so a retry has nothing more to send.
  if (rc != 0 && errno != EINTR) return Fail(errno);
  last_ = IoError{};
  message_.clear();
  return 0;
}

void DevicePrinter::DropJob() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace bramble
