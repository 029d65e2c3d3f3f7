#include "fileengine/key_value.h"

#include <cstring>

#include "data/decimal.h"

namespace bramble {
namespace {

bool ComponentEmpty(const FieldDecl& f, const uint8_t* p) {
  if (f.type == type_code::kString || f.type == type_code::kGroup) {
    for (size_t i = 0; i < f.width; ++i)
      if (p[i] != ' ') return false;
    return true;
  }
  if (f.type == type_code::kReal) {
    double d;
    std::memcpy(&d, p, 8);
    return d == 0.0;
  }
  if (f.type == type_code::kDecimal) {
    // Zero whatever its sign nibble says.
    return LoadDecimal(p, f.digits, f.decimals) == 0.0;
  }
  for (size_t i = 0; i < f.width; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Copies n bytes with a-z made A-Z (bytes from 0x80 up stay as they are).
// Eight bytes at a time: a byte's low seven bits plus 0x1F carry into its
// top bit from 'a' up, plus 0x05 from '{' up, without reaching the next
// byte; the last word overlaps the one before it (folding twice changes
// nothing).
void FoldCopy(uint8_t* out, const uint8_t* p, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = p[i];
      out[i] = c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
    }
    return;
  }
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kTop = 0x8080808080808080ull;
  for (size_t i = 0;; i += 8) {
    if (i + 8 > n) i = n - 8;
    uint64_t x;
    std::memcpy(&x, p + i, 8);
    const uint64_t low = x & kLow7;
    const uint64_t lower = (low + 0x1F1F1F1F1F1F1F1Full) & ~(low + 0x0505050505050505ull) & ~x & kTop;
    x ^= lower >> 2;
    std::memcpy(out + i, &x, 8);
    if (i + 8 == n) return;
  }
}

}  // namespace

KeyValue BuildKeyValue(const FileDecl& file, const KeyDecl& key, const uint8_t* record) {
  KeyValue out;
  BuildKeyValueInto(file, key, record, &out);
  return out;
}

void BuildKeyValueInto(const FileDecl& file, const KeyDecl& key, const uint8_t* record, KeyValue* value) {
  size_t length = 0;
  for (uint16_t number : key.components) length += file.fields[number - 1u].width;
  value->resize(length);  // no allocation once the vector has held a value of this key
  uint8_t* out = value->data();
  const bool fold = key.flags & key_flag::kNoCase;
  for (uint16_t number : key.components) {
    const FieldDecl& f = file.fields[number - 1u];
    const uint8_t* p = record + f.offset;
    const size_t width = f.width;
    switch (f.type) {
      case type_code::kShort:
      case type_code::kLong:
        if (width == 4) {
          // The bytes in reverse order (little-endian in the record,
          // big-endian in the key value), whatever the host's order.
          uint32_t v;
          std::memcpy(&v, p, 4);
          v = __builtin_bswap32(v);
          std::memcpy(out, &v, 4);
        } else {
          for (size_t i = 0; i < width; ++i) out[i] = p[width - 1 - i];
        }
        out[0] ^= 0x80;
        break;
      case type_code::kByte: out[0] = p[0]; break;
      case type_code::kReal: {
        const bool negative = p[7] & 0x80;
        for (size_t i = 0; i < 8; ++i) out[i] = negative ? static_cast<uint8_t>(~p[7 - i]) : p[7 - i];
        if (!negative) out[0] |= 0x80;
        break;
      }
      case type_code::kDecimal: {
        const bool negative = p[0] & 0x80;
        for (size_t i = 0; i < width; ++i) out[i] = negative ? static_cast<uint8_t>(~p[i]) : p[i];
        if (!negative) out[0] |= 0x80;
        break;
      }
      default:
        if (fold) FoldCopy(out, p, width);
        else std::memcpy(out, p, width);
        break;
    }
    out += width;
  }
}

bool IsNullKey(const FileDecl& file, const KeyDecl& key, const uint8_t* record) {
  for (uint16_t number : key.components) {
    const FieldDecl& f = file.fields[number - 1u];
    if (!ComponentEmpty(f, record + f.offset)) return false;
  }
  return true;
}

}  // namespace bramble
