#ifndef BRAMBLE_PLATFORM_KEYBOARD_H_
#define BRAMBLE_PLATFORM_KEYBOARD_H_

// Where the screen engine's key reading gets its keys: the terminal
// (terminal_keyboard.h) or a script in tests (scripted_keyboard.h). Every
// key comes out as a keycode of platform/keycodes.h; keys that map to
// keycode 0 are dropped here and never returned.

#include "platform/keyboard_state.h"
#include "platform/keycodes.h"

namespace bramble {

enum class KeyStatus : uint8_t {
  kKey,          // a key was read: KeyEvent::code
  kTimeout,      // no key within the time asked for
  kInterrupted,  // a signal (break, terminate, resize) or a break key came:
                 // the caller looks at its flags, then reads again
  kEnded,        // no key will ever come (end of input, or the script ran dry)
};

struct KeyEvent {
  KeyStatus status = KeyStatus::kTimeout;
  Keycode code = 0;  // kKey only
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Waits up to timeout_ms milliseconds for a key and takes it; a negative
  // timeout waits without limit, 0 only looks. The key read updates the
  // modifier bits of state().
  virtual KeyEvent ReadKey(int timeout_ms) = 0;

  // The keycode of a key waiting to be read, without taking it; 0 when
  // none is waiting. Never waits.
  virtual Keycode PeekKey() = 0;

  KeyboardState& state() { return state_; }
  const KeyboardState& state() const { return state_; }

 protected:
  KeyboardState state_;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_KEYBOARD_H_
