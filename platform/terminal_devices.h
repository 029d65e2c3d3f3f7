#ifndef BRAMBLE_PLATFORM_TERMINAL_DEVICES_H_
#define BRAMBLE_PLATFORM_TERMINAL_DEVICES_H_

// The real terminal as a program's screen, keyboard and speaker: the
// display settings read from the environment, the video buffer and the
// terminal display that shows it, the speaker (the terminal's bell), the
// keyboard, and the session that owns the tty and puts it back.
//
// Environment read: what DetectDisplay reads (display.h), ESCDELAY, TERM
// (the Linux console's keypad), BRAMBLESTOCK_KEYS=legacy (no key protocol).

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/speaker.h"
#include "platform/terminal_display.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_session.h"
#include "platform/video_buffer.h"

namespace bramble {

class TerminalDevices {
 public:
  // legacy_keys: ask the terminal for no key protocol (as
  // BRAMBLESTOCK_KEYS=legacy does).
  explicit TerminalDevices(Clock& clock, bool legacy_keys = false);
  TerminalDevices(const TerminalDevices&) = delete;
  TerminalDevices& operator=(const TerminalDevices&) = delete;

  // Takes the terminal (program modes, alternate screen, signal handlers)
  // and asks for the key protocol. False when standard input or output is
  // no terminal.
  bool Begin();

  DisplaySettings settings;
  VideoBuffer video;
  FdTerminalOutput out;
  TerminalDisplay display;
  Speaker speaker;
  TerminalKeyboard keyboard;
  TerminalSession session;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_TERMINAL_DEVICES_H_
