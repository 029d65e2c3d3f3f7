/*
 * Walks a key tree level by level from the root, checking nodes as they are read. Run takes visits
 * from the queue of one level and fills another for the level below; Read checks a page, CheckLink
 * its ties to a neighbour, and Leaf passes entries to Merge or to the sorted collection. A node
 * that cannot be used is reported and sets lost_, and the walk goes on without it; an error in
 * reading or in temporary storage ends the walk. The results cover the tree only once Run has
 * returned true.
 */
#include "tools/key_tree_walk.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace bramble::dbtools {

namespace {

using std::to_string;

bool AllZero(std::span<const uint8_t> b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; });
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes the walk goes on holding, whatever the tree's size: its queues
// of nodes still to visit spill to temporary files beyond this.
constexpr size_t kVisitMemory = size_t{1} << 20;

}  // namespace

// The values byte by byte (a shorter one first where one is the start of
// the other), then the record numbers.
int ComparePairs(const PairRef& a, const PairRef& b) {
  const size_t n = std::min(a.value.size(), b.value.size());
  // memcmp is skipped at length 0, where an empty value's data pointer may be null.
  if (int c = n ? std::memcmp(a.value.data(), b.value.data(), n) : 0; c != 0) return c;
  if (a.value.size() != b.value.size()) return a.value.size() < b.value.size() ? -1 : 1;
  if (a.record != b.record) return a.record < b.record ? -1 : 1;
  return 0;
}

std::string PairText(const PairRef& p) {
  return "record " + to_string(p.record) + " key \"" + PrintableKey(p.value) + "\"";
}

// Only whole pages count, so a node in a partial last page is past the end. A visit is 9 bytes
// plus the key value: node, parent and a flag byte come first.
KeyTreeWalk::KeyTreeWalk(const KeyDesc& key, const KeyFileView& file, const KeyHeader& header,
                         const SortRoom& room, PairSource* merge, bool collect, Findings* findings)
    : key_(key), file_(file), h_(header), room_(room), f_(findings), kl_(key.length),
      entry_size_(key.length + 4u), pages_(file.size / kKeyPageSize), capacity_(kNodeRoom / entry_size_),
      visit_size_(9 + kl_), seen_(pages_, false), order_(findings->limit()), merge_(merge),
      compared_(findings->limit()), previous_value_(kl_) {
  if (collect)
    actual_ = std::make_unique<RecordRuns>(room.space, kl_ + 4, room.memory, RecordRuns::Order::kSorted);
}

KeyTreeWalk::~KeyTreeWalk() = default;

// Visits must come back in the order they were added, left to right across a level, because the
// link checks take successive nodes as neighbours.
std::unique_ptr<RecordRuns> KeyTreeWalk::Queue() const {
  return std::make_unique<RecordRuns>(room_.space, visit_size_, std::min(room_.memory, kVisitMemory),
                                      RecordRuns::Order::kAsAdded);
}

// Both sides must ascend. With 3 and 5 wanted and 5 had, 3 is counted missing and 5 is consumed as
// a match. A null had means the leaves have ended, so whatever is still wanted is missing.
void KeyTreeWalk::Merge(const PairRef* had) {
  while (more_wanted_ && (!had || ComparePairs(wanted_, *had) < 0)) {
    compared_.Add("entry missing: " + PairText(wanted_));
    ++missing_;
    more_wanted_ = merge_->Next(&wanted_);
  }
  if (!had) return;
  if (more_wanted_ && ComparePairs(wanted_, *had) == 0) {
    more_wanted_ = merge_->Next(&wanted_);
  } else {
    compared_.Add("entry matches no live record: " + PairText(*had));
    ++extra_;
  }
}

