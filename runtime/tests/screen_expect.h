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

// actual: the 25 rows of a screen (HeadlessDisplay::Lines()); expected:
// up to 25 rows, missing rows blank.
inline ::testing::AssertionResult ScreenIs(const std::vector<std::string>& actual,
                                           const std::vector<std::string>& expected) {
  bool same = true;
  std::string report = "screen differs (> marks the rows):\n";
  for (size_t r = 0; r < actual.size(); ++r) {
    const std::string want = TrimRight(r < expected.size() ? expected[r] : "");
    const std::string got = TrimRight(actual[r]);
    const bool row_same = want == got;
    same = same && row_same;
    const std::string num = (r < 9 ? " " : "") + std::to_string(r + 1);
    report += std::string(row_same ? "  " : "> ") + num + " |" + got + "\n";
    if (!row_same) report += "  want |" + want + "\n";
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << report;
}

inline ::testing::AssertionResult ScreenIs(const HeadlessDisplay& display, const std::vector<std::string>& expected) {
  return ScreenIs(display.Lines(), expected);
}

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_TESTS_SCREEN_EXPECT_H_
