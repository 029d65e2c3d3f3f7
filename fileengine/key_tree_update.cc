// The key tree: ADDKEY (the append path, rotation into a previous node,
// splits) and removal (unlinking emptied nodes, collapsing the root).

#include <algorithm>
#include <cstring>

#include "fileengine/key_tree.h"
#include "errorstate/error_table.h"

namespace bramble {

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
