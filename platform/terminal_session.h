#ifndef BRAMBLE_PLATFORM_TERMINAL_SESSION_H_
#define BRAMBLE_PLATFORM_TERMINAL_SESSION_H_

// Owns the user's terminal for the length of a run: saves its modes,
// switches to the program's modes (no echo, no canonical input, no flow
// control, no CR translation, signals kept so Ctrl+C raises SIGINT) and to
// the alternate screen, and puts everything back exactly on every way out:
// Restore() at a normal end or a halt, and from the signal handlers on
// SIGTERM, SIGHUP, SIGINT (until the program polls a break flag) and the
// crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), which then
// re-raise the signal.
//
// Other parts of the platform layer that switch terminal features on
// (keyboard protocols, cursor shape) register the bytes that switch them
// off with AddUndo(); Restore() writes the undo texts in reverse order of
// registration before leaving the alternate screen and resetting modes.
//
// The restore path is async-signal-safe: it only calls write() and
// tcsetattr() on data prepared in advance.

#include <string>

namespace bramble {

class TerminalSession {
 public:
  // fd: the terminal (normally 0 for input modes and 1 for output; both
  // must refer to the same tty).
  TerminalSession(int in_fd, int out_fd);
  ~TerminalSession();  // Restore()s when still active
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Saves the modes, enters the program's modes and the alternate screen,
  // installs the signal handlers. Returns false when in_fd is no terminal.
  bool Begin();
  // Registers bytes that undo a feature switched on after Begin().
  void AddUndo(const std::string& bytes);
  // Puts the terminal back. Safe to call twice and from a signal handler.
  void Restore();

  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }
  bool active() const { return active_; }

 private:
  int in_fd_;
  int out_fd_;
  bool active_ = false;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_TERMINAL_SESSION_H_
