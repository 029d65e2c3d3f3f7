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
        for (size_t i = 0; i < width; ++i) out[i] = p[width - 1 - i];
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
        std::memcpy(out, p, width);
        if (fold)
          for (size_t i = 0; i < width; ++i)
            if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<uint8_t>(out[i] - 'a' + 'A');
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
