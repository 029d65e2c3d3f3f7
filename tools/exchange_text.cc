/*
 * Turns amounts in cents and stored day numbers into fixed-format text without going through
 * floating point.
 */
#include "tools/exchange_text.h"

#include <charconv>
#include <cstdio>

#include "data/date_time.h"

namespace bramble {

void AppendMoney(int64_t cents, std::string* out) {
  if (cents < 0) out->push_back('-');
  // Negating as unsigned keeps the most negative int64_t defined, where -cents would overflow. For
  // -1205, m is 1205 and the pieces are 12, 0 and 5: "-12.05".
  const uint64_t m = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, m / 100).ptr;
  out->append(buf, end);
  out->push_back('.');
  out->push_back(static_cast<char>('0' + m % 100 / 10));
  out->push_back(static_cast<char>('0' + m % 10));
}

std::string MoneyText(int64_t cents) {
  std::string s;
  AppendMoney(cents, &s);
  return s;
}

bool IsoDate(int32_t day, std::string* out) {
  int y = 0, m = 0, d = 0;
  if (!SplitDayNumber(day, &y, &m, &d)) return false;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  *out = buf;
  return true;
}

std::string IsoDateText(int32_t day) {
  std::string s = "0000-00-00";
  IsoDate(day, &s);
  return s;
}

}  // namespace bramble
