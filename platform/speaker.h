#ifndef BRAMBLE_PLATFORM_SPEAKER_H_
#define BRAMBLE_PLATFORM_SPEAKER_H_

// The PC speaker as a terminal can give it: the terminal's bell. A beep
// never holds the program up: the bell rings and the program goes on
// while the tone would last, so refused keys are read as fast as they
// come and a Ctrl-Break behind them is seen at once. Beeps that overlap
// are one beep: a beep asked for while one still sounds rings no second
// bell and only makes the tone last longer. Also the sound switch
// (initially on; option V=N switches it off at start).

#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace bramble {

inline constexpr int kDefaultBeepFrequency = 150;  // Hz
inline constexpr int kDefaultBeepDuration = 16;    // hundredths of a second

class Speaker {
 public:
  // clock: tells how long a tone lasts, and waits the silent pauses; not
  // owned, must outlive the speaker. ring_bell: sounds the terminal's bell
  // (TerminalBell below); may be empty, then beeps are silent.
  Speaker(Clock& clock, std::function<void()> ring_bell);

  // BEEP: a frequency below 100 waits the duration in silence (a pause the
  // program asks for, not a beep); otherwise, when sound is on, sounds for
  // the duration (hundredths of a second, 0..65535; beyond is cut to the
  // range) without waiting: the bell rings unless a tone still sounds,
  // which then lasts until the later end. With sound off nothing happens.
  // A negative frequency switches sound off (duration 0) or on (any other
  // duration) without sounding or waiting.
  void BEEP(int frequency = kDefaultBeepFrequency, int duration = kDefaultBeepDuration);

  bool sound_on() const { return sound_on_; }
  void set_sound_on(bool on) { sound_on_ = on; }

  // Runs at every beep that sounds, also one that only joins a tone still
  // sounding (a test counts refused keys by it, or looks at the screen).
  std::function<void()> on_beep;

 private:
  Clock& clock_;
  std::function<void()> ring_bell_;
  bool sound_on_ = true;
  int64_t sounding_until_ms_ = 0;  // the monotonic time the tone ends
};

// A bell that writes BEL to fd (the terminal's output). The write is
// retried on EINTR; other failures are ignored, as a lost beep is harmless.
std::function<void()> TerminalBell(int fd);

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_SPEAKER_H_
