#ifndef BRAMBLE_PLATFORM_SCRIPTED_KEYBOARD_H_
#define BRAMBLE_PLATFORM_SCRIPTED_KEYBOARD_H_

// A keyboard that plays a script, for tests. The script holds keycodes,
// raw terminal bytes (decoded as the terminal keyboard decodes them, each
// burst followed by silence, so a trailing ESC is Esc), timeouts and
// interruptions. When the script has run dry, ReadKey returns kEnded and
// calls the end hook, so a test never waits for a key that cannot come;
// a program that keeps reading past the end is stopped (abort with a
// message) after kMaxReadsPastEnd reads, so a loop that ignores kEnded
// fails the test instead of hanging it.

#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace bramble {

class Speaker;

class ScriptedKeyboard final : public Keyboard {
 public:
  static constexpr int kMaxReadsPastEnd = 1000;

  // speaker: beeps for characters with no CP437 form; may be null. Not owned.
  explicit ScriptedKeyboard(Speaker* speaker = nullptr, KeyDecoderOptions options = {});

  void Push(Keycode code);
  void Push(std::initializer_list<Keycode> codes);
  // Types the CP437 bytes of text, one keycode each.
  void PushText(std::string_view text);
  // Terminal bytes, decoded when read.
  void PushBytes(std::string_view bytes);
  // One ReadKey returns kTimeout (idle time passing), whatever its timeout.
  void PushTimeout();
  // One ReadKey returns kInterrupted (a signal came).
  void PushInterrupt();

  KeyEvent ReadKey(int timeout_ms) override;
  Keycode PeekKey() override;

  // Called each time a read finds the script empty.
  void set_end_hook(std::function<void()> hook) { end_hook_ = std::move(hook); }
  // Called for a break key in the bytes (Ctrl+C as a protocol key).
  void set_break_hook(std::function<void()> hook) { break_hook_ = std::move(hook); }

  bool empty() const { return items_.empty(); }
  int breaks() const { return breaks_; }
  int reads_past_end() const { return reads_past_end_; }

 private:
  enum class ItemKind { kKey, kBytes, kTimeout, kInterrupt };
  struct Item {
    ItemKind kind;
    Keycode code = 0;
    std::string bytes;  // kBytes: what is left to decode
  };

  // Decodes the front byte item until a key, a break or its end. take:
  // consume the key found. Returns kKey, kInterrupted (break) or kTimeout
  // when the item held no key.
  KeyEvent FromBytes(bool take);

  Speaker* speaker_;
  KeyDecoder decoder_;
  std::deque<Item> items_;
  std::function<void()> end_hook_;
  std::function<void()> break_hook_;
  int breaks_ = 0;
  int reads_past_end_ = 0;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_SCRIPTED_KEYBOARD_H_
