// The key reading sequence: alert ranges, the help, function-key and
// key-supply hooks, screen blanking, break polling, the idle procedure.

#include "screen/key_reader.h"

#include <gtest/gtest.h>

#include "platform/signal_state.h"
#include "errorstate/error_table.h"
#include "screen/tests/field_fixture.h"

namespace bramble {
namespace {

// The scripted keyboard, with the fake clock moving on by the time each
// timed-out wait asked for.
class ClockedKeyboard final : public Keyboard {
 public:
  ClockedKeyboard(ScriptedKeyboard& keys, FakeClock& clock) : keys_(keys), clock_(clock) {}
  KeyEvent ReadKey(int timeout_ms) override {
    if (on_read) on_read();
    const KeyEvent ev = keys_.ReadKey(timeout_ms);
    if (ev.status == KeyStatus::kTimeout && timeout_ms > 0) clock_.AdvanceMs(timeout_ms);
    return ev;
  }
  Keycode PeekKey() override { return keys_.PeekKey(); }
  std::function<void()> on_read;  // before each wait

 private:
  ScriptedKeyboard& keys_;
  FakeClock& clock_;
};

class KeyReaderTest : public FieldTest {
 protected:
  KeyReaderTest() : clocked_(keyboard_, clock_), reader_(engine_, clocked_, display_) {}
  ~KeyReaderTest() override { SignalState::Reset(); }

