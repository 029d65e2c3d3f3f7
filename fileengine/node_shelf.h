#ifndef BRAMBLE_FILEENGINE_NODE_SHELF_H_
#define BRAMBLE_FILEENGINE_NODE_SHELF_H_

// Pages of key-file nodes kept after they left the node cache, up to a
// capacity: when full, the page shelved longest ago goes. A page is found
// by its node number directly (node numbers are dense, from 1), and the
// order of shelving is a queue whose entries of pages taken back meanwhile
// are skipped: shelving, taking back and dropping are each a few stores.

#include <cstdint>
#include <memory>
#include <vector>

#include "fileengine/key_node.h"

namespace bramble {

class NodeShelf {
 public:
  // Nodes numbered beyond this are not kept (a damaged header can name
  // any number; the index grows with the numbers kept).
  static constexpr uint32_t kMaxNumber = 1u << 20;

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  void set_capacity(size_t n) { capacity_ = n; }
  bool Has(uint32_t n) const { return n < slots_.size() && slots_[n].page != nullptr; }

  // Keeps the page (its node not on the shelf yet). A page that is not
  // kept (capacity 0, number too high) and pages that leave to make room
  // go to *dropped, for reuse.
  void Shelve(std::unique_ptr<Node> page, std::vector<std::unique_ptr<Node>>* dropped);
  // Takes node n's page off the shelf; null when it is not there.
  std::unique_ptr<Node> Take(uint32_t n);
  void Clear();

 private:
  struct Slot {
    std::unique_ptr<Node> page;
    uint32_t stamp = 0;  // when it was shelved, to tell its queue entry
  };
  struct Queued {
    uint32_t number;
    uint32_t stamp;
  };
  bool Live(const Queued& q) const { return Has(q.number) && slots_[q.number].stamp == q.stamp; }

  std::vector<Slot> slots_;    // by node number
  std::vector<Queued> queue_;  // in order of shelving, from queue_head_ on
  size_t queue_head_ = 0;
  uint32_t clock_ = 0;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_NODE_SHELF_H_
