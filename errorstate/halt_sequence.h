#ifndef BRAMBLE_ERRORSTATE_HALT_SEQUENCE_H_
#define BRAMBLE_ERRORSTATE_HALT_SEQUENCE_H_

// The one way a fatal error ends the program: the report is shown, appended
// to the dump file with the list of open files, the files are let go of
// without writing more (an active transaction stays for the next start's
// ROLLBACK), and the program ends with exit code 255.

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "errorstate/errors.h"
#include "errorstate/halt_report.h"
#include "errorstate/open_files.h"

namespace bramble {

class HaltSequence final : public HaltHandler {
 public:
  // Shows the report to the user (a window, or plain text on stderr).
  using Presenter = std::function<void(const HaltFacts& facts, const std::string& report)>;
  // Ends the process; tests replace it.
  using Exit = std::function<void(int code)>;

  HaltSequence(FileSystem& fs, Clock& clock, OpenFiles& open_files);

  void set_presenter(Presenter p) { presenter_ = std::move(p); }
  // Called after the dump is written, before the exit: lets go of files and
  // restores the terminal.
  void set_release(std::function<void()> release) { release_ = std::move(release); }
  void set_exit(Exit exit) { exit_ = std::move(exit); }

  [[noreturn]] void Halt(int code, const std::string& context, const IoError& dos,
                         const std::string& stored_text) override;

 private:
  FileSystem& fs_;
  Clock& clock_;
  OpenFiles& open_files_;
  Presenter presenter_;
  std::function<void()> release_;
  Exit exit_;
};

// Shows a halt report as plain text on the standard error stream.
void PresentHaltAsText(const HaltFacts& facts, const std::string& report);

}  // namespace bramble

#endif  // BRAMBLE_ERRORSTATE_HALT_SEQUENCE_H_