// Packs a visit into pair_, which Leaf also uses as its buffer. Byte 8 tells whether an inner key
// came with the child: the root has none, and its zeros must not be compared.
bool KeyTreeWalk::AddVisit(RecordRuns& queue, uint32_t node, uint32_t parent, const uint8_t* key) {
  uint8_t* v = pair_.data();
  PutLe32(v, node);
  PutLe32(v + 4, parent);
  v[8] = key != nullptr;
  if (key) std::memcpy(v + 9, key, kl_);
  else std::memset(v + 9, 0, kl_);
  return queue.Add(v) || Scratch(queue);
}

// False has two meanings that Run tells apart by failure_: a node that is reported and left out,
// or a failed page read that ends the walk. The range tests come first because node then indexes
// seen_.
bool KeyTreeWalk::Read(const uint8_t* visit, bool leaf_level, const uint8_t** page) {
  const uint32_t node = Le32(visit), parent = Le32(visit + 4);
  const std::string from = parent ? " (child of node " + to_string(parent) + ")" : " (root)";
  if (node == 0 || node > h_.node_count) {
    f_->Add("node " + to_string(node) + from + " is out of range: the node count is " + to_string(h_.node_count));
    lost_ = true;
    return false;
  }
  if (node >= pages_) {
    f_->Add("node " + to_string(node) + from + " lies past the end of the file (truncated)");
    lost_ = true;
    return false;
  }
  if (seen_[node]) {
    f_->Add("node " + to_string(node) + from + " is reached twice (a cycle or a shared child)");
    lost_ = true;
    return false;
  }
  seen_[node] = true;
  const uint8_t* p = file_.pages->Unit(node);
  if (!p) {
    failure_.key_file = file_.pages->error();
    return false;
  }
  *page = p;
  const uint8_t count = p[0];
  // The count is a byte from the file; capping it keeps the tail test inside the page, so a count
  // of 60 with capacity 49 uses 49 entries.
  const size_t used = std::min<size_t>(count, capacity_);
  const std::string name = "node " + to_string(node);
  if (count > capacity_)
    f_->Add(name + " holds " + to_string(count) + " entries, above the capacity " + to_string(capacity_));
  if (count == 0 && !(parent == 0 && leaf_level)) f_->Add(name + from + " is empty but part of the tree");
  const size_t end = kNodeHeaderSize + used * entry_size_;
  if (!AllZero({p + end, kKeyPageSize - end})) f_->Add(name + ": the bytes after its entries are not zero");
  if (Le32(p + 9) != parent)
    f_->Add(name + ": parent field is " + to_string(Le32(p + 9)) + ", expected " + to_string(parent));
  if (visit[8] && used > 0) {
    // The last entry in use stands for the child's greatest key, and its value is the final kl_
    // bytes before end.
    const std::span<const uint8_t> inner(visit + 9, kl_), greatest(p + end - kl_, kl_);
    if (!std::equal(inner.begin(), inner.end(), greatest.begin()))
      f_->Add("inner key \"" + PrintableKey(inner) + "\" of node " + to_string(parent) + " for child " +
              to_string(node) + " is not the greatest key below (\"" + PrintableKey(greatest) + "\")");
  }
  return true;
}

void KeyTreeWalk::CheckLink(const Linked& n, const Linked& m, Findings* links) {
  if (n.next != m.number)
    links->Add("node " + to_string(n.number) + ": next link is " + to_string(n.next) + ", expected " +
               to_string(m.number));
  if (m.previous != n.number)
    links->Add("node " + to_string(m.number) + ": previous link is " + to_string(m.previous) + ", expected " +
               to_string(n.number));
}

