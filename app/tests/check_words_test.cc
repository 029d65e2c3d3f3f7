/*
 * Checks the wording of check amounts: a table of amounts runs through CheckWords, and CKWORDS
 * must then give the same text for an amount held in a transaction record. Line builds the
 * expected strings, so the asterisk padding is compared along with the words.
 */
#include "app/check_words.h"

#include <array>

#include <gtest/gtest.h>

namespace bramble {
namespace {

// The words followed by a blank and asterisks to 65 characters.
std::string Line(const std::string& words) { return words + " " + std::string(64 - words.size(), '*'); }

TEST(CheckWordsTest, Amounts) {
  // With no whole dollars the "and" goes too, so 0.50 gives 50/100. Cents keep two digits, as in
  // 05/100, and -21.05 reads the same as 21.05.
  struct Case {
    double amount;
    const char* words;
  } const cases[] = {
      {1234.56, "One Thousand Two Hundred Thirty-Four and 56/100"},
      {15000.00, "Fifteen Thousand and 00/100"},
      {40040.40, "Forty Thousand Forty and 40/100"},
      {99999.99, "Ninety-Nine Thousand Nine Hundred Ninety-Nine and 99/100"},
      {100.00, "One Hundred and 00/100"},
      {21.05, "Twenty-One and 05/100"},
      {12.34, "Twelve and 34/100"},
      {0.50, "50/100"},
      {0.01, "01/100"},
      {1000.00, "One Thousand and 00/100"},
      {19000.00, "Nineteen Thousand and 00/100"},
      {21000.00, "Twenty-One Thousand and 00/100"},
      {10010.00, "Ten Thousand Ten and 00/100"},
      {11111.11, "Eleven Thousand One Hundred Eleven and 11/100"},
      {7.00, "Seven and 00/100"},
      {90.90, "Ninety and 90/100"},
      {13.00, "Thirteen and 00/100"},
      {17017.17, "Seventeen Thousand Seventeen and 17/100"},
      {8808.08, "Eight Thousand Eight Hundred Eight and 08/100"},
      {-21.05, "Twenty-One and 05/100"},
  };
  for (const Case& c : cases) {
    const std::string got = CheckWords(Value::Decimal(c.amount));
    EXPECT_EQ(got, Line(c.words)) << c.amount;
    EXPECT_EQ(got.size(), kCheckWordsWidth) << c.amount;
  }
  // The longest text leaves eight asterisks.
  EXPECT_EQ(CheckWords(Value::Decimal(99999.99)).substr(57), std::string(8, '*'));
  // Zero gives an empty string without asterisks, while 0.01 still fills the whole width.
  EXPECT_EQ(CheckWords(Value::Decimal(0)), "");
}

TEST(CheckWordsTest, ReadsTheTransactionAmount) {
  // No data file is opened: the record stands on a plain zeroed buffer.
  std::array<uint8_t, 68> buf{};
  TraRecord TRA(buf.data());
  TRA.AMOUNT = 1234.56;
  EXPECT_EQ(CKWORDS(TRA), Line("One Thousand Two Hundred Thirty-Four and 56/100"));
  TRA.AMOUNT = 0;
  EXPECT_EQ(CKWORDS(TRA), "");
}

}  // namespace
}  // namespace bramble
