/*
 * Converts the key file header to its 35-byte image and back at fixed offsets, independent of
 * struct padding; both directions must keep the same offsets.
 */
#include "fileengine/key_node.h"

namespace bramble {

std::array<uint8_t, kKeyHeaderSize> KeyFileHeader::Encode() const {
  std::array<uint8_t, kKeyHeaderSize> b{};
  uint8_t* p = b.data();
  PutU32(p + 0, root);
  PutU32(p + 4, entries);
  PutU32(p + 8, nodes);
  PutU32(p + 12, last_leaf);
  PutU32(p + 16, last_record);
  PutU32(p + 20, first_record);
  PutU32(p + 24, zero);
  p[28] = flags;
  p[29] = capacity;
  p[30] = components;
  PutU16(p + 31, entry_size);
  // Ends at 33 + 2 = 35, the full size of the image.
  PutU16(p + 33, depth);
  return b;
}

// Takes the values unchecked; p must point to 35 readable bytes.
KeyFileHeader KeyFileHeader::Decode(const uint8_t* p) {
  KeyFileHeader h;
  h.root = GetU32(p + 0);
  h.entries = GetU32(p + 4);
  h.nodes = GetU32(p + 8);
  h.last_leaf = GetU32(p + 12);
  h.last_record = GetU32(p + 16);
  h.first_record = GetU32(p + 20);
  h.zero = GetU32(p + 24);
  h.flags = p[28];
  h.capacity = p[29];
  h.components = p[30];
  h.entry_size = GetU16(p + 31);
  h.depth = GetU16(p + 33);
  return h;
}

}  // namespace bramble
