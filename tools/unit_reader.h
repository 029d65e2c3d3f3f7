#ifndef BRAMBLE_TOOLS_UNIT_READER_H_
#define BRAMBLE_TOOLS_UNIT_READER_H_

// Random reads of fixed-size units of a file (the slots of a data file, the
// pages of a key file), either through a small cache of blocks of
// consecutive units, so that memory stays the same whatever the file's
// size, or from bytes already in memory. A miss reads the one unit asked
// for, or its whole block when the block or a neighbour of it was missed
// just before: reads that wander stay small, reads that keep to one part
// of the file come in blocks.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/file_system.h"

namespace bramble::dbtools {

class UnitReader {
 public:
  // Units of `unit` bytes starting at offset `base` of bytes in memory.
  UnitReader(std::span<const uint8_t> bytes, uint64_t base, size_t unit);
  // The same of a file, read in blocks of units_per_block units, of which
  // the last `blocks` read are kept.
  UnitReader(File& file, uint64_t base, size_t unit, size_t units_per_block, size_t blocks);

  // Unit n (from 0), which the caller knows to lie wholly inside the file.
  // The bytes stay valid until the next call. nullptr when the read fails
  // or the file ends before the unit (error() then tells the DOS error).
  const uint8_t* Unit(uint64_t n);
  int error() const { return error_; }

 private:
  struct Block {
    uint64_t number = UINT64_MAX;  // UINT64_MAX: nothing read into it
    size_t first = 0;              // the units held: first .. first + count - 1 of the block
    size_t count = 0;
    std::vector<uint8_t> bytes;
  };

  std::span<const uint8_t> memory_;
  File* file_ = nullptr;
  uint64_t base_;
  size_t unit_;
  size_t per_block_ = 1;
  std::vector<Block> blocks_;  // block b is kept in blocks_[b % size]
  uint64_t last_missed_ = UINT64_MAX;  // block of the last miss
  int error_ = 0;
};

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_UNIT_READER_H_
