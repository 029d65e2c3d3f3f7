#include "screen/key_reader.h"

#include <algorithm>

#include "platform/signal_state.h"
#include "screen/screen_engine.h"

namespace bramble {
namespace {

bool IsBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

}  // namespace

KeyReader::KeyReader(ScreenEngine& engine, Keyboard& keyboard, Display& display)
    : engine_(engine),
      keyboard_(keyboard),
      display_(display),
      clock_(engine.clock()),
      video_(engine.video()) {}

void KeyReader::ALERT(std::optional<int32_t> low, std::optional<int32_t> high) {
  if (!low && !high) {
    alerts_.fill({0, 0});
    return;
  }
  int32_t a = low.value_or(*high);
  int32_t b = high.value_or(a);
  if (a > b) std::swap(a, b);
  for (auto& slot : alerts_) {
    if (slot.first == 0) {
      slot = {static_cast<Keycode>(a), static_cast<Keycode>(b)};
      return;
    }
  }
}

bool KeyReader::InAlertTable(Keycode code) const {
  return std::any_of(alerts_.begin(), alerts_.end(), [code](const auto& slot) {
    return slot.first != 0 && code >= slot.first && code <= slot.second;
  });
}

std::string KeyReader::CurrentHelpTopic() const {
  const ScreenRecord* r = engine_.top();
  if (r != nullptr) {
    if (r->has_field_help && !IsBlank(r->field_help)) return r->field_help;
    if (!IsBlank(r->screen_help)) return r->screen_help;
  }
  return default_topic_;
}

void KeyReader::PollSignals() {
  // A stop and continue of the process, or a new terminal size: the
  // display is refreshed right after; after a stop it is painted whole
  // (the terminal's screen was the shell's meanwhile).
  if (SignalState::TakeResumed()) display_.Invalidate();
  SignalState::TakeResize();
  if (on_break && SignalState::break_pending()) {
    SignalState::TakeBreak();
    on_break();
  }
  const int signal = SignalState::terminate_signal();
  if (on_terminate && signal != 0) on_terminate(signal);
}

void KeyReader::Blank() {
  saved_cursor_visible_ = video_.cursor_visible();
  saved_border_ = video_.border();
  video_.SetVideoEnabled(false);
  video_.SetCursorVisible(false);
  video_.SetBorder(0);
  blanked_ = true;
  display_.Refresh();
}

void KeyReader::Unblank() {
  video_.SetVideoEnabled(true);
  video_.SetCursorVisible(saved_cursor_visible_);
  video_.SetBorder(saved_border_);
  blanked_ = false;
  display_.Refresh();
}

Keycode KeyReader::Read() {
  ended_ = false;
  for (;;) {
    // 1. Wait for a key, counting the idle time from here.
    const int64_t idle_start = clock_.MonotonicMs();
    Keycode code = 0;
    for (;;) {
      PollSignals();
      if (key_supply && !hooks_suspended_) {
        if (const std::optional<Keycode> k = key_supply()) {
          code = *k;
          break;
        }
      }
      display_.Refresh();
      int64_t timeout = -1;
      if (blank_ticks_ > 0 && !blanked_) {
        timeout = std::max<int64_t>(0, idle_start + BlankDelayMs() - clock_.MonotonicMs());
      }
      if (idle_procedure || (key_supply && !hooks_suspended_)) {
        timeout = timeout < 0 ? kIdleSliceMs : std::min<int64_t>(timeout, kIdleSliceMs);
      }
      const KeyEvent ev = keyboard_.ReadKey(static_cast<int>(timeout));
      if (ev.status == KeyStatus::kKey) {
        // A key typed while the terminal cannot show the screen is dropped:
        // it would act on what the user does not see. Ctrl-Break still
        // comes (it is a signal, not a key), but its window waits too.
        if (display_.screen_hidden()) continue;
        code = ev.code;
        break;
      }
      if (ev.status == KeyStatus::kEnded) {
        ended_ = true;
        if (on_end) on_end();
        return 0;
      }
      if (ev.status == KeyStatus::kTimeout) {
        if (blank_ticks_ > 0 && !blanked_ && clock_.MonotonicMs() - idle_start >= BlankDelayMs()) {
          Blank();
        }
        if (idle_procedure) {
          in_idle_ = true;
          idle_procedure();
          in_idle_ = false;
        }
      }
      // kInterrupted: the flags are polled at the top of the loop.
    }
    // 2. The key that wakes a blank screen is dropped.
    if (blanked_) {
      Unblank();
      continue;
    }
    if (code == 0) continue;
    // 3. Function keys may be taken by their hook.
    if (code >= kF1 && function_key && !hooks_suspended_ && function_key(code)) continue;
    // 4.
    last_keycode_ = code;
    // 5. Help.
    if ((code == kF1 || code == kShiftF1) && help && !hooks_suspended_) {
      const std::string topic = CurrentHelpTopic();
      if (!IsBlank(topic)) {
        hooks_suspended_ = true;
        help(topic);
        hooks_suspended_ = false;
        continue;
      }
    }
    // 6. Alerted keys end the field as Enter would.
    alerted_ = InAlertTable(code);
    return alerted_ ? kEnter : code;
  }
}

}  // namespace bramble
