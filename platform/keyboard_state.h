#ifndef BRAMBLE_PLATFORM_KEYBOARD_STATE_H_
#define BRAMBLE_PLATFORM_KEYBOARD_STATE_H_

// The state the keyboard layer keeps besides the keys: a PC-like
// shift-state byte, the NumLock forcing of fields and its saved states,
// and the two keyboard options of the command line.
//
// Shift-state byte (the bits a PC keeps at 0040:0017):
//   bit  meaning
//   0x01 right Shift   never set here: a terminal does not say which Shift
//   0x02 left Shift    held with the key read last
//   0x04 Ctrl          held with the key read last
//   0x08 Alt           held with the key read last
//   0x20 NumLock       set by fields that force it; keypad keys reported
//                      apart type digits while it is on
// A terminal reports modifiers only as part of a key, so the modifier bits
// describe the last key read, not keys held down now.

#include <array>
#include <cstdint>

namespace bramble {

class KeyboardState {
 public:
  static constexpr uint8_t kRightShift = 0x01;
  static constexpr uint8_t kLeftShift = 0x02;
  static constexpr uint8_t kCtrl = 0x04;
  static constexpr uint8_t kAlt = 0x08;
  static constexpr uint8_t kNumLock = 0x20;
  static constexpr int kMaxSaved = 10;

  uint8_t shift_state() const { return shift_state_; }
  void set_shift_state(uint8_t state) { shift_state_ = state; }
  bool num_lock() const { return (shift_state_ & kNumLock) != 0; }

  // Records the modifiers (kModShift/kModAlt/kModCtrl of key_decoder.h) of
  // the key just read in the modifier bits.
  void NoteModifiers(uint8_t modifiers);

  // Saves the NumLock state and switches NumLock on, for a field with the
  // NumLock option. When forcing is not allowed (option E) only the save
  // happens, so that every RestoreNumLock() still matches its
  // ForceNumLock(). At most kMaxSaved states are kept: deeper calls change
  // nothing, and their restores do nothing either.
  void ForceNumLock();
  // Puts back the NumLock state saved by the matching ForceNumLock(); does
  // nothing when none is saved.
  void RestoreNumLock();
  int saved_depth() const { return depth_; }

  // Option E: fields may force NumLock on (default yes).
  bool num_lock_forcing() const { return num_lock_forcing_; }
  void set_num_lock_forcing(bool allowed) { num_lock_forcing_ = allowed; }
  // Option B: use the extended keyboard services. A terminal offers one
  // kind of key reading, so the setting is kept and changes nothing.
  bool extended_services() const { return extended_services_; }
  void set_extended_services(bool on) { extended_services_ = on; }

 private:
  uint8_t shift_state_ = 0;
  std::array<uint8_t, kMaxSaved> saved_{};  // NumLock bit before each force
  int depth_ = 0;                           // forces not yet restored, may exceed kMaxSaved
  bool num_lock_forcing_ = true;
  bool extended_services_ = false;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_KEYBOARD_STATE_H_
