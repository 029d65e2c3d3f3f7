#ifndef BRAMBLE_TOOLS_FORMAT_READER_H_
#define BRAMBLE_TOOLS_FORMAT_READER_H_

// A reader of the data-file and key-file formats that stands apart from
// the file engine: the maintenance tools (check, dump) parse the bytes on
// disk themselves, so that they also catch faults of the engine. Every
// parser here is bounds-checked; a corrupt file gives an error text, never
// a read outside the bytes given. All integers are little-endian.
//
// Data file header, 85 bytes at offset 0:
//   offset width meaning
//   0      2     signature 0x3343
//   2      2     attributes (0x80 create, 0x20 reuse, 0x10 refused,
//                0x08 memo, 0x01 locked)
//   4      1     key count
//   5      4     record count (slots ever allocated, numbered from 1)
//   9      4     deleted count
//   13     2     field count
//   15     2     picture count
//   17     2     array count
//   19     2     slot length (record length + 5)
//   21     4     data offset (offset of slot 1)
//   25     4     last live record (0 when none)
//   29     4     first live record (0 when none)
//   33     4     free chain head (0 when no slot is deleted)
//   37     12    record name, blank padded
//   49     12    memo name
//   61     3     file prefix
//   64     3     record prefix
//   67     2     memo length
//   69     2     memo width
//   71     4     reserved (non-zero: the file is locked)
//   75     4     change time
//   79     4     change date
//   83     2     reserved
// Field descriptors (27 bytes) and key descriptors (19 + 6 per component)
// follow; their layout is in data/dictionary.h.
//
// Record slot at data offset + (n - 1) x slot length:
//   0      1     status (0x01 added, 0x04 changed, 0x10 deleted, 0x40 held)
//   1      4     link: next slot of the deleted chain (deleted slots only)
//   5      ...   the record
//
// Key file: 512-byte pages; page 0 is the header, page n is node n.
// Header page:
//   0      4     root node
//   4      4     entry count
//   8      4     node count (highest node number in use)
//   12     4     last leaf
//   16     4     record number of the last entry (0 when empty)
//   20     4     record number of the first entry (0 when empty)
//   24     4     zero
//   28     1     key flags
//   29     1     node capacity (499 / entry size)
//   30     1     component count
//   31     2     entry size (key length + 4)
//   33     2     depth (1 while the root is a leaf)
//   35     477   zero
// Node page:
//   0      1     entry count
//   1      4     next node on the level (0 for the last)
//   5      4     previous node on the level (0 for the first)
//   9      4     parent node (0 for the root)
//   13     n x entry size: entries, each a 4-byte pointer (record number
//                in a leaf, child node in an inner node) and the key value
//   rest         zero

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bramble::dbtools {

inline constexpr uint16_t kDataSignature = 0x3343;
inline constexpr size_t kDataHeaderSize = 85;
inline constexpr size_t kSlotPrefixSize = 5;
inline constexpr size_t kKeyPageSize = 512;
inline constexpr size_t kKeyHeaderUsed = 35;
inline constexpr size_t kNodeHeaderSize = 13;
inline constexpr size_t kNodeRoom = kKeyPageSize - kNodeHeaderSize;  // 499

namespace slot_status {
inline constexpr uint8_t kAdded = 0x01;
inline constexpr uint8_t kChanged = 0x04;
inline constexpr uint8_t kDeleted = 0x10;
inline constexpr uint8_t kHeld = 0x40;
}  // namespace slot_status

uint16_t Le16(const uint8_t* p);
uint32_t Le32(const uint8_t* p);
// Big-endian record numbers after a key value make a (value, record) pair
// sort as its bytes do.
uint32_t Be32(const uint8_t* p);
void PutBe32(uint8_t* p, uint32_t v);

// Reads a whole file, opened for reading with no sharing denied, so that
// a tool never changes a file nor locks out another program. Returns a DOS
// error number; files above max_bytes give 8 (insufficient memory).
int LoadFile(FileSystem& fs, const std::string& path, std::vector<uint8_t>* bytes,
             uint64_t max_bytes = uint64_t{1} << 30);

// Reads n bytes at offset, going on after short reads; *got is less than n
// only where the file ends. Returns a DOS error number.
int ReadFully(File& file, uint64_t offset, uint8_t* buf, size_t n, size_t* got);

struct DataHeader {
  uint16_t signature = 0;
  uint16_t attributes = 0;
  uint8_t key_count = 0;
  uint32_t record_count = 0;
  uint32_t deleted_count = 0;
  uint16_t field_count = 0;
  uint16_t picture_count = 0;
  uint16_t array_count = 0;
  uint16_t slot_length = 0;
  uint32_t data_offset = 0;
  uint32_t last_live = 0;
  uint32_t first_live = 0;
  uint32_t free_head = 0;
  std::string record_name;    // 12 bytes as stored
  std::string memo_name;      // 12 bytes as stored
  std::string file_prefix;    // 3 bytes as stored
  std::string record_prefix;  // 3 bytes as stored
  uint16_t memo_length = 0;
  uint16_t memo_width = 0;
  uint32_t reserved71 = 0;
  uint32_t change_time = 0;
  uint32_t change_date = 0;
  uint16_t reserved83 = 0;
};

struct FieldDesc {
  uint8_t type = 0;
  std::string name;  // trailing blanks removed
  uint16_t offset = 0;
  uint16_t width = 0;
  uint8_t digits = 0;
  uint8_t decimals = 0;
  uint16_t array_no = 0;
  uint16_t picture_no = 0;
};

struct KeyComponent {
  uint8_t type = 0;
  uint16_t field_no = 0;  // from 1
  uint16_t offset = 0;
  uint8_t width = 0;
};

struct KeyDesc {
  std::string name;  // trailing blanks removed
  uint8_t flags = 0;
  uint8_t length = 0;
  std::vector<KeyComponent> components;
};

// A parsed data file: header, descriptors and its bytes (all of them, or
// only its head when the slots are read from the file as needed).
struct DataFile {
  DataHeader header;
  std::vector<FieldDesc> fields;
  std::vector<KeyDesc> keys;
  size_t descriptor_end = 0;  // offset after the last key descriptor
  std::vector<uint8_t> bytes;
  uint64_t file_size = 0;     // of the whole file

  size_t record_length() const { return header.slot_length - kSlotPrefixSize; }
  // Slots wholly inside the file and inside the record count.
  uint32_t ReadableSlots() const;
  // Offset of slot n in the file.
  uint64_t SlotOffset(uint32_t n) const { return header.data_offset + uint64_t{n - 1} * header.slot_length; }
  // Slot n (1 .. ReadableSlots()), prefix included; only when bytes hold
  // the whole file.
  const uint8_t* Slot(uint32_t n) const;
};

// Parses the header and the field and key descriptors of a data file's
// bytes (moved into *file). Returns "" on success, else what makes the
// file unreadable: too short for a header, wrong signature, a slot length
// below 5, descriptors running past the data offset or the file's end.
// The slots are not examined.
std::string ParseDataFile(std::vector<uint8_t> bytes, DataFile* file);
// The same from the head of a file of file_size bytes, as ReadDataHead
// reads it.
std::string ParseDataFile(std::vector<uint8_t> head, uint64_t file_size, DataFile* file);

// Reads what ParseDataFile needs of a file of `size` bytes: the header and
// everything up to the data offset, as far as descriptors can reach.
// Returns a DOS error number.
int ReadDataHead(File& file, uint64_t size, std::vector<uint8_t>* head);

struct KeyHeader {
  uint32_t root = 0;
  uint32_t entry_count = 0;
  uint32_t node_count = 0;
  uint32_t last_leaf = 0;
  uint32_t last_record = 0;
  uint32_t first_record = 0;
  uint32_t zero24 = 0;
  uint8_t flags = 0;
  uint8_t capacity = 0;
  uint8_t component_count = 0;
  uint16_t entry_size = 0;
  uint16_t depth = 0;
};

// Parses the first 35 bytes of a key file; false when fewer are given.
bool ParseKeyHeader(std::span<const uint8_t> bytes, KeyHeader* header);

struct KeyEntry {
  uint32_t pointer = 0;
  std::vector<uint8_t> value;
};

struct KeyNode {
  uint32_t number = 0;
  uint8_t count = 0;  // as stored, possibly above what fits
  uint32_t next = 0;
  uint32_t previous = 0;
  uint32_t parent = 0;
  std::vector<KeyEntry> entries;  // the first min(count, 499 / entry size)
  bool tail_zero = true;          // every byte after the entries is zero
  bool zero_page = true;          // the whole page is zero
};

// Parses node n of a key file whose entries hold key_length-byte values.
// Returns false when the page lies outside the bytes or n is 0.
bool ParseKeyNode(std::span<const uint8_t> bytes, uint32_t n, size_t key_length,
                  KeyNode* node);

// (key value, record number), ordered as the entries of a leaf chain.
struct KeyPair {
  std::vector<uint8_t> value;
  uint32_t record = 0;
  friend auto operator<=>(const KeyPair&, const KeyPair&) = default;
};

// Builds the key value of a record by the component encodings (strings as
// stored, folded to upper case under flag 0x20; integers big-endian with
// the top bit inverted; REAL and DECIMAL made byte-comparable). *is_null
// tells whether every component is empty (blank text, zero number).
// Returns "" on success, else why the value cannot be built (a component
// outside the record, an unknown type, a width that does not fit its type).
std::string BuildKeyValue(const KeyDesc& key, std::span<const uint8_t> record,
                          std::vector<uint8_t>* value, bool* is_null);

// Key file name of key number key_no (from 1) of a data file: the data
// file's base name with the extension "K" and two base-36 digits.
std::string KeyFileName(const std::string& data_name, int key_no);

// A key value made readable: printable ASCII as is, other bytes as \xHH.
std::string PrintableKey(std::span<const uint8_t> value);

// Upper-case ASCII copy, for letter-case-blind name comparison.
std::string UpperAscii(std::string text);

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_FORMAT_READER_H_
