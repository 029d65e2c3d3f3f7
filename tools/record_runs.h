#ifndef BRAMBLE_TOOLS_RECORD_RUNS_H_
#define BRAMBLE_TOOLS_RECORD_RUNS_H_

// Fixed-size byte records gathered in memory and, past a memory limit, in
// runs written to a temporary file; read back either in the order added or
// in ascending byte order (each run sorted before it is written, then the
// runs merged). The memory held is the limit plus a reading buffer, however
// many records pass through.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tools/scratch_files.h"

namespace bramble::dbtools {

class RecordRuns {
 public:
  enum class Order { kAsAdded, kSorted };

  // space: where runs go; nullptr keeps every record in memory. memory: the
  // bytes of records held before a run is written (at least one record).
  RecordRuns(ScratchSpace* space, size_t record_size, size_t memory, Order order);
  ~RecordRuns();
  RecordRuns(const RecordRuns&) = delete;
  RecordRuns& operator=(const RecordRuns&) = delete;

  // Adds a record of record_size bytes. False when a run could not be
  // written (error() tells why); nothing is added from then on.
  bool Add(const uint8_t* record);
  // Ends the adding (on the first call) and starts reading at the first
  // record; a later call starts again. False when the last run could not
  // be written or a read failed.
  bool StartReading();
  // The next record (valid until the next call), or nullptr at the end or
  // after a failed read (error() is then set).
  const uint8_t* Next();

  // 0, or the DOS error of the first failed creation, write or read of the
  // temporary file.
  int error() const { return error_; }
  uint64_t count() const { return count_; }
  size_t record_size() const { return size_; }
  // Runs written to the temporary file so far.
  size_t runs_written() const { return runs_.size(); }

  class Store;  // the records held in memory

 private:
  struct Cursor {
    uint64_t next = 0;       // file offset of the next record not yet read
    uint64_t remaining = 0;  // records not yet read from the file
    std::vector<uint8_t> buffer;
    size_t at = 0;           // offset of the current record in buffer
    size_t per_read = 1;     // records per read
  };

  bool WriteRun();
  bool Refill(Cursor& c);
  const uint8_t* Head(size_t cursor) const;
  const uint8_t* NextMerged();

  ScratchSpace* space_;
  size_t size_;     // bytes of a record
  size_t stride_;   // bytes a record takes in memory and in the file
  size_t memory_;
  Order order_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<ScratchFile> file_;
  std::vector<std::pair<uint64_t, uint64_t>> runs_;  // offset and record count
  uint64_t file_end_ = 0;
  uint64_t count_ = 0;
  int error_ = 0;
  bool reading_ = false;
  size_t memory_at_ = 0;  // next record of the store when nothing was written
  std::vector<Cursor> cursors_;
  std::vector<size_t> heap_;  // cursors with records left, least head first
  bool pending_ = false;      // heap_.back() is the cursor of the record handed out last
};

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_RECORD_RUNS_H_
