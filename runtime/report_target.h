#ifndef BRAMBLE_RUNTIME_REPORT_TARGET_H_
#define BRAMBLE_RUNTIME_REPORT_TARGET_H_

// Where the bytes of an open report go: a file, the standard printer or
// the console. Every call answers with a DOS error number (0: done).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "runtime/console_output.h"
#include "runtime/standard_printer.h"

namespace bramble {

class ReportTarget {
 public:
  virtual ~ReportTarget() = default;
  virtual int Write(std::string_view bytes) = 0;
  // Writes what is left and lets go of the output; the printer ends its
  // job, a file is closed.
  virtual int Close() = 0;
  // The path registered in the open-files list; empty for devices.
  virtual std::string path() const { return {}; }
  // The detail of the last failure, when the target has one.
  virtual IoError LastError() const { return {}; }
};

// A file, written from an offset on (0, or its end when appending). Bytes
// are gathered and written 64 KiB at a time, so a failed write shows at
// the call that fills the buffer or at Close; the bytes of a failed write
// are dropped and later ones follow them.
class FileTarget final : public ReportTarget {
 public:
  FileTarget(FileSystem& fs, std::unique_ptr<File> file, uint64_t offset)
      : fs_(fs), file_(std::move(file)), path_(file_->path()), offset_(offset) {}
  ~FileTarget() override;
  int Write(std::string_view bytes) override;
  int Close() override;
  std::string path() const override { return path_; }
  IoError LastError() const override { return fs_.LastError(); }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  int Flush();

  FileSystem& fs_;
  std::unique_ptr<File> file_;
  std::string path_;
  uint64_t offset_;
  std::string buffer_;
};

class PrinterTarget final : public ReportTarget {
 public:
  explicit PrinterTarget(StandardPrinter& printer) : printer_(printer) {}
  int Write(std::string_view bytes) override {
    return printer_.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  int Close() override { return printer_.EndJob(); }

 private:
  StandardPrinter& printer_;
};

class ConsoleTarget final : public ReportTarget {
 public:
  explicit ConsoleTarget(Console& console) : console_(console) {}
  int Write(std::string_view bytes) override {
    console_.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
  }
  int Close() override { return 0; }

 private:
  Console& console_;
};

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_REPORT_TARGET_H_
