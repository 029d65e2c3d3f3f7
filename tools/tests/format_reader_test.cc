/*
 * Checks how record bytes become sortable key values, how key files are named and when a data file
 * header is refused, all on byte arrays built in memory. OneComponent, Le and RealBytes make the
 * keys and records that the tables of cases feed to BuildKeyValue. BuildKeyValue and ParseDataFile
 * answer with an error text, empty on success, so a refusal is recognised by a part of that text.
 */
#include "tools/format_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/dictionary.h"

namespace bramble::dbtools {
namespace {

using Bytes = std::vector<uint8_t>;

KeyDesc OneComponent(uint8_t type, uint8_t width, uint8_t flags = 0) {
  return {"T:KEY", flags, width, {{type, 1, 0, width}}};
}

// Little-endian bytes of v. The cast to unsigned comes before the shift, so negative values give
// their two's complement bytes: Le(-2, 2) is FE FF.
Bytes Le(int64_t v, size_t width) {
  Bytes b;
  for (size_t i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
  return b;
}

Bytes RealBytes(double d) {
  Bytes b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}

TEST(BuildKeyValueTest, EncodesEachComponentType) {
  struct Case {
    const char* name;
    KeyDesc key;
    Bytes record;
    Bytes value;
    bool is_null;
  };
  // Shorts and longs become big-endian with the sign bit turned over: 72747 is 0x00011C2B and
  // gives 80 01 1C 2B. Decimals and reals are sign and magnitude, so a negative one has all its
  // bits inverted instead: 80 00 12 50 gives 7F FF ED AF. Folding changes the ASCII letters and
  // leaves 0x82 alone. A key is null when its components are all blank or zero, negative zero
  // included.
  const Case cases[] = {
      {"string folded", OneComponent(type_code::kString, 4, key_flag::kNoCase), {'a', 'b', 0x82, 'Z'},
       {'A', 'B', 0x82, 'Z'}, false},
      {"string kept", OneComponent(type_code::kString, 3), {'a', 'b', ' '}, {'a', 'b', ' '}, false},
      {"blank string", OneComponent(type_code::kString, 2, key_flag::kNoCase), {' ', ' '}, {' ', ' '}, true},
      {"short 1", OneComponent(type_code::kShort, 2), Le(1, 2), {0x80, 0x01}, false},
      {"short -1", OneComponent(type_code::kShort, 2), Le(-1, 2), {0x7F, 0xFF}, false},
      {"short 0", OneComponent(type_code::kShort, 2), Le(0, 2), {0x80, 0x00}, true},
      {"long 72747", OneComponent(type_code::kLong, 4), Le(72747, 4), {0x80, 0x01, 0x1C, 0x2B}, false},
      {"byte", OneComponent(type_code::kByte, 1), {0xC8}, {0xC8}, false},
      {"decimal 12.50", OneComponent(type_code::kDecimal, 4), {0x00, 0x00, 0x12, 0x50},
       {0x80, 0x00, 0x12, 0x50}, false},
      {"decimal -12.50", OneComponent(type_code::kDecimal, 4), {0x80, 0x00, 0x12, 0x50},
       {0x7F, 0xFF, 0xED, 0xAF}, false},
      {"decimal negative zero", OneComponent(type_code::kDecimal, 4), {0x80, 0, 0, 0}, {0x7F, 0xFF, 0xFF, 0xFF},
       true},
      {"real 1", OneComponent(type_code::kReal, 8), RealBytes(1.0), {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}, false},
      {"real -1", OneComponent(type_code::kReal, 8), RealBytes(-1.0),
       {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"two components, one set", {"T:KEY", 0, 4, {{type_code::kShort, 1, 0, 2}, {type_code::kString, 2, 2, 2}}},
       {0, 0, 'x', ' '}, {0x80, 0x00, 'x', ' '}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes value;
    // Starts as the opposite of the expected answer, so a call that does not set it fails the
    // test.
    bool is_null = !c.is_null;
    EXPECT_EQ(BuildKeyValue(c.key, c.record, &value, &is_null), "");
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(is_null, c.is_null);
  }
}

// Byte order of the encoded values must be the numeric order.
TEST(BuildKeyValueTest, NumericEncodingsSortAsTheValues) {
  struct Case {
    const char* name;
    uint8_t type;
    std::vector<Bytes> ascending;
  };
  // The rows cross zero, where a plain copy of the bytes would sort wrongly: short -1 must come
  // before 0, and encodes as 7F FF against 80 00.
  const Case cases[] = {
      {"short", type_code::kShort, {Le(-32768, 2), Le(-2, 2), Le(-1, 2), Le(0, 2), Le(1, 2), Le(32767, 2)}},
      {"long", type_code::kLong, {Le(INT32_MIN, 4), Le(-70000, 4), Le(-1, 4), Le(0, 4), Le(65536, 4)}},
      {"real", type_code::kReal,
       {RealBytes(-1e300), RealBytes(-2.5), RealBytes(-0.001), RealBytes(0), RealBytes(0.001), RealBytes(7)}},
      {"decimal", type_code::kDecimal,
       {{0x89, 0x99, 0x99, 0x99}, {0x80, 0x12, 0x34, 0x56}, {0x80, 0x00, 0x00, 0x05}, {0, 0, 0, 0},
        {0x00, 0x00, 0x00, 0x05}, {0x00, 0x12, 0x34, 0x56}, {0x09, 0x99, 0x99, 0x99}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyDesc key = OneComponent(c.type, static_cast<uint8_t>(c.ascending[0].size()));
    Bytes previous;
    for (size_t i = 0; i < c.ascending.size(); ++i) {
      Bytes value;
      bool is_null;
      ASSERT_EQ(BuildKeyValue(key, c.ascending[i], &value, &is_null), "");
      if (i > 0) {
        // Vectors compare byte by byte, unsigned, from the front. The test is strict, so two
        // values with the same encoding fail too.
        EXPECT_LT(previous, value) << "item " << i;
      }
      previous = value;
    }
  }
}

TEST(BuildKeyValueTest, RefusesComponentsItCannotBuild) {
  struct Case {
    const char* name;
    KeyDesc key;
    const char* error_part;
  };
  // The first component would end at 3 + 4 = 7 in a record of 5 bytes. The others fit, so it is
  // their type or width that is refused.
  const Case cases[] = {
      {"outside the record", {"T:K", 0, 4, {{type_code::kString, 1, 3, 4}}}, "outside the record"},
      {"unknown type", OneComponent(9, 2), "unknown type 9"},
      {"short of width 3", OneComponent(type_code::kShort, 3), "width 3"},
      {"real of width 4", OneComponent(type_code::kReal, 4), "width 4"},
  };
  const Bytes record(5, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes value;
    bool is_null;
    EXPECT_NE(BuildKeyValue(c.key, record, &value, &is_null).find(c.error_part), std::string::npos);
  }
}

// Two base 36 digits follow the K: 11 is 0B and 36 is 10. A dot in a directory name does not start
// an extension.
TEST(KeyFileNameTest, ReplacesTheExtensionByBase36Number) {
  EXPECT_EQ(KeyFileName("ZEPHTRAN.DAT", 1), "ZEPHTRAN.K01");
  EXPECT_EQ(KeyFileName("zephtran.dat", 3), "zephtran.K03");
  EXPECT_EQ(KeyFileName("/d.x/OTHER", 11), "/d.x/OTHER.K0B");
  EXPECT_EQ(KeyFileName("A.DAT", 36), "A.K10");
}

TEST(ParseDataFileTest, RefusesWhatCannotBeAHeader) {
  // A header with no keys and no fields, whose data offset equals the file size.
  Bytes good(85, 0);
  good[0] = 0x43;
  good[1] = 0x33;
  good[19] = 10;  // slot length
  good[21] = 85;  // data offset
  struct Case {
    const char* name;
    size_t at;
    uint8_t byte;
    size_t size;
    const char* error_part;
  };
  // Each row sets one byte and the size. Byte 13 counts the fields and byte 4 the keys, so a 1
  // there calls for a descriptor for which the 85 bytes have no room.
  const Case cases[] = {
      {"sound", 0, 0x43, 85, ""},
      {"short", 0, 0x43, 84, "shorter than"},
      {"signature", 1, 0x34, 85, "signature"},
      {"slot length below 5", 19, 4, 85, "slot length 4"},
      {"a field past the data offset", 13, 1, 85, "field descriptors run past"},
      {"a key past the end of the file", 4, 1, 85, "key descriptors run past"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good;
    b[c.at] = c.byte;
    b.resize(c.size);
    DataFile file;
    const std::string error = ParseDataFile(b, &file);
    // An empty text is found in every string, so the accepted case needs an exact comparison of
    // its own.
    if (*c.error_part == 0) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace bramble::dbtools
