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
// that differs decides; the last word overlaps the one before it (those
// bytes are equal by then). Inline: tree searches call it for every entry
// they look at.
inline uint64_t KeyWord(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

inline int CompareKeys(const uint8_t* a, const uint8_t* b, size_t length) {
  if (length < 8) {
    for (size_t i = 0; i < length; ++i)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
  }
  for (size_t i = 0;; i += 8) {
    if (i + 8 > length) i = length - 8;
    const uint64_t x = KeyWord(a + i), y = KeyWord(b + i);
    if (x != y) return x < y ? -1 : 1;
    if (i + 8 == length) return 0;
  }
}

// A key value compared against many others (the entries a search looks
// at): its words are read once. Compare(other) is CompareKeys(other,
// value, length).
class KeyProbe {
 public:
  KeyProbe(const uint8_t* value, size_t length) : value_(value), length_(length) {
    if (length < 8 || length > 8 * kMaxWords) return;
    words_ = (length + 7) / 8;
    for (size_t k = 0; k < words_; ++k) {
      at_[k] = k + 1 == words_ ? length - 8 : 8 * k;
      word_[k] = KeyWord(value + at_[k]);
    }
  }
  int Compare(const uint8_t* other) const {
    if (words_ == 0) return CompareKeys(other, value_, length_);
    for (size_t k = 0; k < words_; ++k) {
      const uint64_t x = KeyWord(other + at_[k]);
      if (x != word_[k]) return x < word_[k] ? -1 : 1;
    }
    return 0;
  }

 private:
  static constexpr size_t kMaxWords = 4;
  const uint8_t* value_;
  size_t length_;
  size_t words_ = 0;  // 0: compared byte by byte
  size_t at_[kMaxWords] = {};
  uint64_t word_[kMaxWords] = {};
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_KEY_VALUE_H_
