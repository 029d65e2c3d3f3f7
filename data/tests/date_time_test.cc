/*
 * Checks day and time numbers against fixed values and against their own inverse. The calendar
 * test walks each day from 1801 to 2099, so an error at a month, leap-year or century boundary
 * shows as a gap or repeat in the sequence. A fake clock with a set time makes Today and TimeOfDay
 * predictable.
 */
#include "data/date_time.h"

#include <gtest/gtest.h>

namespace bramble {
namespace {

// The cases around 1900 and 1901 cover the missing leap day, and 29 February 2000 the century year
// that has one.
TEST(DateTest, DayNumbers) {
  struct Case {
    int y, m, d;
    int32_t n;
  } const cases[] = {
      {1801, 1, 1, 4},      {1990, 1, 1, 69035},  {2000, 3, 1, 72747}, {2000, 2, 29, 72746},
      {1900, 2, 29, -1},    {1900, 12, 31, 36527}, {1901, 1, 1, 36528}, {2099, 12, 31, 109211},
      {91, 1, 5, 69404},    {1991, 1, 5, 69404},  {2026, 13, 1, -1},   {2026, 4, 31, -1},
      {2026, 0, 1, -1},     {2024, 2, 29, DayNumber(2024, 3, 1) - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(DayNumber(c.y, c.m, c.d), c.n) << c.y << "-" << c.m << "-" << c.d;
}

TEST(DateTest, SplitIsTheInverseOverTheWholeRange) {
  int32_t expected = kFirstDay;
  for (int y = 1801; y <= 2099; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 31; ++d) {
        int32_t n = DayNumber(y, m, d);
        // Days such as 31 April return -1 and are skipped without advancing expected.
        if (n < 0) continue;
        ASSERT_EQ(n, expected) << y << "-" << m << "-" << d;  // days are consecutive
        int yy, mm, dd;
        ASSERT_TRUE(SplitDayNumber(n, &yy, &mm, &dd));
        ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
        ++expected;
      }
  // One value past each end of the range, and zero, must be refused.
  int y, m, d;
  EXPECT_FALSE(SplitDayNumber(3, &y, &m, &d));
  EXPECT_FALSE(SplitDayNumber(109212, &y, &m, &d));
  EXPECT_FALSE(SplitDayNumber(0, &y, &m, &d));
}

TEST(TimeTest, TimeNumbers) {
  EXPECT_EQ(TimeNumber(0, 0, 0, 0), 1);
  EXPECT_EQ(TimeNumber(23, 59, 59, 99), 8640000);
  EXPECT_EQ(TimeNumber(24, 0, 0, 0), -1);
  EXPECT_EQ(TimeNumber(1, 60, 0, 0), -1);
  EXPECT_EQ(TimeNumber(1, 0, 60, 0), -1);
  int h, m, s, cs;
  ASSERT_TRUE(SplitTimeNumber(TimeNumber(13, 5, 7, 42), &h, &m, &s, &cs));
  // Packs the four parts as decimal pairs, so one comparison covers them all.
  EXPECT_EQ(h * 1000000 + m * 10000 + s * 100 + cs, 13050742);
  FakeClock clock({2026, 12, 23, 10, 30, 0, 0});
  EXPECT_EQ(Today(clock), DayNumber(2026, 12, 23));
  EXPECT_EQ(TimeOfDay(clock), TimeNumber(10, 30, 0, 0));
}

}  // namespace
}  // namespace bramble
