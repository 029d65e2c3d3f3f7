#ifndef BRAMBLE_FUZZ_DAMAGE_FUZZ_H_
#define BRAMBLE_FUZZ_DAMAGE_FUZZ_H_

// What the fuzz targets of damaged checkbook files share: a sound image to
// damage, the input read as damage to it, and a halt that unwinds back to
// the target instead of ending the process.
//
// The input is a list of 3-byte patches, each a little-endian offset (taken
// modulo the image's size) and a byte XORed into the image there; when its
// length leaves two bytes over, they are a cut: the image is shortened to
// that many bytes (modulo its size + 1). So every input is a damage of a
// sound file, and the fuzzer explores around real structure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "errorstate/errors.h"
#include "errorstate/open_files.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace bramble::fuzz {

struct Halted {
  int code;
};

class UnwindingHalt final : public HaltHandler {
 public:
  [[noreturn]] void Halt(int code, const std::string&, const IoError&, const std::string&) override {
    throw Halted{code};
  }
};

// A file engine on a file system of the target's, whose halts unwind.
struct FuzzEngine {
  explicit FuzzEngine(FileSystem& fs) : engine(fs, clock, errors, open_files) { errors.set_halt_handler(&halt); }
  UnwindingHalt halt;
  FakeClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine;
};

// Applies the input's damage to bytes.
inline void Damage(const uint8_t* data, size_t size, std::vector<uint8_t>* bytes) {
  if (bytes->empty()) return;
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const size_t at = (size_t{data[i]} | size_t{data[i + 1]} << 8) % bytes->size();
    (*bytes)[at] ^= data[i + 2];
  }
  if (size - i == 2) bytes->resize((size_t{data[i]} | size_t{data[i + 1]} << 8) % (bytes->size() + 1));
}

}  // namespace bramble::fuzz

#endif  // BRAMBLE_FUZZ_DAMAGE_FUZZ_H_
