#ifndef BRAMBLE_FILEENGINE_KEY_TREE_H_
#define BRAMBLE_FILEENGINE_KEY_TREE_H_

// The B+-tree of one key file: search, walk, insertion and removal.
//
// Invariants kept after every operation:
//  1. Leaf entries, read along the leaf chain from the first leaf, are in
//     ascending order of (key value, record number); there is one entry
//     per live record whose key value is not null (unless nulls are kept).
//  2. Every level is a doubly linked chain in key order: next and previous
//     of each node name its neighbours, 0 at the ends.
//  3. An inner entry's key value is the greatest key value stored under
//     its child, and its child's parent field names the inner node.
//  4. The root's parent is 0; depth counts the levels; a root on an inner
//     level holds at least two entries.
//  5. The header's entry count, last leaf and first/last entry record
//     numbers describe the tree; an empty tree is an empty root leaf that
//     is also the last leaf.
//  6. No node holds more than the capacity; only leaves and inner nodes
//     that became empty leave the tree (as zero pages); nodes are never
//     merged and never reused.
// Entries with equal key values may lie on both sides of a leaf boundary:
// searches that also order by record number walk the leaf chain to the
// right from the leftmost leaf that can hold the value.

#include <array>
#include <cstdint>

#include "fileengine/data_file.h"

namespace bramble {

// Node storage of a key, provided by the engine (root copy, node cache,
// logging, stream mode). Failures are fatal inside these calls.
class NodeIo {
 public:
  virtual ~NodeIo() = default;
  virtual void GetNode(Key& key, uint32_t number, Node* out) = 0;
  // Node `number` without a copy for the caller: the reference stays valid
  // until the next call on this NodeIo. By default a copy kept here.
  virtual const Node& ReadNode(Key& key, uint32_t number) {
    GetNode(key, number, &read_);
    read_.number = number;
    return read_;
  }
  // Node `number` to change where the node I/O holds it: the caller
  // changes it and hands the same object to PutNode before any other call
  // on this NodeIo. By default a copy kept here.
  virtual Node& EditNode(Key& key, uint32_t number) {
    GetNode(key, number, &edit_);
    edit_.number = number;
    return edit_;
  }
  virtual void PutNode(Key& key, const Node& node) = 0;
  // A fatal error that names the key's file (e.g. 46 "UNABLE TO DELETE KEY").
  [[noreturn]] virtual void TreeFault(Key& key, int code, const char* context) = 0;
  // Reads the on-disk pages of nodes first .. first + count - 1 into out
  // (count * 512 bytes), bypassing the root copy and the node cache.
  // False when that is not possible; the caller then reads node by node.
  virtual bool ReadNodePages(Key& key, uint32_t first, uint32_t count, uint8_t* out) {
    (void)key, (void)first, (void)count, (void)out;
    return false;
  }

 private:
  Node read_;
  Node edit_;
};

// A position in the leaf chain: a copy of the leaf and an entry index.
struct EntryPos {
  Node leaf;
  int index = 0;
  uint32_t record(const Key& key) const { return leaf.pointer(index, key.entry_size()); }
  const uint8_t* value(const Key& key) const { return leaf.key(index, key.entry_size()); }
};

class KeyTree {
 public:
  KeyTree(Key& key, NodeIo& io) : key_(key), io_(io), es_(key.entry_size()), cap_(key.capacity()) {}

  // True when an entry with exactly this key value exists. On a miss the
  // key's search hint remembers the leaf where the search stopped.
  bool ExactSearch(const uint8_t* value);

  // The first entry not less than value (by key value only), or with
  // `with_record` not less than (value, record). False: past the end.
  bool PositionSearch(const uint8_t* value, uint32_t record, bool with_record, EntryPos* pos);

