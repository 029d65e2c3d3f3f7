#ifndef BRAMBLE_SCREEN_TESTS_FIELD_FIXTURE_H_
#define BRAMBLE_SCREEN_TESTS_FIELD_FIXTURE_H_

// What the field entry tests share: a headless screen, a scripted
// keyboard, a fake clock in 2026, a speaker that counts its beeps, and a
// FieldEntry over them. Variables live in the test as byte arrays.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/date_time.h"
#include "platform/clock.h"
#include "platform/headless_display.h"
#include "platform/scripted_keyboard.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"
#include "errorstate/errors.h"
#include "screen/field_entry.h"
#include "screen/picture_compiler.h"
#include "screen/screen_engine.h"

namespace bramble {

struct Halted : std::runtime_error {
  explicit Halted(int c) : std::runtime_error("halt"), code(c) {}
  int code;
};

class ThrowingHalt final : public HaltHandler {
 public:
  [[noreturn]] void Halt(int code, const std::string&, const IoError&, const std::string&) override {
    throw Halted(code);
  }
};

// A STRING(n) variable, blank padded.
template <int N>
struct Text {
  uint8_t bytes[N];
  explicit Text(const char* s = "") { Set(s); }
  void Set(const char* s) {
    std::memset(bytes, ' ', N);
    std::memcpy(bytes, s, std::min<size_t>(std::strlen(s), N));
  }
  VarRef ref() { return VarRef::String(bytes, N); }
  std::string str() const { return std::string(reinterpret_cast<const char*>(bytes), N); }
};

// A LONG variable (dates, indexes).
struct Long {
  uint8_t bytes[4] = {};
  explicit Long(int32_t v = 0) { Set(v); }
  void Set(int32_t v) { Assign(ref(), Value::Long(v)); }
  VarRef ref() { return VarRef::Long(bytes); }
  int32_t get() { return ToLong(Load(ref())); }
};

// A DECIMAL(5,2) variable (money).
struct Money {
  uint8_t bytes[4] = {};
  explicit Money(double v = 0) { Set(v); }
  void Set(double v) { Assign(ref(), Value::Decimal(v)); }
  VarRef ref() { return VarRef::Decimal(bytes, 5, 2); }
  double get() { return ToReal(Load(ref())); }
};

// Keys written as text: characters stand for themselves, names in braces
// for the other keys ("12{Left}3{Enter}").
inline std::vector<Keycode> ParseKeys(std::string_view script) {
  static const std::pair<const char*, Keycode> kNames[] = {
      {"Enter", kEnter},   {"Esc", kEsc},         {"Left", kLeft},         {"Right", kRight},
      {"Up", kUp},         {"Down", kDown},       {"Home", kHome},         {"End", kEnd},
      {"Ins", kIns},       {"Del", kDel},         {"BS", kBackspace},      {"Tab", kTab},
      {"STab", kShiftTab}, {"CHome", kCtrlHome},  {"CEnd", kCtrlEnd},      {"K-", kKeypadMinus},
      {"K+", kKeypadPlus}, {"K*", kKeypadStar},   {"CEnter", kCtrlEnter},  {"CEsc", kCtrlEsc},
      {"PgUp", kPgUp},     {"PgDn", kPgDn},       {"F1", kF1},             {"SF1", kShiftF1},
      {"F2", FKey(2)},     {"C\\", CtrlKey('\\')}, {"SSpace", kShiftSpace}};
  std::vector<Keycode> keys;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      keys.push_back(static_cast<uint8_t>(script[i]));
      continue;
    }
    const size_t end = script.find('}', i);
    const std::string_view name = script.substr(i + 1, end - i - 1);
    bool found = false;
    for (const auto& [n, code] : kNames) {
      if (name == n) {
        keys.push_back(code);
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("no key named " + std::string(name));
    i = end;
  }
  return keys;
}

class FieldTest : public ::testing::Test {
 protected:
  FieldTest()
      : display_(video_),
        speaker_(clock_, nullptr),
        engine_(video_, errors_, clock_, false),
        entry_(engine_, keyboard_, display_, speaker_) {
    errors_.set_halt_handler(&halt_);
    // Every beep counts, also those that join a tone still sounding (the
    // fake clock stands still, so all of a test's beeps overlap).
    speaker_.on_beep = [this] {
      ++beeps_;
      if (on_beep_) on_beep_();
    };
  }

  void Keys(std::initializer_list<Keycode> codes) { keyboard_.Push(codes); }
  void Script(std::string_view script) {
    for (Keycode k : ParseKeys(script)) keyboard_.Push(k);
  }
  void Type(const char* text) { keyboard_.PushText(text); }
  std::string Screen(int row, int col, int length) const { return display_.Text(row, col, length); }

  VideoBuffer video_;
  HeadlessDisplay display_;
  Errors errors_;
  ThrowingHalt halt_;
  FakeClock clock_;  // 23 December 2026
  int beeps_ = 0;    // beeps asked for
  std::function<void()> on_beep_;  // runs at each beep (to see a flash)
  Speaker speaker_;
  ScriptedKeyboard keyboard_;
  ScreenEngine engine_;
  FieldEntry entry_;
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_TESTS_FIELD_FIXTURE_H_
