#include "tools/key_tree_check.h"

#include <algorithm>
#include <cstdio>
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

std::string Entry(const KeyPair& p) {
  return "record " + to_string(p.record) + " key \"" + PrintableKey(p.value) + "\"";
}

// One node the walk is about to visit, with what its referrer says of it.
struct Visit {
  uint32_t node;
  uint32_t parent;                           // 0 for the root
  std::optional<std::vector<uint8_t>> key;   // the inner entry's key value
};

struct LeafEntry {
  KeyPair pair;
  uint32_t node;
  size_t index;
};

class TreeWalk {
 public:
  TreeWalk(const KeyDesc& key, std::span<const uint8_t> bytes, const KeyHeader& header,
           Findings* findings)
      : key_(key), bytes_(bytes), h_(header), f_(findings),
        pages_(bytes.size() / kKeyPageSize), capacity_(kNodeRoom / (key.length + 4u)),
        seen_(pages_, false) {}

  void Run();
  const std::vector<LeafEntry>& leaves() const { return leaves_; }
  uint32_t last_leaf() const { return last_leaf_; }
  // True when a node of the tree could not be read, so part of it is lost.
  bool lost() const { return lost_; }

 private:
  // Reads the node of a visit and checks what concerns it alone.
  std::optional<KeyNode> Read(const Visit& v, bool leaf_level);
  void CheckLinks(const std::vector<std::optional<KeyNode>>& level);

  const KeyDesc& key_;
  std::span<const uint8_t> bytes_;
  const KeyHeader& h_;
  Findings* f_;
  const uint64_t pages_;
  const size_t capacity_;
  std::vector<bool> seen_;
  std::vector<LeafEntry> leaves_;
  uint32_t last_leaf_ = 0;
  bool lost_ = false;
};

std::optional<KeyNode> TreeWalk::Read(const Visit& v, bool leaf_level) {
  const std::string from = v.parent ? " (child of node " + to_string(v.parent) + ")" : " (root)";
  if (v.node == 0 || v.node > h_.node_count) {
    f_->Add("node " + to_string(v.node) + from + " is out of range: the node count is " +
            to_string(h_.node_count));
    lost_ = true;
    return std::nullopt;
  }
  if (v.node >= pages_) {
    f_->Add("node " + to_string(v.node) + from + " lies past the end of the file (truncated)");
    lost_ = true;
    return std::nullopt;
  }
  if (seen_[v.node]) {
    f_->Add("node " + to_string(v.node) + from + " is reached twice (a cycle or a shared child)");
    lost_ = true;
    return std::nullopt;
  }
  seen_[v.node] = true;
  KeyNode n;
  ParseKeyNode(bytes_, v.node, key_.length, &n);
  const std::string name = "node " + to_string(v.node);
  if (n.count > capacity_)
    f_->Add(name + " holds " + to_string(n.count) + " entries, above the capacity " + to_string(capacity_));
  if (n.count == 0 && !(v.parent == 0 && leaf_level)) f_->Add(name + from + " is empty but part of the tree");
  if (!n.tail_zero) f_->Add(name + ": the bytes after its entries are not zero");
  if (n.parent != v.parent)
    f_->Add(name + ": parent field is " + to_string(n.parent) + ", expected " + to_string(v.parent));
  if (v.key && !n.entries.empty() && n.entries.back().value != *v.key)
    f_->Add("inner key \"" + PrintableKey(*v.key) + "\" of node " + to_string(v.parent) + " for child " +
            to_string(v.node) + " is not the greatest key below (\"" +
            PrintableKey(n.entries.back().value) + "\")");
  return n;
}

void TreeWalk::CheckLinks(const std::vector<std::optional<KeyNode>>& level) {
  for (size_t i = 0; i < level.size(); ++i) {
    if (!level[i]) continue;
    const KeyNode& n = *level[i];
    const std::string name = "node " + to_string(n.number);
    if (i == 0 && n.previous != 0)
      f_->Add(name + " is first on its level but links to previous node " + to_string(n.previous));
    if (i + 1 == level.size() && n.next != 0)
      f_->Add(name + " is last on its level but links to next node " + to_string(n.next));
    if (i + 1 < level.size() && level[i + 1]) {
      const KeyNode& m = *level[i + 1];
      if (n.next != m.number)
        f_->Add(name + ": next link is " + to_string(n.next) + ", expected " + to_string(m.number));
      if (m.previous != n.number)
        f_->Add("node " + to_string(m.number) + ": previous link is " + to_string(m.previous) +
                ", expected " + to_string(n.number));
    }
  }
}

