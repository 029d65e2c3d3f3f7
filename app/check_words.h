#ifndef BRAMBLE_APP_CHECK_WORDS_H_
#define BRAMBLE_APP_CHECK_WORDS_H_

// CKWORDS: the amount of a check in words, for the words line of the check
// form: "One Thousand Two Hundred Thirty-Four and 56/100" followed by a
// blank and asterisks to 65 characters. An amount of 0 gives the empty
// string. Amounts have five digits before the point (DECIMAL(5,2)); a
// negative amount is worded by its magnitude, as the check shows it.

#include <string>

#include "data/checkbook_files.h"
#include "data/value.h"

namespace bramble {

inline constexpr size_t kCheckWordsWidth = 65;

// The words of TRA:AMOUNT.
std::string CKWORDS(const TraRecord& TRA);
// The words of an amount.
std::string CheckWords(const Value& amount);

}  // namespace bramble

#endif  // BRAMBLE_APP_CHECK_WORDS_H_
