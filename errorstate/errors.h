#ifndef BRAMBLE_ERRORSTATE_ERRORS_H_
#define BRAMBLE_ERRORSTATE_ERRORS_H_

// The error state of one run of the program: the error code of the last
// failed operation (ERRORCODE, ERROR), the last DOS error, and the one
// route by which a fatal error halts the program and a STOP asks the user.
// Lower layers (file engine, screen engine) report through an Errors
// object they are given; what a halt or a stop shows is installed from
// above (start-up installs the windows; tests install recorders).

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "errorstate/critical_error.h"
#include "errorstate/error_table.h"

namespace bramble {

// Ends the program after a fatal error. Implementations never return.
class HaltHandler {
 public:
  virtual ~HaltHandler() = default;
  // code: the error code; context: where it happened (a file name or an
  // operation text such as "ERROR IN ADD"); dos: the last DOS error.
  [[noreturn]] virtual void Halt(int code, const std::string& context, const IoError& dos,
                                 const std::string& stored_text) = 0;
};

// Shows a program stop. Returns when the user chooses to continue; ends
// the program (exit code 0) when the user chooses to quit.
class StopHandler {
 public:
  virtual ~StopHandler() = default;
  virtual void Stop(std::string_view reason) = 0;
};

class Errors {
 public:
  Errors();

  int code() const { return code_; }
  // ERRORCODE: the number of the last failed operation, 0 if none.
  int ERRORCODE() const { return code_; }
  // ERROR: the text of that error.
  std::string ERROR() const { return std::string(ErrorText(code_, stored_text_)); }

  void Clear() { code_ = 0; }
  void Set(int code) { code_ = code; }
  // Sets code 999 with the text of the failure.
  void SetStored(std::string text) {
    code_ = err::kStoredText;
    stored_text_ = std::move(text);
  }

  // The last DOS error recorded by a failing platform call.
  const IoError& last_dos() const { return last_dos_; }
  void NoteDos(const IoError& e) { last_dos_ = e; }

  // Halts the program through the installed handler. Never returns.
  [[noreturn]] void Fatal(int code, std::string_view context);
  // STOP: shows the stop window with the text in single quotes (cut so
  // that they fit in 46 characters), or "NO REASON GIVEN" without a text;
  // returns when the user continues.
  void STOP(std::string_view text);
  void STOP();
  // Shows a stop with the reason as it stands (Ctrl-Break's "Ctrl-Break").
  void Stop(std::string_view reason);

  // A device failure the user can put right: asks through the installed
  // handler and returns true when the operation is to be retried, false
  // when it is to be ignored (or when no handler is installed: the caller
  // then treats it as the failure it is). Abort never returns.
  bool AskCritical(const CriticalError& e);
  // After a failed write to a disk file: notes the system's reason and,
  // when the user can put it right (a full disk, a read-only medium), asks
  // as AskCritical does. True: the same write is to be made again; false:
  // the caller fails as it would have.
  bool RetryDiskWrite(const IoError& io);

  void set_critical_handler(CriticalHandler* c) { critical_ = c; }
  void set_halt_handler(HaltHandler* h) { halt_ = h; }
  void set_stop_handler(StopHandler* s) { stop_ = s; }

  // True once a halt has begun (a halt in a halt must not recurse).
  bool halting() const { return halting_; }

 private:
  int code_ = 0;
  std::string stored_text_;
  IoError last_dos_;
  HaltHandler* halt_ = nullptr;
  StopHandler* stop_ = nullptr;
  CriticalHandler* critical_ = nullptr;
  bool halting_ = false;
};

}  // namespace bramble

#endif  // BRAMBLE_ERRORSTATE_ERRORS_H_
