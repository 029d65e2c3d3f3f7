#include "fileengine/key_tree.h"

#include <algorithm>
#include <cstring>

#include "runtime/error_table.h"

namespace bramble {

Node KeyTree::Get(uint32_t n) { return io_.ReadNode(key_, n); }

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
    for (int level = key_.header.depth; level > 1; --level) {
      int i;
      for (;;) {
        i = Bound(*n, probe, 0, false, false);
        if (i < n->count()) break;
        if (n->next() == 0) return nullptr;
        n = &View(n->next());
      }
      if (level == 2) {
        leaf = n->pointer(i, es_);
        break;
      }
      n = &View(n->pointer(i, es_));
    }
  }
  for (Node* n = &Edit(leaf);; n = &Edit(n->next())) {
    const int i = Bound(*n, probe, record, with_record, strict);
    if (i < n->count() || n->next() == 0) {
      *index = i;
      return n;
    }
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
  while (n->count() == 0) {
    if (n->next() == 0) return false;
    n = &View(n->next());
  }
  pos->leaf = *n;
  pos->index = 0;
  return true;
}

bool KeyTree::Last(EntryPos* pos) {
  const Node* n = &View(key_.header.last_leaf);
  while (n->count() == 0) {
    if (n->prev() == 0) return false;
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
  for (uint32_t next = pos->leaf.next(); next != 0;) {
    const Node& n = View(next);
    if (n.count() > 0) {
      pos->leaf = n;
      pos->index = 0;
      return true;
    }
    next = n.next();
  }
  return false;
}

bool KeyTree::Previous(EntryPos* pos) {
  if (pos->index > 0 && pos->index <= pos->leaf.count()) {
    --pos->index;
    return true;
  }
  for (uint32_t prev = pos->leaf.prev(); prev != 0;) {
    const Node& n = View(prev);
    if (n.count() > 0) {
      pos->leaf = n;
      pos->index = n.count() - 1;
      return true;
    }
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
  uint32_t rank = 0;
  for (;;) {
    for (int i = 0; i < leaf->count(); ++i) {
      ++rank;
      if (leaf->pointer(i, es_) == record) return rank;
    }
    if (leaf->next() == 0) return 0;
    leaf = &View(leaf->next());
  }
}

void KeyTree::UpdateParentKey(const Node& node) {
  if (node.count() == 0) return;
  UpdateParentKey(MaxKey(node), node.number, node.parent());
}

void KeyTree::UpdateParentKey(const uint8_t* max, uint32_t child, uint32_t parent) {
  // Going up, each parent's entry takes the child's greatest key value; a
  // parent whose changed entry is its last passes the value further up.
  while (parent != 0) {
    Node& p = Edit(parent);
    const int i = IndexOfChild(p, child);
    if (Compare(p, i, max) == 0) return;
    std::memcpy(p.entry(i, es_) + 4, max, key_.length());
    Put(p);
    if (i != p.count() - 1) return;
    child = p.number;
    parent = p.parent();
  }
}

void KeyTree::UpdateAncestorsOfLast(uint32_t child, uint32_t parent, const uint8_t* value) {
  while (parent != 0) {
    Node& p = Edit(parent);
    const int i = IndexOfChild(p, child);
    if (Compare(p, i, value) == 0) return;
    std::memcpy(p.entry(i, es_) + 4, value, key_.length());
    Put(p);
    child = p.number;
    parent = p.parent();
  }
}

void KeyTree::MakeRoot(const Node& left, const Node& right) {
  Node r = NewNode();
  InsertAt(r, 0, left.number, MaxKey(left));
  InsertAt(r, 1, right.number, MaxKey(right));
  key_.header.root = r.number;
  ++key_.header.depth;
  Put(r);
  SetChildParent(left.number, r.number);
  SetChildParent(right.number, r.number);
}

void KeyTree::AppendToParent(const Node& left, uint32_t child, const uint8_t* value) {
  if (left.parent() == 0) {
    MakeRoot(left, Get(child));
    return;
  }
  Node p = Get(left.parent());
  if (p.count() < cap_) {
    InsertAt(p, p.count(), child, value);
    Put(p);
    SetChildParent(child, p.number);
    UpdateAncestorsOfLast(p.number, p.parent(), value);
    return;
  }
  Node q = NewNode();
  InsertAt(q, 0, child, value);
  q.set_prev(p.number);
  q.set_parent(p.parent());
  p.set_next(q.number);
  Put(p);
  Put(q);
  SetChildParent(child, q.number);
  AppendToParent(p, q.number, value);
}

void KeyTree::Append(const uint8_t* value, uint32_t record) {
  Node& edit = Edit(key_.header.last_leaf);
  if (edit.count() < cap_) {
    InsertAt(edit, edit.count(), record, value);
    Put(edit);
    UpdateAncestorsOfLast(edit.number, edit.parent(), value);
    return;
  }
  Node last = edit;
  Node m = NewNode();
  MarkLeaf(m.number);
  InsertAt(m, 0, record, value);
  m.set_prev(last.number);
  m.set_parent(last.parent());
  last.set_next(m.number);
  Put(last);
  Put(m);
  key_.header.last_leaf = m.number;
  AppendToParent(last, m.number, value);
}

void KeyTree::InsertInto(Node& n, int d, uint32_t pointer, const uint8_t* value, bool leaf) {
  if (n.count() < cap_) {
    InsertAt(n, d, pointer, value);
    Put(n);
    if (!leaf) SetChildParent(pointer, n.number);
    return;
  }
  // Full: rotate the first entry into a previous node that has room.
  if (n.prev() != 0) {
    Node& prev = Edit(n.prev());
    if (prev.count() < cap_) {
      uint32_t moved = 0;
      if (d == 0) {
        InsertAt(prev, prev.count(), pointer, value);
      } else {
        moved = n.pointer(0, es_);
        InsertAt(prev, prev.count(), moved, n.key(0, es_));
        RemoveAt(n, 0);
        InsertAt(n, d - 1, pointer, value);
      }
      Put(prev);
      // Prev is not looked at again after the next call: what the parent
      // update needs of it is kept here.
      const uint32_t prev_number = prev.number, prev_parent = prev.parent();
      std::memcpy(max_key_.data(), MaxKey(prev), key_.length());
      if (d != 0) Put(n);
      if (!leaf) {
        if (d == 0) {
          SetChildParent(pointer, prev_number);
        } else {
          SetChildParent(moved, prev_number);
          SetChildParent(pointer, n.number);
        }
      }
      UpdateParentKey(max_key_.data(), prev_number, prev_parent);
      return;
    }
  }
  // Split: a new node M before N takes the front of N.
  Node m = NewNode();
  if (leaf) MarkLeaf(m.number);
  m.set_prev(n.prev());
  m.set_next(n.number);
  m.set_parent(n.parent());
  if (n.prev() != 0) {
    Node& before = Edit(n.prev());
    before.set_next(m.number);
    Put(before);
  }
  n.set_prev(m.number);
  bool new_in_m;
  if (leaf) {
    const int half = cap_ / 2;
    // M takes N's first half; N's rest moves to its front and the entries
    // it leaves become zeros.
    const size_t moved = static_cast<size_t>(half) * es_, kept = static_cast<size_t>(n.count() - half) * es_;
    std::memcpy(m.entry(0, es_), n.entry(0, es_), moved);
    std::memmove(n.entry(0, es_), n.entry(half, es_), kept);
    std::memset(n.entry(0, es_) + kept, 0, moved);
    m.set_count(half);
    n.set_count(n.count() - half);
    new_in_m = d <= half;
    if (new_in_m) InsertAt(m, d, pointer, value);
    else InsertAt(n, d - half, pointer, value);
  } else {
    new_in_m = d == 0;
    if (new_in_m) {
      InsertAt(m, 0, pointer, value);
    } else {
      InsertAt(m, 0, n.pointer(0, es_), n.key(0, es_));
      RemoveAt(n, 0);
      InsertAt(n, d - 1, pointer, value);
    }
  }
  Put(m);
  Put(n);
  if (!leaf) {
    for (int i = 0; i < m.count(); ++i) SetChildParent(m.pointer(i, es_), m.number);
    if (!new_in_m) SetChildParent(pointer, n.number);
  }
  if (n.parent() == 0) {
    MakeRoot(m, n);
    return;
  }
  Node p = Get(n.parent());
  InsertInto(p, IndexOfChild(p, n.number), m.number, MaxKey(m), false);
}

void KeyTree::Insert(const uint8_t* value, uint32_t record) {
  // The leaf and the index the new entry goes to.
  Node* found = nullptr;
  int d = 0;
  if (key_.hint_valid && key_.hint_value.size() == key_.length() &&
      CompareKeys(key_.hint_value.data(), value, key_.length()) == 0 && key_.hint_leaf != 0 &&
      key_.hint_leaf <= key_.header.nodes) {
    // The duplicate check has just searched this value: start in its leaf.
    const KeyProbe probe(value, key_.length());
    const Node* n = &View(key_.hint_leaf);
    for (;;) {
      const int i = Bound(*n, probe, record, true, true);
      if (i < n->count()) {
        found = &Edit(n->number);
        d = i;
        break;
      }
      if (n->next() == 0) break;
      n = &View(n->next());
    }
  } else if (Node* leaf = Descend(value, record, true, true, &d); leaf && d < leaf->count()) {
    found = leaf;
  }
  key_.hint_valid = false;
  const bool was_empty = key_.header.entries == 0;
  if (!found) {
    Append(value, record);
    key_.header.last_record = record;
    if (was_empty) key_.header.first_record = record;
  } else {
    Node& n = *found;
    if (n.prev() == 0 && d == 0) key_.header.first_record = record;
    if (n.count() < cap_) {
      // Room in the leaf: changed where it is held.
      InsertAt(n, d, record, value);
      Put(n);
    } else {
      Node full = n;
      InsertInto(full, d, record, value, true);
    }
  }
  ++key_.header.entries;
}

void KeyTree::Unlink(const Node& n) {
  if (n.prev() != 0) {
    Node& p = Edit(n.prev());
    p.set_next(n.next());
    Put(p);
  }
  if (n.next() != 0) {
    Node& q = Edit(n.next());
    q.set_prev(n.prev());
    Put(q);
  }
}

void KeyTree::RemoveEntryFromParent(const Node& child) {
  Node p = Get(child.parent());
  int i = IndexOfChild(p, child.number);
  if (p.count() == 1 && p.parent() != 0) {
    // The inner node becomes empty: it leaves the tree as well.
    Unlink(p);
    Node zero;
    zero.number = p.number;
    Put(zero);
    RemoveEntryFromParent(p);
    return;
  }
  RemoveAt(p, i);
  Put(p);
  if (i == p.count()) UpdateParentKey(p);
}

void KeyTree::CollapseRoot() {
  while (key_.header.depth > 1) {
    Node r = Get(key_.header.root);
    if (r.count() != 1) return;
    uint32_t child = r.pointer(0, es_);
    Node zero;
    zero.number = r.number;
    Put(zero);
    key_.header.root = child;
    --key_.header.depth;
    Node c = Get(child);
    c.set_parent(0);
    Put(c);
  }
}

void KeyTree::Remove(const uint8_t* value, uint32_t record) {
  EntryPos pos;
  if (!Find(value, record, true, false, &pos) || CompareEntry(pos.leaf, pos.index, value, record) != 0)
    io_.TreeFault(key_, err::kKeyFileMustBeRebuilt, "UNABLE TO DELETE KEY");
  key_.hint_valid = false;
  Node& n = pos.leaf;
  const int d = pos.index;
  KeyFileHeader& h = key_.header;

  if (h.entries <= 1) {
    // The last entry goes: zero every node on the way down and leave an
    // empty root leaf, which is also the last leaf.
    key_.DropRankAid();
    for (Node x = n; x.number != 0;) {
      uint32_t up = x.parent();
      Node zero;
      zero.number = x.number;
      if (x.number != h.root) Put(zero);
      x = (up != 0) ? Get(up) : Node{};
    }
    uint32_t old_root = h.root;
    h.depth = 1;
    h.last_leaf = old_root;
    h.entries = 0;
    h.first_record = h.last_record = 0;
    Node empty;
    empty.number = old_root;
    Put(empty);
    return;
  }

  if (n.next() == 0 && d == n.count() - 1) {
    EntryPos before = pos;
    h.last_record = Previous(&before) ? before.record(key_) : 0;
  }
  if (n.prev() == 0 && d == 0) {
    EntryPos after = pos;
    h.first_record = Next(&after) ? after.record(key_) : 0;
  }
  --h.entries;

  if (n.count() == 1) {
    if (n.number == h.last_leaf) h.last_leaf = n.prev();
    Unlink(n);
    Node zero;
    zero.number = n.number;
    Put(zero);
    RemoveEntryFromParent(n);
  } else {
    RemoveAt(n, d);
    Put(n);
    if (d == n.count()) UpdateParentKey(n);
  }
  CollapseRoot();
}

}  // namespace bramble
