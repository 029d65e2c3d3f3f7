#ifndef BRAMBLE_FILEENGINE_UNDO_SIMULATION_H_
#define BRAMBLE_FILEENGINE_UNDO_SIMULATION_H_

// The undo of before-image records worked out in memory for one file, to
// tell whether it would leave the file as it is. ROLLBACK uses it for
// records whose log entry is missing: records of a batch whose writes were
// never made undo to exactly what is on disk, while records of writes that
// were made change something.
//
// Records are applied as ROLLBACK applies them, newest first: a restore
// puts its saved bytes at its position (a file shorter than that position
// grows with zeros), a cut (an append undone) shortens the file to its
// position and never lengthens it. Only the bytes within the file's
// present length are kept; those beyond it matter through the length
// alone, which must come back to the present one.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>

namespace bramble {

class UndoSimulation {
 public:
  // read(at, buf, n) reads n bytes of the file as it is (never past its
  // end) and returns false when it cannot.
  using Reader = std::function<bool(uint64_t at, uint8_t* buf, size_t n)>;
  UndoSimulation(Reader read, uint64_t size);

  // Returns false when the file cannot be read.
  bool Restore(uint64_t position, const uint8_t* bytes, size_t n);
  void Cut(uint64_t position);
  // True when everything applied so far leaves the file as it is.
  bool unchanged() const { return size_ == disk_size_ && differing_ == 0 && readable_; }

 private:
  static constexpr size_t kPage = 4096;
  struct Page {
    std::array<uint8_t, kPage> disk;   // the file's bytes
    std::array<uint8_t, kPage> value;  // where `set`: what the undo put there
    std::bitset<kPage> set;
  };
  Page* PageAt(uint64_t number);
  void Set(uint64_t at, uint8_t value);

  Reader read_;
  uint64_t disk_size_;
  uint64_t size_;          // the file's length as the undo leaves it
  uint64_t differing_ = 0; // set bytes that differ from the file's
  bool readable_ = true;
  std::map<uint64_t, Page> pages_;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_UNDO_SIMULATION_H_
