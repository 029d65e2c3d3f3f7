#ifndef BRAMBLE_PLATFORM_SIGNAL_STATE_H_
#define BRAMBLE_PLATFORM_SIGNAL_STATE_H_

// The POSIX signals of a run and the little state their handlers leave
// behind. This is the one piece of process-wide mutable state in the
// program: a signal handler cannot be handed an object, so the flags and
// the session to restore live in this unit's file-scope variables, all
// lock-free atomics. Tests put everything back with Reset().
//
// Signals and what they do:
//
//   signal           polling off (start-up)         polling on
//   SIGINT           restore terminal, exit 130     break flag set
//   SIGTERM, SIGHUP  restore terminal, exit 128+n   terminate flag = n
//   SIGWINCH         resize flag set                resize flag set
//   SIGTSTP          terminal put back (the session suspended), then the
//                    process stops
//   SIGCONT          terminal taken back (the session resumed), resumed
//                    flag set: the screen is to be painted again
//   SIGSEGV, SIGBUS, restore terminal, re-raise with the default action
//   SIGFPE, SIGILL,
//   SIGABRT
//   SIGXFSZ          ignored (IgnoreFileSizeSignal): the write fails instead
//
// "Polling" is switched on by the run time once its procedures test the
// break flag (the Ctrl-Break of the program) in their loops; until then
// Ctrl+C simply ends the program with the terminal put back. The keyboard
// sets the same break flag when Ctrl+C arrives as a key of an extended
// keyboard protocol (RaiseBreak()).
//
// Handlers are installed with SA_RESTART, so plain reads and writes carry
// on after a signal; poll() still returns EINTR, which is how a keyboard
// wait notices the flags.

#include <csignal>

namespace bramble {

class TerminalSession;

class SignalState {
 public:
  // Installs the handlers above, remembering the ones they replace. Safe to
  // call again (the first remembered handlers are kept).
  static void Install();
  // Puts back the handlers that Install() replaced.
  static void Uninstall();
  static bool installed();

  // The session whose Restore() the handlers call before ending the
  // program; nullptr for none. The session must outlive the registration.
  static void AttachSession(TerminalSession* session);
  // Forgets the session if it is the attached one.
  static void DetachSession(TerminalSession* session);
  // Calls Restore() of the attached session, if any (async-signal-safe).
  static void RestoreSession();
  // Call Suspend() and Resume() of the attached session, if any
  // (async-signal-safe).
  static void SuspendSession();
  static void ResumeSession();

  // Switches SIGINT, SIGTERM and SIGHUP from "end the program" to "set a
  // flag" (on = true) or back.
  static void EnableBreakPolling(bool on = true);
  static bool break_polling();

  // The break flag (Ctrl+C / Ctrl-Break).
  static bool break_pending();
  static void RaiseBreak();
  // Returns the break flag and clears it.
  static bool TakeBreak();

  // The signal number of a pending SIGTERM or SIGHUP, 0 if none.
  static int terminate_signal();

  // Returns the resize flag (a SIGWINCH arrived) and clears it.
  static bool TakeResize();
  static void RaiseResize();

  // Returns the resumed flag (a SIGCONT arrived: the terminal was taken
  // back and its screen must be painted whole) and clears it.
  static bool TakeResumed();
  static void RaiseResumed();

  // True while a flag that a keyboard wait must wake for is set: break,
  // terminate, resize or resumed (the keyboard's wake check).
  static bool wake_pending();

  // Ignores SIGXFSZ for the rest of the process: a write past the file-size
  // limit (RLIMIT_FSIZE) then fails with EFBIG, which the file layer
  // reports as a full disk, instead of the signal ending the program with
  // the terminal left in the program's modes. Called once at start.
  static void IgnoreFileSizeSignal();

  // Uninstalls the handlers, detaches the session, clears every flag and
  // switches polling off.
  static void Reset();
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_SIGNAL_STATE_H_
