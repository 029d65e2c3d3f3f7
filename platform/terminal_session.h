#ifndef BRAMBLE_PLATFORM_TERMINAL_SESSION_H_
#define BRAMBLE_PLATFORM_TERMINAL_SESSION_H_

// Owns the user's terminal for the length of a run: saves its modes,
// switches to the program's modes (no echo, no canonical input, no flow
// control, no CR translation, signals kept so Ctrl+C raises SIGINT) and to
// the alternate screen, and puts everything back exactly on every way out:
// Restore() at a normal end or a halt, and from the signal handlers on
// SIGTERM, SIGHUP, SIGINT (until the program polls a break flag) and the
// crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), which then
// re-raise the signal. A call of exit() anywhere restores it too (an
// atexit hook).
//
// Program modes in detail:
//   input   IXON, IXOFF off (Ctrl+Q and Ctrl+S arrive as keys); ICRNL,
//           INLCR, IGNCR off (Enter arrives as CR); ISTRIP off
//   local   ECHO, ICANON off; IEXTEN off (Ctrl+V and Ctrl+O arrive); ISIG
//           kept, but only VINTR (Ctrl+C) stays a signal key: VQUIT and
//           VSUSP are disabled, because Ctrl+\ and Ctrl+Z are keys of the
//           program and a stray SIGQUIT would leave the terminal raw
//   VMIN 0, VTIME 0: read() never blocks; the keyboard waits with poll()
//
// Other parts of the platform layer that switch terminal features on
// (keyboard protocols, cursor shape) register the bytes that switch them
// off with AddUndo(), and the bytes that switch them on again; Restore()
// writes the undo texts in reverse order of registration before leaving
// the alternate screen and resetting modes.
//
// Suspending (SIGTSTP): Suspend() puts the terminal back as Restore() does
// but keeps the session, so that the shell draws on a sane terminal while
// the program is stopped; Resume() (SIGCONT) sets the program's modes
// again, enters the alternate screen and writes the redo texts in order of
// registration. The screen is then blank: the display repaints it (the
// signal state's resume flag tells the keyboard wait). Resume() without a
// Suspend() before it (the process was stopped by SIGSTOP) only sets the
// modes again, which the shell may have changed meanwhile.
// The bytes Restore() writes, in order:
//   CAN (0x18)            ends a control sequence cut by a signal
//   undo texts            last registered first
//   ESC [0m ESC (B        attributes and the ASCII character set
//   ESC [?1049l           leaves the alternate screen (cursor restored)
//   ESC [?25h             shows the cursor
//   ESC [0m ESC [0 q      attributes again, the terminal's cursor style
// and then the saved termios is set back (TCSAFLUSH: unread input from
// the program's time, such as protocol replies, is dropped).
//
// The restore path is async-signal-safe: it only calls write() and
// tcsetattr() on data prepared in advance.

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace bramble {

class TerminalSession {
 public:
  // Room for the undo texts of AddUndo() together.
  static constexpr size_t kUndoCapacity = 2048;
  static constexpr int kMaxUndos = 32;

  // fd: the terminal (normally 0 for input modes and 1 for output; both
  // must refer to the same tty).
  TerminalSession(int in_fd, int out_fd);
  ~TerminalSession();  // Restore()s when still active
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Saves the modes, enters the program's modes and the alternate screen,
  // installs the signal handlers. Returns false when in_fd is no terminal
  // or its modes cannot be read or set (nothing is changed then).
  bool Begin();
  // Registers bytes that undo a feature switched on after Begin(), and
  // the bytes that switch it on again after a suspension. Texts beyond
  // kUndoCapacity bytes (each kind together) or kMaxUndos entries are
  // ignored.
  void AddUndo(const std::string& undo, const std::string& redo = "");
  // Puts the terminal back. Safe to call twice and from a signal handler.
  void Restore();
  // Puts the terminal back for a stop of the process, keeping the session
  // (see above). Nothing when not active or already suspended.
  // Async-signal-safe.
  void Suspend();
  // Takes the terminal back after a stop (see above). Nothing when not
  // active. Async-signal-safe.
  void Resume();

  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }
  bool active() const { return active_.load(); }
  bool suspended() const { return suspended_.load(); }

 private:
  // CAN, the undo texts last first, and the tail (see above).
  void WriteRestoreBytes();

  int in_fd_;
  int out_fd_;
  std::atomic<bool> active_{false};
  std::atomic<bool> suspended_{false};
  bool installed_handlers_ = false;
  struct termios saved_ = {};    // the user's modes
  struct termios program_ = {};  // the program's modes
  // Undo and redo texts back to back; undo_end_[i] and redo_end_[i] are
  // the end offsets of the texts of registration i.
  char undo_[kUndoCapacity] = {};
  size_t undo_end_[kMaxUndos] = {};
  char redo_[kUndoCapacity] = {};
  size_t redo_end_[kMaxUndos] = {};
  std::atomic<int> undo_count_{0};
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_TERMINAL_SESSION_H_
