// The key tree: node access, searches and walks along the leaf chain.
// Rank and n-th entry are in key_tree_rank.cc, insertion and removal in
// key_tree_update.cc.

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
  key_.rank_aid.Written(n);
}

void KeyTree::MarkLeaf(uint32_t number) { key_.rank_aid.MarkLeaf(number); }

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

}  // namespace bramble
