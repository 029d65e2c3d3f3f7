#ifndef BRAMBLE_FILEENGINE_KEY_NODE_H_
#define BRAMBLE_FILEENGINE_KEY_NODE_H_

// Key file pages. A key file is a B+-tree of 512-byte nodes; node n lives
// at offset n * 512, node 0 is the header.
//
// Node:
//   offset width field
//   0      1     number of entries
//   1      4     next node on the same level (0 for the last)
//   5      4     previous node on the same level (0 for the first)
//   9      4     parent node (0 for the root)
//   13     n*e   entries of e = key length + 4 bytes: a 4-byte pointer (leaf:
//                record number; inner node: child node) and the key value
//                (inner node: the greatest key value stored under the child)
//   rest         zero
//
// Header (node 0; bytes 35..511 zero):
//   0      4     root node          16     4     record of the last entry
//   4      4     number of entries  20     4     record of the first entry
//   8      4     number of nodes    24     4     zero
//   12     4     last leaf          28     1     key flags
//   29     1     node capacity (499 / entry size)
//   30     1     number of components
//   31     2     entry size (key length + 4)
//   33     2     depth (1 while the root is a leaf)

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fileengine/byte_order.h"

namespace bramble {

inline constexpr size_t kNodeSize = 512;
inline constexpr size_t kNodeHeaderSize = 13;
inline constexpr size_t kKeyHeaderSize = 35;

inline constexpr uint8_t NodeCapacity(size_t entry_size) {
  return static_cast<uint8_t>((kNodeSize - kNodeHeaderSize) / entry_size);
}

// A node's page in memory, with accessors for its fields.
struct Node {
  uint32_t number = 0;
  std::array<uint8_t, kNodeSize> bytes{};

  uint8_t count() const { return bytes[0]; }
  void set_count(int n) { bytes[0] = static_cast<uint8_t>(n); }
  uint32_t next() const { return GetU32(&bytes[1]); }
  void set_next(uint32_t n) { PutU32(&bytes[1], n); }
  uint32_t prev() const { return GetU32(&bytes[5]); }
  void set_prev(uint32_t n) { PutU32(&bytes[5], n); }
  uint32_t parent() const { return GetU32(&bytes[9]); }
  void set_parent(uint32_t n) { PutU32(&bytes[9], n); }

  uint8_t* entry(int i, size_t entry_size) { return &bytes[kNodeHeaderSize + static_cast<size_t>(i) * entry_size]; }
  const uint8_t* entry(int i, size_t entry_size) const {
    return &bytes[kNodeHeaderSize + static_cast<size_t>(i) * entry_size];
  }
  uint32_t pointer(int i, size_t es) const { return GetU32(entry(i, es)); }
  const uint8_t* key(int i, size_t es) const { return entry(i, es) + 4; }
  void Clear() { bytes.fill(0); }
};

struct KeyFileHeader {
  uint32_t root = 1;
  uint32_t entries = 0;
  uint32_t nodes = 1;
  uint32_t last_leaf = 1;
  uint32_t last_record = 0;
  uint32_t first_record = 0;
  uint32_t zero = 0;
  uint8_t flags = 0;
  uint8_t capacity = 0;
  uint8_t components = 0;
  uint16_t entry_size = 0;
  uint16_t depth = 1;

  std::array<uint8_t, kKeyHeaderSize> Encode() const;
  static KeyFileHeader Decode(const uint8_t* bytes);
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_KEY_NODE_H_
