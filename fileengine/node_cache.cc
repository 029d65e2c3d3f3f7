/*
 * Supplies spare pages to the node cache, empties it, and gathers the changed nodes for write-back
 * in the order their numbers have in the file.
 */
#include "fileengine/node_cache.h"

#include <algorithm>

namespace bramble {

std::unique_ptr<Node> NodeCache::SparePage() {
  if (spare_.empty()) return std::make_unique<Node>();
  std::unique_ptr<Node> page = std::move(spare_.back());
  spare_.pop_back();
  return page;
}

std::vector<Node> NodeCache::TakeChanged() {
  std::vector<Node> out;
  cached_.ForEach([&](uint32_t at) {
    if (!cached_.changed(at)) return;
    out.push_back(cached_.node(at));
    // The node stays cached but counts as written, so the caller must write the returned copy or
    // the change is lost.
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
  std::vector<std::unique_ptr<Node>>().swap(spare_);
}

}  // namespace bramble
