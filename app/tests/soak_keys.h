#ifndef BRAMBLE_APP_TESTS_SOAK_KEYS_H_
#define BRAMBLE_APP_TESTS_SOAK_KEYS_H_

// The keyboard of the soaks: a seeded stream of what users press, the same
// stream for the same seed on every machine (its own generator, no
// library distribution). Words come in bursts, as typed: the names on
// file, dates and amounts, file names, stray letters; the other keys one
// at a time. F10, Ctrl+J, Ctrl+Q and Ctrl+C arrive as the bytes a terminal
// sends and go through the terminal's key decoder (Ctrl+C raises the
// break flag, as on a terminal). A burst's keys wait in the keyboard, so
// the program sees them typed ahead; the next action is only made when
// the program waits for a key.
//
// Before each key is handed out a hook runs (the soak looks at the files
// and the screen there: the program is waiting, between two actions); a
// second hook may answer with a key of its own instead (the soak's
// answer in the device-error window).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/scripted_keyboard.h"

namespace bramble {

// splitmix64: small, fast and the same everywhere.
class SoakRandom {
 public:
  explicit SoakRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // 0 .. n-1 (n > 0).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  bool Chance(uint32_t per_mille) { return Below(1000) < per_mille; }

 private:
  uint64_t state_;
};

class SoakKeys final : public Keyboard {
 public:
  // words: what the user types besides the built-in dates, amounts and
  // file names (the names on file, say).
  SoakKeys(uint64_t seed, int64_t keys, std::vector<std::string> words);

  KeyEvent ReadKey(int timeout_ms) override;
  Keycode PeekKey() override;

  // Runs before each key is handed out, with the number of keys handed
  // out before it.
  std::function<void(int64_t)> before_key;
  // Asked before each key: a key to hand out instead of the stream's.
  std::function<std::optional<Keycode>(SoakRandom&)> answer;

  int64_t used() const { return used_; }
  bool exhausted() const { return used_ >= budget_; }
  // Ends the stream at once (after a failure).
  void Stop() { budget_ = used_; }
  // Forgets what a burst left unread (at the end of a run).
  void DropTypedAhead();
  // The last keys handed out, by name, oldest first.
  std::string Recent() const;
  std::string Last() const { return recent_.empty() ? std::string() : recent_.back(); }

 private:
  void Generate();
  void Remember(const std::string& name);

  SoakRandom random_;
  int64_t budget_;
  int64_t used_ = 0;
  std::vector<std::string> words_;
  void NewBurst();

  // The keys of the current action, decoded as typed.
  std::unique_ptr<ScriptedKeyboard> burst_;
  std::deque<std::string> recent_;
};

// The name of a keycode as the soak's reports give it ("Enter", "Ctrl+Esc", "'a'").
std::string KeyName(Keycode code);

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_SOAK_KEYS_H_
