#ifndef BRAMBLE_DATA_DECIMAL_H_
#define BRAMBLE_DATA_DECIMAL_H_

// Packed decimal storage: DECIMAL(d, p) takes (d + p + 2) / 2 bytes. The
// high nibble of byte 0 is the sign (0 zero or positive, 8 negative); the
// digits follow from the most significant, one per nibble, starting in the
// low nibble of byte 0; when d + p is even the last low nibble is 0.
// Money (5, 2) in 4 bytes: 1234.56 is 00 12 34 56, -1234.56 is 80 12 34 56.

#include <cstdint>
#include <string>

namespace bramble {

inline constexpr int DecimalWidth(int digits, int decimals) { return (digits + decimals + 2) / 2; }

// The exact decimal value as a double.
double LoadDecimal(const uint8_t* p, int digits, int decimals);

// Stores v: rounded half away from zero to `decimals` places, integer digits
// beyond `digits` dropped, zero stored positive.
void StoreDecimal(double v, uint8_t* p, int digits, int decimals);

// The stored digits as text with the point ("-1234.56", "0.05", "1001").
std::string DecimalText(const uint8_t* p, int digits, int decimals);

}  // namespace bramble

#endif  // BRAMBLE_DATA_DECIMAL_H_
