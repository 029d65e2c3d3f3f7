#ifndef BRAMBLE_BENCH_PROGRAM_ON_DISK_H_
#define BRAMBLE_BENCH_PROGRAM_ON_DISK_H_

// The real program on the headless screen, working on empty data files in
// a temporary directory of its own (the process works in it), removed
// again at the end. Keys come from a scripted keyboard; a halt ends the
// benchmark.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/program.h"
#include "bench/bench_program.h"
#include "platform/clock.h"
#include "platform/headless_display.h"
#include "platform/posix_file_system.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"

namespace bramble::bench {

class ProgramOnDisk {
 public:
  // program: the benchmark's name, for its failures. typed_ahead: see
  // ScriptedBenchKeyboard.
  ProgramOnDisk(const char* program, bool typed_ahead)
      : program_name_(program), display_(video_), keys_(typed_ahead), speaker_(clock_, nullptr), halt_(program) {
    std::string dir = "/tmp/bramble-" + std::string(program) + "-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) Fail("no temporary directory");
    dir_ = dir;
    if (chdir(dir_.c_str()) != 0) Fail("cannot enter " + dir_);
    speaker_.set_sound_on(false);
    program_ = std::make_unique<Program>(Devices{fs_, clock_, video_, display_, keys_, speaker_}, RunOptions());
    program_->errors.set_halt_handler(&halt_);
    for (DataFile* f : program_->cb.files()) {
      if (f != &program_->cb.DEF_FILE && program_->engine.CREATE(*f) != 0) Fail("CREATE " + f->name());
    }
  }
  ~ProgramOnDisk() {
    program_->engine.CloseAll();
    std::filesystem::remove_all(dir_);
  }
  ProgramOnDisk(const ProgramOnDisk&) = delete;
  ProgramOnDisk& operator=(const ProgramOnDisk&) = delete;

  Program& p() { return *program_; }
  ScriptedBenchKeyboard& keys() { return keys_; }
  Clock& clock() { return clock_; }
  const std::string& dir() const { return dir_; }

  // ADD of the record in f's buffer; a failure ends the benchmark.
  void Added(DataFile& f) {
    program_->engine.ADD(f);
    if (program_->engine.ERRORCODE() != 0) Fail("ADD " + f.name() + ": " + program_->engine.ERROR());
  }
  [[noreturn]] void Fail(const std::string& what) const { bench::Fail(program_name_, what); }

 private:
  const char* program_name_;
  PosixFileSystem fs_;
  FakeClock clock_;
  VideoBuffer video_;
  HeadlessDisplay display_;
  ScriptedBenchKeyboard keys_;
  Speaker speaker_;
  FailingHalt halt_;
  std::string dir_;
  std::unique_ptr<Program> program_;
};

}  // namespace bramble::bench

#endif  // BRAMBLE_BENCH_PROGRAM_ON_DISK_H_
