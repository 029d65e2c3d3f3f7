#ifndef BRAMBLE_FILEENGINE_NODE_CACHE_H_
#define BRAMBLE_FILEENGINE_NODE_CACHE_H_

// The nodes of one key file held in memory: the ones used most recently,
// up to a capacity, so that walking down the tree seldom reads the disk;
// in stream mode also the changed ones, which are written back at FLUSH,
// UNCACHE or CLOSE (or when they are pushed out). CACHE of a key loads its
// inner nodes and raises the capacity. What the cache holds is always the
// node as the engine last wrote it.
//
// Behind the cache, a shelf keeps copies of nodes that were pushed out,
// once they are as on disk (a changed one is written back first), so that
// reading one of them again needs no read of the file. The shelf changes
// nothing else: a node comes back from it exactly as it would come from
// the disk, and which nodes the cache holds, and so which writes are made
// when, is the same with or without it.

#include <cstdint>
#include <memory>
#include <vector>

#include "fileengine/key_node.h"
#include "fileengine/node_lru.h"
#include "fileengine/node_shelf.h"

namespace bramble {

class NodeCache {
 public:
  static constexpr size_t kDefaultCapacity = 256;
  static constexpr size_t kMaxCapacity = 5000;
  static constexpr size_t kShelfCapacity = 8192;  // nodes (4 MB of pages)

  NodeCache() { shelf_.set_capacity(kShelfCapacity); }

  size_t capacity() const { return capacity_; }
  // A smaller capacity takes effect at the next node that comes in.
  void set_capacity(size_t n) { capacity_ = n < 1 ? 1 : n; }
  size_t size() const { return cached_.size(); }
  // 0 turns the shelf off.
  void set_shelf_capacity(size_t n) { shelf_.set_capacity(n); }
  size_t shelved() const { return shelf_.size(); }

  // The cached copy of node n (now the most recently used), or nullptr.
  // The pointer stays valid until the next Put, Recall or Clear. A caller
  // that changes the node there Puts it before anything else.
  Node* Find(uint32_t n) {
    const uint32_t at = cached_.Lookup(n);
    if (at == NodeLru::kNone) return nullptr;
    cached_.MoveToFront(at);
    return &cached_.node(at);
  }

  // Keeps a copy of the node as the most recently used; `changed` marks it
  // to be written back (a mark already there stays). When a new node needs
  // room, the least recently used ones leave first, and each changed one
  // is passed to write_back(const Node&), oldest first, before it leaves:
  // the caller writes it to disk there. Returns the cached copy, valid
  // until the next Put, Recall or Clear.
  template <typename WriteBack>
  Node& Put(const Node& node, bool changed, WriteBack&& write_back) {
    uint32_t at = cached_.Lookup(node.number);
    if (at != NodeLru::kNone) {
      cached_.MoveToFront(at);
      if (Node& kept = cached_.node(at); &kept != &node) kept = node;
    } else {
      // A copy on the shelf would now be older than the cached node: its
      // page takes the new contents.
      std::unique_ptr<Node> page = shelf_.Take(node.number);
      if (!page) page = SparePage();
      *page = node;
      at = Admit(std::move(page), write_back);
    }
    if (changed) cached_.set_changed(at, true);
    return cached_.node(at);
  }

  // When the shelf has node n: takes it back into the cache, as a node
  // read from disk would come in (Put with `changed` false, the same nodes
  // leaving), and returns the cached copy; nullptr otherwise.
  template <typename WriteBack>
  Node* Recall(uint32_t n, WriteBack&& write_back) {
    std::unique_ptr<Node> page = shelf_.Take(n);
    if (!page) return nullptr;
    return &cached_.node(Admit(std::move(page), write_back));
  }

  // The changed nodes, in node-number order, with their marks cleared.
  std::vector<Node> TakeChanged();
  bool HasChanged() const;
  // Forgets every node, on the shelf as well, and gives the memory back.
  void Clear();
  // Calls f for every cached node (not the shelf), most recently used first.
  template <typename F>
  void ForEach(F f) const {
    cached_.ForEach([&](uint32_t at) { f(cached_.node(at)); });
  }

 private:
  // Makes room as Put describes, then caches the page (not held yet).
  template <typename WriteBack>
  uint32_t Admit(std::unique_ptr<Node> page, WriteBack&& write_back) {
    while (cached_.size() >= capacity_) {
      const uint32_t oldest = cached_.oldest();
      if (cached_.changed(oldest)) write_back(static_cast<const Node&>(cached_.node(oldest)));
      shelf_.Shelve(cached_.Remove(oldest), &spare_);
    }
    return cached_.Insert(std::move(page));
  }
  std::unique_ptr<Node> SparePage();

  NodeLru cached_;
  NodeShelf shelf_;
  std::vector<std::unique_ptr<Node>> spare_;  // pages dropped from the shelf, for reuse
  size_t capacity_ = kDefaultCapacity;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_NODE_CACHE_H_
