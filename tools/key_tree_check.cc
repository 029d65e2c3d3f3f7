#include "tools/key_tree_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "tools/record_runs.h"

namespace bramble::dbtools {

namespace {

using std::to_string;

bool AllZero(std::span<const uint8_t> b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; });
}

std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Three-way comparison in the order of KeyPair: the values byte by byte
// (a shorter one first where one is the start of the other), then the
// record numbers.
int Compare(const PairRef& a, const PairRef& b) {
  const size_t n = std::min(a.value.size(), b.value.size());
  if (int c = n ? std::memcmp(a.value.data(), b.value.data(), n) : 0; c != 0) return c;
  if (a.value.size() != b.value.size()) return a.value.size() < b.value.size() ? -1 : 1;
  if (a.record != b.record) return a.record < b.record ? -1 : 1;
  return 0;
}

std::string Entry(const PairRef& p) {
  return "record " + to_string(p.record) + " key \"" + PrintableKey(p.value) + "\"";
}

// The bytes the walk goes on holding, whatever the tree's size: its queues
// of nodes still to visit spill to temporary files beyond this.
constexpr size_t kVisitMemory = size_t{1} << 20;

// The tree level by level from the root, each level in key order. What a
// node's referrer says of it (its parent, the inner key) travels with it in
// a queue of visits, the next level's queue filled while one is read. The
// leaves' entries are checked in chain order as they come. While they come
// in key order they are also compared at once with the entries the live
// records need (`merge`); for leaves out of order the entries can instead
// be collected into a sort (`collect`).
class TreeWalk {
 public:
  TreeWalk(const KeyDesc& key, const KeyFileView& file, const KeyHeader& header, const SortRoom& room,
           PairSource* merge, bool collect, Findings* findings)
      : key_(key), file_(file), h_(header), room_(room), f_(findings), kl_(key.length),
        entry_size_(key.length + 4u), pages_(file.size / kKeyPageSize), capacity_(kNodeRoom / entry_size_),
        visit_size_(9 + kl_), seen_(pages_, false), order_(findings->limit()), merge_(merge),
        compared_(findings->limit()), previous_value_(kl_) {
    if (collect)
      actual_ = std::make_unique<RecordRuns>(room.space, kl_ + 4, room.memory, RecordRuns::Order::kSorted);
  }

  // False when a read failed (failure() tells which).
  bool Run();

  uint64_t leaf_entries() const { return leaf_entries_; }
  uint32_t first_record() const { return first_record_; }
  uint32_t last_record() const { return last_record_; }
  uint32_t last_leaf() const { return last_leaf_; }
  // True when a node of the tree could not be read, so part of it is lost.
  bool lost() const { return lost_; }
  // Findings on the order of the leaf chain, which follow the walk's.
  const Findings& order_findings() const { return order_; }
  // True when the leaves' entries did not come in key order, so that the
  // comparison made while walking does not hold.
  bool disordered() const { return disordered_; }
  // The comparison made while walking: a line per entry missing or
  // matching no live record, and their counts.
  const Findings& compared() const { return compared_; }
  uint64_t missing() const { return missing_; }
  uint64_t extra() const { return extra_; }
  // The collected entries in key order; reading may start once Run is done.
  RecordRuns* actual() { return actual_.get(); }
  const KeyCheckFailure& failure() const { return failure_; }

 private:
  // What the check of a level's links needs of a node.
  struct Linked {
    uint32_t number, next, previous;
  };

  std::unique_ptr<RecordRuns> Queue() const {
    return std::make_unique<RecordRuns>(room_.space, visit_size_, std::min(room_.memory, kVisitMemory),
                                        RecordRuns::Order::kAsAdded);
  }
  bool AddVisit(RecordRuns& queue, uint32_t node, uint32_t parent, const uint8_t* key);
  // Reads the node of a visit and checks what concerns it alone; *page
  // gets its bytes. False when it cannot be read (or the read failed).
  bool Read(const uint8_t* visit, bool leaf_level, const uint8_t** page);
  void CheckLink(const Linked& n, const Linked& m, Findings* links);
  void Leaf(const uint8_t* page, uint32_t number);
  // Compares the next entry of the leaves, which is greater than those
  // before it, with the entries wanted; with nullptr, ends the comparison.
  void Merge(const PairRef* had);
  bool Scratch(const RecordRuns& runs) {
    failure_.scratch = runs.error();
    return false;
  }

