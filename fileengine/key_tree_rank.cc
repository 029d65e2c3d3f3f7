// The key tree: the rank of an entry and the n-th entry. Both go down one
// path of the tree over the rank aid's counts; where the aid cannot be
// built or does not fit the tree, they walk the leaf chain from the first
// leaf instead.

#include <algorithm>
#include <vector>

#include "fileengine/key_tree.h"

namespace bramble {

void KeyTree::PrepareRankAid() {
  // Only raw reads of the file and the copies held in memory: a tree left
  // half changed by an interrupted update (start-up caches keys before it
  // rolls back) gets no aid rather than a fatal error.
  RankAid& aid = key_.rank_aid;
  if (aid.valid() || key_.header.root == 0 || key_.header.root > key_.header.nodes) return;
  aid.Start(key_.header.nodes);
  constexpr uint32_t kRun = 1024;  // pages (512 kB) per read
  std::vector<uint8_t> pages(size_t{std::min(kRun, key_.header.nodes)} * kNodeSize);
  for (uint32_t first = 1; first <= key_.header.nodes; first += kRun) {
    const uint32_t count = std::min(kRun, key_.header.nodes - first + 1);
    if (!io_.ReadNodePages(key_, first, count, pages.data())) {
      aid.Drop();
      return;
    }
    for (uint32_t i = 0; i < count; ++i) aid.Note(first + i, &pages[size_t{i} * kNodeSize]);
  }
  // The root copy and the cached nodes stand for their pages, as GetNode
  // has them.
  if (key_.root.number == key_.header.root) aid.Note(key_.root.number, key_.root.bytes.data());
  key_.node_cache.ForEach([&](const Node& n) { aid.Note(n.number, n.bytes.data()); });
  aid.Finish(key_.header);
}

bool KeyTree::Nth(uint32_t n, EntryPos* pos) {
  if (n < 1) return false;
  PrepareRankAid();
  const RankAid& aid = key_.rank_aid;
  const KeyFileHeader& h = key_.header;
  if (aid.valid() && aid.count(h.root) == h.entries) {
    if (n > h.entries) return false;
    // Down from the root: in each node, the child whose entries hold the
    // n-th one.
    uint32_t at = h.root, left = n;
    bool sound = true;
    for (int level = h.depth; level > 1 && sound; --level) {
      const Node& node = View(at);
      int i = 0;
      for (; i < node.count(); ++i) {
        const uint32_t child = node.pointer(i, es_);
        if (aid.parent(child) != at) break;
        if (left <= aid.count(child)) {
          at = child;
          break;
        }
        left -= aid.count(child);
      }
      sound = i < node.count() && at == node.pointer(i, es_);
    }
    if (sound) {
      const Node& leaf = View(at);
      if (left <= leaf.count()) {
        pos->leaf = leaf;
        pos->index = static_cast<int>(left) - 1;
        return true;
      }
    }
  }
  // Along the leaf chain, as far as the file has nodes: empty leaves that
  // link in a circle would leave n as it is at every step.
  Node leaf = FirstLeaf();
  uint32_t steps = 0;
  for (;;) {
    if (n <= leaf.count()) {
      pos->leaf = leaf;
      pos->index = static_cast<int>(n) - 1;
      return true;
    }
    n -= leaf.count();
    if (leaf.next() == 0) return false;
    Step(&steps);
    leaf = Get(leaf.next());
  }
}

uint32_t KeyTree::RankOf(const uint8_t* value, uint32_t record) {
  EntryPos pos;
  if (!Find(value, record, true, false, &pos) || CompareEntry(pos.leaf, pos.index, value, record) != 0)
    return Rank(record);
  PrepareRankAid();
  const RankAid& aid = key_.rank_aid;
  uint32_t before = 0;
  if (aid.count(pos.leaf.number) != pos.leaf.count() || !aid.EntriesBefore(pos.leaf.number, key_.header, &before))
    return Rank(record);
  return before + static_cast<uint32_t>(pos.index) + 1;
}

uint32_t KeyTree::Rank(uint32_t record) {
  const Node* leaf = &FirstLeaf();
  uint32_t rank = 0, steps = 0;
  for (;;) {
    for (int i = 0; i < leaf->count(); ++i) {
      ++rank;
      if (leaf->pointer(i, es_) == record) return rank;
    }
    if (leaf->next() == 0) return 0;
    Step(&steps);
    leaf = &View(leaf->next());
  }
}

}  // namespace bramble
