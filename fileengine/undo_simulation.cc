#include "fileengine/undo_simulation.h"

#include <algorithm>
#include <utility>

namespace bramble {

UndoSimulation::UndoSimulation(Reader read, uint64_t size) : read_(std::move(read)), disk_size_(size), size_(size) {}

UndoSimulation::Page* UndoSimulation::PageAt(uint64_t number) {
  auto it = pages_.find(number);
  if (it != pages_.end()) return &it->second;
  Page& page = pages_[number];
  const uint64_t at = number * kPage;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kPage, disk_size_ - at));
  page.disk.fill(0);
  if (!read_(at, page.disk.data(), n)) readable_ = false;
  return &page;
}

void UndoSimulation::Set(uint64_t at, uint8_t value) {
  Page& page = *PageAt(at / kPage);
  const size_t i = at % kPage;
  if (page.set[i] && page.value[i] != page.disk[i]) --differing_;
  page.value[i] = value;
  page.set[i] = true;
  if (value != page.disk[i]) ++differing_;
}

bool UndoSimulation::Restore(uint64_t position, const uint8_t* bytes, size_t n) {
  // A file shorter than the position grows with zeros up to it.
  for (uint64_t at = size_; at < std::min(position, disk_size_); ++at) Set(at, 0);
  const uint64_t end = std::min<uint64_t>(position + n, disk_size_);
  for (uint64_t at = position; at < end; ++at) Set(at, bytes[at - position]);
  size_ = std::max<uint64_t>(size_, position + n);
  return readable_;
}

void UndoSimulation::Cut(uint64_t position) {
  if (position >= size_) return;
  size_ = position;
  // The bytes cut off are no longer the undo's; should the file grow over
  // them again, that growth sets them anew.
  for (auto it = pages_.lower_bound(position / kPage); it != pages_.end(); ++it) {
    Page& page = it->second;
    const uint64_t base = it->first * kPage;
    for (size_t i = position > base ? static_cast<size_t>(position - base) : 0; i < kPage; ++i) {
      if (!page.set[i]) continue;
      if (page.value[i] != page.disk[i]) --differing_;
      page.set[i] = false;
    }
  }
}

}  // namespace bramble
