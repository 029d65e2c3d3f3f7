#ifndef BRAMBLE_RUNTIME_TESTS_SCRIPTED_KEYS_H_
#define BRAMBLE_RUNTIME_TESTS_SCRIPTED_KEYS_H_

// The keys a run-time window waits for, given by a test in advance. At
// each wait it keeps the help topic asked for and the screen (as a dump
// and as lines), then runs on_wait. A wait with no key left is a fault of
// the test: it throws, so that the test fails instead of hanging.

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless_display.h"
#include "runtime/key_source.h"

namespace bramble {

class ScriptedKeys final : public KeySource {
 public:
  Keycode WaitKey(const std::string& help_topic) override {
    topics.push_back(help_topic);
    if (display) {
      snapshots.push_back(display->Dump());
      screens.push_back(display->Lines());
    }
    if (on_wait) on_wait();
    if (keys.empty()) throw std::runtime_error("no more keys");
    const Keycode k = keys.front();
    keys.pop_front();
    return k;
  }
  void Beep() override { ++beeps; }

  std::deque<Keycode> keys;
  std::vector<std::string> topics;
  std::vector<std::string> snapshots;             // the screen at each wait, dumped
  std::vector<std::vector<std::string>> screens;  // the same as 25 lines
  int beeps = 0;
  const HeadlessDisplay* display = nullptr;
  std::function<void()> on_wait;  // runs while the window waits
};

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_TESTS_SCRIPTED_KEYS_H_
