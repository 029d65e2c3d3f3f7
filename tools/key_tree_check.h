#ifndef BRAMBLE_TOOLS_KEY_TREE_CHECK_H_
#define BRAMBLE_TOOLS_KEY_TREE_CHECK_H_

// Integrity check of one key file (the page layout is in format_reader.h).
// A sound key file satisfies:
//   1. The header agrees with the key descriptor: entry size = key length
//      + 4, capacity = 499 / entry size, the descriptor's flags and
//      component count; the unused header bytes are zero.
//   2. Every node of the tree lies within the node count and the file; no
//      node is reached twice; the file ends with the last node counted.
//   3. All leaves sit at the header's depth; the root is a leaf while the
//      depth is 1.
//   4. On every level the nodes form one doubly linked chain in key order:
//      the first has no previous node, the last no next node.
//   5. Every node names its parent (0 for the root), holds at most the
//      capacity, and only the root may be empty (when the key is).
//   6. An inner entry holds the greatest key value of its child.
//   7. The leaf chain is ordered by (key value, record number); a key
//      without the duplicates flag holds every value once.
//   8. The header's entry count, last leaf and first and last record
//      numbers describe the leaves.
//   9. Bytes after a node's entries are zero.
//  10. The entries are exactly the (key value, record number) pairs built
//      from the live records, null values left out unless flag 0x40.
// Nodes that are not reached from the root (empty leaves unlinked by a
// removal and written as zero pages) are not part of the tree.

#include <cstdint>
#include <span>
#include <vector>

#include "tools/findings.h"
#include "tools/format_reader.h"
#include "tools/key_tree_walk.h"

namespace bramble::dbtools {

// Checks a key file against its descriptor and, when `expected` is given,
// against the entries built from the live records. Every violation is
// added to *findings; nothing is read outside the file. The memory held is
// the sort room's plus a few pages, whatever the file's size.
KeyCheckFailure CheckKeyTree(const KeyDesc& key, const KeyFileView& file, PairSource* expected,
                             const SortRoom& room, Findings* findings);

// The same for a key file's bytes in memory and, when `expected` is given,
// the sorted entries of the live records.
void CheckKeyTree(const KeyDesc& key, std::span<const uint8_t> bytes,
                  const std::vector<KeyPair>* expected, Findings* findings);

// The entries of a key file in leaf-chain order, found by descending
// along first entries and following the next links. Returns "" on
// success, else why the chain cannot be walked (a node out of range, a
// cycle); *pairs then holds the entries read before the fault.
std::string ReadLeafChain(const KeyDesc& key, std::span<const uint8_t> bytes,
                          std::vector<KeyPair>* pairs);

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_KEY_TREE_CHECK_H_
