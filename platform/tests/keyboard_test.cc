// The keyboard state, the speaker and the scripted keyboard.

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "platform/keyboard_state.h"
#include "platform/scripted_keyboard.h"
#include "platform/speaker.h"

namespace bramble {
namespace {

TEST(KeyboardStateTest, ForcedNumLockComesBackInNestedOrder) {
  KeyboardState s;
  s.ForceNumLock();
  EXPECT_TRUE(s.num_lock());
  s.ForceNumLock();
  s.RestoreNumLock();
  EXPECT_TRUE(s.num_lock()) << "the outer field still forces NumLock";
  s.RestoreNumLock();
  EXPECT_FALSE(s.num_lock());
  s.RestoreNumLock();  // nothing saved: no change
  EXPECT_FALSE(s.num_lock());

  s.set_shift_state(KeyboardState::kNumLock);
  s.ForceNumLock();
  s.RestoreNumLock();
  EXPECT_TRUE(s.num_lock()) << "a NumLock that was on stays on";
}

TEST(KeyboardStateTest, ForcingNotAllowedStillPairs) {
  KeyboardState s;
  s.set_num_lock_forcing(false);
  s.ForceNumLock();
  EXPECT_FALSE(s.num_lock());
  s.set_num_lock_forcing(true);
  s.ForceNumLock();
  EXPECT_TRUE(s.num_lock());
  s.RestoreNumLock();
  s.RestoreNumLock();
  EXPECT_FALSE(s.num_lock());
  EXPECT_EQ(s.saved_depth(), 0);
}

TEST(KeyboardStateTest, SavesAtMostTenStates) {
  KeyboardState s;
  for (int i = 0; i < 10; ++i) s.ForceNumLock();
  s.set_shift_state(0);  // a change the eleventh save must not record
  s.ForceNumLock();
  EXPECT_FALSE(s.num_lock()) << "the eleventh force changes nothing";
  s.RestoreNumLock();
  EXPECT_FALSE(s.num_lock()) << "and neither does its restore";
  for (int i = 0; i < 9; ++i) s.RestoreNumLock();
  EXPECT_TRUE(s.num_lock()) << "the second save held NumLock on";
  s.RestoreNumLock();
  EXPECT_FALSE(s.num_lock());
}

TEST(KeyboardStateTest, ModifierBitsFollowTheLastKey) {
  KeyboardState s;
  s.ForceNumLock();
  s.NoteModifiers(kModCtrl | kModShift);
  EXPECT_EQ(s.shift_state(),
            KeyboardState::kNumLock | KeyboardState::kCtrl | KeyboardState::kLeftShift);
  s.NoteModifiers(kModAlt);
  EXPECT_EQ(s.shift_state(), KeyboardState::kNumLock | KeyboardState::kAlt);
}

TEST(SpeakerTest, Beep) {
  struct Case {
    int frequency, duration;
    bool sound_before;
    int bells;
    int waited_ms;
    bool sound_after;
  } cases[] = {
      {150, 16, true, 1, 0, true},       // the default beep: the bell, no wait
      {150, 16, false, 0, 0, false},     // sound off: nothing
      {99, 50, true, 0, 500, true},      // below 100 Hz: a silent wait
      {50, 20, false, 0, 200, false},    // also with sound off
      {-1, 0, true, 0, 0, false},        // switches sound off
      {-1, 5, false, 0, 0, true},        // switches it on
      {1000, -4, true, 1, 0, true},      // a negative duration is none
      {1000, 70000, true, 1, 0, true},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    int bells = 0;
    Speaker speaker(clock, [&bells] { ++bells; });
    speaker.set_sound_on(c.sound_before);
    speaker.BEEP(c.frequency, c.duration);
    EXPECT_EQ(bells, c.bells) << c.frequency << "," << c.duration;
    EXPECT_EQ(clock.MonotonicMs(), c.waited_ms) << c.frequency << "," << c.duration;
    EXPECT_EQ(speaker.sound_on(), c.sound_after) << c.frequency << "," << c.duration;
  }
}

// Beeps that overlap are one: a tone that still sounds takes the next beep
// in (the bell rings once) and lasts to the later end. Nothing waits.
TEST(SpeakerTest, OverlappingBeepsAreOneBeep) {
  FakeClock clock;
  int bells = 0, asked = 0;
  Speaker speaker(clock, [&bells] { ++bells; });
  speaker.on_beep = [&asked] { ++asked; };
  for (int i = 0; i < 300; ++i) speaker.BEEP();
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(asked, 300);
  EXPECT_EQ(clock.MonotonicMs(), 0);
  clock.AdvanceMs(100);
  speaker.BEEP();  // within the first 160 ms: the tone now ends at 260
  clock.AdvanceMs(159);
  speaker.BEEP();
  EXPECT_EQ(bells, 1);
  clock.AdvanceMs(160 + 1);  // past the end of the tone
  speaker.BEEP();
  EXPECT_EQ(bells, 2);
}

std::vector<Keycode> ReadAll(ScriptedKeyboard& kb) {
  std::vector<Keycode> keys;
  for (KeyEvent e = kb.ReadKey(-1); e.status != KeyStatus::kEnded; e = kb.ReadKey(-1)) {
    keys.push_back(e.status == KeyStatus::kKey ? e.code : 0);
  }
  return keys;
}

TEST(ScriptedKeyboardTest, PlaysKeycodesTextAndBytesInOrder) {
  ScriptedKeyboard kb;
  kb.Push({kF1, 0, kEnter});  // keycode 0 is dropped
  kb.PushText("ab");
  kb.PushBytes("\x1b[1;5D\x1b");  // a trailing ESC in a burst is Esc
  kb.PushTimeout();
  kb.PushInterrupt();
  kb.Push(kCtrlEsc);
  // Timeouts and interruptions show as 0 here.
  EXPECT_EQ(ReadAll(kb),
            (std::vector<Keycode>{kF1, kEnter, 'a', 'b', kCtrlLeft, kEsc, 0, 0, kCtrlEsc}));
}

TEST(ScriptedKeyboardTest, PeekDoesNotTake) {
  ScriptedKeyboard kb;
  EXPECT_EQ(kb.PeekKey(), 0);
  kb.Push(0);
  kb.PushBytes("\x1b[99x");  // no key in it
  kb.PushBytes("\x1b[B");
  EXPECT_EQ(kb.PeekKey(), kDown);
  EXPECT_EQ(kb.PeekKey(), kDown);
  EXPECT_EQ(kb.ReadKey(0).code, kDown);
  kb.PushTimeout();
  kb.Push('x');
  EXPECT_EQ(kb.PeekKey(), 0) << "a timeout lies before the key";
}

TEST(ScriptedKeyboardTest, ReportsTheEndAndCallsTheHook) {
  ScriptedKeyboard kb;
  int ends = 0;
  kb.set_end_hook([&ends] { ++ends; });
  kb.Push('q');
  EXPECT_EQ(kb.ReadKey(-1).code, 'q');
  EXPECT_EQ(kb.ReadKey(-1).status, KeyStatus::kEnded);
  EXPECT_EQ(kb.ReadKey(1000).status, KeyStatus::kEnded);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(kb.reads_past_end(), 2);
}

TEST(ScriptedKeyboardDeathTest, EndlessReadingPastTheEndStops) {
  ScriptedKeyboard kb;
  EXPECT_DEATH(
      {
        for (;;) kb.ReadKey(-1);
      },
      "past the end of the script");
}

TEST(ScriptedKeyboardTest, BreakKeysAndUnmappableCharactersFromBytes) {
  FakeClock clock;
  int bells = 0;
  Speaker speaker(clock, [&bells] { ++bells; });
  ScriptedKeyboard kb(&speaker);
  int hook = 0;
  kb.set_break_hook([&hook] { ++hook; });
  kb.PushBytes("a\x1b[99;5u\xe2\x82\xac" "b");
  EXPECT_EQ(kb.ReadKey(-1).code, 'a');
  EXPECT_EQ(kb.ReadKey(-1).status, KeyStatus::kInterrupted);
  EXPECT_EQ(kb.breaks(), 1);
  EXPECT_EQ(hook, 1);
  EXPECT_EQ(kb.ReadKey(-1).code, 'b');
  EXPECT_EQ(bells, 1) << "the euro sign has no CP437 form";
}

TEST(ScriptedKeyboardTest, DecodesWithTheNumLockStateAtReadTime) {
  ScriptedKeyboard kb;
  kb.PushBytes("\x1b[57423u\x1b[57423u");  // kitty keypad Home twice
  EXPECT_EQ(kb.ReadKey(-1).code, kHome);
  kb.state().ForceNumLock();
  EXPECT_EQ(kb.ReadKey(-1).code, '7');
}

TEST(ScriptedKeyboardTest, KeysFromBytesSetTheModifierBits) {
  ScriptedKeyboard kb;
  kb.PushBytes("\x1b[1;5C");
  kb.Push('x');
  kb.ReadKey(-1);
  EXPECT_EQ(kb.state().shift_state() & KeyboardState::kCtrl, KeyboardState::kCtrl);
  kb.ReadKey(-1);
  EXPECT_EQ(kb.state().shift_state() & KeyboardState::kCtrl, 0);
}

}  // namespace
}  // namespace bramble
