/*
 * Checks the packed decimal format and the rules for assigning, computing and comparing values.
 * The assignment and arithmetic tests write into typed fields of a small buffer with Assign or
 * AssignArith and read them back with Load, so conversion and storage layout are tested together.
 * Tests that need variables build their own Vars, so no test depends on what another left behind.
 * The case tables stream their inputs into the failure message, which shows the row that broke.
 */
#include "data/value.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "data/decimal.h"

namespace bramble {
namespace {

// The separator goes before every byte but the first. Four bytes of buffer are just enough for a
// blank, two hex digits and the terminator.
std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
    s += buf;
  }
  return s;
}

TEST(DecimalTest, StoresAndLoadsPackedDigits) {
  // The first half byte holds the sign, 8 for a negative value, and the digits follow with no
  // point. With 5 and 2 the field has (5+2+2)/2 = 4 bytes, so 123456.78 loses its leading 1. The
  // double nearest to 1.005 lies slightly below it and must still round up to 1.01.
  struct Case {
    double value;
    int digits, decimals;
    const char* bytes;
    double loaded;
  } const cases[] = {
      {1234.56, 5, 2, "00 12 34 56", 1234.56},
      {-1234.56, 5, 2, "80 12 34 56", -1234.56},
      {0.05, 5, 2, "00 00 00 05", 0.05},
      {1001, 5, 0, "00 10 01", 1001},
      {0.005, 5, 2, "00 00 00 01", 0.01},
      {-0.005, 5, 2, "80 00 00 01", -0.01},
      {0.004, 5, 2, "00 00 00 00", 0},
      {-0.004, 5, 2, "00 00 00 00", 0},
      {123456.78, 5, 2, "02 34 56 78", 23456.78},
      {99999.995, 5, 2, "00 00 00 00", 0},  // the carry out of the top is dropped
      {1.005, 5, 2, "00 00 01 01", 1.01},
      {12.5, 4, 2, "00 01 25 00", 12.5},  // even digit count: last nibble 0
  };
  for (const auto& c : cases) {
    uint8_t buf[8];
    // The filler makes an overrun visible: the widest field here takes 4 bytes, so buf[width]
    // stays inside the buffer and must still hold 0xEE after the store.
    std::memset(buf, 0xEE, sizeof buf);
    StoreDecimal(c.value, buf, c.digits, c.decimals);
    size_t width = static_cast<size_t>(DecimalWidth(c.digits, c.decimals));
    EXPECT_EQ(Hex(buf, width), c.bytes) << c.value;
    EXPECT_EQ(buf[width], 0xEE) << "wrote past the field for " << c.value;
    EXPECT_DOUBLE_EQ(LoadDecimal(buf, c.digits, c.decimals), c.loaded) << c.value;
  }
}

// A small record with one variable of every type.
struct Vars {
  // The fields lie end to end and use 33 of the 64 bytes. SHORT, LONG and REAL start at the odd
  // offsets 15, 17 and 21, so loading and storing must not rely on alignment. The views point into
  // this object, so a copied Vars would still refer to the storage of the first one.
  uint8_t bytes[64] = {};
  VarRef str10 = VarRef::String(bytes, 10);
  VarRef str4 = VarRef::String(bytes + 10, 4);
  VarRef byte = VarRef::Byte(bytes + 14);
  VarRef shrt = VarRef::Short(bytes + 15);
  VarRef lng = VarRef::Long(bytes + 17);
  VarRef real = VarRef::Real(bytes + 21);
  VarRef money = VarRef::Decimal(bytes + 29, 5, 2);
};

// Shows the field's raw bytes with their padding, without going through Load.
std::string Text(const VarRef& v) { return std::string(reinterpret_cast<char*>(v.data), v.width); }

