#ifndef BRAMBLE_DATA_DICTIONARY_H_
#define BRAMBLE_DATA_DICTIONARY_H_

// Declarations of data files: their fields, keys and attributes, fixed
// when the program is built. From a declaration the engine builds the
// control block of the file and the descriptor area that CREATE writes
// after the header:
//
// Field descriptor, 27 bytes, in declaration order:
//   offset width meaning
//   0      1     type code (1 LONG, 3 STRING, 6 SHORT, 8 DECIMAL)
//   1      16    field name with prefix ("SYS:ACCOUNT_NO"), blank padded
//   17     2     offset in the record
//   19     2     width in bytes
//   21     1     digits before the point (DECIMAL only, else 0)
//   22     1     digits after the point (DECIMAL only, else 0)
//   23     2     array number (0)
//   25     2     picture number (0)
//
// Key descriptor, 19 bytes + 6 per component, in declaration order:
//   0      1     component count
//   1      16    key name ("TRA:DATE_KEY"), blank padded
//   17     1     key flags (0x10 duplicates, 0x20 no case, 0x40 nulls stored)
//   18     1     key length
//   then per component:
//   0      1     type code
//   1      2     field number (from 1)
//   3      2     offset in the record
//   5      1     width

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/value.h"

namespace bramble {

// Type codes as the data-file header writes them.
namespace type_code {
inline constexpr uint8_t kLong = 1;
inline constexpr uint8_t kString = 3;
inline constexpr uint8_t kShort = 6;
inline constexpr uint8_t kDecimal = 8;
// Codes of the types no checkbook file uses, for files written elsewhere.
inline constexpr uint8_t kReal = 4;
inline constexpr uint8_t kByte = 2;
inline constexpr uint8_t kGroup = 7;
}  // namespace type_code

namespace key_flag {
inline constexpr uint8_t kDuplicates = 0x10;
inline constexpr uint8_t kNoCase = 0x20;
inline constexpr uint8_t kNulls = 0x40;
}  // namespace key_flag

namespace file_attr {
inline constexpr uint16_t kLocked = 0x01;
inline constexpr uint16_t kMemo = 0x08;
inline constexpr uint16_t kRefused = 0x10;
inline constexpr uint16_t kReuse = 0x20;
inline constexpr uint16_t kCreate = 0x80;
}  // namespace file_attr

inline constexpr size_t kFieldDescriptorSize = 27;
inline constexpr size_t kKeyDescriptorBase = 19;
inline constexpr size_t kKeyComponentSize = 6;

struct FieldDecl {
  std::string_view name;  // "TRA:AMOUNT"
  uint8_t type;           // type_code
  uint16_t offset;
  uint16_t width;
  uint8_t digits = 0;
  uint8_t decimals = 0;

  // The field as a typed view of a record buffer.
  VarRef Bind(uint8_t* record) const;
};

struct KeyDecl {
  std::string_view name;             // "TRA:DATE_KEY"
  uint8_t flags;                     // key_flag bits
  std::vector<uint16_t> components;  // field numbers, from 1
};

struct FileDecl {
  std::string_view name;        // "ZEPHTRAN.DAT"
  std::string_view short_name;  // "ZEPHTRAN", shown in messages
  std::string_view prefix;      // "TRA"
  uint16_t record_length;
  uint16_t attributes;  // file_attr bits: kCreate, kReuse
  // False for a file whose descriptors the program does not declare (its
  // header is accepted as long as slot length, key count and attributes
  // match); such a file cannot be created.
  bool declares_fields = true;
  std::vector<FieldDecl> fields;
  std::vector<KeyDecl> keys;

  size_t slot_length() const { return record_length + 5u; }
};

// Sum of the component widths of a key.
uint16_t KeyLength(const FileDecl& file, const KeyDecl& key);

// The byte image of the field and key descriptors that follows the header.
std::vector<uint8_t> DescriptorArea(const FileDecl& file);

// Checks that a declaration is consistent (fields inside the record,
// widths matching types, key components naming fields). Returns an empty
// text when it is, else what is wrong.
std::string_view CheckDeclaration(const FileDecl& file);

}  // namespace bramble

#endif  // BRAMBLE_DATA_DICTIONARY_H_