  ClockedKeyboard clocked_;
  KeyReader reader_;
};

TEST_F(KeyReaderTest, AlertedKeysHandEnterAndKeepTheirKeycode) {
  reader_.ALERT(kCtrlEsc, kCtrlEnter);
  Keys({kCtrlEnter, 'a', kCtrlEsc});
  EXPECT_EQ(reader_.Read(), kEnter);
  EXPECT_EQ(reader_.last_keycode(), kCtrlEnter);
  EXPECT_TRUE(reader_.alerted());
  EXPECT_EQ(reader_.Read(), 'a');
  EXPECT_FALSE(reader_.alerted());
  EXPECT_EQ(reader_.Read(), kEnter);
  EXPECT_EQ(reader_.last_keycode(), kCtrlEsc);
}

TEST_F(KeyReaderTest, AlertTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<Arg, Arg>> ranges;  // ALERT calls in order
    Keycode key;
    bool alerted;
  } cases[] = {
      {"one key", {{kF1 + 1, {}}}, FKey(2), true},
      {"one key, not the next", {{kF1 + 1, {}}}, FKey(3), false},
      {"high before low", {{'z', 'a'}}, 'm', true},
      {"emptied", {{'a', 'z'}, {{}, {}}}, 'm', false},
      {"added after emptying", {{'a', 'z'}, {{}, {}}, {'0', '9'}}, '5', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader_.ALERT();
    for (const auto& [low, high] : c.ranges) reader_.ALERT(low, high);
    EXPECT_EQ(reader_.InAlertTable(c.key), c.alerted);
  }
}

TEST_F(KeyReaderTest, SeventeenthAlertRangeIsIgnored) {
  for (int i = 0; i < 17; ++i) reader_.ALERT(AltKey(static_cast<char>('A' + i)));
  EXPECT_TRUE(reader_.InAlertTable(AltKey('A')));
  EXPECT_TRUE(reader_.InAlertTable(AltKey('P')));   // the 16th
  EXPECT_FALSE(reader_.InAlertTable(AltKey('Q')));  // the 17th
}

TEST_F(KeyReaderTest, KeycodesOfRawTerminalBytes) {
  struct Case {
    const char* bytes;
    Keycode code;
  } cases[] = {
      {"\x1b[27;2u", kShiftEsc},          {"\x1b[27;5u", kCtrlEsc},   {"\x1b[127;5u", kCtrlBackspace},
      {"\x1b[27;5;13~", kCtrlEnter},      {"\x1b[21~", kCtrlEnter},   {"\n", kCtrlEnter},  // F10, Ctrl+J
      {"\x11", kCtrlEsc},                 {"\x1b[5;3~", kCtrlPgUp},   {"\x1b[6;3~", kCtrlPgDn},
  };
  for (const Case& c : cases) {
    keyboard_.PushBytes(c.bytes);
    EXPECT_EQ(reader_.Read(), c.code) << KeyName(c.code);
    EXPECT_EQ(reader_.last_keycode(), c.code);
  }
}

TEST_F(KeyReaderTest, HelpKeyShowsTheCurrentTopicAndIsConsumed) {
  ScreenBuilder s(0, 0, 0x17);
  s.Help("HLP_FORM");
  ScreenDef def = s.Build();
  std::vector<std::string> shown;
  reader_.help = [&](const std::string& topic) {
    shown.push_back(topic);
    EXPECT_EQ(reader_.Read(), kF1);  // the viewer reads plain keys, F1 too
  };
  // No screen, no default topic: F1 passes on.
  Keys({kF1});
  EXPECT_EQ(reader_.Read(), kF1);
  reader_.set_default_help_topic("HLP_MENU");
  Keys({kF1, kF1, 'x'});
  EXPECT_EQ(reader_.Read(), 'x');
  engine_.OPEN_SCREEN(def);
  Keys({kShiftF1, kF1, 'y'});
  EXPECT_EQ(reader_.Read(), 'y');
  engine_.top()->has_field_help = true;
  engine_.top()->field_help = "HLP_FOR1";
  Keys({kF1, kF1, 'z'});
  EXPECT_EQ(reader_.Read(), 'z');
  EXPECT_EQ(shown, (std::vector<std::string>{"HLP_MENU", "HLP_FORM", "HLP_FOR1"}));
  EXPECT_EQ(reader_.last_keycode(), 'z');
}

TEST_F(KeyReaderTest, FunctionKeyAndKeySupplyHooks) {
  reader_.function_key = [](Keycode k) { return k == FKey(2); };
  Keys({FKey(2), FKey(3)});
  EXPECT_EQ(reader_.Read(), FKey(3));

  std::vector<Keycode> supplied = {'q'};
  reader_.key_supply = [&]() -> std::optional<Keycode> {
    if (supplied.empty()) return std::nullopt;
    const Keycode k = supplied.back();
    supplied.pop_back();
    return k;
  };
  Keys({'k'});
  EXPECT_EQ(reader_.Read(), 'q');
  EXPECT_EQ(reader_.Read(), 'k');
}

TEST_F(KeyReaderTest, ScreenBlanksAfterTheDelayAndTheWakingKeyIsDropped) {
  reader_.set_blank_delay_ticks(5 * kTicksPerMinute);  // X=5
  video_.SetBorder(3);
  bool blank_seen = false;
  keyboard_.PushTimeout();  // a wait that runs out: five minutes pass
  keyboard_.Push('a');      // wakes the screen, dropped
  keyboard_.Push('b');
  clocked_.on_read = [&] { blank_seen = blank_seen || !video_.video_enabled(); };
  EXPECT_EQ(reader_.Read(), 'b');
  EXPECT_TRUE(blank_seen);
  EXPECT_TRUE(video_.video_enabled());
  EXPECT_TRUE(video_.cursor_visible());
  EXPECT_EQ(video_.border(), 3);
  EXPECT_EQ(clock_.MonotonicMs(), 5 * 60000);
}

TEST_F(KeyReaderTest, NoBlankingWithoutADelayOrBeforeIt) {
  const int refreshes = display_.refresh_count();
  reader_.set_blank_delay_ticks(0);
  keyboard_.PushTimeout();
  keyboard_.Push('a');
  EXPECT_EQ(reader_.Read(), 'a');
  EXPECT_GT(display_.refresh_count(), refreshes);  // shown before waiting
  reader_.set_blank_delay_ticks(kTicksPerMinute);
  reader_.idle_procedure = [] {};
  keyboard_.PushTimeout();  // one tick
  keyboard_.Push('b');
  EXPECT_EQ(reader_.Read(), 'b');
  EXPECT_FALSE(reader_.blanked());
}

TEST_F(KeyReaderTest, BreakFlagRunsTheStopHookAtTheNextPoll) {
  int stops = 0;
  SignalState::RaiseBreak();
  Keys({'a'});
  EXPECT_EQ(reader_.Read(), 'a');  // no hook: the flag is left alone
  EXPECT_TRUE(SignalState::break_pending());
  reader_.on_break = [&] { ++stops; };
  keyboard_.PushInterrupt();
  Keys({'b'});
  EXPECT_EQ(reader_.Read(), 'b');
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(SignalState::break_pending());
}

// Refused keys in a field, then Ctrl+C: the stop comes right after them,
// and no time passed for the beeps.
TEST_F(FieldTest, RefusedKeysDoNotHoldUpACtrlBreakBehindThem) {
  Text<6> var;
  ScreenBuilder s(0, 0, 0x17);
  s.Menu(10, 5, var.ref());
  s.Item(4, 10, " One ");
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  int stops = 0, beeps_before_stop = 0;
  entry_.keys().on_break = [&] {
    ++stops;
    beeps_before_stop = beeps_;
  };
  keyboard_.set_break_hook([] { SignalState::RaiseBreak(); });
  for (int i = 0; i < 300; ++i) Script("{F2}");
  keyboard_.PushBytes("\x1b[99;5u");  // Ctrl+C as a key protocol sends it
  EXPECT_EQ(entry_.ACCEPT(), 0);      // the script ends in the menu
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(beeps_before_stop, 300);
  EXPECT_EQ(clock_.MonotonicMs(), 0);
  SignalState::Reset();
}

// After the process was stopped and continued, the wait that the signal
// interrupts paints the whole screen again before it waits on.
TEST_F(KeyReaderTest, AfterAStopAndContinueTheScreenIsPaintedWhole) {
  int invalidated_before_refresh = -1;
  clocked_.on_read = [&] { invalidated_before_refresh = display_.invalidate_count(); };
  keyboard_.PushInterrupt();
  Keys({'a'});
  SignalState::RaiseResumed();
  SignalState::RaiseResize();
  EXPECT_EQ(reader_.Read(), 'a');
  EXPECT_EQ(invalidated_before_refresh, 1);
  EXPECT_FALSE(SignalState::wake_pending()) << "both flags taken, so the wait does not wake again";
}

// While the terminal is too small to show the screen, keys are dropped,
// also in a window that a Ctrl-Break opens meanwhile (the hook reads its
// answer as the stop window does); once the screen shows, keys count.
TEST_F(KeyReaderTest, KeysTypedWhileTheScreenCannotShowAreDropped) {
  display_.set_screen_hidden(true);
  int reads = 0;
  clocked_.on_read = [&] {
    if (++reads == 3) display_.set_screen_hidden(false);  // enlarged before the third key
  };
  Keycode answer = 0;
  reader_.on_break = [&] { answer = reader_.Read(); };
  SignalState::RaiseBreak();
  Keys({kDown, kEsc, kEnter, 'x'});
  EXPECT_EQ(reader_.Read(), 'x');
  EXPECT_EQ(answer, kEnter) << "Down and Esc came unseen";

  // The key-supply hook (how a window hands itself a second Ctrl-Break) is
  // heard even so.
  display_.set_screen_hidden(true);
  reader_.key_supply = [] { return std::optional<Keycode>(kEsc); };
  EXPECT_EQ(reader_.Read(), kEsc);
}

TEST_F(KeyReaderTest, EndOfInput) {
  int ends = 0;
  reader_.on_end = [&] { ++ends; };
  EXPECT_EQ(reader_.Read(), 0);
  EXPECT_TRUE(reader_.ended());
  EXPECT_EQ(ends, 1);
  Keys({'a'});
  EXPECT_EQ(reader_.Read(), 'a');
  EXPECT_FALSE(reader_.ended());
}

TEST_F(FieldTest, AcceptAndAskRefuseToRunInTheIdleProcedure) {
  ScreenBuilder s(0, 0, 0x17);
  Text<4> var;
  s.Entry(1, 1, Pic("@s4"), var.ref());
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  int accepted = -1;
  int ask_error = 0;
  entry_.keys().idle_procedure = [&] {
    accepted = entry_.ACCEPT();
    errors_.Clear();
    entry_.ASK();
    ask_error = errors_.ERRORCODE();
  };
  keyboard_.PushTimeout();
  Keys({'w', kEnter});
  entry_.keys().set_blank_delay_ticks(0);
  EXPECT_EQ(entry_.ACCEPT(), 1);
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(ask_error, err::kAskInIdle);
  EXPECT_EQ(var.str(), "w   ");
}

TEST_F(FieldTest, AcceptWithoutAScreen) {
  EXPECT_EQ(entry_.ACCEPT(), 0);
  EXPECT_EQ(errors_.ERRORCODE(), err::kNoOpenScreen);
  EXPECT_EQ(entry_.FIELD(), 0);
  EXPECT_EQ(entry_.LASTFIELD(), 0);
  entry_.SELECT(2);  // nothing happens
  entry_.DISPLAY();
}

}  // namespace
}  // namespace bramble
