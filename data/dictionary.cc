/*
 * Turns file declarations into typed record views and into the descriptor bytes that follow a data
 * file's header, and checks declarations for consistency. The byte image narrows key lengths and
 * component widths to one byte, and fields are looked up by number without a range test. A
 * declaration therefore has to pass CheckDeclaration before the results of KeyLength and
 * DescriptorArea can be relied on.
 */
#include "data/dictionary.h"

#include <cstring>

#include "data/decimal.h"

namespace bramble {
namespace {

// Low byte first: 300 is written as 2C 01.
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// Writes 16 bytes whatever the name's length, so descriptors keep their fixed size; a longer name
// is cut.
void PutName(std::vector<uint8_t>* out, std::string_view name) {
  for (size_t i = 0; i < 16; ++i) out->push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : ' ');
}

}  // namespace

// The view points into the record, so the buffer must outlive it. Codes without a case of their
// own, kGroup among them, bind as text of the full width.
VarRef FieldDecl::Bind(uint8_t* record) const {
  uint8_t* p = record + offset;
  switch (type) {
    case type_code::kLong: return VarRef::Long(p);
    case type_code::kShort: return VarRef::Short(p);
    case type_code::kDecimal: return VarRef::Decimal(p, digits, decimals);
    case type_code::kReal: return VarRef::Real(p);
    case type_code::kByte: return VarRef::Byte(p);
    default: return VarRef::String(p, width);
  }
}

uint16_t KeyLength(const FileDecl& file, const KeyDecl& key) {
  uint16_t n = 0;
  for (uint16_t f : key.components) n = static_cast<uint16_t>(n + file.fields[f - 1u].width);
  return n;
}

// Nothing separates the fields from the keys, so a reader needs both counts to find its way. Five
// fields and two single-component keys give 5 * 27 + 2 * 25 = 185 bytes.
std::vector<uint8_t> DescriptorArea(const FileDecl& file) {
  std::vector<uint8_t> out;
  for (const FieldDecl& f : file.fields) {
    out.push_back(f.type);
    PutName(&out, f.name);
    PutU16(&out, f.offset);
    PutU16(&out, f.width);
    out.push_back(f.type == type_code::kDecimal ? f.digits : 0);
    out.push_back(f.type == type_code::kDecimal ? f.decimals : 0);
    PutU16(&out, 0);  // array number
    PutU16(&out, 0);  // picture number
  }
  for (const KeyDecl& k : file.keys) {
    out.push_back(static_cast<uint8_t>(k.components.size()));
    PutName(&out, k.name);
    out.push_back(k.flags);
    out.push_back(static_cast<uint8_t>(KeyLength(file, k)));
    for (uint16_t number : k.components) {
      const FieldDecl& f = file.fields[number - 1u];
      out.push_back(f.type);
      PutU16(&out, number);
      PutU16(&out, f.offset);
      out.push_back(static_cast<uint8_t>(f.width));
    }
  }
  return out;
}

std::string_view CheckDeclaration(const FileDecl& file) {
  if (!file.declares_fields) return file.keys.empty() ? "" : "undeclared file with keys";
  uint32_t end = 0;
  for (const FieldDecl& f : file.fields) {
    if (f.name.size() > 16) return "field name longer than 16";
    if (f.offset + f.width > file.record_length) return "field outside the record";
    // Tracks the furthest field end rather than a sum of widths, so overlapping fields pass as
    // long as one of them ends at the record's last byte.
    end = std::max<uint32_t>(end, static_cast<uint32_t>(f.offset + f.width));
    bool width_ok = true;
    switch (f.type) {
      case type_code::kLong: width_ok = f.width == 4; break;
      case type_code::kShort: width_ok = f.width == 2; break;
      case type_code::kDecimal: width_ok = f.width == DecimalWidth(f.digits, f.decimals); break;
      default: break;
    }
    if (!width_ok) return "field width does not match its type";
  }
  if (end != file.record_length) return "record length is not the sum of the fields";
  for (const KeyDecl& k : file.keys) {
    if (k.components.empty()) return "key without components";
    // Component numbers are tested before KeyLength below uses them as indexes.
    for (uint16_t n : k.components)
      if (n < 1 || n > file.fields.size()) return "key component names no field";
    if (KeyLength(file, k) > 255) return "key longer than 255";
  }
  return "";
}

}  // namespace bramble
