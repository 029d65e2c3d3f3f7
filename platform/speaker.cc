/*
 * Turns BEEP calls into bell rings, silent pauses or on/off switching, and remembers only when the
 * current tone ends.
 */
#include "platform/speaker.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace bramble {

Speaker::Speaker(Clock& clock, std::function<void()> ring_bell)
    : clock_(clock), ring_bell_(std::move(ring_bell)) {}

void Speaker::BEEP(int frequency, int duration) {
  if (frequency < 0) {
    sound_on_ = duration != 0;
    return;
  }
  if (duration < 0) duration = 0;
  if (duration > 65535) duration = 65535;
  if (frequency < 100) {
    clock_.SleepMs(duration * 10);
    return;
  }
  if (!sound_on_) return;
  const int64_t now = clock_.MonotonicMs();
  if (now >= sounding_until_ms_ && ring_bell_) ring_bell_();
  // A beep of 16 at time 1000 ends the tone at 1160; another at 1100 rings nothing and moves the
  // end to 1260.
  sounding_until_ms_ = std::max(sounding_until_ms_, now + int64_t{duration} * 10);
  if (on_beep) on_beep();
}

std::function<void()> TerminalBell(int fd) {
  return [fd] {
    const char bel = '\a';
    while (write(fd, &bel, 1) < 0 && errno == EINTR) {
    }
  };
}

}  // namespace bramble
