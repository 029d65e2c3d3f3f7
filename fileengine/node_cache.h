#ifndef BRAMBLE_FILEENGINE_NODE_CACHE_H_
#define BRAMBLE_FILEENGINE_NODE_CACHE_H_

// The nodes of one key file held in memory: the ones used most recently,
// up to a capacity, so that walking down the tree seldom reads the disk;
// in stream mode also the changed ones, which are written back at FLUSH,
// UNCACHE or CLOSE (or when they are pushed out). CACHE of a key loads its
// inner nodes and raises the capacity. What the cache holds is always the
// node as the engine last wrote it.
//
// Storage: each entry's node lives in a page of its own (its address never
// moves while it is cached); the entries are chained in order of use by
// index in a flat array; an open-addressing table maps node numbers to
// entries. A lookup is a multiply and a probe or two, and using or
// replacing a node moves no memory but its links.

#include <cstdint>
#include <memory>
#include <vector>

#include "fileengine/key_node.h"

namespace bramble {

class NodeCache {
 public:
  static constexpr size_t kDefaultCapacity = 256;
  static constexpr size_t kMaxCapacity = 5000;

  size_t capacity() const { return capacity_; }
  // A smaller capacity takes effect at the next node that comes in.
  void set_capacity(size_t n) { capacity_ = n < 1 ? 1 : n; }
  size_t size() const { return size_; }

  // The cached copy of node n (now the most recently used), or nullptr.
  // The pointer stays valid until the next Put or Clear.
  const Node* Find(uint32_t n);

  // Keeps a copy of the node as the most recently used; `changed` marks it
  // to be written back (a mark already there stays). When a new node needs
  // room, the least recently used ones leave first, and each changed one
  // is passed to write_back(const Node&), oldest first, before its place is
  // reused: the caller writes it to disk there. Returns the cached copy,
  // valid until the next Put or Clear.
  template <typename WriteBack>
  const Node& Put(const Node& node, bool changed, WriteBack&& write_back) {
    uint32_t at = Lookup(node.number);
    if (at == kNone) {
      while (size_ >= capacity_) {
        if (links_[tail_].changed) write_back(static_cast<const Node&>(*nodes_[tail_]));
        Evict();
      }
      at = Insert(node.number);
    }
    Node& kept = *nodes_[at];
    kept = node;
    links_[at].changed |= changed;
    MoveToFront(at);
    return kept;
  }

  // The changed nodes, in node-number order, with their marks cleared.
  std::vector<Node> TakeChanged();
  bool HasChanged() const;
  // Forgets every node and gives the memory back.
  void Clear();
  // Calls f for every cached node, most recently used first.
  template <typename F>
  void ForEach(F f) const {
    for (uint32_t i = head_; i != kNone; i = links_[i].next) f(static_cast<const Node&>(*nodes_[i]));
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Link {
    uint32_t prev = kNone;  // toward the most recently used
    uint32_t next = kNone;  // toward the least recently used
    bool changed = false;   // to be written back
  };
  struct Slot {
    uint32_t number = 0;    // node number; 0 for an empty slot (no node 0 is cached)
    uint32_t entry = 0;
  };

  size_t Home(uint32_t n) const { return (n * 2654435761u) >> shift_; }
  uint32_t Lookup(uint32_t n) const;  // entry index, or kNone
  uint32_t Insert(uint32_t n);        // a fresh, unlinked entry for node n
  void Evict();                       // drops the least recently used entry
  void Unlink(uint32_t at);
  void MoveToFront(uint32_t at);
  void Grow();

  std::vector<std::unique_ptr<Node>> nodes_;  // by entry
  std::vector<Link> links_;                   // by entry
  std::vector<uint32_t> free_;                // entries not in use
  std::vector<Slot> table_;     // size a power of two, at most half full
  int shift_ = 32;
  uint32_t head_ = kNone, tail_ = kNone;
  size_t size_ = 0;
  size_t capacity_ = kDefaultCapacity;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_NODE_CACHE_H_