  const KeyDesc& key_;
  const KeyFileView& file_;
  const KeyHeader& h_;
  SortRoom room_;
  Findings* f_;
  const size_t kl_, entry_size_;
  const uint64_t pages_;
  const size_t capacity_;
  const size_t visit_size_;  // node, parent, whether a key follows, the key
  std::vector<bool> seen_;
  Findings order_;
  PairSource* merge_;
  PairRef wanted_;
  bool more_wanted_ = false;
  bool disordered_ = false;
  Findings compared_;
  uint64_t missing_ = 0, extra_ = 0;
  std::unique_ptr<RecordRuns> actual_;  // value, then record number big-endian
  std::vector<uint8_t> previous_value_;
  uint32_t previous_record_ = 0;
  std::vector<uint8_t> pair_;
  uint64_t leaf_entries_ = 0;
  uint32_t first_record_ = 0, last_record_ = 0;
  uint32_t last_leaf_ = 0;
  bool lost_ = false;
  KeyCheckFailure failure_;
};

void TreeWalk::Merge(const PairRef* had) {
  while (more_wanted_ && (!had || Compare(wanted_, *had) < 0)) {
    compared_.Add("entry missing: " + Entry(wanted_));
    ++missing_;
    more_wanted_ = merge_->Next(&wanted_);
  }
  if (!had) return;
  if (more_wanted_ && Compare(wanted_, *had) == 0) {
    more_wanted_ = merge_->Next(&wanted_);
  } else {
    compared_.Add("entry matches no live record: " + Entry(*had));
    ++extra_;
  }
}

bool TreeWalk::AddVisit(RecordRuns& queue, uint32_t node, uint32_t parent, const uint8_t* key) {
  uint8_t* v = pair_.data();
  PutLe32(v, node);
  PutLe32(v + 4, parent);
  v[8] = key != nullptr;
  if (key) std::memcpy(v + 9, key, kl_);
  else std::memset(v + 9, 0, kl_);
  return queue.Add(v) || Scratch(queue);
}

bool TreeWalk::Read(const uint8_t* visit, bool leaf_level, const uint8_t** page) {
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
    const std::span<const uint8_t> inner(visit + 9, kl_), greatest(p + end - kl_, kl_);
    if (!std::equal(inner.begin(), inner.end(), greatest.begin()))
      f_->Add("inner key \"" + PrintableKey(inner) + "\" of node " + to_string(parent) + " for child " +
              to_string(node) + " is not the greatest key below (\"" + PrintableKey(greatest) + "\")");
  }
  return true;
}

void TreeWalk::CheckLink(const Linked& n, const Linked& m, Findings* links) {
  if (n.next != m.number)
    links->Add("node " + to_string(n.number) + ": next link is " + to_string(n.next) + ", expected " +
               to_string(m.number));
  if (m.previous != n.number)
    links->Add("node " + to_string(m.number) + ": previous link is " + to_string(m.previous) + ", expected " +
               to_string(n.number));
}

void TreeWalk::Leaf(const uint8_t* page, uint32_t number) {
  const bool duplicates = key_.flags & 0x10;
  const size_t used = std::min<size_t>(page[0], capacity_);
  for (size_t i = 0; i < used; ++i) {
    const uint8_t* e = page + kNodeHeaderSize + i * entry_size_;
    const PairRef b{{e + 4, kl_}, Le32(e)};
    if (leaf_entries_ > 0) {
      const PairRef a{previous_value_, previous_record_};
      const bool same_value = std::equal(a.value.begin(), a.value.end(), b.value.begin());
      const bool ascending = Compare(a, b) < 0;
      if (same_value && !duplicates)
        order_.Add("key value \"" + PrintableKey(b.value) + "\" repeats (records " + to_string(a.record) +
                   " and " + to_string(b.record) + ") in a key without duplicates");
      else if (!ascending)
        order_.Add("entries out of order at node " + to_string(number) + " entry " + to_string(i + 1) + ": " +
                   Entry(b) + " follows " + Entry(a));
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
      PutBe32(pair_.data() + kl_, b.record);
      if (!actual_->Add(pair_.data())) Scratch(*actual_);
    }
  }
  last_leaf_ = number;
}

