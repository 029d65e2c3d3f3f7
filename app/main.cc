// bramblestock: the check register. Works on the data files of the
// current directory.

#include <cstdio>
#include <iostream>
#include <string>

#include "app/checkbook.h"
#include "app/talmore.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "runtime/errors.h"
#include "runtime/halt_sequence.h"
#include "runtime/open_files.h"

namespace bramble {
namespace {

// The opening lines as plain text, one per line.
class TextOpeningLine final : public OpeningLine {
 public:
  void Show(const std::string& text, bool) override {
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b != std::string::npos) std::printf("%s\n", text.substr(b, e - b + 1).c_str());
    std::fflush(stdout);
  }
  void Clear() override {}
  void ClearScreen() override {}
};

// A program stop as plain text: the reason, then the program ends.
class TextStop final : public StopHandler {
 public:
  void Stop(std::string_view reason) override {
    std::fprintf(stderr, "Program Stop: %.*s\n", static_cast<int>(reason.size()), reason.data());
    std::exit(0);
  }
};

int Run() {
  PosixFileSystem fs;
  SystemClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine(fs, clock, errors, open_files);
  HaltSequence halt(fs, clock, open_files);
  halt.set_release([&] { engine.CloseAfterHalt(); });
  errors.set_halt_handler(&halt);
  TextStop stop;
  errors.set_stop_handler(&stop);

  Checkbook cb(engine);
  TextOpeningLine line;
  TALMORE(cb, line, [] { std::printf("All data files are open.\n"); });
  engine.CloseAll();
  return 0;
}

}  // namespace
}  // namespace bramble

int main() { return bramble::Run(); }
