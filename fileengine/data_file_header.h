#ifndef BRAMBLE_FILEENGINE_DATA_FILE_HEADER_H_
#define BRAMBLE_FILEENGINE_DATA_FILE_HEADER_H_

// The 85-byte header at the start of every data file. All integers are
// little-endian.
//
//   offset width field
//   0      2     signature 0x3343 (bytes 43 33)
//   2      2     attributes: 0x80 create allowed, 0x20 reuse deleted slots,
//                0x08 memo file, 0x01 locked by another program, 0x10 refused
//   4      1     key count
//   5      4     record count (slots ever allocated, numbered from 1)
//   9      4     deleted count
//   13     2     field count
//   15     2     picture count
//   17     2     array count
//   19     2     slot length (record length + 5)
//   21     4     data offset (file offset of slot 1)
//   25     4     last live record (0 when none)
//   29     4     first live record (0 when none)
//   33     4     free chain head (most recently deleted slot, 0 if none)
//   37     12    record name, blank padded ("RECORD")
//   49     12    memo name (blanks)
//   61     3     file prefix ("TRA")
//   64     3     record prefix (blanks)
//   67     2     memo length
//   69     2     memo width
//   71     4     reserved; non-zero counts as locked
//   75     4     change time (centiseconds since midnight + 1)
//   79     4     change date (day number)
//   83     2     reserved (0)
//
// Slot n starts at data offset + (n - 1) * slot length: a 5-byte prefix
// (status 0x01 added, 0x04 changed by PUT, 0x10 deleted, 0x40 held; then a
// 4-byte link, the next slot of the deleted chain in a deleted slot) and
// the record bytes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace bramble {

inline constexpr uint16_t kDataSignature = 0x3343;
inline constexpr size_t kDataHeaderSize = 85;
inline constexpr size_t kSlotPrefixSize = 5;

namespace slot_status {
inline constexpr uint8_t kAdded = 0x01;
inline constexpr uint8_t kChanged = 0x04;
inline constexpr uint8_t kDeleted = 0x10;
inline constexpr uint8_t kHeld = 0x40;
}  // namespace slot_status

struct DataFileHeader {
  uint16_t signature = kDataSignature;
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
  std::array<uint8_t, 12> record_name{};
  std::array<uint8_t, 12> memo_name{};
  std::array<uint8_t, 3> file_prefix{};
  std::array<uint8_t, 3> record_prefix{};
  uint16_t memo_length = 0;
  uint16_t memo_width = 0;
  uint32_t reserved = 0;
  uint32_t change_time = 0;
  uint32_t change_date = 0;
  uint16_t reserved2 = 0;

  std::array<uint8_t, kDataHeaderSize> Encode() const;
  static DataFileHeader Decode(const uint8_t* bytes);
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_DATA_FILE_HEADER_H_
