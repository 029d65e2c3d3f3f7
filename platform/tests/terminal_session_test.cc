#include "platform/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/signal_state.h"

namespace bramble {
namespace {

// A pseudo-terminal: the session runs on the slave side, the test reads
// what it writes on the master side.
class Pty {
 public:
  // The longest wait for bytes that are expected: far beyond what a
  // loaded machine takes, never reached by a passing test.
  static constexpr int kPatienceMs = 30000;

  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int slave() const { return slave_; }
  // What was written to the slave: everything up to and including the
  // first `until` (waited for, since the pty hands the bytes over to the
  // master side a moment later), then whatever else comes before the line
  // has been quiet for a tenth of a second.
  std::string Drain(std::string_view until = {}) {
    std::string out;
    char buf[4096];
    for (;;) {
      const bool waiting = out.find(until) == std::string::npos;
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, waiting ? kPatienceMs : 100) <= 0) break;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  struct termios Modes() const {
    struct termios t = {};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

const char kRestoreTail[] = "\x1b[0m\x1b(B\x1b[?1049l\x1b[?25h\x1b[0m\x1b[0 q";

bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
         a.c_cc[VQUIT] == b.c_cc[VQUIT] && a.c_cc[VSUSP] == b.c_cc[VSUSP];
}

class TerminalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SignalState::Reset();
    ASSERT_TRUE(pty_.ok());
    before_ = pty_.Modes();
  }
  void TearDown() override { SignalState::Reset(); }
  Pty pty_;
  struct termios before_ = {};
};

TEST_F(TerminalSessionTest, BeginSetsProgramModesAndRestorePutsEverythingBack) {
  {
    TerminalSession session(pty_.slave(), pty_.slave());
    ASSERT_TRUE(session.Begin());
    EXPECT_TRUE(session.active());
    EXPECT_TRUE(SignalState::installed());
    const struct termios t = pty_.Modes();
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
    EXPECT_NE(t.c_lflag & ISIG, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(t.c_cc[VQUIT], _POSIX_VDISABLE);
    EXPECT_EQ(t.c_cc[VSUSP], _POSIX_VDISABLE);
    EXPECT_EQ(t.c_cc[VINTR], before_.c_cc[VINTR]);
    EXPECT_EQ(pty_.Drain("\x1b[2J"), "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J");

    session.AddUndo("<kbd-off>");
    session.AddUndo("<proto-pop>");
    session.Restore();
    EXPECT_FALSE(session.active());
    EXPECT_EQ(pty_.Drain(kRestoreTail), std::string("\x18<proto-pop><kbd-off>") + kRestoreTail);
    EXPECT_TRUE(SameModes(pty_.Modes(), before_));
    EXPECT_FALSE(SignalState::installed());
    session.Restore();  // a second time does nothing
    EXPECT_EQ(pty_.Drain(), "");
  }
  EXPECT_EQ(pty_.Drain(), "") << "the destructor restores only an active session";
}

TEST_F(TerminalSessionTest, DestructorRestoresAndNoTerminalIsRefused) {
  {
    TerminalSession session(pty_.slave(), pty_.slave());
    ASSERT_TRUE(session.Begin());
    pty_.Drain("\x1b[2J");
  }
  EXPECT_EQ(pty_.Drain(kRestoreTail), std::string("\x18") + kRestoreTail);
  EXPECT_TRUE(SameModes(pty_.Modes(), before_));

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  TerminalSession not_a_tty(pipe_fds[0], pipe_fds[1]);
  EXPECT_FALSE(not_a_tty.Begin());
  EXPECT_FALSE(not_a_tty.active());
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// Runs body in a child process with a session on the pty; returns the
// child's wait status.
template <typename Body>
int InChild(Pty& pty, Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    TerminalSession session(pty.slave(), pty.slave());
    if (!session.Begin()) _exit(99);
    session.AddUndo("<undo>");
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(TerminalSessionTest, SignalsBeforePollingRestoreAndExitWith128PlusSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const int status = InChild(pty_, [sig] { raise(sig); });
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    const std::string out = pty_.Drain(kRestoreTail);
    EXPECT_NE(out.find(std::string("\x18<undo>") + kRestoreTail), std::string::npos) << "signal " << sig;
    EXPECT_TRUE(SameModes(pty_.Modes(), before_)) << "signal " << sig;
  }
}

TEST_F(TerminalSessionTest, CrashSignalsRestoreAndReRaise) {
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE}) {
    const int status = InChild(pty_, [sig] { raise(sig); });
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(pty_.Drain(kRestoreTail).find(kRestoreTail), std::string::npos) << "signal " << sig;
    EXPECT_TRUE(SameModes(pty_.Modes(), before_)) << "signal " << sig;
  }
}

TEST_F(TerminalSessionTest, ExitAnywhereRestores) {
  const int status = InChild(pty_, [] { exit(3); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_NE(pty_.Drain(kRestoreTail).find(kRestoreTail), std::string::npos);
  EXPECT_TRUE(SameModes(pty_.Modes(), before_));
}

TEST_F(TerminalSessionTest, WithPollingSignalsOnlySetFlags) {
  const int status = InChild(pty_, [] {
    SignalState::EnableBreakPolling();
    raise(SIGINT);
    raise(SIGTERM);
    raise(SIGWINCH);
    const bool ok = SignalState::TakeBreak() && !SignalState::break_pending() &&
                    SignalState::terminate_signal() == SIGTERM && SignalState::TakeResize() &&
                    !SignalState::TakeResize();
    _exit(ok ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

constexpr char kEnterBytes[] = "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J";

TEST_F(TerminalSessionTest, SuspendGivesTheTerminalBackAndResumeTakesItAgain) {
  TerminalSession session(pty_.slave(), pty_.slave());
  ASSERT_TRUE(session.Begin());
  const struct termios program = pty_.Modes();
  session.AddUndo("<kbd-off>", "<kbd-on>");
  session.AddUndo("<proto-pop>", "<proto-push>");
  pty_.Drain();

  session.Suspend();
  EXPECT_TRUE(session.suspended());
  EXPECT_EQ(pty_.Drain(), std::string("\x18<proto-pop><kbd-off>") + kRestoreTail);
  EXPECT_TRUE(SameModes(pty_.Modes(), before_));
  session.Suspend();  // once only
  EXPECT_EQ(pty_.Drain(), "");

  session.Resume();
  EXPECT_FALSE(session.suspended());
  EXPECT_EQ(pty_.Drain(), std::string(kEnterBytes) + "<kbd-on><proto-push>");  // in order of registration
  EXPECT_TRUE(SameModes(pty_.Modes(), program));

  // Continued without a suspension before (SIGSTOP): only the modes again.
  struct termios changed = program;
  changed.c_lflag |= ECHO;
  tcsetattr(pty_.slave(), TCSANOW, &changed);
  session.Resume();
  EXPECT_EQ(pty_.Drain(), "");
  EXPECT_TRUE(SameModes(pty_.Modes(), program));

  // The end while suspended writes nothing more: the terminal is back.
  session.Suspend();
  pty_.Drain();
  session.Restore();
  EXPECT_EQ(pty_.Drain(), "");
  EXPECT_TRUE(SameModes(pty_.Modes(), before_));
  EXPECT_FALSE(session.active());
}

// SIGTSTP from outside stops the process with the terminal given back;
// SIGCONT takes it again and tells the keyboard wait to paint the screen.
TEST_F(TerminalSessionTest, SigtstpStopsWithTheTerminalBackAndSigcontResumes) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // a group with its parent outside: SIGTSTP may stop it
    TerminalSession session(pty_.slave(), pty_.slave());
    if (!session.Begin()) _exit(99);
    SignalState::EnableBreakPolling();
    session.AddUndo("<off>", "<on>");
    raise(SIGTSTP);
    // Continued.
    const struct termios t = pty_.Modes();
    const bool ok = SignalState::TakeResumed() && !session.suspended() && (t.c_lflag & (ECHO | ICANON)) == 0;
    session.Restore();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  std::string out = pty_.Drain();
  EXPECT_NE(out.find(std::string("\x18<off>") + kRestoreTail), std::string::npos) << out;
  EXPECT_TRUE(SameModes(pty_.Modes(), before_));
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  out = pty_.Drain();
  EXPECT_EQ(out.rfind(std::string(kEnterBytes) + "<on>", 0), 0u) << out;
}

TEST(SignalStateTest, ResetClearsFlagsAndPolling) {
  SignalState::Reset();
  SignalState::EnableBreakPolling();
  SignalState::RaiseBreak();
  SignalState::RaiseResize();
  SignalState::RaiseResumed();
  EXPECT_TRUE(SignalState::break_pending());
  EXPECT_TRUE(SignalState::wake_pending());
  SignalState::Reset();
  EXPECT_FALSE(SignalState::break_pending());
  EXPECT_FALSE(SignalState::TakeResize());
  EXPECT_FALSE(SignalState::TakeResumed());
  EXPECT_FALSE(SignalState::wake_pending());
  EXPECT_FALSE(SignalState::break_polling());
}

}  // namespace
}  // namespace bramble
