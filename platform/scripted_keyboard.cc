/*
 * Plays a queue of scripted input from front to back. The Push methods append items, ReadKey uses
 * them up until it has an event to return, and PeekKey looks for a waiting key without taking it.
 * Byte items are decoded only when reached: FromBytes shortens the front item in place, so one
 * burst can serve several calls.
 */
#include "platform/scripted_keyboard.h"

#include <cstdio>
#include <cstdlib>

#include "platform/speaker.h"

namespace bramble {

ScriptedKeyboard::ScriptedKeyboard(Speaker* speaker, KeyDecoderOptions options)
    : speaker_(speaker), decoder_(options) {}

void ScriptedKeyboard::Push(Keycode code) { items_.push_back({ItemKind::kKey, code, {}}); }

void ScriptedKeyboard::Push(std::initializer_list<Keycode> codes) {
  for (Keycode c : codes) Push(c);
}

void ScriptedKeyboard::PushText(std::string_view text) {
  // Going through uint8_t keeps byte 0x82 as 130; as a signed char it would be -126.
  for (char c : text) Push(static_cast<Keycode>(static_cast<uint8_t>(c)));
}

void ScriptedKeyboard::PushBytes(std::string_view bytes) {
  if (!bytes.empty()) items_.push_back({ItemKind::kBytes, 0, std::string(bytes)});
}

void ScriptedKeyboard::PushTimeout() { items_.push_back({ItemKind::kTimeout, 0, {}}); }

void ScriptedKeyboard::PushInterrupt() { items_.push_back({ItemKind::kInterrupt, 0, {}}); }

KeyEvent ScriptedKeyboard::FromBytes(bool take) {
  Item& item = items_.front();
  while (!item.bytes.empty()) {
    // A burst is followed by silence: whatever is unfinished at its end
    // has timed out.
    const DecodedKey d = decoder_.Decode(item.bytes, /*timed_out=*/true, state_.num_lock());
    // A peek returns before the erase, so the next read decodes the same bytes again. Breaks and
    // unmappable characters are used up even by a peek, so their hook or beep happens once.
    if (d.kind == DecodeKind::kKey && !take) return {KeyStatus::kKey, d.code};
    item.bytes.erase(0, d.length);
    switch (d.kind) {
      case DecodeKind::kKey:
        state_.NoteModifiers(d.modifiers);
        if (item.bytes.empty()) items_.pop_front();
        return {KeyStatus::kKey, d.code};
      case DecodeKind::kBreak:
        ++breaks_;
        if (break_hook_) break_hook_();
        if (item.bytes.empty()) items_.pop_front();
        return {KeyStatus::kInterrupted, 0};
      case DecodeKind::kUnmappable:
        if (speaker_) speaker_->BEEP();
        break;
      default:
        break;
    }
  }
  // The burst ran out without a key. Both callers take this kTimeout as a sign to try the next
  // item, not as idle time.
  items_.pop_front();
  return {KeyStatus::kTimeout, 0};
}

KeyEvent ScriptedKeyboard::ReadKey(int /*timeout_ms*/) {
  while (!items_.empty()) {
    Item& item = items_.front();
    switch (item.kind) {
      case ItemKind::kKey: {
        const Keycode code = item.code;
        items_.pop_front();
        if (code == 0) continue;  // keycode 0 is dropped, as from a terminal
        // A scripted keycode carries no modifiers, so 0 is noted.
        state_.NoteModifiers(0);
        return {KeyStatus::kKey, code};
      }
      case ItemKind::kTimeout:
        items_.pop_front();
        return {KeyStatus::kTimeout, 0};
      case ItemKind::kInterrupt:
        items_.pop_front();
        return {KeyStatus::kInterrupted, 0};
      case ItemKind::kBytes: {
        const KeyEvent e = FromBytes(/*take=*/true);
        if (e.status != KeyStatus::kTimeout) return e;
        continue;  // the burst held no key: go on with the script
      }
    }
  }
  if (end_hook_) end_hook_();
  // The count covers the object's whole life: read 1000 past the end still returns kEnded, and
  // read 1001 aborts. Items pushed by the end hook are seen only by the next call.
  if (++reads_past_end_ > kMaxReadsPastEnd) {
    std::fprintf(stderr, "ScriptedKeyboard: the program read %d times past the end of the script\n",
                 reads_past_end_);
    std::abort();
  }
  return {KeyStatus::kEnded, 0};
}

Keycode ScriptedKeyboard::PeekKey() {
  while (!items_.empty()) {
    Item& item = items_.front();
    if (item.kind == ItemKind::kKey) {
      if (item.code != 0) return item.code;
      // Dropped here as in ReadKey, so that a peek shows the key the next read would return.
      items_.pop_front();
    } else if (item.kind == ItemKind::kBytes) {
      const KeyEvent e = FromBytes(/*take=*/false);
      if (e.status == KeyStatus::kKey) return e.code;
      if (e.status == KeyStatus::kInterrupted) return 0;
    } else {
      return 0;  // a timeout or a signal comes first: no key is waiting
    }
  }
  return 0;
}

}  // namespace bramble
