/*
 * Builds the terminal's devices from the environment and the standard descriptors, then takes the
 * terminal in Begin().
 */
#include "platform/terminal_devices.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace bramble {
namespace {

const char* Env(const char* name) { return std::getenv(name); }

TerminalKeyboardOptions KeyOptions(bool legacy_keys) {
  TerminalKeyboardOptions o;
  const char* keys = Env("BRAMBLESTOCK_KEYS");
  o.legacy_only = legacy_keys || (keys != nullptr && std::strcmp(keys, "legacy") == 0);
  o.esc_delay_ms = TerminalKeyboardOptions::EscDelayFrom(Env("ESCDELAY"));
  o.linux_console = TerminalKeyboardOptions::IsLinuxConsole(Env("TERM"));
  return o;
}

}  // namespace

// Members are built in the order the header declares them, so settings, video and out are ready
// before display, and speaker before keyboard.
TerminalDevices::TerminalDevices(Clock& clock, bool legacy_keys)
    : settings(DetectDisplay(Env)),
      out(STDOUT_FILENO),
      display(video, out, settings),
      speaker(clock, TerminalBell(STDOUT_FILENO)),
      keyboard(STDIN_FILENO, STDOUT_FILENO, clock, &speaker, KeyOptions(legacy_keys)),
      session(STDIN_FILENO, STDOUT_FILENO) {
  video.SetSnowAvoidance(settings.snow_avoidance);
}

bool TerminalDevices::Begin() {
  // The session begins only once both descriptors prove to be terminals, and the keyboard starts
  // only on a session that has begun.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !session.Begin()) return false;
  keyboard.Start(session);
  return true;
}

}  // namespace bramble
