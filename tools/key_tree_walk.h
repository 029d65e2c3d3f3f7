#ifndef BRAMBLE_TOOLS_KEY_TREE_WALK_H_
#define BRAMBLE_TOOLS_KEY_TREE_WALK_H_

// The walk of a key file's tree by the check, in memory that does not grow
// with the tree (the checks themselves are listed in key_tree_check.h).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/findings.h"
#include "tools/format_reader.h"
#include "tools/record_runs.h"
#include "tools/scratch_files.h"
#include "tools/unit_reader.h"

namespace bramble::dbtools {

// A (key value, record number) pair seen through, valid until the next
// pair is asked for.
struct PairRef {
  std::span<const uint8_t> value;
  uint32_t record = 0;
};

// Pairs in the order of KeyPair, one at a time.
class PairSource {
 public:
  virtual ~PairSource() = default;
  // The next pair; false at the end (or when the source failed, which its
  // owner then tells).
  virtual bool Next(PairRef* pair) = 0;
  // Starts again at the first pair; false when the source failed.
  virtual bool Restart() = 0;
};

// A key file as the check reads it: its size, its first page (or as much
// of it as the file holds) and its pages of 512 bytes.
struct KeyFileView {
  uint64_t size = 0;
  std::span<const uint8_t> head;
  UnitReader* pages = nullptr;
};

// What the check may use to sort the entries of the leaves: temporary
// files (none: everything stays in memory) and the bytes held before a run
// is written.
struct SortRoom {
  ScratchSpace* space = nullptr;
  size_t memory = 0;
};

// Why a check of a key file could not be finished: the DOS error of a
// failed read of the key file, or of a failed creation, write or read of a
// temporary file. The findings are then incomplete.
struct KeyCheckFailure {
  int key_file = 0;
  int scratch = 0;
  bool any() const { return key_file != 0 || scratch != 0; }
};

// Three-way comparison in the order of KeyPair.
int ComparePairs(const PairRef& a, const PairRef& b);
// "record N key \"VALUE\"", for findings.
std::string PairText(const PairRef& p);

// The tree level by level from the root, each level in key order. What a
// node's referrer says of it (its parent, the inner key) travels with it in
// a queue of visits, the next level's queue filled while one is read. The
// leaves' entries are checked in chain order as they come. While they come
// in key order they are also compared at once with the entries the live
// records need (`merge`); for leaves out of order the entries can instead
// be collected into a sort (`collect`).
class KeyTreeWalk {
 public:
  // merge: the entries the live records need, compared with the leaves
  // while they come in key order; collect: gather the leaves' entries in a
  // sort. The walk adds its findings to *findings.
  KeyTreeWalk(const KeyDesc& key, const KeyFileView& file, const KeyHeader& header, const SortRoom& room,
              PairSource* merge, bool collect, Findings* findings);
  ~KeyTreeWalk();

  // False when a read failed (failure() tells which).
  bool Run();

  uint64_t leaf_entries() const { return leaf_entries_; }
  uint32_t first_record() const { return first_record_; }
  uint32_t last_record() const { return last_record_; }
  uint32_t last_leaf() const { return last_leaf_; }
  // True when a node of the tree could not be read, so part of it is lost.
  bool lost() const { return lost_; }
  // Findings on the order of the leaf chain, which follow the walk's.
  const Findings& order_findings() const { return order_; }
  // True when the leaves' entries did not come in key order, so that the
  // comparison made while walking does not hold.
  bool disordered() const { return disordered_; }
  // The comparison made while walking: a line per entry missing or
  // matching no live record, and their counts.
  const Findings& compared() const { return compared_; }
  uint64_t missing() const { return missing_; }
  uint64_t extra() const { return extra_; }
  // The collected entries in key order; reading may start once Run is done.
  RecordRuns* actual() { return actual_.get(); }
  const KeyCheckFailure& failure() const { return failure_; }

 private:
  // What the check of a level's links needs of a node.
  struct Linked {
    uint32_t number, next, previous;
  };

  std::unique_ptr<RecordRuns> Queue() const;
  bool AddVisit(RecordRuns& queue, uint32_t node, uint32_t parent, const uint8_t* key);
  // Reads the node of a visit and checks what concerns it alone; *page
  // gets its bytes. False when it cannot be read (or the read failed).
  bool Read(const uint8_t* visit, bool leaf_level, const uint8_t** page);
  void CheckLink(const Linked& n, const Linked& m, Findings* links);
  void Leaf(const uint8_t* page, uint32_t number);
  // Compares the next entry of the leaves, which is greater than those
  // before it, with the entries wanted; with nullptr, ends the comparison.
  void Merge(const PairRef* had);
  bool Scratch(const RecordRuns& runs) {
    failure_.scratch = runs.error();
    return false;
  }

  const KeyDesc& key_;
  const KeyFileView& file_;
  const KeyHeader& h_;
  SortRoom room_;
  Findings* f_;
  const size_t kl_, entry_size_;
  const uint64_t pages_;
  const size_t capacity_;
  const size_t visit_size_;  // node, parent, whether a key follows, the key
  std::vector<bool> seen_;
  Findings order_;
  PairSource* merge_;
  PairRef wanted_;
  bool more_wanted_ = false;
  bool disordered_ = false;
  Findings compared_;
  uint64_t missing_ = 0, extra_ = 0;
  std::unique_ptr<RecordRuns> actual_;  // value, then record number big-endian
  std::vector<uint8_t> previous_value_;
  uint32_t previous_record_ = 0;
  std::vector<uint8_t> pair_;
  uint64_t leaf_entries_ = 0;
  uint32_t first_record_ = 0, last_record_ = 0;
  uint32_t last_leaf_ = 0;
  bool lost_ = false;
  KeyCheckFailure failure_;
};

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_KEY_TREE_WALK_H_