bool TreeWalk::Run() {
  pair_.resize(std::max(visit_size_, kl_ + 4));
  if (merge_) more_wanted_ = merge_->Next(&wanted_);
  std::unique_ptr<RecordRuns> visits = Queue();
  if (!AddVisit(*visits, h_.root, 0, nullptr)) return false;
  for (uint32_t level_no = 1; visits->count() > 0; ++level_no) {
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
  if (merge_ && !disordered_) Merge(nullptr);
  return true;
}

// The sorted entries of the live records as a source of pairs.
class VectorSource final : public PairSource {
 public:
  explicit VectorSource(const std::vector<KeyPair>& pairs) : pairs_(pairs) {}
  bool Next(PairRef* pair) override {
    if (at_ == pairs_.size()) return false;
    const KeyPair& p = pairs_[at_++];
    *pair = {p.value, p.record};
    return true;
  }
  bool Restart() override {
    at_ = 0;
    return true;
  }

 private:
  const std::vector<KeyPair>& pairs_;
  size_t at_ = 0;
};

}  // namespace

KeyCheckFailure CheckKeyTree(const KeyDesc& key, const KeyFileView& file, PairSource* expected,
                             const SortRoom& room, Findings* f) {
  KeyHeader h;
  if (!ParseKeyHeader(file.head, &h)) {
    f->Add("truncated: " + to_string(file.size) + " bytes, too short for the key header");
    return {};
  }
  const unsigned entry_size = key.length + 4u;
  const unsigned capacity = static_cast<unsigned>(kNodeRoom) / entry_size;
  if (h.entry_size != entry_size)
    f->Add("entry size is " + to_string(h.entry_size) + ", the key length " + to_string(key.length) +
           " + 4 is " + to_string(entry_size));
  if (h.capacity != capacity)
    f->Add("capacity is " + to_string(h.capacity) + ", 499 / " + to_string(entry_size) + " is " +
           to_string(capacity));
  if (h.flags != key.flags)
    f->Add("flags are " + Hex(h.flags) + ", the key descriptor says " + Hex(key.flags));
  if (h.component_count != key.components.size())
    f->Add("component count is " + to_string(h.component_count) + ", the key descriptor says " +
           to_string(key.components.size()));
  if (h.zero24 != 0) f->Add("header bytes 24 to 27 are not zero");
  if (file.head.size() >= kKeyPageSize && !AllZero(file.head.subspan(kKeyHeaderUsed, kKeyPageSize - kKeyHeaderUsed)))
    f->Add("unused header bytes are not zero");
  const uint64_t needed = (uint64_t{h.node_count} + 1) * kKeyPageSize;
  if (file.size < needed)
    f->Add("truncated: " + to_string(file.size) + " bytes, " + to_string(h.node_count) + " nodes need " +
           to_string(needed));
  else if (file.size > needed)
    f->Add(to_string(file.size - needed) + " bytes after the last node (the node count is " +
           to_string(h.node_count) + ")");
  if (h.depth == 0) f->Add("depth is 0");

  TreeWalk walk(key, file, h, room, expected, false, f);
  if (!walk.Run()) return walk.failure();
  f->Append(walk.order_findings());
  if (!walk.lost()) {
    // These describe the whole leaf level; with part of the tree lost they
    // would only repeat the fault above.
    const uint64_t leaves = walk.leaf_entries();
    if (h.entry_count != leaves)
      f->Add("entry count is " + to_string(h.entry_count) + ", the leaves hold " + to_string(leaves));
    if (leaves == 0) {
      if (h.last_leaf != 0 && h.last_leaf != h.root)
        f->Add("last leaf is " + to_string(h.last_leaf) + " in an empty key");
    } else if (h.last_leaf != walk.last_leaf()) {
      f->Add("last leaf is " + to_string(h.last_leaf) + ", the leaf chain ends at node " +
             to_string(walk.last_leaf()));
    }
    const uint32_t first = leaves == 0 ? 0 : walk.first_record();
    const uint32_t last = leaves == 0 ? 0 : walk.last_record();
    if (h.first_record != first)
      f->Add("first entry's record is " + to_string(h.first_record) + ", expected " + to_string(first));
    if (h.last_record != last)
      f->Add("last entry's record is " + to_string(h.last_record) + ", expected " + to_string(last));
  }

  if (!expected) return {};
  Findings compared(f->limit());
  uint64_t missing = 0, extra = 0;
  if (!walk.disordered()) {
    compared.Append(walk.compared());
    missing = walk.missing();
    extra = walk.extra();
  } else {
    // Leaves out of order: walk again (its findings are those above),
    // this time sorting the entries, and compare from the start.
    if (!expected->Restart()) return {};
    Findings again_findings(f->limit());
    TreeWalk again(key, file, h, room, nullptr, true, &again_findings);
    if (!again.Run()) return again.failure();
    RecordRuns& actual = *again.actual();
    if (!actual.StartReading()) return {0, actual.error()};
    const size_t kl = key.length;
    auto next_actual = [&](PairRef* p) {
      const uint8_t* r = actual.Next();
      if (r) *p = {{r, kl}, Be32(r + kl)};
      return r != nullptr;
    };
    PairRef want, have;
    bool more_wanted = expected->Next(&want), more_had = next_actual(&have);
    while (more_wanted || more_had) {
      const int c = !more_wanted ? 1 : !more_had ? -1 : Compare(want, have);
      if (c < 0) {
        compared.Add("entry missing: " + Entry(want));
        ++missing;
        more_wanted = expected->Next(&want);
      } else if (c > 0) {
        compared.Add("entry matches no live record: " + Entry(have));
        ++extra;
        more_had = next_actual(&have);
      } else {
        more_wanted = expected->Next(&want);
        more_had = next_actual(&have);
      }
    }
    if (actual.error() != 0) return {0, actual.error()};
  }
  // With part of the tree lost, entry-by-entry lines would list the lost
  // part; a count says enough.
  if (!walk.lost())
    f->Append(compared);
  else if (missing + extra != 0)
    f->Add("the tree that can be read lacks " + to_string(missing) + " entries of the live records and holds " +
           to_string(extra) + " that match none");
  return {};
}

