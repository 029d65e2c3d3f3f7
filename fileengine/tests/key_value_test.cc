// Key values: the no-case folding of strings (every byte, at every place
// in strings shorter and longer than a machine word), the order of number
// encodings, and the comparison of two values, directly and through a
// prepared probe, against their byte-by-byte definitions.

#include "fileengine/key_value.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "fileengine/byte_order.h"

namespace bramble {
namespace {

// The expected fold, written out for ASCII a to z alone so that no locale can alter it; 'z' gives
// 'Z', while '{' and bytes from 128 up come back unchanged.
uint8_t Folded(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

TEST(KeyValueTest, NoCaseKeysFoldOnlyLowerCaseLettersWhateverTheWidth) {
  for (uint16_t width : {1, 5, 7, 8, 9, 10, 16, 17, 40}) {
    const FileDecl file{"T.DAT", "T", "T", static_cast<uint16_t>(width + 2u), 0, true,
                        {{"T:S", type_code::kString, 2, width}}, {{"T:S_KEY", key_flag::kNoCase, {1}}}};
    const FileDecl exact{"T.DAT", "T", "T", static_cast<uint16_t>(width + 2u), 0, true,
                         {{"T:S", type_code::kString, 2, width}}, {{"T:S_KEY", 0, {1}}}};
    std::vector<uint8_t> record(width + 2u);
    // One value serves every build, so each build must replace what the last one left; an append
    // would show in the size check.
    KeyValue value;
    // Each byte value at each position, with neighbours that fold.
    for (int b = 0; b < 256; ++b) {
      for (uint16_t at = 0; at < width; ++at) {
        // The pattern mixes both ends of the lower-case range with their outside neighbours '`'
        // and '{', and shifting it by the position under test varies what stands beside the byte.
        for (uint16_t i = 0; i < width; ++i) record[2u + i] = static_cast<uint8_t>("aZ{`z@"[(i + at) % 6]);
        record[2u + at] = static_cast<uint8_t>(b);
        BuildKeyValueInto(file, file.keys[0], record.data(), &value);
        ASSERT_EQ(value.size(), width);
        for (uint16_t i = 0; i < width; ++i)
          ASSERT_EQ(value[i], Folded(record[2u + i])) << "width " << width << " byte " << b << " at " << at;
        // The same record without the flag must come through unchanged, which ties the folding to
        // the flag.
        BuildKeyValueInto(exact, exact.keys[0], record.data(), &value);
        ASSERT_TRUE(std::equal(value.begin(), value.end(), record.begin() + 2)) << "width " << width;
      }
    }
  }
}

TEST(KeyValueTest, LongAndShortValuesSortAsTheNumbers) {
  const FileDecl file{"T.DAT", "T", "T", 6, 0, true,
                      {{"T:L", type_code::kLong, 0, 4}, {"T:S", type_code::kShort, 4, 2}},
                      {{"T:L_KEY", 0, {1}}, {"T:S_KEY", 0, {2}}}};
  const int32_t numbers[] = {INT32_MIN, -70000, -256, -255, -1, 0, 1, 255, 256, 65536, 70000, INT32_MAX};
  uint8_t record[6] = {};
  KeyValue previous_long, previous_short, value;
  for (int32_t n : numbers) {
    // Records hold numbers little-endian.
    PutU32(record, static_cast<uint32_t>(n));
    // Division truncates toward zero, so -70000 gives -1, -256 to 256 all give 0, and INT32_MIN
    // gives -32768: the shorts never fall, but they repeat.
    PutU16(record + 4, static_cast<uint16_t>(static_cast<int16_t>(n / 65536)));
    BuildKeyValueInto(file, file.keys[0], record, &value);
    ASSERT_EQ(value.size(), 4u);
    // Empty only on the first pass, when there is nothing to compare with.
    if (!previous_long.empty()) {
      EXPECT_LT(CompareKeys(previous_long.data(), value.data(), 4), 0) << n;
    }
    previous_long = value;
    BuildKeyValueInto(file, file.keys[1], record, &value);
    // Neighbouring shorts can be equal, hence not strictly less as for the longs.
    if (!previous_short.empty()) {
      EXPECT_LE(CompareKeys(previous_short.data(), value.data(), 2), 0) << n;
    }
    previous_short = value;
  }
}

TEST(KeyValueTest, ComparisonIsUnsignedByteOrder) {
  std::mt19937 rng(11);
  for (size_t length = 0; length <= 40; ++length) {
    std::vector<uint8_t> a(length), b(length);
    for (int round = 0; round < 2000; ++round) {
      for (auto& x : a) x = static_cast<uint8_t>(rng());
      b = a;
      // Equal, or differing first at a chosen place, by a small or large step.
      if (length > 0 && round % 5 != 0) {
        const size_t at = rng() % length;
        // Odd rounds step by 1 to 3, wrapping from 255 to 0, so this byte always differs; an even
        // round may draw the same byte again, which leaves the first difference to a later place.
        b[at] = static_cast<uint8_t>(round % 2 ? b[at] + 1 + rng() % 3 : rng());
        // Random bytes after the chosen place often point the other way, so a comparison that
        // looks past the first difference fails.
        for (size_t i = at + 1; i < length; ++i) b[i] = static_cast<uint8_t>(rng());
      }
      // An empty vector may hand out a null pointer, which memcmp must not be given even for
      // length 0.
      const int c = length ? std::memcmp(a.data(), b.data(), length) : 0;
      // memcmp promises only a sign, while the results below are compared with exactly -1, 0 or 1.
      const int want = (c > 0) - (c < 0);
      ASSERT_EQ(CompareKeys(a.data(), b.data(), length), want) << "length " << length << " round " << round;
      ASSERT_EQ(CompareKeys(b.data(), a.data(), length), -want) << "length " << length << " round " << round;
      // The probe's answer places the argument relative to the probe's own key: with a = {1} and b
      // = {2}, a probe of b compared with a gives -1.
      ASSERT_EQ(KeyProbe(b.data(), length).Compare(a.data()), want) << "length " << length << " round " << round;
      ASSERT_EQ(KeyProbe(a.data(), length).Compare(b.data()), -want) << "length " << length << " round " << round;
    }
  }
}

}  // namespace
}  // namespace bramble
