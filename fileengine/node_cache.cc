#include "fileengine/node_cache.h"

#include <algorithm>

namespace bramble {

const Node* NodeCache::Find(uint32_t n) {
  const uint32_t at = cached_.Lookup(n);
  if (at == NodeLru::kNone) return nullptr;
  cached_.MoveToFront(at);
  return &cached_.node(at);
}

bool NodeCache::TakeShelved(uint32_t n, Node* out) {
  const uint32_t at = shelf_.Lookup(n);
  if (at == NodeLru::kNone) return false;
  *out = shelf_.node(at);
  shelf_.Remove(at);
  return true;
}

void NodeCache::Shelve(const Node& node) {
  if (shelf_capacity_ == 0) return;
  while (shelf_.size() >= shelf_capacity_) shelf_.Remove(shelf_.oldest());
  shelf_.node(shelf_.Insert(node.number)) = node;
}

std::vector<Node> NodeCache::TakeChanged() {
  std::vector<Node> out;
  cached_.ForEach([&](uint32_t at) {
    if (!cached_.changed(at)) return;
    out.push_back(cached_.node(at));
    cached_.set_changed(at, false);
  });
  std::sort(out.begin(), out.end(), [](const Node& a, const Node& b) { return a.number < b.number; });
  return out;
}

bool NodeCache::HasChanged() const {
  bool any = false;
  cached_.ForEach([&](uint32_t at) { any = any || cached_.changed(at); });
  return any;
}

void NodeCache::Clear() {
  cached_.Clear();
  shelf_.Clear();
}

}  // namespace bramble
