#include "fileengine/node_shelf.h"

namespace bramble {

void NodeShelf::Shelve(std::unique_ptr<Node> page, std::vector<std::unique_ptr<Node>>* dropped) {
  const uint32_t n = page->number;
  if (capacity_ == 0 || n == 0 || n >= kMaxNumber) {
    dropped->push_back(std::move(page));
    return;
  }
  while (size_ >= capacity_) {
    const Queued q = queue_[queue_head_++];
    if (!Live(q)) continue;
    dropped->push_back(std::move(slots_[q.number].page));
    --size_;
  }
  if (n >= slots_.size()) slots_.resize(n + 1u);
  slots_[n] = {std::move(page), ++clock_};
  ++size_;
  queue_.push_back({n, clock_});
  // Entries of pages taken back stay in the queue until they come to its
  // head; when they, or the entries before the head, grow large, the queue
  // keeps only its live entries.
  if (queue_.size() - queue_head_ > 2 * size_ + 16 || queue_head_ > queue_.size() / 2 + 16) {
    size_t out = 0;
    for (size_t i = queue_head_; i < queue_.size(); ++i)
      if (Live(queue_[i])) queue_[out++] = queue_[i];
    queue_.resize(out);
    queue_head_ = 0;
  }
}

std::unique_ptr<Node> NodeShelf::Take(uint32_t n) {
  if (!Has(n)) return nullptr;
  --size_;
  // A shelved page has usually left the processor's caches; its lines are
  // asked for now, all at once, while the cache makes room for it.
  const auto* bytes = reinterpret_cast<const char*>(slots_[n].page.get());
  for (size_t line = 0; line < sizeof(Node); line += 64) __builtin_prefetch(bytes + line);
  return std::move(slots_[n].page);
}

void NodeShelf::Clear() {
  std::vector<Slot>().swap(slots_);
  std::vector<Queued>().swap(queue_);
  queue_head_ = 0;
  size_ = 0;
}

}  // namespace bramble
