#ifndef BRAMBLE_PLATFORM_TERMINAL_KEYBOARD_H_
#define BRAMBLE_PLATFORM_TERMINAL_KEYBOARD_H_

// The keyboard of the user's terminal. Reads the tty with poll() and a
// timeout, decodes the bytes with KeyDecoder, and at start asks the
// terminal for the richest key report it offers:
//
//   1. send CSI ? u (kitty keyboard query) and CSI c (primary device
//      attributes), and wait at most reply_timeout_ms for the answer to
//      CSI c; keys typed meanwhile are kept;
//   2. a CSI ? flags u answer before it: the terminal speaks the kitty
//      protocol; push its disambiguation flag (CSI > 1 u), undone by
//      CSI < u;
//   3. otherwise ask for xterm's modifyOtherKeys level 2 (CSI > 4 ; 2 m),
//      undone by CSI > 4 m.
// The undo bytes are registered with the terminal session before the
// switch is sent, so every way out (normal end, halt, signal, crash) puts
// the terminal back. Start() must come after the session has entered the
// alternate screen: kitty keeps a separate flag stack for each screen, and
// the session writes the undo texts before leaving it.
//
// Terminal modes (set by the session): no echo, no canonical input, no
// flow control, no CR translation; Ctrl+C still raises SIGINT. When a
// protocol delivers Ctrl+C as a key, the break hook runs instead (by
// default it raises SIGINT, so both roads reach the same handler and flag).

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/terminal_session.h"

namespace bramble {

class Speaker;

enum class KeyProtocol : uint8_t { kLegacy, kModifyOtherKeys, kKitty };

struct TerminalKeyboardOptions {
  bool legacy_only = false;     // ask the terminal for nothing, read its plain forms
  int esc_delay_ms = 50;        // silence after ESC before it counts as Esc
  int reply_timeout_ms = 300;   // longest wait for the terminal's answer at start
  bool linux_console = false;   // the console's keypad table (see key_decoder.h)

  // The Esc delay from the ESCDELAY environment value (milliseconds):
  // null, empty or not a number gives 50; the result is kept in 1..5000.
  static int EscDelayFrom(const char* escdelay);
  // Whether a TERM value names the Linux console.
  static bool IsLinuxConsole(const char* term);
};

class TerminalKeyboard final : public Keyboard {
 public:
  // in_fd: the tty to read; out_fd: where queries and switches are
  // written; clock: for the Esc delay and timeouts; speaker: beeps for
  // characters with no CP437 form (may be null). Nothing is owned; clock
  // and speaker must outlive the keyboard.
  TerminalKeyboard(int in_fd, int out_fd, Clock& clock, Speaker* speaker,
                   TerminalKeyboardOptions options = {});

  // Negotiates the key protocol as described above and registers the
  // bytes that switch it off and on again with add_undo (undo, redo).
  // Returns the protocol now in force. With legacy_only nothing is sent
  // and kLegacy is returned.
  using AddUndo = std::function<void(const std::string& undo, const std::string& redo)>;
  KeyProtocol Start(const AddUndo& add_undo);
  // The same with the session's AddUndo (the switch is sent again when the
  // session resumes after a stop).
  KeyProtocol Start(TerminalSession& session) {
    return Start([&session](const std::string& undo, const std::string& redo) { session.AddUndo(undo, redo); });
  }

  // See Keyboard. Returns kInterrupted when poll() or read() is
  // interrupted by a signal, when a break key came, or when the wake check
  // reports a pending flag; kEnded at end of input or on a read error.
  KeyEvent ReadKey(int timeout_ms) override;
  Keycode PeekKey() override;

  // Replaces the default break action (raise SIGINT).
  void set_break_hook(std::function<void()> hook) { break_hook_ = std::move(hook); }
  // A check run before each wait; when it returns true ReadKey returns
  // kInterrupted. With a check installed, waits are cut into slices of
  // kWakeSliceMs so that a signal landing just before poll() is noticed.
  void set_wake_check(std::function<bool()> check) { wake_check_ = std::move(check); }

  KeyProtocol protocol() const { return protocol_; }
  int esc_delay_ms() const { return options_.esc_delay_ms; }

  static constexpr int kWakeSliceMs = 250;

 private:
  enum class Fill { kData, kNothing, kInterrupted, kEnded };

  // Waits up to wait_ms (negative: no limit) for input and appends it.
  Fill WaitAndRead(int wait_ms);
  // Reads whatever is waiting, without blocking.
  void ReadAvailable();
  DecodedKey DecodeFront();
  void Drop(size_t length) { pending_.erase(0, length > 0 ? length : 1); }
  void Beep();
  void Break();
  bool WriteAll(const std::string& bytes);

  int in_fd_;
  int out_fd_;
  Clock& clock_;
  Speaker* speaker_;
  TerminalKeyboardOptions options_;
  KeyDecoder decoder_;
  KeyProtocol protocol_ = KeyProtocol::kLegacy;
  std::string pending_;          // bytes read, not yet decoded into keys
  int64_t last_arrival_ms_ = 0;  // when the last bytes came
  bool ended_ = false;           // end of input seen
  std::function<void()> break_hook_;
  std::function<bool()> wake_check_;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_TERMINAL_KEYBOARD_H_
