/*
 * Judges a key file in two stages: its header against the key descriptor, then its tree, through a
 * KeyTreeWalk that compares the leaf entries with the expected pairs as it goes. The header's
 * entry count and end points are tested after the walk, which finds the true ones. When the leaves
 * are out of order, a second walk sorts the entries and the comparison starts again. Findings
 * describe faults in the file, while a KeyCheckFailure carries an error met in reading or sorting.
 * ReadLeafChain stands apart and lists the entries along the leaf links.
 */
#include "tools/key_tree_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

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
  // An entry is a 4-byte number followed by the key value. A key length of 6 gives 10-byte entries
  // and 499 / 10 = 49 of them to a node.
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
  // Page 0 is the header, so 3 nodes need 4 pages. The sum is made in 64 bits because a node count
  // of 0xFFFFFFFF would wrap to 0.
  const uint64_t needed = (uint64_t{h.node_count} + 1) * kKeyPageSize;
  if (file.size < needed)
    f->Add("truncated: " + to_string(file.size) + " bytes, " + to_string(h.node_count) + " nodes need " +
           to_string(needed));
  else if (file.size > needed)
    f->Add(to_string(file.size - needed) + " bytes after the last node (the node count is " +
           to_string(h.node_count) + ")");
  if (h.depth == 0) f->Add("depth is 0");

  KeyTreeWalk walk(key, file, h, room, expected, false, f);
  if (!walk.Run()) return walk.failure();
  f->Append(walk.order_findings());
  if (!walk.lost()) {
    // These describe the whole leaf level; with part of the tree lost they
    // would only repeat the fault above.
    const uint64_t leaves = walk.leaf_entries();
    if (h.entry_count != leaves)
      f->Add("entry count is " + to_string(h.entry_count) + ", the leaves hold " + to_string(leaves));
    // An empty key has no last entry, so both 0 and the root pass as its last leaf.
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
  // The walk's own comparison holds only if both sides ascend; one entry out of order voids it.
  if (!walk.disordered()) {
    compared.Append(walk.compared());
    missing = walk.missing();
    extra = walk.extra();
  } else {
    // Leaves out of order: walk again (its findings are those above),
    // this time sorting the entries, and compare from the start.
    if (!expected->Restart()) return {};
    Findings again_findings(f->limit());
    KeyTreeWalk again(key, file, h, room, nullptr, true, &again_findings);
    if (!again.Run()) return again.failure();
    RecordRuns& actual = *again.actual();
    if (!actual.StartReading()) return {0, actual.error()};
    const size_t kl = key.length;
    // A sorted unit is the key value and then the record number in big-endian bytes, so byte order
    // agrees with ComparePairs.
    auto next_actual = [&](PairRef* p) {
      const uint8_t* r = actual.Next();
      if (r) *p = {{r, kl}, Be32(r + kl)};
      return r != nullptr;
    };
    PairRef want, have;
    bool more_wanted = expected->Next(&want), more_had = next_actual(&have);
    while (more_wanted || more_had) {
      // A side that has run out counts as the greater, so the other drains. With 5 wanted and 7
      // had, c is negative: 5 is missing and only the wanted side advances.
      const int c = !more_wanted ? 1 : !more_had ? -1 : ComparePairs(want, have);
      if (c < 0) {
        compared.Add("entry missing: " + PairText(want));
        ++missing;
        more_wanted = expected->Next(&want);
      } else if (c > 0) {
        compared.Add("entry matches no live record: " + PairText(have));
        ++extra;
        more_had = next_actual(&have);
      } else {
        more_wanted = expected->Next(&want);
        more_had = next_actual(&have);
      }
    }
    // A null from Next can also mean an error, which would make the rest seem missing, so the
    // error is tested before the results are added.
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

// Wraps the bytes as a page reader and the vector as a PairSource; without expected entries source
// stays empty, and the null pointer turns the comparison off.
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
  // Node 0 is the header page. A node must lie within both the header's count and the whole pages
  // present, since the count may claim more than the file holds.
  auto readable = [&](uint32_t n) { return n != 0 && n <= h.node_count && n < pages; };
  KeyNode node;
  uint32_t n = h.root;
  for (uint32_t level = 1;; ++level) {
    if (!readable(n)) return "node " + to_string(n) + " is out of range";
    if (seen[n]) return "node " + to_string(n) + " is reached twice";
    seen[n] = true;
    ParseKeyNode(bytes, n, key.length, &node);
    // A depth of 0 is handled as 1: the root is taken as the first leaf. A huge depth still ends,
    // as each level must reach a node not seen before.
    if (level >= h.depth) break;
    if (node.entries.empty()) return "inner node " + to_string(n) + " is empty";
    n = node.entries.front().pointer;
  }
  // The descent's marks are cleared so that the cycle test covers the leaf chain alone; the first
  // leaf is already parsed in node.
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
