#ifndef BRAMBLE_RUNTIME_TESTS_REPORT_FIXTURE_H_
#define BRAMBLE_RUNTIME_TESTS_REPORT_FIXTURE_H_

// What the report tests run on: an in-memory file system (current
// directory /data, the data directory), a fake printer behind the standard
// printer, a screen engine with a console on it, and the report engine
// over them; an output name, a line and a page number variable.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "data/field.h"
#include "errorstate/open_files.h"
#include "platform/clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_printer.h"
#include "platform/headless_display.h"
#include "platform/video_buffer.h"
#include "runtime/console_output.h"
#include "runtime/report_output.h"
#include "runtime/standard_printer.h"
#include "screen/screen_engine.h"

namespace bramble {

class ReportFixture : public ::testing::Test {
 protected:
  ReportFixture()
      : screen(video, errors, clock, false), display(video), console(screen),
        out(fs, errors, open_files, printer, console) {}

  std::string File(const std::string& path) {
    const std::vector<uint8_t> b = fs.Contents(path);
    return std::string(b.begin(), b.end());
  }
  void SetFile(const std::string& path, const std::string& text) {
    fs.SetContents(path, std::vector<uint8_t>(text.begin(), text.end()));
  }

  FakeFileSystem fs{"/data"};
  Errors errors;
  OpenFiles open_files;
  FakePrinter fake_printer;
  StandardPrinter printer{fake_printer, errors};
  VideoBuffer video;
  FakeClock clock;
  ScreenEngine screen;
  HeadlessDisplay display;
  Console console;
  ReportOutput out;

  uint8_t device_[40] = {};
  uint8_t line_[4] = {};
  uint8_t page_[4] = {};
  Field REPORT_DEVICE{VarRef::String(device_, 40)};
  Field LINE{VarRef::Long(line_)};
  Field PAGE{VarRef::Long(page_)};
  ReportVars vars{LINE.ref(), PAGE.ref(), REPORT_DEVICE.ref()};
};

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_TESTS_REPORT_FIXTURE_H_
