#ifndef BRAMBLE_FILEENGINE_DATA_FILE_H_
#define BRAMBLE_FILEENGINE_DATA_FILE_H_

// The file object and key objects through which procedures name a data
// file or one of its keys: each carries its control block (the in-memory
// mirror of the file's header and the state of its sequence) and the
// file's single record buffer. The operations on them are FileEngine's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "fileengine/data_file_header.h"
#include "fileengine/key_node.h"
#include "fileengine/key_value.h"
#include "fileengine/node_cache.h"
#include "fileengine/rank_aid.h"
#include "platform/file_system.h"

namespace bramble {

class DataFile;

// Key control block.
class Key {
 public:
  Key(DataFile* file, const KeyDecl* decl, int number);

  DataFile& file() const { return *file_; }
  const KeyDecl& decl() const { return *decl_; }
  int number() const { return number_; }           // within its file, from 1
  uint16_t length() const { return length_; }      // key value length
  size_t entry_size() const { return length_ + 4u; }
  uint8_t capacity() const { return NodeCapacity(entry_size()); }
  bool stores_nulls() const { return decl_->flags & key_flag::kNulls; }
  bool unique() const { return !(decl_->flags & key_flag::kDuplicates); }
  bool is_open() const { return handle != nullptr; }

  std::string path;               // key file path
  std::unique_ptr<File> handle;   // open key file, or null
  KeyFileHeader header;           // root, counts, last leaf, depth ...
  Node root;                      // copy of the root node
  bool header_dirty = false;      // header changed and not yet written (stream mode)

  // Search hint: the leaf where the last unsuccessful exact search of
  // hint_value stopped; valid until the tree changes.
  bool hint_valid = false;
  uint32_t hint_leaf = 0;
  KeyValue hint_value;

  KeyValue saved_value;           // key value of the file's current record
  bool saved_null = true;         // ... which has no entry (a null value)
  KeyValue pos_value;             // sequence position: key value ...
  uint32_t pos_record = 0;        // ... and record number of the entry

  // Working storage of one ADD, PUT or search, so that they need no heap
  // allocation once a value of this key has been built; it holds nothing
  // between operations (ADD and PUT swap it with saved_value).
  KeyValue work_value;
  bool work_null = false;         // work_value is a null value not stored
  bool work_changed = false;      // PUT: the value differs from saved_value

  NodeCache node_cache;           // recently used and (stream mode) changed nodes

  // Rank aid, in memory only (fileengine/rank_aid.h): built by CACHE of
  // the key or on first use, kept in step by every node the tree writes,
  // and dropped whenever the tree is replaced or restored under it
  // (opening the key file, BUILD, ROLLBACK, closing, emptying the tree).
  RankAid rank_aid;
  void DropRankAid() { rank_aid.Drop(); }

 private:
  DataFile* file_;
  const KeyDecl* decl_;
  int number_;
  uint16_t length_;
};

// State flags of a file's sequence.
struct SequenceFlags {
  bool bof = true;
  bool eof = true;
  bool at_start = false;
  bool positioned_next = false;
  bool positioned_prev = false;
  bool reseek = false;
  bool current_valid = false;
};

enum class LastOp : uint8_t {
  kNone = 0, kSet = 1, kGet = 2, kNext = 3, kPrevious = 4, kAdd = 5, kPut = 6, kDelete = 7,
  kSkip = 18, kRollback = 99
};

// A window of consecutive record slots held in memory.
struct RecordWindow {
  std::vector<uint8_t> slots;  // (last - first + 1) * slot length bytes
  uint32_t first = 0;          // first record number held, 0 when empty
  uint32_t last = 0;
  bool Holds(uint32_t n) const { return first != 0 && n >= first && n <= last; }
  // The read-ahead window of NEXT in physical order beside the cache: the
  // block of slots from the one it last read from disk. Both are dropped
  // together, and every write of a slot updates both.
  struct Ahead {
    std::vector<uint8_t> slots;
    uint32_t first = 0, last = 0;
    bool Holds(uint32_t n) const { return first != 0 && n >= first && n <= last; }
  } ahead;
};

// File control block and record buffer.
class DataFile {
 public:
  // `name` overrides the declared name (tests and tools use other names).
  explicit DataFile(const FileDecl& decl, std::string name = "");
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  const FileDecl& decl() const { return *decl_; }
  const std::string& name() const { return name_; }      // as declared, e.g. ZEPHTRAN.DAT
  uint8_t* record() { return record_.data(); }             // the record buffer
  const uint8_t* record() const { return record_.data(); }
  size_t record_length() const { return record_.size(); }
  int key_count() const { return static_cast<int>(keys_.size()); }
  Key& key(int number) { return *keys_[static_cast<size_t>(number - 1)]; }  // from 1
  bool is_open() const { return open_mode != 0; }
  bool read_only() const { return open_mode & 0x80; }
  uint32_t live_records() const { return header.record_count - header.deleted_count; }

  // Control block, filled by OPEN.
  std::string path;                  // full path of the data file
  std::unique_ptr<File> handle;      // open data file
  DataFileHeader header;             // mirror of the on-disk header
  uint8_t open_mode = 0;             // 0 closed, 1 this program alone, 0x81 read-only
  bool auto_flush = true;            // cleared by STREAM
  LastOp last_op = LastOp::kNone;
  SequenceFlags flags;
  uint8_t sequence_kind = 0;         // 0 none, 1 physical order, 2 key order
  Key* sequence_key = nullptr;       // key of a key-order sequence
  uint32_t sequence_pointer = 0;     // physical order: record number
  uint32_t current = 0;              // record last read or written (POINTER)
  std::array<uint8_t, kSlotPrefixSize> current_prefix{};
  // Key-order position: copy of the leaf and the entry index in it.
  Node leaf;
  int leaf_index = 0;
  // Record cache: the window CACHE loads.
  RecordWindow cache;

 private:
  const FileDecl* decl_;
  std::string name_;
  std::vector<uint8_t> record_;
  std::vector<std::unique_ptr<Key>> keys_;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_DATA_FILE_H_
