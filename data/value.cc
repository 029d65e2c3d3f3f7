/*
 * Moves values between fixed-width storage and Value objects, and converts, compares and computes
 * with them. Load turns a field into a Value of the same kind. Assign goes by the destination's
 * type: it takes the source through IntegerOf, ToReal or ToText, then narrows the result and
 * writes the bytes. AssignArith joins the two by loading, computing and assigning back. Text that
 * is not a valid number turns into 0 without any error, so a caller can't tell it from a real
 * zero.
 */
#include "data/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/decimal.h"

namespace bramble {
namespace {

// Putting the bytes together by hand keeps the low byte first on any machine and works at odd
// addresses.
int16_t GetShort(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t GetLong(const uint8_t* p) {
  // The bytes become unsigned before the shift, so the top one never moves into the sign bit of an
  // int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
void PutShort(uint8_t* p, int16_t v) {
  auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}
void PutLong(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Truncates toward zero into 64 bits; values beyond that range give 0.
int64_t Truncate(double r) {
  // The limit lies just below 2^63, about 9.22e18. Casting a larger double, an infinity or a NaN
  // to int64_t is undefined.
  if (!std::isfinite(r) || std::fabs(r) >= 9.2e18) return 0;
  return static_cast<int64_t>(r);
}

// Low 15 bits with the sign bit of the value: exact for -32767..32767.
int16_t NarrowToShort(int64_t v) {
  // The sign is taken from v itself, not from its bit 15: 32768 gives 0, while -32768 gives 0x8000
  // and reads back unchanged. AssignArith needs the second case to store a wrapped sum.
  uint16_t bits = static_cast<uint16_t>(static_cast<uint64_t>(v) & 0x7FFF);
  if (v < 0) bits |= 0x8000;
  return static_cast<int16_t>(bits);
}

uint8_t NarrowToByte(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); }

std::string_view Trim(std::string_view s) {
  // Only blanks are removed, not tabs. The second loop stops at b, so an all-blank text gives an
  // empty view.
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The integer kinds' value, for integer assignment.
int64_t IntegerOf(const Value& v) {
  switch (v.kind()) {
    case Kind::kLong:
    case Kind::kShort:
    case Kind::kByte: return v.int_value();
    case Kind::kReal:
    // The result stays 64 bits wide so that the caller can take the low bits of the whole number.
    case Kind::kDecimal: return Truncate(v.real_value());
    case Kind::kString: return TextToLong(v.text());
  }
  return 0;
}

void StoreText(const VarRef& dest, std::string_view text) {
  size_t n = std::min<size_t>(text.size(), dest.width);
  std::memcpy(dest.data, text.data(), n);
  // Blanking the rest of the field removes what is left of a longer earlier value.
  std::memset(dest.data + n, ' ', dest.width - n);
}

}  // namespace

VarRef VarRef::Decimal(uint8_t* p, uint8_t d, uint8_t pl) {
  return {Type::kDecimal, p, static_cast<uint16_t>(DecimalWidth(d, pl)), d, pl};
}

Value Value::Text(std::string_view s) {
  // A default Value is already of kind kString, so only the text has to be set.
  Value v;
  v.s_ = std::string(s.substr(0, kMaxIntermediate));
  return v;
}

Value Value::VarText(std::string_view s) {
  Value v;
  v.s_ = std::string(s);
  return v;
}

Value Load(const VarRef& var) {
  switch (var.type) {
    case Type::kString:
      // All of the field is kept, trailing blanks included, even beyond 255 bytes.
      return Value::VarText(std::string_view(reinterpret_cast<const char*>(var.data), var.width));
    case Type::kByte: return Value::Byte(var.data[0]);
    case Type::kShort: return Value::Short(GetShort(var.data));
    case Type::kLong: return Value::Long(GetLong(var.data));
    case Type::kReal: {
      double d;
      // A REAL field may start at any offset, so its bytes are copied and not read through a
      // double pointer.
      std::memcpy(&d, var.data, 8);
      return Value::Real(d);
    }
    case Type::kDecimal: return Value::Decimal(LoadDecimal(var.data, var.digits, var.decimals));
  }
  return Value();
}

int32_t TextToLong(std::string_view text) {
  // The cut to 32 characters comes before the trim, so leading blanks use up the limit.
  std::string_view s = Trim(text.substr(0, 32));
  // The fraction goes before the base letter is looked for, so "12.9H" reads as decimal 12.
  if (auto dot = s.find('.'); dot != std::string_view::npos) s = s.substr(0, dot);
  int base = 10;
  if (!s.empty()) {
    // The last letter is taken as the base before any digit is read. A final B is therefore never
    // a hex digit: "1B" is binary 1, and "1BH" is 27.
    switch (s.back()) {
      case 'B': case 'b': base = 2; s.remove_suffix(1); break;
      case 'H': case 'h': base = 16; s.remove_suffix(1); break;
      case 'O': case 'o': base = 8; s.remove_suffix(1); break;
      default: break;
    }
  }
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  int64_t value = 0;
  for (char c : s) {
    int d;
    if (IsDigit(c)) d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return 0;
    if (d >= base) return 0;
    value = value * base + d;
    // Checking after every digit keeps the running value far from the 64-bit limit. The sign is
    // applied later, so -2147483648 gives 0 as well.
    if (value > 0x7FFFFFFF) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

double TextToReal(std::string_view text) {
  std::string s(Trim(text.substr(0, 32)));
  size_t i = 0;
  // The scan checks the form of the whole text first, because strtod alone would accept a valid
  // beginning such as the 12 of "12a", and also "inf" or "nan".
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return 0.0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return 0.0;  // text ending in E
  }
  if (i != s.size()) return 0.0;
  double v = std::strtod(s.c_str(), nullptr);
  // An exponent that is too large, as in 1e999, makes strtod return infinity, which becomes 0
  // here.
  return std::isfinite(v) ? v : 0.0;
}

std::string RealText(double v) {
  char buf[40];
  // Fourteen digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3.
  std::snprintf(buf, sizeof buf, "%.14g", v);
  if (std::strcmp(buf, "-0") == 0) return "0";
  return buf;
}

// Keeps the low 32 bits, so a REAL of 4294967297 gives 1.
int32_t ToLong(const Value& v) { return static_cast<int32_t>(static_cast<uint64_t>(IntegerOf(v))); }

double ToReal(const Value& v) {
  switch (v.kind()) {
    case Kind::kReal:
    case Kind::kDecimal: return v.real_value();
    case Kind::kString: return TextToReal(v.text());
    default: return v.int_value();
  }
}

std::string ToText(const Value& v) {
  switch (v.kind()) {
    case Kind::kString: return v.text();
    case Kind::kReal:
    case Kind::kDecimal: return RealText(v.real_value());
    default: return std::to_string(v.int_value());
  }
}

void Assign(const VarRef& dest, const Value& src) {
  switch (dest.type) {
    case Type::kString: StoreText(dest, ToText(src)); break;
    // Rounding is left to StoreDecimal; integers and text both arrive there as doubles.
    case Type::kDecimal: StoreDecimal(ToReal(src), dest.data, dest.digits, dest.decimals); break;
    case Type::kReal: {
      double d = ToReal(src);
      std::memcpy(dest.data, &d, 8);
      break;
    }
    case Type::kLong: PutLong(dest.data, static_cast<int32_t>(static_cast<uint64_t>(IntegerOf(src)))); break;
    case Type::kShort: PutShort(dest.data, NarrowToShort(IntegerOf(src))); break;
    case Type::kByte: dest.data[0] = NarrowToByte(IntegerOf(src)); break;
  }
}

int CompareText(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // Characters in the common part compare as unsigned, so 0xE9 ranks above z here, although it
    // ranks below a blank in the tail.
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  std::string_view rest = a.size() > b.size() ? a.substr(common) : b.substr(common);
  // This is the answer when the longer text ranks higher. In "AB\xE9" against "AB" the extra
  // character is -23 as a signed byte, below a blank, so the sign is turned round.
  int longer_sign = a.size() > b.size() ? 1 : -1;
  for (char c : rest) {
    if (c == ' ') continue;
    auto sc = static_cast<signed char>(c);
    return sc > 0x20 ? longer_sign : -longer_sign;
  }
  return 0;
}

int Compare(const Value& a, const Value& b) {
  auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (a.is_text() && b.is_text()) return CompareText(a.text(), b.text());
  if (a.is_integer() && b.is_integer()) return sign(a.int_value(), b.int_value());
  // Reached when a side is REAL or DECIMAL, or when text meets a number.
  return sign(ToReal(a), ToReal(b));
}

bool IsTrue(const Value& v) {
  if (v.is_text()) return v.text().find_first_not_of(' ') != std::string::npos;
  if (v.is_integer()) return v.int_value() != 0;
  return v.real_value() != 0.0;
}

void AssignArith(const VarRef& dest, ArithOp op, const Value& operand) {
  Value current = Load(dest);
  if (dest.type == Type::kLong) {
    // Unsigned arithmetic wraps by definition, where signed overflow would be undefined. ToLong
    // has already truncated the operand, so 7 times 2.9 is 7 times 2.
    auto x = static_cast<uint32_t>(ToLong(current));
    auto a = static_cast<uint32_t>(ToLong(operand));
    uint32_t r = op == ArithOp::kAdd ? x + a : op == ArithOp::kSubtract ? x - a : x * a;
    Assign(dest, Value::Long(static_cast<int32_t>(r)));
  } else if (dest.type == Type::kShort || dest.type == Type::kByte) {
    auto x = static_cast<uint16_t>(ToLong(current));
    auto a = static_cast<uint16_t>(ToLong(operand));
    auto r = static_cast<uint16_t>(op == ArithOp::kAdd ? x + a : op == ArithOp::kSubtract ? x - a : x * a);
    // A BYTE destination passes through SHORT too, and Assign then keeps the low 8 bits: 200 + 100
    // = 300 is stored as 44.
    Assign(dest, Value::Short(static_cast<int16_t>(r)));
  } else {
    // A STRING destination also comes here: its text is read as a number, and the result is
    // written back as text.
    double x = ToReal(current), a = ToReal(operand);
    double r = op == ArithOp::kAdd ? x + a : op == ArithOp::kSubtract ? x - a : x * a;
    Assign(dest, Value::Real(r));
  }
}

}  // namespace bramble
