/*
 * Converts the data file header between its struct and its packed bytes on disk. Encode and Decode
 * use the same offsets, so they must change together, and moving a field would misread headers
 * already written.
 */
#include "fileengine/data_file_header.h"

#include <cstring>

#include "fileengine/byte_order.h"

namespace bramble {

std::array<uint8_t, kDataHeaderSize> DataFileHeader::Encode() const {
  std::array<uint8_t, kDataHeaderSize> b{};
  uint8_t* p = b.data();
  PutU16(p + 0, signature);
  PutU16(p + 2, attributes);
  p[4] = key_count;
  // key_count takes one byte, so record_count starts at the odd offset 5: the fields follow one
  // another without padding.
  PutU32(p + 5, record_count);
  PutU32(p + 9, deleted_count);
  PutU16(p + 13, field_count);
  PutU16(p + 15, picture_count);
  PutU16(p + 17, array_count);
  PutU16(p + 19, slot_length);
  PutU32(p + 21, data_offset);
  PutU32(p + 25, last_live);
  PutU32(p + 29, first_live);
  PutU32(p + 33, free_head);
  // Names are copied at fixed width with no terminator added: 37 + 12 = 49, 49 + 12 = 61, and the
  // two prefixes of 3 end at 67.
  std::memcpy(p + 37, record_name.data(), 12);
  std::memcpy(p + 49, memo_name.data(), 12);
  std::memcpy(p + 61, file_prefix.data(), 3);
  std::memcpy(p + 64, record_prefix.data(), 3);
  PutU16(p + 67, memo_length);
  PutU16(p + 69, memo_width);
  PutU32(p + 71, reserved);
  PutU32(p + 75, change_time);
  PutU32(p + 79, change_date);
  PutU16(p + 83, reserved2);
  return b;
}

// The caller must supply at least 85 bytes, as the last field takes 2 bytes at offset 83. The
// signature is taken as found and not compared here.
DataFileHeader DataFileHeader::Decode(const uint8_t* p) {
  DataFileHeader h;
  h.signature = GetU16(p + 0);
  h.attributes = GetU16(p + 2);
  h.key_count = p[4];
  h.record_count = GetU32(p + 5);
  h.deleted_count = GetU32(p + 9);
  h.field_count = GetU16(p + 13);
  h.picture_count = GetU16(p + 15);
  h.array_count = GetU16(p + 17);
  h.slot_length = GetU16(p + 19);
  h.data_offset = GetU32(p + 21);
  h.last_live = GetU32(p + 25);
  h.first_live = GetU32(p + 29);
  h.free_head = GetU32(p + 33);
  std::memcpy(h.record_name.data(), p + 37, 12);
  std::memcpy(h.memo_name.data(), p + 49, 12);
  std::memcpy(h.file_prefix.data(), p + 61, 3);
  std::memcpy(h.record_prefix.data(), p + 64, 3);
  h.memo_length = GetU16(p + 67);
  h.memo_width = GetU16(p + 69);
  h.reserved = GetU32(p + 71);
  h.change_time = GetU32(p + 75);
  h.change_date = GetU32(p + 79);
  h.reserved2 = GetU16(p + 83);
  return h;
}

}  // namespace bramble
