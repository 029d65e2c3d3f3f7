#ifndef BRAMBLE_APP_PROGRAM_ENDS_H_
#define BRAMBLE_APP_PROGRAM_ENDS_H_

// Every way a run of the program ends, wired once for the terminal and for
// headless runs alike:
//
//   way out                          files                  printer's job   exit code
//   Quit or Esc on the main menu     closed                 printed         0
//   Esc in the stop window           let go of              printed         0
//   Abort in the device-error window let go of              dropped         2
//   a halt (after its window)        let go of              dropped         255
//   a terminate signal               closed (a save under   dropped         0
//                                    way: let go of)
//   the end of the keyboard input    as a terminate signal  dropped         0
//
// "Let go of" writes nothing more: a logged update under way stays for the
// next start's roll-back. Every way puts the terminal back (the restore
// hook) before it ends the process (the exit hook).
//
// The run time's windows (halt, stop, device error) read their keys
// through the field entry's key reader: the key itself, not what an alert
// makes of it, with the window's help topic; a Ctrl-Break while they wait
// comes back as kBreakRequested.

#include <functional>
#include <string>

#include "app/program.h"
#include "errorstate/halt_sequence.h"
#include "runtime/key_source.h"
#include "runtime/run_windows.h"

namespace bramble {

class ProgramEnds {
 public:
  struct Hooks {
    std::function<void()> restore_terminal;  // may be empty (no terminal)
    // Ends the process with the code. Must not return (a test's hook
    // unwinds instead); if it does, the process aborts.
    std::function<void(int code)> exit;
  };

  // Installs the windows and the key reader's hooks into the run p, which
  // must outlive this object.
  ProgramEnds(Program& p, Hooks hooks);
  ProgramEnds(const ProgramEnds&) = delete;
  ProgramEnds& operator=(const ProgramEnds&) = delete;

  // Runs the program (TALMORE); when it returns, prints what the printer
  // holds, closes the files and puts the terminal back. Returns 0.
  int Run();

  // The installed windows, for a caller that wraps one (the handler a
  // wrapper forwards to).
  CriticalWindow& critical_window() { return critical_; }
  StopWindow& stop_window() { return stop_; }
  HaltSequence& halt_sequence() { return halt_; }

 private:
  class ReaderKeys final : public KeySource {
   public:
    ReaderKeys(KeyReader& keys, Speaker& speaker, const Help& help) : keys_(keys), speaker_(speaker), help_(help) {}
    Keycode WaitKey(const std::string& help_topic) override;
    void Beep() override { speaker_.BEEP(); }

   private:
    KeyReader& keys_;
    Speaker& speaker_;
    const Help& help_;  // the run's default help topic, outside the window
  };

  [[noreturn]] void End(int code);
  [[noreturn]] void Exit(int code);
  void Restore();

  Program& p_;
  Hooks hooks_;
  ReaderKeys window_keys_;
  HaltWindow halt_window_;
  HaltSequence halt_;
  StopWindow stop_;
  CriticalWindow critical_;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_PROGRAM_ENDS_H_
