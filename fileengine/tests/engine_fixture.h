#ifndef BRAMBLE_FILEENGINE_TESTS_ENGINE_FIXTURE_H_
#define BRAMBLE_FILEENGINE_TESTS_ENGINE_FIXTURE_H_

// A file engine over an in-memory file system, with a halt that throws
// so that tests can see fatal errors.

#include <string>

#include <gtest/gtest.h>

#include "fileengine/file_engine.h"
#include "platform/fake_file_system.h"

namespace bramble {

struct Halted {
  int code;
  std::string context;
};

class ThrowingHalt final : public HaltHandler {
 public:
  [[noreturn]] void Halt(int code, const std::string& context, const IoError&, const std::string&) override {
    throw Halted{code, context};
  }
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine(fs, clock, errors, open_files) { errors.set_halt_handler(&halt); }

  // Runs f and returns the halt it raised (code -1 when none).
  template <typename F>
  Halted HaltOf(F f) {
    try {
      f();
    } catch (const Halted& h) {
      return h;
    }
    return Halted{-1, ""};
  }

  FakeFileSystem fs;
  FakeClock clock;
  Errors errors;
  OpenFiles open_files;
  ThrowingHalt halt;
  FileEngine engine;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_TESTS_ENGINE_FIXTURE_H_
