#ifndef BRAMBLE_APP_TESTS_PROGRAM_FIXTURE_H_
#define BRAMBLE_APP_TESTS_PROGRAM_FIXTURE_H_

// A run of the program on fakes: files in memory, a clock that stands on
// 23 December 2026, a headless screen, a scripted keyboard and a printer
// that keeps its jobs. The script
// ends when its keys run out; at that moment a test can look at what the
// screen shows (the end hook), and the menus then return.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "platform/fake_file_system.h"
#include "platform/fake_printer.h"
#include "platform/headless_display.h"
#include "platform/scripted_keyboard.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"

namespace bramble {

struct TestHalt {
  int code;
  std::string context;
};

class ProgramTest : public ::testing::Test, private HaltHandler {
 protected:
  ProgramTest() : display(video), speaker(clock, nullptr) {
    speaker.on_beep = [this] { ++bells; };  // every beep, also one joining a tone
  }

  // A settings file as the installer writes it.
  void WriteSettings(const std::string& title, const std::string& mode) {
    std::vector<uint8_t> b(85 + 53, ' ');
    const uint8_t head[] = {0x43, 0x33, 0x20, 0x00, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 53, 0, 85, 0, 0, 0,
                            1,    0,    0,    0,    1,    0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), b.begin());
    b[85] = 0x01;
    std::copy(title.begin(), title.end(), b.begin() + 90);
    b[85 + 5 + 45] = 0;
    b[85 + 5 + 46] = 0;
    b[85 + 5 + 47] = static_cast<uint8_t>(mode[0]);
    fs.SetContents("ZEPHDEF.DAT", b);
  }

  // A fresh run (as the next start of the program would be).
  Program& Start(const RunOptions& options = RunOptions()) {
    program.reset();
    video.Clear(Cell{});
    program = std::make_unique<Program>(Devices{fs, clock, video, display, keys, speaker, "", "", &printer}, options);
    program->errors.set_halt_handler(this);
    return *program;
  }

  // Runs f when the keys run out (the screen then shows what the last key
  // led to).
  void AtEnd(std::function<void()> f) { keys.set_end_hook(std::move(f)); }

  uint8_t Char(int row, int col) const { return display.Char(row, col); }
  uint8_t Attr(int row, int col) const { return display.Attr(row, col); }
  std::string Bytes(int row, int col, int n) const { return display.Bytes(row, col, n); }

  [[noreturn]] void Halt(int code, const std::string& context, const IoError&, const std::string&) override {
    throw TestHalt{code, context};
  }

  FakeFileSystem fs;
  FakeClock clock;
  VideoBuffer video;
  HeadlessDisplay display;
  ScriptedKeyboard keys;
  int bells = 0;
  Speaker speaker;
  FakePrinter printer;
  std::unique_ptr<Program> program;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_PROGRAM_FIXTURE_H_