void CheckKeyTree(const KeyDesc& key, std::span<const uint8_t> bytes, const std::vector<KeyPair>* expected,
                  Findings* f) {
  UnitReader pages(bytes, 0, kKeyPageSize);
  const KeyFileView file{bytes.size(), bytes.first(std::min(bytes.size(), kKeyPageSize)), &pages};
  std::optional<VectorSource> source;
  if (expected) source.emplace(*expected);
  CheckKeyTree(key, file, source ? &*source : nullptr, {}, f);
}

std::string ReadLeafChain(const KeyDesc& key, std::span<const uint8_t> bytes, std::vector<KeyPair>* pairs) {
  pairs->clear();
  KeyHeader h;
  if (!ParseKeyHeader(bytes, &h)) return "the key file is too short for its header";
  const uint64_t pages = bytes.size() / kKeyPageSize;
  std::vector<bool> seen(pages, false);
  auto readable = [&](uint32_t n) { return n != 0 && n <= h.node_count && n < pages; };
  KeyNode node;
  uint32_t n = h.root;
  for (uint32_t level = 1;; ++level) {
    if (!readable(n)) return "node " + to_string(n) + " is out of range";
    if (seen[n]) return "node " + to_string(n) + " is reached twice";
    seen[n] = true;
    ParseKeyNode(bytes, n, key.length, &node);
    if (level >= h.depth) break;
    if (node.entries.empty()) return "inner node " + to_string(n) + " is empty";
    n = node.entries.front().pointer;
  }
  std::fill(seen.begin(), seen.end(), false);
  for (;;) {
    seen[n] = true;
    for (const KeyEntry& e : node.entries) pairs->push_back({e.value, e.pointer});
    n = node.next;
    if (n == 0) return "";
    if (!readable(n)) return "leaf " + to_string(n) + " is out of range";
    if (seen[n]) return "the leaf chain runs in a cycle at node " + to_string(n);
    ParseKeyNode(bytes, n, key.length, &node);
  }
}

}  // namespace bramble::dbtools
