#include "fileengine/key_value.h"

#include <cstring>

#include "data/decimal.h"

namespace bramble {
namespace {

void AppendBigEndianFlipped(const uint8_t* p, size_t width, KeyValue* out) {
  for (size_t i = 0; i < width; ++i) {
    uint8_t b = p[width - 1 - i];
    if (i == 0) b ^= 0x80;
    out->push_back(b);
  }
}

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
  KeyValue& out = *value;
  out.clear();
  out.reserve(KeyLength(file, key));
  const bool fold = key.flags & key_flag::kNoCase;
  for (uint16_t number : key.components) {
    const FieldDecl& f = file.fields[number - 1u];
    const uint8_t* p = record + f.offset;
    switch (f.type) {
      case type_code::kShort:
      case type_code::kLong: AppendBigEndianFlipped(p, f.width, &out); break;
      case type_code::kByte: out.push_back(p[0]); break;
      case type_code::kReal: {
        bool negative = p[7] & 0x80;
        for (size_t i = 0; i < 8; ++i) {
          uint8_t b = p[7 - i];
          if (negative) b = static_cast<uint8_t>(~b);
          else if (i == 0) b |= 0x80;
          out.push_back(b);
        }
        break;
      }
      case type_code::kDecimal: {
        bool negative = p[0] & 0x80;
        for (size_t i = 0; i < f.width; ++i) {
          uint8_t b = p[i];
          if (negative) b = static_cast<uint8_t>(~b);
          else if (i == 0) b |= 0x80;
          out.push_back(b);
        }
        break;
      }
      default:
        for (size_t i = 0; i < f.width; ++i) {
          uint8_t c = p[i];
          if (fold && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
          out.push_back(c);
        }
        break;
    }
  }
}

bool IsNullKey(const FileDecl& file, const KeyDecl& key, const uint8_t* record) {
  for (uint16_t number : key.components) {
    const FieldDecl& f = file.fields[number - 1u];
    if (!ComponentEmpty(f, record + f.offset)) return false;
  }
  return true;
}

int CompareKeys(const uint8_t* a, const uint8_t* b, size_t length) {
  int c = length ? std::memcmp(a, b, length) : 0;
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace bramble
