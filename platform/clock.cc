/*
 * Takes the date, a monotonic count and sleep from POSIX; a change of the system date moves Now()
 * but not MonotonicMs().
 */
#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

namespace bramble {

DateTime SystemClock::Now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm local;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &local);
  DateTime dt;
  dt.year = local.tm_year + 1900;
  dt.month = local.tm_mon + 1;
  dt.day = local.tm_mday;
  dt.hour = local.tm_hour;
  dt.minute = local.tm_min;
  dt.second = local.tm_sec;
  dt.centisecond = static_cast<int>(tv.tv_usec / 10000);
  return dt;
}

int64_t SystemClock::MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SystemClock::SleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps only the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace bramble
