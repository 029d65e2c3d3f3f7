/*
 * Counts the entries under each node of a key's tree, so that one climb to the root gives a leaf's
 * place in key order. Start, Note and Finish build the counts from raw pages, in that order, and
 * Finish alone turns the aid on. After that Written carries each change up the parent fields;
 * MarkLeaf must come before the first Written of a new leaf, or its own entries are not counted.
 */
#include "fileengine/rank_aid.h"

#include "fileengine/byte_order.h"

namespace bramble {
namespace {

constexpr int kMaxDepth = 64;  // deeper than any tree of 32-bit node numbers

}  // namespace

void RankAid::Drop() {
  valid_ = false;
  std::vector<Slot>().swap(nodes_);
  std::vector<uint32_t>().swap(next_);
  std::vector<uint32_t>().swap(first_);
  std::vector<uint8_t>().swap(own_);
}

void RankAid::Start(uint32_t nodes) {
  Drop();
  nodes_.assign(size_t{nodes} + 1, Slot{});
  next_.assign(size_t{nodes} + 1, 0);
  first_.assign(size_t{nodes} + 1, 0);
  own_.assign(size_t{nodes} + 1, 0);
}

void RankAid::Note(uint32_t number, const uint8_t* page) {
  if (number >= nodes_.size()) return;
  own_[number] = page[0];
  next_[number] = GetU32(page + 1);
  first_[number] = GetU32(page + kNodeHeaderSize);
  nodes_[number].prev = GetU32(page + 5);
  nodes_[number].parent = GetU32(page + 9);
}

void RankAid::Finish(const KeyFileHeader& header) {
  // Each early return below leaves the aid invalid, so counts only partly added up give no ranks.
  valid_ = false;
  const size_t size = nodes_.size();
  uint32_t first_leaf = header.root;
  for (int d = 1; d < header.depth; ++d) {
    if (first_leaf >= size || own_[first_leaf] == 0) return;
    first_leaf = first_[first_leaf];
  }
  // The leaf chain, each leaf once, each naming the one before it.
  std::vector<uint32_t> level;
  for (uint32_t at = first_leaf; at != 0; at = next_[at]) {
    if (at >= size || nodes_[at].leaf || nodes_[at].prev != (level.empty() ? 0 : level.back())) return;
    nodes_[at].leaf = true;
    nodes_[at].count = own_[at];
    level.push_back(at);
  }
  // Each level above: the parents of the level below, in its order, each
  // a run of as many children as it has entries.
  std::vector<uint16_t> children(size, 0);
  for (int d = 1; d < header.depth; ++d) {
    std::vector<uint32_t> up;
    for (uint32_t x : level) {
      const uint32_t p = nodes_[x].parent;
      if (p == 0 || p >= size || nodes_[p].leaf) return;
      if (up.empty() || up.back() != p) {
        // A parent that has children already but is not the last one in the row has its children
        // split into two runs, which no sound tree shows.
        if (children[p] != 0 || nodes_[p].prev != (up.empty() ? 0 : up.back())) return;
        up.push_back(p);
      }
      ++children[p];
      nodes_[p].count += nodes_[x].count;
    }
    for (uint32_t p : up)
      if (children[p] != own_[p]) return;
    level.swap(up);
  }
  if (level.size() != 1 || level[0] != header.root || nodes_[header.root].parent != 0 ||
      nodes_[header.root].count != header.entries)
    return;
  std::vector<uint32_t>().swap(next_);
  std::vector<uint32_t>().swap(first_);
  std::vector<uint8_t>().swap(own_);
  valid_ = true;
}

void RankAid::MarkLeaf(uint32_t number) {
  if (!valid_) return;
  if (number >= nodes_.size()) nodes_.resize(size_t{number} + 1);
  nodes_[number].leaf = true;
}

void RankAid::AddUp(uint32_t p, int64_t d) {
  for (int steps = 0; p != 0 && d != 0; p = nodes_[p].parent) {
    if (p >= nodes_.size() || ++steps > kMaxDepth) {
      Drop();  // parent fields that go round in a circle: no aid
      return;
    }
    nodes_[p].count = static_cast<uint32_t>(nodes_[p].count + d);
  }
}

void RankAid::Written(const Node& n) {
  if (!valid_) return;
  if (n.number >= nodes_.size()) nodes_.resize(size_t{n.number} + 1);
  Slot& s = nodes_[n.number];
  const uint32_t count = s.leaf ? n.count() : s.count;  // an inner node's count follows its children
  const uint32_t old_count = s.count, old_parent = s.parent, parent = n.parent();
  s.count = count;
  s.parent = parent;
  s.prev = n.prev();
  // A leaf going from 10 to 12 entries under the same parent adds 2 to each ancestor; under a new
  // parent the old ancestors lose 10 and the new ones gain 12.
  if (parent == old_parent) {
    AddUp(parent, int64_t{count} - old_count);
  } else {
    AddUp(old_parent, -int64_t{old_count});
    // The first walk may have dropped the aid and emptied nodes_, so the second must not start
    // then.
    if (valid_) AddUp(parent, count);
  }
}

bool RankAid::EntriesBefore(uint32_t leaf, const KeyFileHeader& header, uint32_t* before) const {
  if (!valid_) return false;
  const size_t size = nodes_.size();
  uint32_t sum = 0, x = leaf;
  for (int d = 1; d < header.depth; ++d) {
    if (x >= size) return false;
    const uint32_t p = nodes_[x].parent;
    if (p == 0) return false;
    int steps = 0;
    // Only siblings under the same parent count here; nodes before them are covered one level up.
    // With earlier siblings of 10 and 12 entries, and 40 under the node before the parent, a tree
    // of depth 3 gives 62.
    for (uint32_t s = nodes_[x].prev; s != 0 && s < size && nodes_[s].parent == p; s = nodes_[s].prev) {
      if (++steps > 255) return false;  // more siblings than a node has entries
      sum += nodes_[s].count;
    }
    x = p;
  }
  if (x != header.root) return false;
  *before = sum;
  return true;
}

}  // namespace bramble
