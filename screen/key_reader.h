#ifndef BRAMBLE_SCREEN_KEY_READER_H_
#define BRAMBLE_SCREEN_KEY_READER_H_

// The one way every keyboard wait of the program reads a key: the field
// editors, ASK and pause fields all come through Read(). One reading goes:
//
//   1. Refresh the display, then wait. While no key comes: poll the break
//      and terminate flags (their hooks run at once) and the resize and
//      resumed flags (the display shows the new size; after the process
//      was stopped and continued it paints everything), blank the screen
//      when the blanking delay has passed without a key, and call the
//      idle procedure. A key-supply hook, when installed, is asked for a
//      key before the keyboard is.
//   2. A key that arrives while the screen is blank only brings the
//      screen back; it is dropped. A key that arrives while the display
//      cannot show the screen (a terminal too small for it) is dropped
//      too, and the wait goes on: nothing acts unseen, the stop window
//      included. A key from the key-supply hook is always taken.
//   3. Keycodes F1 (0x0801) and above go to the function-key hook first,
//      which may consume them.
//   4. The key becomes the last keycode (KEYCODE).
//   5. F1 and Shift+F1 show help for the current help topic when it is
//      not blank (the help hook), and the key is consumed.
//   6. A key in one of the alert ranges sets the alert flag and hands
//      Enter to the caller while KEYCODE keeps the key; any other key
//      clears the flag and is handed over as it is.
//
// While the help hook runs, the key-supply, function-key and help hooks
// are suspended, so that a help viewer reading keys through this reader
// sees plain keys.
//
// Blanking delays are counted in PC timer ticks: 1092 a minute.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/keycodes.h"
#include "platform/video_buffer.h"

namespace bramble {

class ScreenEngine;

inline constexpr int kTicksPerMinute = 1092;
inline constexpr int kAlertSlots = 16;

class KeyReader {
 public:
  // None of the references is owned; all must outlive the reader.
  KeyReader(ScreenEngine& engine, Keyboard& keyboard, Display& display);

  // Reads one key as described above. Returns the keycode for the caller
  // (Enter for an alerted key), or 0 when the keyboard has ended and no
  // key will ever come (ended() is then true; the end hook has run).
  Keycode Read();

  // KEYCODE: the last key read (0 after OPEN_SCREEN).
  Keycode last_keycode() const { return last_keycode_; }
  void set_last_keycode(Keycode code) { last_keycode_ = code; }
  // True when the last key read lay in an alert range.
  bool alerted() const { return alerted_; }
  // True when the last Read() found the keyboard at its end.
  bool ended() const { return ended_; }
  // True while the idle procedure runs (ACCEPT and ASK refuse to run).
  bool in_idle() const { return in_idle_; }

  // ALERT: no operands empties the table; low alone adds low..low; both
  // add min..max. A range goes into the first free slot (a slot whose low
  // end is 0); with all 16 slots taken it is ignored.
  void ALERT(std::optional<int32_t> low = std::nullopt, std::optional<int32_t> high = std::nullopt);
  bool InAlertTable(Keycode code) const;

  // Screen blanking after this many ticks without a key; 0 switches it
  // off (the default).
  void set_blank_delay_ticks(int ticks) { blank_ticks_ = ticks < 0 ? 0 : ticks; }
  int blank_delay_ticks() const { return blank_ticks_; }
  bool blanked() const { return blanked_; }

  // The help topic when no screen names one (set by the HELP statement).
  void set_default_help_topic(std::string topic) { default_topic_ = std::move(topic); }
  // The current help topic: the current field's, else the current
  // screen's, else the default one.
  std::string CurrentHelpTopic() const;

  // Hooks; each may be empty.
  // Asked for a key before the keyboard; returns no key to let the
  // keyboard answer.
  std::function<std::optional<Keycode>()> key_supply;
  // Gets keycodes 0x0801 and above first; returns true to consume the key.
  std::function<bool(Keycode)> function_key;
  // Called while no key is waiting, about every tick.
  std::function<void()> idle_procedure;
  // Shows help for a topic (not blank).
  std::function<void(const std::string&)> help;
  // Called when the break flag is found set (the flag is cleared first):
  // shows the stop window. A keyboard wake check that reports the break
  // or terminate flag needs the flag's hook here: without one the flag
  // stays set and the wait wakes again at once.
  std::function<void()> on_break;
  // Called with the signal number when a terminate signal is pending.
  std::function<void(int)> on_terminate;
  // Called each time a read finds the keyboard at its end (the run time
  // ends the program there).
  std::function<void()> on_end;

  // Polls the break and terminate flags and runs their hooks; a flag
  // without a hook is left alone. Takes the resize and resumed flags too
  // (the caller refreshes the display next; resumed makes that refresh
  // paint everything).
  void PollSignals();

  static constexpr int kIdleSliceMs = 55;  // one timer tick

 private:
  void Blank();
  void Unblank();
  // Milliseconds of the blanking delay.
  int64_t BlankDelayMs() const { return static_cast<int64_t>(blank_ticks_) * 60000 / kTicksPerMinute; }

  ScreenEngine& engine_;
  Keyboard& keyboard_;
  Display& display_;
  Clock& clock_;
  VideoBuffer& video_;

  Keycode last_keycode_ = 0;
  bool alerted_ = false;
  bool ended_ = false;
  bool in_idle_ = false;
  bool hooks_suspended_ = false;
  std::array<std::pair<Keycode, Keycode>, kAlertSlots> alerts_{};  // (low, high); low 0: free
  int blank_ticks_ = 0;
  bool blanked_ = false;
  bool saved_cursor_visible_ = true;  // adapter state to bring back after blanking
  uint8_t saved_border_ = 0;
  std::string default_topic_;
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_KEY_READER_H_
