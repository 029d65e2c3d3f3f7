#include "fileengine/node_cache.h"

#include <algorithm>

namespace bramble {

const Node* NodeCache::Find(uint32_t n) {
  auto it = index_.find(n);
  if (it == index_.end()) return nullptr;
  lru_.splice(lru_.begin(), lru_, it->second);
  return &it->second->node;
}

void NodeCache::Put(const Node& node, bool changed, std::vector<Node>* evicted) {
  auto it = index_.find(node.number);
  if (it != index_.end()) {
    it->second->node = node;
    it->second->changed |= changed;
    lru_.splice(lru_.begin(), lru_, it->second);
    return;
  }
  lru_.push_front({node, changed});
  index_[node.number] = lru_.begin();
  while (index_.size() > capacity_) {
    Entry& last = lru_.back();
    if (last.changed) evicted->push_back(last.node);
    index_.erase(last.node.number);
    lru_.pop_back();
  }
}

std::vector<Node> NodeCache::TakeChanged() {
  std::vector<Node> out;
  for (Entry& e : lru_) {
    if (!e.changed) continue;
    out.push_back(e.node);
    e.changed = false;
  }
  std::sort(out.begin(), out.end(), [](const Node& a, const Node& b) { return a.number < b.number; });
  return out;
}

bool NodeCache::HasChanged() const {
  return std::any_of(lru_.begin(), lru_.end(), [](const Entry& e) { return e.changed; });
}

void NodeCache::Clear() {
  lru_.clear();
  index_.clear();
}

}  // namespace bramble
