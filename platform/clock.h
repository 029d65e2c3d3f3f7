#ifndef BRAMBLE_PLATFORM_CLOCK_H_
#define BRAMBLE_PLATFORM_CLOCK_H_

#include <cstdint>

namespace bramble {

// Local calendar date and time of day, as the DOS date and time services
// give them.
struct DateTime {
  int year = 1980;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
  int centisecond = 0;  // 0..99
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The current local date and time.
  virtual DateTime Now() = 0;
  // A monotonic count of milliseconds, for timeouts and idle delays.
  virtual int64_t MonotonicMs() = 0;
  // Waits about ms milliseconds (for the beep's silent pause and polling).
  virtual void SleepMs(int ms) = 0;
};

// The machine's clock.
class SystemClock final : public Clock {
 public:
  DateTime Now() override;
  int64_t MonotonicMs() override;
  void SleepMs(int ms) override;
};

// A clock that tests set and advance by hand. Sleeping advances it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(DateTime now = {2026, 12, 23, 10, 30, 0, 0}) : now_(now) {}
  DateTime Now() override { return now_; }
  int64_t MonotonicMs() override { return monotonic_ms_; }
  void SleepMs(int ms) override { monotonic_ms_ += ms; }

  void Set(const DateTime& now) { now_ = now; }
  void AdvanceMs(int64_t ms) { monotonic_ms_ += ms; }

 private:
  DateTime now_;
  int64_t monotonic_ms_ = 0;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_CLOCK_H_
