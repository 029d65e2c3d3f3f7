#ifndef BRAMBLE_RUNTIME_RUN_WINDOWS_H_
#define BRAMBLE_RUNTIME_RUN_WINDOWS_H_

// The run time's own windows, in the message colour (bright white on red,
// mapped on a monochrome display):
//
//   Program Halt    rows 8-19, columns 10-72: the halt report, written line
//                   by line into rows 10-17 (columns 12-70), scrolling; after
//                   every 8 lines, and before the program ends, "Press any
//                   key to continue" on row 18 and a key.
//   Program Stop    rows 10-16, columns 16-65: the reason on row 13 and
//                   "Press Esc to quit program, Enter to continue" on row 15.
//   critical error  rows 8-16, columns 12-66: what failed on rows 9-11, the
//                   choices Retry, Abort and (for devices) Ignore.
//
// Each saves the screen under it and puts it back when it goes. A colour
// override set by a procedure does not reach them (it is off while they
// are up).

#include <functional>
#include <string>
#include <string_view>

#include "errorstate/critical_error.h"
#include "errorstate/errors.h"
#include "errorstate/halt_report.h"
#include "runtime/key_source.h"
#include "screen/screen_engine.h"

namespace bramble {

inline constexpr uint8_t kMessageColor = 0x4F;

// Ends the program with an exit code after the terminal and the files were
// let go of (set up by start-up; tests record the code).
using EndProgram = std::function<void(int code)>;

class HaltWindow {
 public:
  // pause: the L option (a key after every 8 lines).
  HaltWindow(ScreenEngine& screen, KeySource& keys, bool pause) : screen_(screen), keys_(keys), pause_(pause) {}
  // Shows the report, then waits for a key and puts the screen back.
  void Present(const HaltFacts& facts, const std::string& report);

 private:
  ScreenEngine& screen_;
  KeySource& keys_;
  bool pause_;
};

class StopWindow final : public StopHandler {
 public:
  // enabled: false when the M option switched the stop window off.
  StopWindow(ScreenEngine& screen, KeySource& keys, bool enabled, EndProgram end)
      : screen_(screen), keys_(keys), enabled_(enabled), end_(std::move(end)) {}
  // Shows the reason; Esc, Ctrl+Esc or Ctrl+Q end the program (exit code
  // 0), Enter or Ctrl+Enter return; a second Ctrl-Break ends at once.
  void Stop(std::string_view reason) override;

 private:
  ScreenEngine& screen_;
  KeySource& keys_;
  bool enabled_;
  EndProgram end_;
};

class CriticalWindow final : public CriticalHandler {
 public:
  CriticalWindow(ScreenEngine& screen, KeySource& keys, EndProgram end)
      : screen_(screen), keys_(keys), end_(std::move(end)) {}
  // R retries, I ignores (devices only), A ends the program (exit code 2).
  CriticalAnswer Ask(const CriticalError& error) override;

 private:
  ScreenEngine& screen_;
  KeySource& keys_;
  EndProgram end_;
};

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_RUN_WINDOWS_H_