  bool First(EntryPos* pos);
  bool Last(EntryPos* pos);
  bool Next(EntryPos* pos);      // false at the end (pos unchanged)
  bool Previous(EntryPos* pos);  // false at the beginning (pos unchanged)
  // The n-th entry (from 1): down from the root over the rank aid's counts
  // (built first when needed), or by walking the leaf chain when the aid
  // does not fit the tree; false when n is out of range.
  bool Nth(uint32_t n, EntryPos* pos);
  // The 1-based rank of the first entry that points to record; 0 if none.
  // Walks the leaf chain from the first leaf.
  uint32_t Rank(uint32_t record);
  // The same answer for a record whose entry carries `value`: finds the
  // entry by search and adds the rank aid's counts of the nodes before its
  // path; without such an entry, or without a sound aid, it walks as Rank
  // does.
  uint32_t RankOf(const uint8_t* value, uint32_t record);
  // Builds the key's rank aid unless it has one: every node of the file
  // is read once, in large runs (ReadNodePages); where the node I/O cannot
  // read them so, or the nodes do not describe the tree, there is no aid.
  void PrepareRankAid();

  // ADDKEY: inserts (value, record). The caller has skipped null values.
  void Insert(const uint8_t* value, uint32_t record);
  // Removes (value, record); a missing entry is the fatal error 46.
  void Remove(const uint8_t* value, uint32_t record);

 private:
  // Node n where the node I/O holds it: valid until the next call on io_.
  const Node& View(uint32_t n) { return io_.ReadNode(key_, n); }
  Node Get(uint32_t n);  // a copy to change or keep
  // Counts one step of a walk along a level; more steps than the key file
  // has nodes (links in a cycle) is the fatal error 38.
  void Step(uint32_t* steps);
  // Node n to change in place: Put it before the next call on io_.
  Node& Edit(uint32_t n) { return io_.EditNode(key_, n); }
  void Put(const Node& n);
  void MarkLeaf(uint32_t number);
  Node NewNode();
  int Compare(const Node& n, int i, const uint8_t* value) const;
  int CompareEntry(const Node& n, int i, const uint8_t* value, uint32_t record) const;
  // The first entry of n not less than value, or with `with_record` not
  // less than (value, record); `strict` asks for the first one greater.
  // n.count() when there is none.
  int Bound(const Node& n, const KeyProbe& value, uint32_t record, bool with_record, bool strict) const;
  void InsertAt(Node& n, int i, uint32_t pointer, const uint8_t* value) const;
  void RemoveAt(Node& n, int i) const;
  const uint8_t* MaxKey(const Node& n) const { return n.key(n.count() - 1, es_); }
  // The leaf holding the first entry at or after (value, record), an Edit,
  // with that entry's index in *index (the leaf's count when the search
  // ran past the last leaf); nullptr when it ran past the end of an inner
  // level. `strict` asks for the first entry greater than it.
  Node* Descend(const uint8_t* value, uint32_t record, bool with_record, bool strict, int* index);
  // The same as a position (a copy of the leaf); false when no entry
  // follows (pos is then untouched, or past the last leaf's end).
  bool Find(const uint8_t* value, uint32_t record, bool with_record, bool strict, EntryPos* pos);
  const Node& FirstLeaf();  // a View
  void SetChildParent(uint32_t child, uint32_t parent);
  int IndexOfChild(const Node& parent, uint32_t child);
  // The node arguments below are the caller's own copies, never Views or
  // Edits; a key value passed in stays put while they run.
  void UpdateParentKey(const Node& node);
  void UpdateParentKey(const uint8_t* max, uint32_t child, uint32_t parent);
  void UpdateAncestorsOfLast(uint32_t child, uint32_t parent, const uint8_t* value);
  void Append(const uint8_t* value, uint32_t record);
  void AppendToParent(const Node& left, uint32_t child, const uint8_t* value);
  // Inserts into n (the caller's copy, changed and written here).
  void InsertInto(Node& n, int d, uint32_t pointer, const uint8_t* value, bool leaf);
  void MakeRoot(const Node& left, const Node& right);
  void Unlink(const Node& n);
  void RemoveEntryFromParent(const Node& child);
  void CollapseRoot();

  Key& key_;
  NodeIo& io_;
  size_t es_;
  int cap_;
  std::array<uint8_t, kNodeSize> max_key_;  // a greatest key value carried up the tree
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_KEY_TREE_H_
