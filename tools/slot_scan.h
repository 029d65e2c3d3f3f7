#ifndef BRAMBLE_TOOLS_SLOT_SCAN_H_
#define BRAMBLE_TOOLS_SLOT_SCAN_H_

// The check of a data file's record slots, read from the file in one pass
// after a walk of its deleted chain, and the key entries its live records
// need, gathered in sorted runs for the check of each key file. The memory
// held is the given limit plus a few blocks of slots, whatever the file's
// size.
//
// A sound file satisfies:
//   1. Its size is the data offset plus the record count times the slot
//      length.
//   2. Every slot's status is added (possibly changed or held) or deleted,
//      with no unknown bits.
//   3. The deleted chain, from the header's head along the slots' links,
//      ends at 0 after visiting every deleted slot once and no other, and
//      its length is the header's deleted count.
//   4. The header's first and last live records are the lowest and highest
//      live slots (0 when none).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/findings.h"
#include "tools/format_reader.h"
#include "tools/key_tree_walk.h"
#include "tools/record_runs.h"
#include "tools/scratch_files.h"

namespace bramble::dbtools {

// Why a scan could not be finished: the DOS error of a failed read of the
// data file, or of a failed creation, write or read of a temporary file.
struct ScanFailure {
  int data_file = 0;
  int scratch = 0;
  bool any() const { return data_file != 0 || scratch != 0; }
};

class SlotScan {
 public:
  // file: the parsed head of the data file open as handle. space: where
  // runs go (nullptr: all in memory); memory: the bytes of runs held at once.
  SlotScan(const DataFile& file, File& handle, ScratchSpace* space, size_t memory);
  ~SlotScan();

  // Adds the findings on the slots, then one per key whose entries cannot
  // be built from a record, to *f.
  ScanFailure Run(Findings* f);

  // After Run: the entries key k (from 0) needs, in key order, or nullptr
  // when they cannot be built. The source is good for one reading; when it
  // ends early, failure() tells why.
  PairSource* Expected(size_t k);
  // The DOS error that ended the reading of Expected(k) early, or 0.
  int Failure(size_t k) const;
  // Gives back the memory of key k's entries.
  void Release(size_t k);

 private:
  class RunsSource;

  ScanFailure WalkChain(RecordRuns* members, Findings* chain);
  uint32_t CycleStart(uint32_t head, ScanFailure* failure);

  const DataFile& file_;
  File& handle_;
  ScratchSpace* space_;
  size_t share_;  // memory of each of the runs held at once
  uint32_t slots_;
  std::vector<std::unique_ptr<RunsSource>> expected_;  // per key; nullptr when not built
};

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_SLOT_SCAN_H_
