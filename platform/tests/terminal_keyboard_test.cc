// The terminal keyboard against a fake terminal: two pipes, one carrying
// what the "terminal" sends, one catching what the keyboard writes.

#include "platform/terminal_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace bramble {
namespace {

class FakeTerminal {
 public:
  FakeTerminal() {
    EXPECT_EQ(pipe(to_keyboard_), 0);
    EXPECT_EQ(pipe(from_keyboard_), 0);
    fcntl(from_keyboard_[0], F_SETFL, O_NONBLOCK);
  }
  ~FakeTerminal() {
    for (int fd : {to_keyboard_[0], to_keyboard_[1], from_keyboard_[0], from_keyboard_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  int in_fd() const { return to_keyboard_[0]; }
  int out_fd() const { return from_keyboard_[1]; }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(to_keyboard_[1], bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void Hangup() {
    close(to_keyboard_[1]);
    to_keyboard_[1] = -1;
  }
  // Everything the keyboard wrote so far.
  std::string Written() {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(from_keyboard_[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }

 private:
  int to_keyboard_[2] = {-1, -1};
  int from_keyboard_[2] = {-1, -1};
};

// Waits for what is sure to come (a key already sent, a terminal's answer)
// are given this long: a loaded machine never comes near it, and a
// passing test never waits for it.
constexpr int kPatienceMs = 30000;

TerminalKeyboardOptions FastOptions() {
  TerminalKeyboardOptions o;
  o.esc_delay_ms = 30;
  o.reply_timeout_ms = kPatienceMs;
  return o;
}

struct NegotiationCase {
  const char* name;
  std::string answer;  // what the terminal has sent before the query is read
  KeyProtocol protocol;
  std::string switched_on;
  std::vector<std::string> undo;
};

TEST(TerminalKeyboardTest, NegotiatesTheKeyProtocol) {
  const NegotiationCase cases[] = {
      {"kitty", "\x1b[?0u\x1b[?62;22c", KeyProtocol::kKitty, "\x1b[>1u", {"\x1b[<u"}},
      {"DA1 only", "\x1b[?62;22c", KeyProtocol::kModifyOtherKeys, "\x1b[>4;2m", {"\x1b[>4m"}},
      {"silent terminal", "", KeyProtocol::kModifyOtherKeys, "\x1b[>4;2m", {"\x1b[>4m"}},
  };
  for (const NegotiationCase& c : cases) {
    FakeTerminal term;
    SystemClock clock;
    TerminalKeyboardOptions o = FastOptions();
    if (c.answer.empty()) o.reply_timeout_ms = 150;  // waited for in full
    TerminalKeyboard kb(term.in_fd(), term.out_fd(), clock, nullptr, o);
    if (!c.answer.empty()) term.Send(c.answer);
    std::vector<std::string> undo, redo;
    EXPECT_EQ(kb.Start([&](const std::string& u, const std::string& r) {
      undo.push_back(u);
      redo.push_back(r);
    }),
              c.protocol)
        << c.name;
    EXPECT_EQ(term.Written(), "\x1b[?u\x1b[c" + c.switched_on) << c.name;
    EXPECT_EQ(undo, c.undo) << c.name;
    EXPECT_EQ(redo, std::vector<std::string>{c.switched_on}) << c.name << ": switched on again after a stop";
  }
}

TEST(TerminalKeyboardTest, KeysTypedDuringTheQueryAreKept) {
  FakeTerminal term;
  SystemClock clock;
  TerminalKeyboard kb(term.in_fd(), term.out_fd(), clock, nullptr, FastOptions());
  term.Send("a\x1b[?1ub\x1b[A\x1b[?62c" "c");
  EXPECT_EQ(kb.Start([](const std::string&, const std::string&) {}), KeyProtocol::kKitty);
  for (Keycode want : {Keycode{'a'}, Keycode{'b'}, kUp, Keycode{'c'}}) {
    EXPECT_EQ(kb.ReadKey(kPatienceMs).code, want);
  }
  EXPECT_EQ(kb.ReadKey(0).status, KeyStatus::kTimeout);
}

TEST(TerminalKeyboardTest, LegacyOnlyAsksNothing) {
  FakeTerminal term;
  SystemClock clock;
  TerminalKeyboardOptions o = FastOptions();
  o.legacy_only = true;
  TerminalKeyboard kb(term.in_fd(), term.out_fd(), clock, nullptr, o);
  int undos = 0;
  EXPECT_EQ(kb.Start([&undos](const std::string&, const std::string&) { ++undos; }), KeyProtocol::kLegacy);
  EXPECT_EQ(term.Written(), "");
  EXPECT_EQ(undos, 0);
  term.Send("\x1b[13;5u");  // still decoded
  EXPECT_EQ(kb.ReadKey(kPatienceMs).code, kCtrlEnter);
}

TEST(TerminalKeyboardTest, LoneEscAfterTheDelayAndSplitSequences) {
  {
    FakeTerminal term;
    SystemClock clock;
    TerminalKeyboard kb(term.in_fd(), term.out_fd(), clock, nullptr, FastOptions());
    term.Send("\x1b");
    const int64_t t0 = clock.MonotonicMs();
    EXPECT_EQ(kb.ReadKey(kPatienceMs).code, kEsc);
    EXPECT_GE(clock.MonotonicMs() - t0, 30) << "Esc waits for the delay";
  }

  // The Esc delay on a clock the test moves: PeekKey takes what the
  // terminal has sent and settles what the delay allows.
  FakeTerminal term;
  FakeClock clock;
  TerminalKeyboard kb(term.in_fd(), term.out_fd(), clock, nullptr, FastOptions());

  // A sequence split across two reads inside the delay is one key.
  term.Send("\x1b");
  EXPECT_EQ(kb.PeekKey(), 0);
  clock.AdvanceMs(29);
  EXPECT_EQ(kb.PeekKey(), 0);
  term.Send("[1;5C");
  EXPECT_EQ(kb.PeekKey(), kCtrlRight);
  EXPECT_EQ(kb.ReadKey(0).code, kCtrlRight);

  // A lone ESC is Esc once the delay has passed since it came.
  term.Send("\x1b");
  EXPECT_EQ(kb.PeekKey(), 0);
  clock.AdvanceMs(30);
  EXPECT_EQ(kb.PeekKey(), kEsc);
  EXPECT_EQ(kb.ReadKey(0).code, kEsc);

  // An unfinished sequence at the timeout is dropped, never typed.
  term.Send("\x1b[1;5");
  EXPECT_EQ(kb.PeekKey(), 0);
  clock.AdvanceMs(30);
  EXPECT_EQ(kb.PeekKey(), 0);
  term.Send("x");
  EXPECT_EQ(kb.PeekKey(), 'x');
  EXPECT_EQ(kb.ReadKey(0).code, 'x');
}

TEST(TerminalKeyboardTest, TimeoutPeekAndEnd) {
  FakeTerminal term;
  SystemClock clock;
  TerminalKeyboard kb(term.in_fd(), term.out_fd(), clock, nullptr, FastOptions());
  const int64_t t0 = clock.MonotonicMs();
  EXPECT_EQ(kb.ReadKey(40).status, KeyStatus::kTimeout);
  EXPECT_GE(clock.MonotonicMs() - t0, 40);

  term.Send("\x1b[200~q");  // dropped noise, then a key
  EXPECT_EQ(kb.PeekKey(), 'q');
  EXPECT_EQ(kb.PeekKey(), 'q');
  EXPECT_EQ(kb.ReadKey(0).code, 'q');
  EXPECT_EQ(kb.PeekKey(), 0);

  term.Send("\x1b");
  term.Hangup();
  EXPECT_EQ(kb.ReadKey(-1).code, kEsc) << "input ended: the ESC is complete";
  EXPECT_EQ(kb.ReadKey(-1).status, KeyStatus::kEnded);
}

TEST(TerminalKeyboardTest, BreakKeyRunsTheHookInsteadOfAKey) {
  FakeTerminal term;
  SystemClock clock;
  TerminalKeyboard kb(term.in_fd(), term.out_fd(), clock, nullptr, FastOptions());
  int breaks = 0;
  kb.set_break_hook([&breaks] { ++breaks; });
  term.Send("\x1b[99;5u\x1b[27;5;99~");
  EXPECT_EQ(kb.ReadKey(kPatienceMs).status, KeyStatus::kInterrupted);
  EXPECT_EQ(kb.PeekKey(), 0);
  EXPECT_EQ(breaks, 2);
}

TEST(TerminalKeyboardTest, UnmappableCharacterBeeps) {
  FakeTerminal term;
  SystemClock system_clock;
  FakeClock beep_clock;
  int bells = 0;
  Speaker speaker(beep_clock, [&bells] { ++bells; });
  TerminalKeyboard kb(term.in_fd(), term.out_fd(), system_clock, &speaker, FastOptions());
  term.Send("\xe2\x82\xac\xc3\xa9");  // € then é
  EXPECT_EQ(kb.ReadKey(kPatienceMs).code, 0x82);
  EXPECT_EQ(bells, 1);
}

// A burst of keys that are refused, with a Ctrl+C (as the kitty protocol
// sends it) behind them: the beeps neither wait nor ring more than once,
// and the break comes through at once.
TEST(TerminalKeyboardTest, ABreakBehindABurstOfRefusedKeysComesAtOnce) {
  FakeTerminal term;
  SystemClock system_clock;
  FakeClock beep_clock;
  int bells = 0, breaks = 0;
  Speaker speaker(beep_clock, [&bells] { ++bells; });
  TerminalKeyboard kb(term.in_fd(), term.out_fd(), system_clock, &speaker, FastOptions());
  kb.set_break_hook([&breaks] { ++breaks; });
  std::string burst;
  for (int i = 0; i < 300; ++i) burst += "\xe2\x82\xac";  // the euro sign has no CP437 form
  term.Send(burst + "\x1b[99;5u");
  EXPECT_EQ(kb.ReadKey(-1).status, KeyStatus::kInterrupted);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(beep_clock.MonotonicMs(), 0);
}

void OnAlarm(int) {}

TEST(TerminalKeyboardTest, SignalsAndTheWakeCheckInterruptTheWait) {
  FakeTerminal term;
  SystemClock clock;
  TerminalKeyboard kb(term.in_fd(), term.out_fd(), clock, nullptr, FastOptions());

  struct sigaction sa = {}, old = {};
  sa.sa_handler = OnAlarm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // poll() is interrupted even so
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  // Repeated, so that one landing before the wait begins is followed by
  // another inside it.
  itimerval timer = {};
  timer.it_value.tv_usec = 20000;
  timer.it_interval.tv_usec = 20000;
  setitimer(ITIMER_REAL, &timer, nullptr);
  EXPECT_EQ(kb.ReadKey(-1).status, KeyStatus::kInterrupted);
  timer = {};
  setitimer(ITIMER_REAL, &timer, nullptr);
  sigaction(SIGALRM, &old, nullptr);

  bool flag = false;
  kb.set_wake_check([&flag] { return flag; });
  EXPECT_EQ(kb.ReadKey(10).status, KeyStatus::kTimeout);
  flag = true;
  EXPECT_EQ(kb.ReadKey(-1).status, KeyStatus::kInterrupted);
}

TEST(TerminalKeyboardOptionsTest, Environment) {
  EXPECT_EQ(TerminalKeyboardOptions::EscDelayFrom(nullptr), 50);
  EXPECT_EQ(TerminalKeyboardOptions::EscDelayFrom(""), 50);
  EXPECT_EQ(TerminalKeyboardOptions::EscDelayFrom("25"), 25);
  EXPECT_EQ(TerminalKeyboardOptions::EscDelayFrom("25ms"), 50);
  EXPECT_EQ(TerminalKeyboardOptions::EscDelayFrom("0"), 1);
  EXPECT_EQ(TerminalKeyboardOptions::EscDelayFrom("99999"), 5000);
  EXPECT_TRUE(TerminalKeyboardOptions::IsLinuxConsole("linux"));
  EXPECT_TRUE(TerminalKeyboardOptions::IsLinuxConsole("linux-16color"));
  EXPECT_FALSE(TerminalKeyboardOptions::IsLinuxConsole("xterm-256color"));
  EXPECT_FALSE(TerminalKeyboardOptions::IsLinuxConsole(nullptr));
}

}  // namespace
}  // namespace bramble
