/*
 * Keeps the lookup table, the links and the pages of the node chain in step as nodes come and go.
 * Insert reuses a freed entry index before it lengthens the arrays, and Remove closes the gap in
 * the table so that Lookup can stop at the first empty slot.
 */
#include "fileengine/node_lru.h"

namespace bramble {

void NodeLru::Grow() {
  std::vector<Slot> old = std::move(table_);
  const size_t size = old.empty() ? 16 : old.size() * 2;
  table_.assign(size, Slot{});
  shift_ = 32;
  // For 16 slots the loop runs four times and shift_ becomes 28, so Home keeps the top four bits,
  // 0 to 15.
  for (size_t s = size; s > 1; s >>= 1) --shift_;
  const size_t mask = size - 1;
  for (const Slot& s : old) {
    if (s.number == 0) continue;
    size_t i = Home(s.number);
    while (table_[i].number != 0) i = (i + 1) & mask;
    table_[i] = s;
  }
}

uint32_t NodeLru::Insert(std::unique_ptr<Node> page) {
  // With 16 slots the ninth node doubles the table; the empty half is what ends every probe.
  if (2 * (size_ + 1) > table_.size()) Grow();
  const uint32_t n = page->number;
  uint32_t at;
  if (!free_.empty()) {
    at = free_.back();
    free_.pop_back();
  } else {
    at = static_cast<uint32_t>(pages_.size());
    pages_.emplace_back();
    links_.emplace_back();
  }
  links_[at] = Link{};
  links_[at].number = n;
  pages_[at] = std::move(page);
  const size_t mask = table_.size() - 1;
  size_t i = Home(n);
  while (table_[i].number != 0) i = (i + 1) & mask;
  table_[i] = {n, at};
  ++size_;
  MoveToFront(at);
  return at;
}

std::unique_ptr<Node> NodeLru::Remove(uint32_t at) {
  std::unique_ptr<Node> page = std::move(pages_[at]);
  const uint32_t n = links_[at].number;
  Unlink(at);
  free_.push_back(at);
  --size_;
  // Later slots of the same probe run move back over the freed one when
  // it lies between their home and them, so that no lookup stops short.
  const size_t mask = table_.size() - 1;
  size_t hole = Home(n);
  while (table_[hole].number != n) hole = (hole + 1) & mask;
  for (size_t j = (hole + 1) & mask; table_[j].number != 0; j = (j + 1) & mask) {
    const size_t home = Home(table_[j].number);
    // The second case is a run that wraps: with the hole at 14 and j at 1, home 15 stays but home
    // 14 moves.
    const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (stays) continue;
    table_[hole] = table_[j];
    hole = j;
  }
  table_[hole] = Slot{};
  return page;
}

void NodeLru::Clear() {
  std::vector<std::unique_ptr<Node>>().swap(pages_);
  std::vector<Link>().swap(links_);
  std::vector<uint32_t>().swap(free_);
  std::vector<Slot>().swap(table_);
  shift_ = 32;
  head_ = tail_ = kNone;
  size_ = 0;
}

}  // namespace bramble
