#ifndef BRAMBLE_PLATFORM_DEVICE_PRINTER_H_
#define BRAMBLE_PLATFORM_DEVICE_PRINTER_H_

// Printing into a file or a device node (a USB or parallel printer such as
// /dev/usb/lp0): the first write of a job opens the path for appending
// (creating a file that is missing), every write goes straight through,
// EndJob closes it. A printer that is off (ENXIO, ENODEV, EBUSY), out of
// paper (ENOSPC) or failing (EIO) fails the write; the bytes it did not
// take are reported, so that a retry goes on from there.

#include <string>

#include "platform/printer.h"

namespace bramble {

class DevicePrinter final : public Printer {
 public:
  explicit DevicePrinter(std::string path) : path_(std::move(path)) {}
  ~DevicePrinter() override;
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  int Write(const void* data, size_t n, size_t* written) override;
  int EndJob() override;
  void DropJob() override;
  bool job_open() const override { return fd_ >= 0; }
  IoError LastError() const override { return last_; }
  std::string LastMessage() const override { return message_; }
  std::string Describe() const override { return path_; }

 private:
  int Fail(int sys_errno);

  std::string path_;
  int fd_ = -1;
  IoError last_;
  std::string message_;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_DEVICE_PRINTER_H_
