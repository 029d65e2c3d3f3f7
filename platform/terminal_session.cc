/*
 * Moves the terminal between the user's modes and the program's with tcsetattr() and escape texts
 * kept in fixed arrays, so that the way back needs no allocation. Begin() saves the modes and
 * attaches the object to SignalState; AddUndo() then adds texts, which Restore() and Suspend()
 * send through WriteRestoreBytes() and Resume() replays. The atomic flags active_ and suspended_
 * decide who acts: exchange() lets one caller through, so a handler that cuts into a running
 * Restore() and calls it again returns at once.
 */
#include "platform/terminal_session.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/signal_state.h"

namespace bramble {
namespace {

// The attributes are reset before the clear because terminals may fill erased cells with the
// current background colour.
constexpr char kEnter[] = "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J";
constexpr char kRestoreHead[] = "\x18";
constexpr char kRestoreTail[] =
    "\x1b[0m\x1b(B"
    "\x1b[?1049l"
    "\x1b[?25h"
    "\x1b[0m\x1b[0 q";

// Writes all of n bytes, going on after EINTR and short writes. Only
// async-signal-safe calls.
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void RestoreAtExit() { SignalState::RestoreSession(); }

// Blocks every signal for the lifetime of the object (the handlers must not
// see the undo texts half written).
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  // Puts back the earlier mask, not an empty one, so signals the caller had blocked stay blocked.
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

TerminalSession::TerminalSession(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

TerminalSession::~TerminalSession() { Restore(); }

bool TerminalSession::Begin() {
  if (active_.load()) return true;
  if (!isatty(in_fd_)) return false;
  if (tcgetattr(in_fd_, &saved_) != 0) return false;

  struct termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;

  {
    SignalBlock block;
    if (tcsetattr(in_fd_, TCSAFLUSH, &raw) != 0) return false;
    program_ = raw;
    undo_count_.store(0);
    suspended_.store(false);
    // Set while signals are still blocked, so a handler on this thread finds the session attached
    // only once its saved modes and empty undo list are ready.
    active_.store(true);
    installed_handlers_ = !SignalState::installed();
    SignalState::Install();
    SignalState::AttachSession(this);
  }
  // The static local registers the hook once per process, however many sessions begin.
  static const bool at_exit_registered = (std::atexit(RestoreAtExit) == 0);
  (void)at_exit_registered;
  WriteAll(out_fd_, kEnter, sizeof(kEnter) - 1);
  return true;
}

void TerminalSession::AddUndo(const std::string& undo, const std::string& redo) {
  SignalBlock block;
  const int n = undo_count_.load();
  const size_t undo_used = n == 0 ? 0 : undo_end_[n - 1];
  const size_t redo_used = n == 0 ? 0 : redo_end_[n - 1];
  if (n >= kMaxUndos || undo_used + undo.size() > kUndoCapacity || redo_used + redo.size() > kUndoCapacity) return;
  // Texts lie back to back: a first undo of 4 bytes sets undo_end_[0] to 4, and a second of 6
  // fills bytes 4 to 9 and sets undo_end_[1] to 10. The count goes up last, so that it never
  // covers a half-copied entry.
  memcpy(undo_ + undo_used, undo.data(), undo.size());
  memcpy(redo_ + redo_used, redo.data(), redo.size());
  undo_end_[n] = undo_used + undo.size();
  redo_end_[n] = redo_used + redo.size();
  undo_count_.store(n + 1);
}

void TerminalSession::WriteRestoreBytes() {
  WriteAll(out_fd_, kRestoreHead, sizeof(kRestoreHead) - 1);
  for (int i = undo_count_.load() - 1; i >= 0; --i) {
    const size_t begin = i == 0 ? 0 : undo_end_[i - 1];
    WriteAll(out_fd_, undo_ + begin, undo_end_[i] - begin);
  }
  WriteAll(out_fd_, kRestoreTail, sizeof(kRestoreTail) - 1);
}

void TerminalSession::Restore() {
  if (!active_.exchange(false)) return;
  // A suspended session has put the terminal back already.
  if (!suspended_.exchange(false)) WriteRestoreBytes();
  tcsetattr(in_fd_, TCSAFLUSH, &saved_);
  SignalState::DetachSession(this);
  if (installed_handlers_) {
    installed_handlers_ = false;
    SignalState::Uninstall();
  }
}

void TerminalSession::Suspend() {
  if (!active_.load() || suspended_.exchange(true)) return;
  WriteRestoreBytes();
  // Keys the program has not read yet are dropped, not left for the shell.
  tcsetattr(in_fd_, TCSAFLUSH, &saved_);
}

void TerminalSession::Resume() {
  if (!active_.load()) return;
  // TCSADRAIN lets pending output finish and, unlike TCSAFLUSH, keeps unread input.
  tcsetattr(in_fd_, TCSADRAIN, &program_);
  if (!suspended_.exchange(false)) return;
  WriteAll(out_fd_, kEnter, sizeof(kEnter) - 1);
  const int n = undo_count_.load();
  for (int i = 0; i < n; ++i) {
    const size_t begin = i == 0 ? 0 : redo_end_[i - 1];
    WriteAll(out_fd_, redo_ + begin, redo_end_[i] - begin);
  }
}

}  // namespace bramble
