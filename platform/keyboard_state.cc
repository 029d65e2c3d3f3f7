/*
 * Keeps NumLock saves on a stack whose depth counter may run past its storage, so forces and
 * restores stay paired, and rewrites the modifier bits without touching NumLock.
 */
#include "platform/keyboard_state.h"

#include "platform/key_decoder.h"

namespace bramble {

void KeyboardState::NoteModifiers(uint8_t modifiers) {
  uint8_t bits = shift_state_ & ~(kRightShift | kLeftShift | kCtrl | kAlt);
  if (modifiers & kModShift) bits |= kLeftShift;
  if (modifiers & kModCtrl) bits |= kCtrl;
  if (modifiers & kModAlt) bits |= kAlt;
  shift_state_ = bits;
}

void KeyboardState::ForceNumLock() {
  if (depth_ < kMaxSaved) {
    saved_[static_cast<size_t>(depth_)] = shift_state_ & kNumLock;
    if (num_lock_forcing_) shift_state_ |= kNumLock;
  }
  ++depth_;
}

void KeyboardState::RestoreNumLock() {
  if (depth_ == 0) return;
  --depth_;
  // An eleventh force raises depth_ to 11; its restore lowers it to 10, which has no slot.
  if (depth_ < kMaxSaved) {
    shift_state_ = static_cast<uint8_t>((shift_state_ & ~kNumLock) | saved_[static_cast<size_t>(depth_)]);
  }
}

}  // namespace bramble
