#ifndef BRAMBLE_DATA_DATE_TIME_H_
#define BRAMBLE_DATA_DATE_TIME_H_

// Dates are LONG day numbers: days since 28 December 1800, so 1 January
// 1801 is 4, 1 January 1990 is 69035, 1 March 2000 is 72747. Times are
// LONG centiseconds since midnight plus 1: midnight is 1, 23:59:59.99 is
// 8640000.

#include <cstdint>

#include "platform/clock.h"

namespace bramble {

inline constexpr int32_t kInvalidDate = -1;
inline constexpr int32_t kFirstDay = 4;        // 1 January 1801
inline constexpr int32_t kLastDay = 109211;    // 31 December 2099

// Day number of a calendar date; -1 when the month or day is invalid. A
// year below 100 means 1900 + year.
int32_t DayNumber(int year, int month, int day);

// Splits a day number into year, month, day. Returns false for a value
// that is no date of the supported range (4 .. 109211).
bool SplitDayNumber(int32_t day_number, int* year, int* month, int* day);

// Time number of a time of day; -1 when the hour is above 23 or the
// minutes or seconds above 59.
int32_t TimeNumber(int hour, int minute, int second, int centisecond);

// Splits a time number (1 .. 8640000) into its parts; false otherwise.
bool SplitTimeNumber(int32_t time_number, int* hour, int* minute, int* second, int* centisecond);

// TODAY: the clock's date as a day number; the time of day as a time number.
int32_t Today(Clock& clock);
int32_t TimeOfDay(Clock& clock);

bool IsLeapYear(int year);

}  // namespace bramble

#endif  // BRAMBLE_DATA_DATE_TIME_H_
