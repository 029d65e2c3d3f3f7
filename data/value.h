#ifndef BRAMBLE_DATA_VALUE_H_
#define BRAMBLE_DATA_VALUE_H_

// Storage types, typed views of storage (variables and record fields),
// intermediate values, and the rules by which values are assigned,
// converted and compared.
//
// Layouts in storage (all little-endian):
//   STRING(n)      n bytes, blank padded, no terminator
//   BYTE           unsigned 8-bit
//   SHORT          signed 16-bit
//   LONG           signed 32-bit (dates are day numbers, times centiseconds+1)
//   REAL           IEEE 754 double
//   DECIMAL(d,p)   (d+p+2)/2 bytes of packed decimal, see decimal.h
// A GROUP (a record or a group of fields) is handled as a STRING of its
// total width.

#include <cstdint>
#include <string>
#include <string_view>

namespace bramble {

enum class Type : uint8_t { kString, kByte, kShort, kLong, kReal, kDecimal };

// Intermediate strings hold at most this many characters.
inline constexpr size_t kMaxIntermediate = 255;

// A typed view of storage that the caller owns (a record buffer's field,
// a shared variable, a screen variable). Copying the view copies the
// reference, not the bytes.
struct VarRef {
  Type type = Type::kString;
  uint8_t* data = nullptr;
  uint16_t width = 0;     // bytes of storage
  uint8_t digits = 0;     // DECIMAL: digits before the point
  uint8_t decimals = 0;   // DECIMAL: digits after the point

  static VarRef String(uint8_t* p, uint16_t n) { return {Type::kString, p, n, 0, 0}; }
  static VarRef Byte(uint8_t* p) { return {Type::kByte, p, 1, 0, 0}; }
  static VarRef Short(uint8_t* p) { return {Type::kShort, p, 2, 0, 0}; }
  static VarRef Long(uint8_t* p) { return {Type::kLong, p, 4, 0, 0}; }
  static VarRef Real(uint8_t* p) { return {Type::kReal, p, 8, 0, 0}; }
  static VarRef Decimal(uint8_t* p, uint8_t d, uint8_t pl);
  bool numeric() const { return type != Type::kString; }
};

// The kind of a value for assignment and comparison. A DECIMAL or a
// variable of a narrow type keeps its kind when it is loaded, so that a
// comparison can follow the kinds of both sides.
enum class Kind : uint8_t { kDecimal, kReal, kLong, kShort, kByte, kString };

// A value: a constant, an intermediate result or a loaded variable.
class Value {
 public:
  Value() : kind_(Kind::kString) {}
  static Value Long(int32_t v) { return Value(Kind::kLong, v, 0.0); }
  static Value Short(int16_t v) { return Value(Kind::kShort, v, 0.0); }
  static Value Byte(uint8_t v) { return Value(Kind::kByte, v, 0.0); }
  static Value Real(double v) { return Value(Kind::kReal, 0, v); }
  static Value Decimal(double v) { return Value(Kind::kDecimal, 0, v); }
  // A text; an intermediate text is cut at 255 characters.
  static Value Text(std::string_view s);
  // A variable's text of any length (a STRING variable or a group).
  static Value VarText(std::string_view s);

  Kind kind() const { return kind_; }
  bool is_text() const { return kind_ == Kind::kString; }
  bool is_integer() const { return kind_ == Kind::kLong || kind_ == Kind::kShort || kind_ == Kind::kByte; }
  // Raw payloads (meaningful for the matching kind only).
  int32_t int_value() const { return i_; }
  double real_value() const { return r_; }
  const std::string& text() const { return s_; }

 private:
  Value(Kind k, int32_t i, double r) : kind_(k), i_(i), r_(r) {}
  Kind kind_;
  int32_t i_ = 0;
  double r_ = 0.0;
  std::string s_;
};

// Reads a variable as a value of its own kind.
Value Load(const VarRef& var);

// Stores a value into a variable by the assignment rules:
//  - numeric -> DECIMAL(d,p): rounded half away from zero to p decimals,
//    zero stored positive, integer digits beyond d dropped (modulo 10^d);
//  - REAL/DECIMAL -> LONG truncated; -> SHORT truncated, low 15 bits with
//    the source's sign; -> BYTE truncated, low 8 bits;
//  - LONG -> SHORT low 15 bits with the sign; LONG/SHORT -> BYTE low 8 bits;
//  - text -> integer: trimmed, cut at the first '.', optional sign and
//    digits, a last B/H/O (any case) for base 2/16/8; anything else, or a
//    value beyond 31 bits, gives 0;
//  - text -> REAL/DECIMAL: one complete decimal number or 0;
//  - number -> STRING: integers as digits, reals in the 14-digit general
//    form; left-justified and blank padded;
//  - text -> STRING: copied from the left, cut or blank padded.
void Assign(const VarRef& dest, const Value& src);

// Conversions of a value (the rules above, without the narrowing).
int32_t ToLong(const Value& v);
double ToReal(const Value& v);
std::string ToText(const Value& v);

// Text of a double in the general form with up to 14 significant digits.
std::string RealText(double v);
// The text-to-number rules, on their own.
int32_t TextToLong(std::string_view text);
double TextToReal(std::string_view text);

// The sign of a - b (-1, 0, 1), compared by the kinds of both values.
int Compare(const Value& a, const Value& b);
// Text comparison: as if the shorter were blank padded (the rest's first
// non-blank character decides, taken as a signed byte against a blank).
int CompareText(std::string_view a, std::string_view b);

// A value tested as a condition: a number other than 0, or a text that is
// not all blanks.
bool IsTrue(const Value& v);

// In-place arithmetic (x := x + a, x - a, x * a): computed in 32-bit
// integers for a LONG destination, 16-bit for SHORT or BYTE, doubles for
// every other destination, then stored by the rules above.
enum class ArithOp { kAdd, kSubtract, kMultiply };
void AssignArith(const VarRef& dest, ArithOp op, const Value& operand);

}  // namespace bramble

#endif  // BRAMBLE_DATA_VALUE_H_
