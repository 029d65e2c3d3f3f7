#ifndef BRAMBLE_TOOLS_EXCHANGE_TEXT_H_
#define BRAMBLE_TOOLS_EXCHANGE_TEXT_H_

// Money and dates as the export and the import write them: amounts in
// cents as "-1234.50" (no thousands separator, two decimals, '.' as the
// point), days as ISO dates "2026-12-31".

#include <cstdint>
#include <string>

namespace bramble {

void AppendMoney(int64_t cents, std::string* out);
std::string MoneyText(int64_t cents);

// The day (a day number of the stored dates) as YYYY-MM-DD; false, and
// *out unchanged, for a day number that is no date.
bool IsoDate(int32_t day, std::string* out);
// The same, "0000-00-00" for a day number that is no date.
std::string IsoDateText(int32_t day);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_EXCHANGE_TEXT_H_
