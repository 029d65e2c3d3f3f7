/*
 * Turns a unit number into a pointer to its bytes, either straight into the caller's span after a
 * bounds check, or through a cache where the block number alone picks the slot, so a new block
 * evicts whatever shared it.
 */
#include "tools/unit_reader.h"

#include <algorithm>

#include "tools/format_reader.h"

namespace bramble::dbtools {

UnitReader::UnitReader(std::span<const uint8_t> bytes, uint64_t base, size_t unit)
    : memory_(bytes), base_(base), unit_(unit) {}

UnitReader::UnitReader(File& file, uint64_t base, size_t unit, size_t units_per_block, size_t blocks)
    : file_(&file), base_(base), unit_(unit), per_block_(std::max<size_t>(1, units_per_block)),
      blocks_(std::max<size_t>(1, blocks)) {}

const uint8_t* UnitReader::Unit(uint64_t n) {
  if (!file_) {
    const uint64_t at = base_ + n * unit_;
    // Subtracting after the first test avoids an overflow in at + unit_; with 100 bytes and units
    // of 16, offset 84 passes and 85 fails.
    if (at > memory_.size() || memory_.size() - at < unit_) {
      error_ = dos::kReadFault;
      return nullptr;
    }
    return memory_.data() + at;
  }
  const uint64_t number = n / per_block_;
  const size_t index = static_cast<size_t>(n % per_block_);
  Block& b = blocks_[number % blocks_.size()];
  if (b.number != number || index < b.first || index >= b.first + b.count) {
    const bool near = last_missed_ != UINT64_MAX && number + 1 >= last_missed_ && number <= last_missed_ + 1;
    last_missed_ = number;
    // Emptied before its bytes are overwritten, so that after a failed read no later call takes
    // them for a held block.
    b.number = UINT64_MAX;
    b.first = near ? 0 : index;
    b.bytes.resize((near ? per_block_ : 1) * unit_);
    size_t got = 0;
    if (int rc = ReadFully(*file_, base_ + (number * per_block_ + b.first) * unit_, b.bytes.data(), b.bytes.size(), &got);
        rc != 0) {
      error_ = rc;
      return nullptr;
    }
    b.count = got / unit_;  // the last block of the file may be short
    b.number = number;
    if (index >= b.first + b.count) {
      error_ = dos::kReadFault;
      return nullptr;
    }
  }
  return b.bytes.data() + (index - b.first) * unit_;
}

}  // namespace bramble::dbtools