TEST(AssignTest, NumbersNarrowByTheirRules) {
  Vars v;
  // 40000.7 is truncated to 0x9C40. A SHORT keeps the low 15 bits, 0x1C40 or 7232, and a BYTE
  // keeps 0x40. For -40000 the low 16 bits are 0x63C0, and setting the sign bit gives 0xE3C0,
  // which is -7232.
  struct Case {
    Value src;
    int32_t as_long;
    int16_t as_short;
    uint8_t as_byte;
  } const cases[] = {
      {Value::Real(3.999), 3, 3, 3},
      {Value::Real(-3.999), -3, -3, 253},
      {Value::Real(40000.7), 40000, 7232, 0x40},
      {Value::Real(-40000), -40000, -7232, 0xC0},
      {Value::Long(-1), -1, -1, 255},
      {Value::Long(65535), 65535, 32767, 255},  // low 15 bits, the LONG's sign
      {Value::Decimal(-12.99), -12, -12, 244},
      {Value::Short(-5), -5, -5, 251},
      {Value::Byte(200), 200, 200, 200},
      {Value::Text("  12.9  "), 12, 12, 12},
      {Value::Text("1F H"), 0, 0, 0},
      {Value::Text("1FH"), 31, 31, 31},
      {Value::Text("12,5"), 0, 0, 0},
      {Value::Text("101b"), 5, 5, 5},
      {Value::Text("17o"), 15, 15, 15},
      {Value::Text("-42"), -42, -42, 214},
      {Value::Text("80000000H"), 0, 0, 0},  // beyond 31 bits
      {Value::Text(""), 0, 0, 0},
  };
  for (const auto& c : cases) {
    Assign(v.lng, c.src);
    Assign(v.shrt, c.src);
    Assign(v.byte, c.src);
    // Load widens SHORT with its sign and BYTE without, so a stored -1 comes back as -1 from one
    // and as 255 from the other.
    EXPECT_EQ(Load(v.lng).int_value(), c.as_long) << ToText(c.src);
    EXPECT_EQ(Load(v.shrt).int_value(), c.as_short) << ToText(c.src);
    EXPECT_EQ(Load(v.byte).int_value(), c.as_byte) << ToText(c.src);
  }
}

TEST(AssignTest, TextToRealNeedsOneCompleteNumber) {
  // One bad part spoils the whole text: 1.5E lacks exponent digits, 12a and 1 2 leave characters
  // over, and + has no digit at all.
  struct Case {
    const char* text;
    double value;
  } const cases[] = {
      {"1.5E", 0}, {"1.5E2", 150}, {" -12.25 ", -12.25}, {"12.", 12}, {".5", 0.5},
      {"1e-2", 0.01}, {"12a", 0}, {"", 0}, {"+", 0}, {"1 2", 0},
  };
  Vars v;
  for (const auto& c : cases) {
    Assign(v.real, Value::Text(c.text));
    EXPECT_DOUBLE_EQ(Load(v.real).real_value(), c.value) << c.text;
    Assign(v.money, Value::Text(c.text));
    EXPECT_NEAR(Load(v.money).real_value(), c.value, 0.005) << c.text;
  }
}

TEST(AssignTest, ToStringIsLeftJustifiedAndCut) {
  Vars v;
  Assign(v.str4, Value::Long(42));
  EXPECT_EQ(Text(v.str4), "42  ");
  Assign(v.str10, Value::Real(1.0 / 3));
  EXPECT_EQ(Text(v.str10), "0.33333333");  // cut to the field
  EXPECT_EQ(ToText(Value::Real(1.0 / 3)), "0.33333333333333");
  EXPECT_EQ(ToText(Value::Real(1e20)), "1e+20");
  EXPECT_EQ(ToText(Value::Decimal(12.5)), "12.5");
  Assign(v.str4, Value::Text("abcdefg"));
  EXPECT_EQ(Text(v.str4), "abcd");
  Assign(v.str10, Value::Long(-7));
  EXPECT_EQ(Text(v.str10), "-7        ");
  // Text cuts at 255 characters, while Load builds its text with VarText and keeps a longer field
  // whole.
  EXPECT_EQ(Value::Text(std::string(300, 'x')).text().size(), 255u);
}

