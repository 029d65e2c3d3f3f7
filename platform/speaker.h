#ifndef BRAMBLE_PLATFORM_SPEAKER_H_
#define BRAMBLE_PLATFORM_SPEAKER_H_

// The PC speaker as a terminal can give it: the bell, and the wait the
// tone would have lasted. Also the sound switch (initially on; option V=N
// switches it off at start).

#include <functional>

#include "platform/clock.h"

namespace bramble {

inline constexpr int kDefaultBeepFrequency = 150;  // Hz
inline constexpr int kDefaultBeepDuration = 16;    // hundredths of a second

class Speaker {
 public:
  // clock: used for the waits, not owned, must outlive the speaker.
  // ring_bell: sounds the terminal's bell (TerminalBell below); may be
  // empty, then beeps only wait.
  Speaker(Clock& clock, std::function<void()> ring_bell);

  // BEEP: a frequency below 100 waits the duration in silence; otherwise,
  // when sound is on, rings the bell and waits the duration (hundredths of
  // a second, 0..65535; beyond is cut to the range); with sound off nothing
  // happens. A negative frequency switches sound off (duration 0) or on
  // (any other duration) without sounding or waiting.
  void BEEP(int frequency = kDefaultBeepFrequency, int duration = kDefaultBeepDuration);

  bool sound_on() const { return sound_on_; }
  void set_sound_on(bool on) { sound_on_ = on; }

 private:
  Clock& clock_;
  std::function<void()> ring_bell_;
  bool sound_on_ = true;
};

// A bell that writes BEL to fd (the terminal's output). The write is
// retried on EINTR; other failures are ignored, as a lost beep is harmless.
std::function<void()> TerminalBell(int fd);

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_SPEAKER_H_
