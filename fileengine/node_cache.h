#ifndef BRAMBLE_FILEENGINE_NODE_CACHE_H_
#define BRAMBLE_FILEENGINE_NODE_CACHE_H_

// The nodes of one key file held in memory: the ones used most recently,
// up to a capacity, so that walking down the tree seldom reads the disk;
// in stream mode also the changed ones, which are written back at FLUSH,
// UNCACHE or CLOSE (or when they are pushed out). CACHE of a key loads its
// inner nodes and raises the capacity. What the cache holds is always the
// node as the engine last wrote it.

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "fileengine/key_node.h"

namespace bramble {

class NodeCache {
 public:
  static constexpr size_t kDefaultCapacity = 256;
  static constexpr size_t kMaxCapacity = 5000;

  size_t capacity() const { return capacity_; }
  void set_capacity(size_t n) { capacity_ = n < 1 ? 1 : n; }
  size_t size() const { return index_.size(); }

  // The cached copy of node n (now the most recently used), or nullptr.
  const Node* Find(uint32_t n);
  // Keeps a copy of the node; `changed` marks it to be written back (a
  // mark already there stays). Changed nodes pushed out to make room are
  // added to *evicted: the caller must write them.
  void Put(const Node& node, bool changed, std::vector<Node>* evicted);
  // The changed nodes, in node-number order, with their marks cleared.
  std::vector<Node> TakeChanged();
  bool HasChanged() const;
  void Clear();
  // Calls f for every cached node.
  template <typename F>
  void ForEach(F f) const {
    for (const Entry& e : lru_) f(e.node);
  }

 private:
  struct Entry {
    Node node;
    bool changed;
  };
  std::list<Entry> lru_;  // most recently used first
  std::unordered_map<uint32_t, std::list<Entry>::iterator> index_;
  size_t capacity_ = kDefaultCapacity;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_NODE_CACHE_H_