TEST(AssignTest, DecimalFromEveryKind) {
  Vars v;
  Assign(v.money, Value::Long(12));
  EXPECT_DOUBLE_EQ(Load(v.money).real_value(), 12.0);
  Assign(v.money, Value::Text("99.999"));
  // Rounding to two places carries through all the nines, and the five integer digits have room
  // for the result.
  EXPECT_DOUBLE_EQ(Load(v.money).real_value(), 100.0);
  Assign(v.real, Value::Decimal(1234.56));
  EXPECT_DOUBLE_EQ(Load(v.real).real_value(), 1234.56);
}

TEST(ArithmeticTest, DestinationTypeChoosesTheKind) {
  Vars v;
  Assign(v.money, Value::Real(1234.56));
  AssignArith(v.money, ArithOp::kAdd, Value::Decimal(0.1));
  EXPECT_DOUBLE_EQ(Load(v.money).real_value(), 1234.66);
  AssignArith(v.money, ArithOp::kSubtract, Value::Text("0.665"));
  EXPECT_DOUBLE_EQ(Load(v.money).real_value(), 1234.0);  // 1233.995 rounds away from zero

  Assign(v.lng, Value::Long(0x7FFFFFFF));
  AssignArith(v.lng, ArithOp::kAdd, Value::Long(1));
  EXPECT_EQ(Load(v.lng).int_value(), INT32_MIN);  // 32-bit wrap
  Assign(v.shrt, Value::Short(32767));
  // The sum is wrapped to 16 bits before it is stored. Assigning the LONG 32768 directly would
  // give 0, because its low 15 bits are all zero.
  AssignArith(v.shrt, ArithOp::kAdd, Value::Long(1));
  EXPECT_EQ(Load(v.shrt).int_value(), -32768);  // 16-bit wrap
  Assign(v.lng, Value::Long(7));
  AssignArith(v.lng, ArithOp::kMultiply, Value::Real(2.9));  // operand truncated
  EXPECT_EQ(Load(v.lng).int_value(), 14);
}

TEST(CompareTest, KindsOfBothSidesChooseTheComparison) {
  Vars v;
  // Fills the whole field, so that ten loaded characters are compared with three and the trailing
  // blanks must not count.
  std::memcpy(v.str10.data, "ABC       ", 10);
  // Two texts compare as texts. With a number on one side the other side is read as a number too,
  // so X and a blank text both equal 0.
  struct Case {
    Value a, b;
    int expected;
  } const cases[] = {
      {Load(v.str10), Value::Text("ABC"), 0},
      {Value::Text("ABC"), Value::Text("ABD"), -1},
      {Value::Text("a"), Value::Text("B"), 1},  // no case folding
      {Value::Text("12.50"), Value::Real(12.5), 0},
      {Value::Text("X"), Value::Long(0), 0},
      {Value::Text("   "), Value::Long(0), 0},
      {Value::Short(-1), Value::Long(65535), -1},
      {Value::Byte(255), Value::Short(-1), 1},
      {Value::Decimal(0.1), Value::Text("0.1"), 0},
      {Value::Text("AB\x01"), Value::Text("AB"), -1},   // below a blank
      {Value::Text("AB\xE9"), Value::Text("AB"), -1},   // 128-255 count as below a blank
      {Value::Text("ABz"), Value::Text("AB"), 1},
      {Value::Text("AB  "), Value::Text("AB"), 0},
      {Value::Text("AB"), Value::Text("ABz"), -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Compare(c.a, c.b), c.expected) << ToText(c.a) << " vs " << ToText(c.b);
}

TEST(CompareTest, ConditionTruth) {
  EXPECT_FALSE(IsTrue(Value::Text("    ")));
  EXPECT_TRUE(IsTrue(Value::Text("  x ")));
  EXPECT_FALSE(IsTrue(Value::Long(0)));
  EXPECT_TRUE(IsTrue(Value::Decimal(-0.01)));
}

}  // namespace
}  // namespace bramble