void TreeWalk::Run() {
  std::vector<Visit> visits{{h_.root, 0, std::nullopt}};
  for (uint32_t level_no = 1; !visits.empty(); ++level_no) {
    const bool leaf_level = level_no >= h_.depth;
    std::vector<std::optional<KeyNode>> level;
    for (const Visit& v : visits) level.push_back(Read(v, leaf_level));
    CheckLinks(level);
    std::vector<Visit> below;
    for (const auto& n : level) {
      if (!n) continue;
      for (size_t i = 0; i < n->entries.size(); ++i) {
        const KeyEntry& e = n->entries[i];
        if (leaf_level)
          leaves_.push_back({{e.value, e.pointer}, n->number, i});
        else
          below.push_back({e.pointer, n->number, e.value});
      }
      if (leaf_level) last_leaf_ = n->number;
    }
    if (leaf_level) return;
    visits = std::move(below);
  }
}

}  // namespace

void CheckKeyTree(const KeyDesc& key, std::span<const uint8_t> bytes,
                  const std::vector<KeyPair>* expected, Findings* f) {
  KeyHeader h;
  if (!ParseKeyHeader(bytes, &h)) {
    f->Add("truncated: " + to_string(bytes.size()) + " bytes, too short for the key header");
    return;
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
  if (bytes.size() >= kKeyPageSize && !AllZero(bytes.subspan(kKeyHeaderUsed, kKeyPageSize - kKeyHeaderUsed)))
    f->Add("unused header bytes are not zero");
  const uint64_t needed = (uint64_t{h.node_count} + 1) * kKeyPageSize;
  if (bytes.size() < needed)
    f->Add("truncated: " + to_string(bytes.size()) + " bytes, " + to_string(h.node_count) + " nodes need " +
           to_string(needed));
  else if (bytes.size() > needed)
    f->Add(to_string(bytes.size() - needed) + " bytes after the last node (the node count is " +
           to_string(h.node_count) + ")");
  if (h.depth == 0) f->Add("depth is 0");

  TreeWalk walk(key, bytes, h, f);
  walk.Run();
  const std::vector<LeafEntry>& leaves = walk.leaves();

  const bool duplicates = key.flags & 0x10;
  for (size_t i = 1; i < leaves.size(); ++i) {
    const KeyPair& a = leaves[i - 1].pair;
    const KeyPair& b = leaves[i].pair;
    const std::string at = "node " + to_string(leaves[i].node) + " entry " + to_string(leaves[i].index + 1);
    if (a.value == b.value && !duplicates)
      f->Add("key value \"" + PrintableKey(b.value) + "\" repeats (records " + to_string(a.record) + " and " +
             to_string(b.record) + ") in a key without duplicates");
    else if (!(a < b))
      f->Add("entries out of order at " + at + ": " + Entry(b) + " follows " + Entry(a));
  }
  if (!walk.lost()) {
    // These describe the whole leaf level; with part of the tree lost they
    // would only repeat the fault above.
    if (h.entry_count != leaves.size())
      f->Add("entry count is " + to_string(h.entry_count) + ", the leaves hold " + to_string(leaves.size()));
    if (leaves.empty()) {
      if (h.last_leaf != 0 && h.last_leaf != h.root)
        f->Add("last leaf is " + to_string(h.last_leaf) + " in an empty key");
    } else if (h.last_leaf != walk.last_leaf()) {
      f->Add("last leaf is " + to_string(h.last_leaf) + ", the leaf chain ends at node " +
             to_string(walk.last_leaf()));
    }
    const uint32_t first = leaves.empty() ? 0 : leaves.front().pair.record;
    const uint32_t last = leaves.empty() ? 0 : leaves.back().pair.record;
    if (h.first_record != first)
      f->Add("first entry's record is " + to_string(h.first_record) + ", expected " + to_string(first));
    if (h.last_record != last)
      f->Add("last entry's record is " + to_string(h.last_record) + ", expected " + to_string(last));
  }

  if (!expected) return;
  std::vector<KeyPair> actual;
  actual.reserve(leaves.size());
  for (const LeafEntry& e : leaves) actual.push_back(e.pair);
  std::sort(actual.begin(), actual.end());
  // With part of the tree lost, entry-by-entry lines would list the lost
  // part; a count says enough.
  size_t missing = 0, extra = 0;
  auto report = [&](const char* what, const KeyPair& p) {
    if (!walk.lost()) f->Add(what + Entry(p));
  };
  size_t i = 0, j = 0;
  while (i < expected->size() || j < actual.size()) {
    if (j == actual.size() || (i < expected->size() && (*expected)[i] < actual[j])) {
      report("entry missing: ", (*expected)[i++]);
      ++missing;
    } else if (i == expected->size() || actual[j] < (*expected)[i]) {
      report("entry matches no live record: ", actual[j++]);
      ++extra;
    } else {
      ++i;
      ++j;
    }
  }
  if (walk.lost() && missing + extra != 0)
    f->Add("the tree that can be read lacks " + to_string(missing) + " entries of the live records and holds " +
           to_string(extra) + " that match none");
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
