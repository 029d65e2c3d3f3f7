// The key tree: node access, searches, walks along the leaf chain, rank
// and n-th entry. Insertion and removal are in key_tree_update.cc.

#include "fileengine/key_tree.h"

#include <algorithm>
#include <cstring>

#include "errorstate/error_table.h"

namespace bramble {

Node KeyTree::Get(uint32_t n) { return io_.ReadNode(key_, n); }

void KeyTree::Step(uint32_t* steps) {
  // A walk along a level visits each node once: more steps than the file
  // has nodes means the links run in a cycle.
  if (++*steps > key_.header.nodes) io_.TreeFault(key_, err::kInvalidKeyFile, "ERROR IN GETNODE");
}

void KeyTree::Put(const Node& n) {
  io_.PutNode(key_, n);
  if (!key_.rank_aid_valid) return;
  std::vector<Key::RankAidNode>& aid = key_.rank_aid;
  if (n.number >= aid.size()) aid.resize(n.number + 1u);
  Key::RankAidNode& a = aid[n.number];
  if (a.leaf) {
    a.prev = n.prev();
    a.next = n.next();
    a.count = n.count();
  }
}

void KeyTree::MarkLeaf(uint32_t number) {
  if (!key_.rank_aid_valid) return;
  if (number >= key_.rank_aid.size()) key_.rank_aid.resize(number + 1u);
  key_.rank_aid[number].leaf = true;
}

void KeyTree::BuildRankAid() {
  std::vector<Key::RankAidNode>& aid = key_.rank_aid;
  aid.assign(key_.header.nodes + 1u, Key::RankAidNode{});
  if (LoadRankAidPages()) return;
  Node leaf = FirstLeaf();  // a copy: the walk reads further nodes
  for (uint32_t steps = 0;; ++steps) {
    if (leaf.number >= aid.size() || steps > key_.header.nodes) {
      // A chain longer than the file or pointing outside it: no aid.
      key_.DropRankAid();
      return;
    }
    aid[leaf.number] = {leaf.prev(), leaf.next(), leaf.count(), true};
    if (leaf.next() == 0) break;
    leaf = Get(leaf.next());
  }
  key_.rank_aid_valid = true;
}

Node KeyTree::NewNode() {
  Node n;
  n.number = ++key_.header.nodes;
  return n;
}

int KeyTree::Compare(const Node& n, int i, const uint8_t* value) const {
  return CompareKeys(n.key(i, es_), value, key_.length());
}

int KeyTree::CompareEntry(const Node& n, int i, const uint8_t* value, uint32_t record) const {
  int c = Compare(n, i, value);
  if (c != 0) return c;
  uint32_t r = n.pointer(i, es_);
  return r < record ? -1 : (r > record ? 1 : 0);
}

int KeyTree::Bound(const Node& n, const KeyProbe& value, uint32_t record, bool with_record, bool strict) const {
  // The entries of a node are in ascending order: a binary search finds
  // the first one that a scan from the left would stop at.
  const uint8_t* entries = n.entry(0, es_);
  int lo = 0, hi = n.count();
  while (lo < hi) {
    const int mid = (lo + hi) >> 1;
    const uint8_t* e = entries + static_cast<size_t>(mid) * es_;
    int c = value.Compare(e + 4);
    if (c == 0 && with_record) {
      const uint32_t r = GetU32(e);
      c = r < record ? -1 : (r > record ? 1 : 0);
    }
    if (c > 0 || (c == 0 && !strict)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

void KeyTree::InsertAt(Node& n, int i, uint32_t pointer, const uint8_t* value) const {
  uint8_t* at = n.entry(i, es_);
  size_t tail = static_cast<size_t>(n.count() - i) * es_;
  std::memmove(at + es_, at, tail);
  PutU32(at, pointer);
  std::memcpy(at + 4, value, key_.length());
  n.set_count(n.count() + 1);
}

void KeyTree::RemoveAt(Node& n, int i) const {
  uint8_t* at = n.entry(i, es_);
  size_t tail = static_cast<size_t>(n.count() - i - 1) * es_;
  std::memmove(at, at + es_, tail);
  std::memset(at + tail, 0, es_);
  n.set_count(n.count() - 1);
}

int KeyTree::IndexOfChild(const Node& parent, uint32_t child) {
  for (int i = 0; i < parent.count(); ++i)
    if (parent.pointer(i, es_) == child) return i;
  io_.TreeFault(key_, err::kInvalidKeyFile, "ERROR IN ADDKEY ");
  __builtin_unreachable();
}

void KeyTree::SetChildParent(uint32_t child, uint32_t parent) {
  Node& c = Edit(child);
  if (c.parent() == parent) return;
  c.set_parent(parent);
  Put(c);
}

bool KeyTree::Find(const uint8_t* value, uint32_t record, bool with_record, bool strict,
                   EntryPos* pos) {
  int i = 0;
  const Node* leaf = Descend(value, record, with_record, strict, &i);
  if (!leaf) return false;
  pos->leaf = *leaf;
  pos->index = i;
  return i < leaf->count();
}

Node* KeyTree::Descend(const uint8_t* value, uint32_t record, bool with_record, bool strict, int* index) {
  // Each node is looked at where the node I/O holds it; leaves as nodes
  // to change, so that an insertion changes the leaf found in place.
  const KeyProbe probe(value, key_.length());
  uint32_t leaf = 0;
  if (key_.header.depth <= 1) {
    leaf = key_.header.root;
  } else {
    const Node* n = &View(key_.header.root);
    uint32_t steps = 0;
    for (int level = key_.header.depth; level > 1; --level) {
      int i;
      for (;;) {
        i = Bound(*n, probe, 0, false, false);
        if (i < n->count()) break;
        if (n->next() == 0) return nullptr;
        Step(&steps);
        n = &View(n->next());
      }
      if (level == 2) {
        leaf = n->pointer(i, es_);
        break;
      }
      n = &View(n->pointer(i, es_));
    }
  }
  uint32_t steps = 0;
  for (Node* n = &Edit(leaf);; n = &Edit(n->next())) {
    const int i = Bound(*n, probe, record, with_record, strict);
    if (i < n->count() || n->next() == 0) {
      *index = i;
      return n;
    }
    Step(&steps);
  }
}

bool KeyTree::ExactSearch(const uint8_t* value) {
  EntryPos pos;
  if (Find(value, 0, false, false, &pos) && Compare(pos.leaf, pos.index, value) == 0) return true;
  key_.hint_valid = true;
  key_.hint_leaf = pos.leaf.number;
  key_.hint_value.assign(value, value + key_.length());
  return false;
}

bool KeyTree::PositionSearch(const uint8_t* value, uint32_t record, bool with_record, EntryPos* pos) {
  return Find(value, record, with_record, false, pos);
}

const Node& KeyTree::FirstLeaf() {
  const Node* n = &View(key_.header.root);
  for (int level = key_.header.depth; level > 1 && n->count() > 0; --level) n = &View(n->pointer(0, es_));
  return *n;
}

bool KeyTree::First(EntryPos* pos) {
  const Node* n = &FirstLeaf();
  uint32_t steps = 0;
  while (n->count() == 0) {
    if (n->next() == 0) return false;
    Step(&steps);
    n = &View(n->next());
  }
  pos->leaf = *n;
  pos->index = 0;
  return true;
}

bool KeyTree::Last(EntryPos* pos) {
  const Node* n = &View(key_.header.last_leaf);
  uint32_t steps = 0;
  while (n->count() == 0) {
    if (n->prev() == 0) return false;
    Step(&steps);
    n = &View(n->prev());
  }
  pos->leaf = *n;
  pos->index = n->count() - 1;
  return true;
}

bool KeyTree::Next(EntryPos* pos) {
  if (pos->index + 1 < pos->leaf.count()) {
    ++pos->index;
    return true;
  }
  uint32_t steps = 0;
  for (uint32_t from = pos->leaf.number, next = pos->leaf.next(); next != 0; Step(&steps)) {
    const Node& n = View(next);
    // Neighbours name each other; a chain that does not is damaged (and
    // may run in a cycle that every step would follow).
    if (n.prev() != from) io_.TreeFault(key_, err::kInvalidKeyFile, "ERROR IN GETNODE");
    if (n.count() > 0) {
      pos->leaf = n;
      pos->index = 0;
      return true;
    }
    from = next;
    next = n.next();
  }
  return false;
}

bool KeyTree::Previous(EntryPos* pos) {
  if (pos->index > 0 && pos->index <= pos->leaf.count()) {
    --pos->index;
    return true;
  }
  uint32_t steps = 0;
  for (uint32_t from = pos->leaf.number, prev = pos->leaf.prev(); prev != 0; Step(&steps)) {
    const Node& n = View(prev);
    if (n.next() != from) io_.TreeFault(key_, err::kInvalidKeyFile, "ERROR IN GETNODE");
    if (n.count() > 0) {
      pos->leaf = n;
      pos->index = n.count() - 1;
      return true;
    }
    from = prev;
    prev = n.prev();
  }
  return false;
}

bool KeyTree::Nth(uint32_t n, EntryPos* pos) {
  if (n < 1) return false;
  Node leaf = FirstLeaf();
  if (!key_.rank_aid_valid) BuildRankAid();
  const std::vector<Key::RankAidNode>& aid = key_.rank_aid;
  if (key_.rank_aid_valid && leaf.number < aid.size() && aid[leaf.number].leaf) {
    // The same walk over the aid's counts; only the leaf found is read.
    uint32_t at = leaf.number, left = n;
    bool sound = true;
    for (size_t steps = 0; left > aid[at].count; ++steps) {
      left -= aid[at].count;
      uint32_t next = aid[at].next;
      if (next == 0) return false;
      if (next >= aid.size() || !aid[next].leaf || steps > aid.size()) {
        sound = false;
        break;
      }
      at = next;
    }
    if (sound) {
      Node found = at == leaf.number ? leaf : Get(at);
      if (left <= found.count()) {
        pos->leaf = found;
        pos->index = static_cast<int>(left) - 1;
        return true;
      }
    }
  }
  for (;;) {
    if (n <= leaf.count()) {
      pos->leaf = leaf;
      pos->index = static_cast<int>(n) - 1;
      return true;
    }
    n -= leaf.count();
    if (leaf.next() == 0) return false;
    leaf = Get(leaf.next());
  }
}

bool KeyTree::LoadRankAidPages() {
  // Every node's links and count, read in large runs of pages; then the
  // leaf chain is followed through them from the first leaf. The root copy
  // and cached nodes stand for their pages, as GetNode has them.
  std::vector<Key::RankAidNode>& aid = key_.rank_aid;
  constexpr uint32_t kRun = 128;
  std::vector<uint8_t> pages(size_t{kRun} * kNodeSize);
  for (uint32_t first = 1; first <= key_.header.nodes; first += kRun) {
    uint32_t count = std::min(kRun, key_.header.nodes - first + 1);
    if (!io_.ReadNodePages(key_, first, count, pages.data())) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = &pages[size_t{i} * kNodeSize];
      aid[first + i] = {GetU32(p + 5), GetU32(p + 1), p[0], false};
    }
  }
  auto overlay = [&](const Node& n) {
    if (n.number != 0 && n.number < aid.size()) aid[n.number] = {n.prev(), n.next(), n.count(), false};
  };
  overlay(Get(key_.header.root));
  key_.node_cache.ForEach(overlay);
  uint32_t at = FirstLeaf().number;
  for (uint32_t steps = 0; at != 0; ++steps) {
    if (at >= aid.size() || aid[at].leaf || steps > key_.header.nodes) {
      key_.DropRankAid();
      return true;  // a broken chain: no aid
    }
    aid[at].leaf = true;
    at = aid[at].next;
  }
  key_.rank_aid_valid = true;
  return true;
}

uint32_t KeyTree::RankOf(const uint8_t* value, uint32_t record) {
  EntryPos pos;
  if (!Find(value, record, true, false, &pos) || CompareEntry(pos.leaf, pos.index, value, record) != 0)
    return Rank(record);
  if (!key_.rank_aid_valid) BuildRankAid();
  const std::vector<Key::RankAidNode>& aid = key_.rank_aid;
  if (!key_.rank_aid_valid || pos.leaf.number >= aid.size() || !aid[pos.leaf.number].leaf) return Rank(record);
  uint32_t rank = static_cast<uint32_t>(pos.index) + 1;
  size_t steps = 0;
  for (uint32_t p = aid[pos.leaf.number].prev; p != 0; p = aid[p].prev) {
    if (p >= aid.size() || ++steps > aid.size()) return Rank(record);
    rank += aid[p].count;
  }
  return rank;
}

uint32_t KeyTree::Rank(uint32_t record) {
  const Node* leaf = &FirstLeaf();
  uint32_t rank = 0, steps = 0;
  for (;;) {
    for (int i = 0; i < leaf->count(); ++i) {
      ++rank;
      if (leaf->pointer(i, es_) == record) return rank;
    }
    if (leaf->next() == 0) return 0;
    Step(&steps);
    leaf = &View(leaf->next());
  }
}

}  // namespace bramble
