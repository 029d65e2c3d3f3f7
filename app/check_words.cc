#include "app/check_words.h"

#include <string_view>

#include "data/string_functions.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

// The amount in eight positions: five digits, the point and the cents,
// leading positions '*' (12.34 is "***12.34").
constexpr Picture kDigits = Pic("@n*8.2");

// Fixed-width word tables, blank padded.
constexpr std::string_view kOnes = "One  Two  ThreeFour Five Six  SevenEightNine ";
constexpr std::string_view kTeens =
    "Ten      Eleven   Twelve   Thirteen Fourteen Fifteen  Sixteen  SeventeenEighteen Nineteen ";
constexpr std::string_view kTens = "Twenty Thirty Forty  Fifty  Sixty  SeventyEighty Ninety ";

std::string Ones(int n) { return std::string(kOnes.substr(static_cast<size_t>(n - 1) * 5, 5)); }
std::string Teen(int units) { return std::string(kTeens.substr(static_cast<size_t>(units) * 9, 9)); }
std::string Tens(int tens) { return std::string(kTens.substr(static_cast<size_t>(tens - 2) * 7, 7)); }

// Two digits worded: the teens, a tens word joined to the ones with a
// hyphen, or the ones alone; "" for 00. lead goes before a word that
// starts the part ("" for the thousands, " " after them).
std::string TwoDigits(int tens, int units, const std::string& words, const char* lead) {
  if (tens == 1) return CLIP(words) + lead + Teen(units);
  if (tens > 1) {
    std::string w = CLIP(words) + lead + Tens(tens);
    return units > 0 ? CLIP(w) + "-" + Ones(units) : w;
  }
  return units > 0 ? CLIP(words) + lead + Ones(units) : words;
}

}  // namespace

std::string CheckWords(const Value& amount) {
  if (ToReal(amount) == 0.0) return "";
  const std::string s = FormatPicture(amount, kDigits);
  // d(k): the k-th character from the right, a '*' counting as 0.
  auto d = [&s](int k) {
    const char c = s[s.size() - static_cast<size_t>(k)];
    return c >= '0' && c <= '9' ? c - '0' : 0;
  };
  std::string w = TwoDigits(d(8), d(7), "", "");
  if (!CLIP(w).empty()) w = CLIP(w) + " Thousand";
  if (d(6) > 0) w = CLIP(w) + " " + CLIP(Ones(d(6))) + " Hundred";
  w = TwoDigits(d(5), d(4), w, " ");
  if (!CLIP(w).empty()) w = CLIP(w) + " and ";
  w = CLIP(w) + " " + s.substr(s.size() - 2) + "/100";
  w = CLIP(LEFT(w)) + " " + std::string(60, '*');
  w.resize(kCheckWordsWidth, ' ');
  return w;
}

std::string CKWORDS(const TraRecord& TRA) { return CheckWords(TRA.AMOUNT.Get()); }

}  // namespace bramble
