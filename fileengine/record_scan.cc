// FindRecord: the live records of a data file read in record order, many
// slots to a read, for searches that no key serves.

#include <cstring>

#include "fileengine/file_engine.h"

namespace bramble {

// Puts each live record into file.record() and lets matches judge it there. On the first hit the
// prefix, the current number and the saved key values are set as well, so that PUT and DELETE can
// work on the record found.
bool FileEngine::FindRecord(DataFile& file, const std::function<bool()>& matches) {
  errors_.Clear();
  EnsureOpen(file, "ERROR IN NEXT");
  const size_t slot = file.header.slot_length;
  const uint32_t count = file.header.record_count;
  const uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, kCopyBlock / slot));
  std::vector<uint8_t> block(static_cast<size_t>(std::min(per_block, count)) * slot);
  // With 250 records and 100 slots to a block, the reads start at 1, 101 and 201 and take 100, 100
  // and 50 slots.
  for (uint32_t first = 1; first <= count; first += per_block) {
    const uint32_t n = std::min(per_block, count - first + 1);
    size_t got = 0;
    if (ReadRaw(*file.handle, SlotOffset(file, first), block.data(), n * slot, &got) != 0) {
      errors_.NoteDos(fs_.LastError());
      Fatal(file, fs_.LastError().dos, "ERROR IN NEXT");
    }
    if (got != n * slot) Fatal(file, err::kInvalidDataFile, "ERROR IN NEXT");
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* p = &block[static_cast<size_t>(i) * slot];
      if (p[0] & slot_status::kDeleted) continue;
      std::memcpy(file.record(), p + kSlotPrefixSize, slot - kSlotPrefixSize);
      if (!matches()) continue;
      std::memcpy(file.current_prefix.data(), p, kSlotPrefixSize);
      file.current = first + i;
      file.flags.current_valid = true;
      RebuildSavedValues(file);
      return true;
    }
  }
  return false;
}

}  // namespace bramble
