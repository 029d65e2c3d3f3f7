#ifndef BRAMBLE_FILEENGINE_RANK_AID_H_
#define BRAMBLE_FILEENGINE_RANK_AID_H_

// The rank aid of a key, in memory only: for every node of the tree the
// number of entries stored under it, with its parent and its previous
// node on the same level, so that the rank of an entry and the n-th entry
// cost one path from the root to a leaf instead of a walk along the leaf
// chain. Nothing of it is ever written.
//
// Invariant (kept by Written for every node the tree writes, in any
// order): a node's count is its own entries for a leaf, plus the counts
// of every node whose parent field, as last written, names it. So when
// the tree is sound, the root's count is the key's entry count and an
// inner node's count is the number of entries below it.

#include <cstdint>
#include <vector>

#include "fileengine/key_node.h"

namespace bramble {

class RankAid {
 public:
  bool valid() const { return valid_; }
  // Forgets everything (the tree was replaced or restored under it).
  void Drop();

  // Building: Start, then Note for every node of the file (its page),
  // then Finish, which goes down from the root along first entries to the
  // first leaf, follows the leaf chain and adds the counts up level by
  // level. The aid
  // becomes valid only when the chain and the parent fields describe a
  // tree of header.depth levels under header.root holding header.entries
  // entries, each node of a level named by as many children as it has
  // entries; anything else leaves it invalid.
  void Start(uint32_t nodes);
  void Note(uint32_t number, const uint8_t* page);
  void Finish(const KeyFileHeader& header);

  // A node that is about to be written for the first time is a leaf.
  void MarkLeaf(uint32_t number);
  // The tree wrote node n: its count, parent and previous node change.
  void Written(const Node& n);

  // Entries stored under node n (0 for a node it does not know).
  uint32_t count(uint32_t n) const { return n < nodes_.size() ? nodes_[n].count : 0; }
  uint32_t parent(uint32_t n) const { return n < nodes_.size() ? nodes_[n].parent : 0; }
  // The number of entries before the first entry of `leaf` in key order,
  // from the counts of the nodes before it and its ancestors on each
  // level. False when the path up from the leaf does not end at the root
  // after depth - 1 steps.
  bool EntriesBefore(uint32_t leaf, const KeyFileHeader& header, uint32_t* before) const;

  size_t memory_bytes() const { return nodes_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    uint32_t count = 0;   // entries under the node
    uint32_t parent = 0;  // as last written
    uint32_t prev = 0;    // previous node on the same level, as last written
    bool leaf = false;
  };
  // Adds d to the counts of p and of every node above it.
  void AddUp(uint32_t p, int64_t d);

  bool valid_ = false;
  std::vector<Slot> nodes_;  // by node number
  // While building: each node's next node, first entry's pointer and own
  // entry count.
  std::vector<uint32_t> next_, first_;
  std::vector<uint8_t> own_;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_RANK_AID_H_
