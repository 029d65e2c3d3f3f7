#ifndef BRAMBLE_FILEENGINE_KEY_VALUE_H_
#define BRAMBLE_FILEENGINE_KEY_VALUE_H_

// Key values: the concatenation of the encodings of a key's components,
// built from a record buffer so that an unsigned byte-by-byte comparison
// orders them as the field values:
//
//   STRING   the bytes; with the no-case flag a-z become A-Z
//   BYTE     the byte
//   SHORT    big-endian, top bit inverted
//   LONG     big-endian, top bit inverted
//   REAL     big-endian; sign clear: set the sign bit; sign set: invert all
//   DECIMAL  the stored bytes; negative (top bit set): invert all bytes;
//            otherwise set the top bit of the first byte
//
// A key value is null when every component is empty (a STRING of blanks,
// a number equal to zero).

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/dictionary.h"

namespace bramble {

using KeyValue = std::vector<uint8_t>;

// Builds the key value of `key` from a record of `file`.
KeyValue BuildKeyValue(const FileDecl& file, const KeyDecl& key, const uint8_t* record);
// The same into *out, reusing its storage (no allocation once it has room).
void BuildKeyValueInto(const FileDecl& file, const KeyDecl& key, const uint8_t* record, KeyValue* out);

// True when every component of the key is empty in the record.
bool IsNullKey(const FileDecl& file, const KeyDecl& key, const uint8_t* record);

// Unsigned byte comparison of two key values of the same length: -1, 0
// or 1. Eight bytes at a time, read big-endian, so that the first byte
// that differs decides; inline, since tree searches call it for every
// entry they look at.
inline int CompareKeys(const uint8_t* a, const uint8_t* b, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; i < length; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_KEY_VALUE_H_
