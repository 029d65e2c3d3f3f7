/*
 * Converts calendar dates to consecutive day numbers and times of day to centisecond counts, and
 * back. Splitting a day number has no calendar arithmetic of its own: it estimates a year, then
 * corrects year and month by calling DayNumber until they fit. Bad input gives -1 or false, and a
 * failed split leaves the outputs untouched.
 */
#include "data/date_time.h"

namespace bramble {
namespace {

constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int DaysInMonth(int year, int month) {
  return month == 2 && IsLeapYear(year) ? 29 : kDaysIn[month - 1];
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DayNumber(int year, int month, int day) {
  if (year >= 0 && year < 100) year += 1900;
  if (year < 1801 || year > 9999 || month < 1 || month > 12) return kInvalidDate;
  if (day < 1 || day > DaysInMonth(year, month)) return kInvalidDate;
  // The integer division adds a day after every fourth year. 1900 had no leap day, hence the
  // smaller constant from 1901: 31 December 1900 gives 36159 + 334 + 31 + 3 = 36527, the next day
  // 36525 + 0 + 1 + 2 = 36528.
  int32_t n = (year - 1801) * 1461 / 4 + kDaysBefore[month - 1] + day + (year <= 1900 ? 3 : 2);
  if (month > 2 && IsLeapYear(year)) ++n;
  return n;
}

bool SplitDayNumber(int32_t day_number, int* year, int* month, int* day) {
  if (day_number < kFirstDay || day_number > kLastDay) return false;
  // The estimate can fall a year short: 69035 gives 1801 + 188 = 1989, and the second loop moves
  // it to 1990.
  int y = 1801 + static_cast<int>((day_number - kFirstDay) * 4 / 1461);
  while (y > 1801 && DayNumber(y, 1, 1) > day_number) --y;
  while (DayNumber(y + 1, 1, 1) <= day_number) ++y;
  int m = 12;
  while (DayNumber(y, m, 1) > day_number) --m;
  *year = y;
  *month = m;
  *day = static_cast<int>(day_number - DayNumber(y, m, 1)) + 1;
  return true;
}

int32_t TimeNumber(int hour, int minute, int second, int centisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      centisecond < 0 || centisecond > 99)
    return -1;
  return ((hour * 60 + minute) * 60 + second) * 100 + centisecond + 1;
}

bool SplitTimeNumber(int32_t t, int* hour, int* minute, int* second, int* centisecond) {
  if (t < 1 || t > 8640000) return false;
  int32_t cs = t - 1;
  *centisecond = static_cast<int>(cs % 100);
  cs /= 100;
  *second = static_cast<int>(cs % 60);
  cs /= 60;
  *minute = static_cast<int>(cs % 60);
  *hour = static_cast<int>(cs / 60);
  return true;
}

int32_t Today(Clock& clock) {
  DateTime now = clock.Now();
  return DayNumber(now.year, now.month, now.day);
}

int32_t TimeOfDay(Clock& clock) {
  DateTime now = clock.Now();
  return TimeNumber(now.hour, now.minute, now.second, now.centisecond);
}

}  // namespace bramble
