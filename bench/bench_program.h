#ifndef BRAMBLE_BENCH_BENCH_PROGRAM_H_
#define BRAMBLE_BENCH_BENCH_PROGRAM_H_

// What the benchmarks that run the real procedures share: a failure that
// ends the benchmark with its reason, a halt that is such a failure, and
// the keys of one run given in advance.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>

#include "errorstate/errors.h"
#include "platform/keyboard.h"

namespace bramble::bench {

// Ends the benchmark program: a figure measured past a failure means nothing.
[[noreturn]] inline void Fail(const char* program, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program, what.c_str());
  std::exit(1);
}

class FailingHalt final : public HaltHandler {
 public:
  explicit FailingHalt(const char* program) : program_(program) {}
  [[noreturn]] void Halt(int code, const std::string& context, const IoError&, const std::string&) override {
    Fail(program_, "halt " + std::to_string(code) + " (" + context + ")");
  }

 private:
  const char* program_;
};

// Keys for one run at a time: when they are used up the keyboard has ended
// (and the procedure returns). With typed_ahead the next key is seen
// waiting, as when the user types faster than the screen follows; a
// PushTimeout() stands for a moment with no key waiting.
class ScriptedBenchKeyboard final : public Keyboard {
 public:
  explicit ScriptedBenchKeyboard(bool typed_ahead) : typed_ahead_(typed_ahead) {}

  void Push(Keycode k) { keys_.push_back(k); }
  void Push(std::initializer_list<Keycode> ks) { keys_.insert(keys_.end(), ks); }
  void Type(const std::string& s) {
    for (char c : s) keys_.push_back(static_cast<uint8_t>(c));
  }
  void PushTimeout() { keys_.push_back(kPause); }

  KeyEvent ReadKey(int) override {
    if (keys_.empty()) return {KeyStatus::kEnded, 0};
    const Keycode k = keys_.front();
    keys_.pop_front();
    return k == kPause ? KeyEvent{KeyStatus::kTimeout, 0} : KeyEvent{KeyStatus::kKey, k};
  }
  Keycode PeekKey() override { return typed_ahead_ && !keys_.empty() ? keys_.front() : 0; }

 private:
  static constexpr Keycode kPause = 0;  // no key waiting for one read
  bool typed_ahead_;
  std::deque<Keycode> keys_;
};

}  // namespace bramble::bench

#endif  // BRAMBLE_BENCH_BENCH_PROGRAM_H_
