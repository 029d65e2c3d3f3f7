#include "data/decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bramble {
namespace {

// The nibble at position i (0 = the sign nibble).
int Nibble(const uint8_t* p, int i) { return (i % 2 == 0) ? (p[i / 2] >> 4) : (p[i / 2] & 0x0F); }

void SetNibble(uint8_t* p, int i, int v) {
  if (i % 2 == 0) {
    p[i / 2] = static_cast<uint8_t>((p[i / 2] & 0x0F) | (v << 4));
  } else {
    p[i / 2] = static_cast<uint8_t>((p[i / 2] & 0xF0) | v);
  }
}

}  // namespace

std::string DecimalText(const uint8_t* p, int digits, int decimals) {
  std::string text;
  if (Nibble(p, 0) & 0x8) text.push_back('-');
  bool any = false;
  for (int i = 0; i < digits + decimals; ++i) {
    int d = Nibble(p, i + 1);
    if (d > 9) d = 0;
    if (i == digits) {
      if (!any) text.push_back('0');
      text.push_back('.');
      any = true;
    }
    if (d != 0 || any || i == digits - 1) {
      text.push_back(static_cast<char>('0' + d));
      any = true;
    }
  }
  if (!any) text.push_back('0');
  if (text == "-0") text = "0";
  return text;
}

double LoadDecimal(const uint8_t* p, int digits, int decimals) {
  // strtod gives the double nearest to the exact decimal value.
  return std::strtod(DecimalText(p, digits, decimals).c_str(), nullptr);
}

void StoreDecimal(double v, uint8_t* p, int digits, int decimals) {
  const int width = DecimalWidth(digits, decimals);
  for (int i = 0; i < width; ++i) p[i] = 0;
  if (!std::isfinite(v) || v == 0.0) return;
  const bool negative = v < 0;
  // The magnitude's 15 significant decimal digits: a double holds no more,
  // and rounding on them makes 1.005 round as the digits 1.005 say.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
  std::string mantissa;
  mantissa.push_back(buf[0]);
  mantissa.append(buf + 2, 14);
  const int exponent = std::atoi(buf + 17);  // power of ten of mantissa[0]
  auto digit_at = [&](int power) {
    int i = exponent - power;
    return (i >= 0 && i < static_cast<int>(mantissa.size())) ? mantissa[static_cast<size_t>(i)] - '0' : 0;
  };
  // Kept digits: powers digits-1 .. -decimals; higher integer digits are
  // dropped, the next lower digit decides the rounding (half away from 0).
  std::vector<int> kept;
  for (int power = digits - 1; power >= -decimals; --power) kept.push_back(digit_at(power));
  if (digit_at(-decimals - 1) >= 5) {
    for (int i = static_cast<int>(kept.size()) - 1; i >= 0; --i) {
      if (++kept[static_cast<size_t>(i)] < 10) break;
      kept[static_cast<size_t>(i)] = 0;  // a carry out of the top is dropped
    }
  }
  bool any = false;
  for (int d : kept) any |= d != 0;
  if (!any) return;  // rounds to zero: stored as positive zero
  SetNibble(p, 0, negative ? 8 : 0);
  for (size_t i = 0; i < kept.size(); ++i) SetNibble(p, static_cast<int>(i) + 1, kept[i]);
}

}  // namespace bramble