void KeyTreeWalk::Leaf(const uint8_t* page, uint32_t number) {
  const bool duplicates = key_.flags & 0x10;
  const size_t used = std::min<size_t>(page[0], capacity_);
  for (size_t i = 0; i < used; ++i) {
    const uint8_t* e = page + kNodeHeaderSize + i * entry_size_;
    const PairRef b{{e + 4, kl_}, Le32(e)};
    // The previous entry is kept from leaf to leaf, so the order is tested across page boundaries
    // too.
    if (leaf_entries_ > 0) {
      const PairRef a{previous_value_, previous_record_};
      const bool same_value = std::equal(a.value.begin(), a.value.end(), b.value.begin());
      const bool ascending = ComparePairs(a, b) < 0;
      if (same_value && !duplicates)
        order_.Add("key value \"" + PrintableKey(b.value) + "\" repeats (records " + to_string(a.record) +
                   " and " + to_string(b.record) + ") in a key without duplicates");
      else if (!ascending)
        order_.Add("entries out of order at node " + to_string(number) + " entry " + to_string(i + 1) + ": " +
                   PairText(b) + " follows " + PairText(a));
      // Equal values with rising records, 4 then 9, still ascend: without duplicates that is a
      // finding, but the merge goes on. 9 then 4 stops the merge for good.
      disordered_ = disordered_ || !ascending;
    } else {
      first_record_ = b.record;
    }
    if (merge_ && !disordered_) Merge(&b);
    std::copy(b.value.begin(), b.value.end(), previous_value_.begin());
    previous_record_ = last_record_ = b.record;
    ++leaf_entries_;
    if (actual_ && !failure_.any()) {
      std::memcpy(pair_.data(), b.value.data(), kl_);
      // Big-endian makes byte order follow the number: little-endian would put 256 (00 01) before
      // 1 (01 00).
      PutBe32(pair_.data() + kl_, b.record);
      if (!actual_->Add(pair_.data())) Scratch(*actual_);
    }
  }
  last_leaf_ = number;
}

bool KeyTreeWalk::Run() {
  pair_.resize(std::max(visit_size_, kl_ + 4));
  if (merge_) more_wanted_ = merge_->Next(&wanted_);
  std::unique_ptr<RecordRuns> visits = Queue();
  if (!AddVisit(*visits, h_.root, 0, nullptr)) return false;
  for (uint32_t level_no = 1; visits->count() > 0; ++level_no) {
    // A depth of 0 is treated as 1, so the root is read as a leaf. With a depth far too large the
    // levels still run out, as seen_ lets a node be expanded only once.
    const bool leaf_level = level_no >= h_.depth;
    if (!visits->StartReading()) return Scratch(*visits);
    std::unique_ptr<RecordRuns> below = Queue();
    // The links are judged once the level's nodes are read, as neighbours
    // come: each node against the one before it, the first and the last
    // against the ends of the level.
    Findings links(f_->limit());
    std::optional<Linked> previous;
    const uint64_t size = visits->count();
    for (uint64_t i = 0; i < size; ++i) {
      const uint8_t* visit = visits->Next();
      if (!visit) return Scratch(*visits);
      const uint8_t* page = nullptr;
      if (!Read(visit, leaf_level, &page)) {
        if (failure_.any()) return false;
        // The lost node's links are unknown, so its right neighbour has nothing to be compared
        // with; i still counts it, so that neighbour is not taken for the first.
        previous.reset();
        continue;
      }
      const Linked n{Le32(visit), Le32(page + 1), Le32(page + 5)};
      if (previous) CheckLink(*previous, n, &links);
      if (i == 0 && n.previous != 0)
        links.Add("node " + to_string(n.number) + " is first on its level but links to previous node " +
                  to_string(n.previous));
      if (i + 1 == size && n.next != 0)
        links.Add("node " + to_string(n.number) + " is last on its level but links to next node " +
                  to_string(n.next));
      previous = n;
      if (leaf_level) {
        Leaf(page, n.number);
        if (failure_.any()) return false;
        continue;
      }
      const size_t used = std::min<size_t>(page[0], capacity_);
      for (size_t e = 0; e < used; ++e) {
        const uint8_t* entry = page + kNodeHeaderSize + e * entry_size_;
        if (!AddVisit(*below, Le32(entry), n.number, entry + 4)) return false;
      }
    }
    f_->Append(links);
    if (leaf_level) break;
    visits = std::move(below);
  }
  // Entries still wanted after the last leaf are missing, those under lost nodes among them.
  if (merge_ && !disordered_) Merge(nullptr);
  return true;
}

}  // namespace bramble::dbtools
