#include "tools/unit_reader.h"

#include <algorithm>

namespace bramble::dbtools {

UnitReader::UnitReader(std::span<const uint8_t> bytes, uint64_t base, size_t unit)
    : memory_(bytes), base_(base), unit_(unit) {}

UnitReader::UnitReader(File& file, uint64_t base, size_t unit, size_t units_per_block, size_t blocks)
    : file_(&file), base_(base), unit_(unit), per_block_(std::max<size_t>(1, units_per_block)),
      blocks_(std::max<size_t>(1, blocks)) {}

const uint8_t* UnitReader::Unit(uint64_t n) {
  if (!file_) {
    const uint64_t at = base_ + n * unit_;
    if (at > memory_.size() || memory_.size() - at < unit_) {
      error_ = dos::kReadFault;
      return nullptr;
    }
    return memory_.data() + at;
  }
  const uint64_t number = n / per_block_;
  Block& b = blocks_[number % blocks_.size()];
  if (b.number != number) {
    b.number = UINT64_MAX;
    b.bytes.resize(per_block_ * unit_);
    // A read may come back short; only the end of the file ends the block.
    const uint64_t offset = base_ + number * per_block_ * unit_;
    size_t done = 0;
    while (done < b.bytes.size()) {
      size_t got = 0;
      if (int rc = file_->ReadAt(offset + done, b.bytes.data() + done, b.bytes.size() - done, &got); rc != 0) {
        error_ = rc;
        return nullptr;
      }
      if (got == 0) break;
      done += got;
    }
    b.bytes.resize(done);
    b.number = number;
  }
  const size_t at = static_cast<size_t>(n % per_block_) * unit_;
  if (b.bytes.size() < at + unit_) {
    error_ = dos::kReadFault;
    return nullptr;
  }
  return b.bytes.data() + at;
}

}  // namespace bramble::dbtools
