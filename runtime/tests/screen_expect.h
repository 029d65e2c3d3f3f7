#ifndef BRAMBLE_RUNTIME_TESTS_SCREEN_EXPECT_H_
#define BRAMBLE_RUNTIME_TESTS_SCREEN_EXPECT_H_

// Whole-screen assertions: the 25 rows as text (UTF-8 of the glyphs,
// trailing blanks not compared), printed side by side with the rows that
// differ marked when they do not match.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless_display.h"

namespace bramble {

inline std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// expected: up to 25 rows; missing rows are blank.
inline ::testing::AssertionResult ScreenIs(const HeadlessDisplay& display, const std::vector<std::string>& expected) {
  const std::vector<std::string> actual = display.Lines();
  bool same = true;
  std::string report = "screen differs (> marks the rows):\n";
  for (size_t r = 0; r < actual.size(); ++r) {
    const std::string want = TrimRight(r < expected.size() ? expected[r] : "");
    const std::string got = TrimRight(actual[r]);
    const bool row_same = want == got;
    same = same && row_same;
    char num[8];
    std::snprintf(num, sizeof num, "%2zu", r + 1);
    report += std::string(row_same ? "  " : "> ") + num + " |" + got + "\n";
    if (!row_same) report += "  want |" + want + "\n";
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << report;
}

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_TESTS_SCREEN_EXPECT_H_
