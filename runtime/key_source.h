#ifndef BRAMBLE_RUNTIME_KEY_SOURCE_H_
#define BRAMBLE_RUNTIME_KEY_SOURCE_H_

// How the run time's own windows (halt, stop, critical error) wait for a
// key: through the keyboard wait of the screen engine, with a help topic
// that F1 shows meanwhile. Start-up connects it to the field entry's key
// reading; tests script it.

#include <string>

#include "platform/keycodes.h"

namespace bramble {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key (the display is refreshed first). kBreakRequested when a
  // Ctrl-Break came instead of a key.
  virtual Keycode WaitKey(const std::string& help_topic) = 0;
  virtual void Beep() = 0;
};

// What WaitKey gives for a Ctrl-Break (no key has this code).
inline constexpr Keycode kBreakRequested = 0;

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_KEY_SOURCE_H_
