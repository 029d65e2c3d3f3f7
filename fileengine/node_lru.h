#ifndef BRAMBLE_FILEENGINE_NODE_LRU_H_
#define BRAMBLE_FILEENGINE_NODE_LRU_H_

// Key-file nodes in memory, chained in order of use, with a lookup by node
// number: the storage under the node cache.
//
// Each entry's node lives in a page of its own, so its address never moves
// while the entry is in use, and a page passes from one chain to another
// without a copy; the chain runs through a flat array of links by entry
// index; an open-addressing table (linear probing, at most half full, no
// tombstones) maps node numbers to entries. A lookup is a multiply and a
// probe or two; using, adding or dropping a node moves no memory but
// links and table slots.

#include <cstdint>
#include <memory>
#include <vector>

#include "fileengine/key_node.h"

namespace bramble {

class NodeLru {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  size_t size() const { return size_; }
  // The entry holding node n (numbers from 1), or kNone.
  uint32_t Lookup(uint32_t n) const {
    if (table_.empty() || n == 0) return kNone;
    const size_t mask = table_.size() - 1;
    for (size_t i = Home(n);; i = (i + 1) & mask) {
      const Slot& s = table_[i];
      if (s.number == n) return s.entry;
      if (s.number == 0) return kNone;
    }
  }
  // A new entry for node n (not held yet) with `page` (whose number must be
  // n), the most recently used, its mark clear.
  uint32_t Insert(std::unique_ptr<Node> page);
  // Drops an entry and hands back its page.
  std::unique_ptr<Node> Remove(uint32_t at);
  void MoveToFront(uint32_t at) {
    if (head_ == at) return;
    Link& e = links_[at];
    if (e.prev != kNone || e.next != kNone || tail_ == at) Unlink(at);
    e.next = head_;
    e.prev = kNone;
    if (head_ != kNone) links_[head_].prev = at;
    head_ = at;
    if (tail_ == kNone) tail_ = at;
  }
  uint32_t oldest() const { return tail_; }  // kNone when empty

  Node& node(uint32_t at) { return *pages_[at]; }
  const Node& node(uint32_t at) const { return *pages_[at]; }
  bool changed(uint32_t at) const { return links_[at].changed; }
  void set_changed(uint32_t at, bool c) { links_[at].changed = c; }

  // Calls f(entry) for every entry, most recently used first.
  template <typename F>
  void ForEach(F f) const {
    for (uint32_t i = head_; i != kNone; i = links_[i].next) f(i);
  }
  // Drops every entry and gives the memory back.
  void Clear();

 private:
  struct Link {
    uint32_t prev = kNone;  // toward the most recently used
    uint32_t next = kNone;  // toward the least recently used
    uint32_t number = 0;    // the page's node number, without touching the page
    bool changed = false;   // a mark for the owner (to be written back)
  };
  struct Slot {
    uint32_t number = 0;    // node number; 0 for an empty slot
    uint32_t entry = 0;
  };

  size_t Home(uint32_t n) const { return (n * 2654435761u) >> shift_; }
  void Unlink(uint32_t at) {
    Link& e = links_[at];
    if (e.prev != kNone) links_[e.prev].next = e.next;
    else head_ = e.next;
    if (e.next != kNone) links_[e.next].prev = e.prev;
    else tail_ = e.prev;
    e.prev = e.next = kNone;
  }
  void Grow();

  std::vector<std::unique_ptr<Node>> pages_;  // by entry
  std::vector<Link> links_;                   // by entry
  std::vector<uint32_t> free_;                // entries not in use (no page)
  std::vector<Slot> table_;                   // size a power of two
  int shift_ = 32;                            // 32 - log2(table size)
  uint32_t head_ = kNone, tail_ = kNone;
  size_t size_ = 0;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_NODE_LRU_H_
