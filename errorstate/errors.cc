#include "errorstate/errors.h"

#include <cstdio>
#include <cstdlib>

namespace bramble {
namespace {

// Used until start-up installs the real halt: says what happened on the
// standard error stream and ends with the halt exit code.
class PlainHalt final : public HaltHandler {
 public:
  [[noreturn]] void Halt(int code, const std::string& context, const IoError& dos,
                         const std::string& stored_text) override {
    std::string msg(HaltMessage(code, stored_text));
    std::fprintf(stderr, "Program Halt: %s\nERROR CODE:%d %s\nDOS ERROR :%d\n", context.c_str(),
                 code, msg.c_str(), dos.dos);
    std::_Exit(255);
  }
};

PlainHalt plain_halt;

}  // namespace

Errors::Errors() : halt_(&plain_halt) {}

void Errors::Fatal(int code, std::string_view context) {
  HaltHandler* h = halt_ ? halt_ : &plain_halt;
  if (halting_) h = &plain_halt;
  // A handler that unwinds (a test's recorder) leaves the state usable.
  struct Reset {
    bool* flag;
    ~Reset() { *flag = false; }
  } reset{&halting_};
  halting_ = true;
  h->Halt(code, std::string(context), last_dos_, stored_text_);
  std::abort();  // a halt handler never returns
}

bool Errors::AskCritical(const CriticalError& e) {
  if (!critical_ || halting_) return false;
  return critical_->Ask(e) == CriticalAnswer::kRetry;
}

bool Errors::RetryDiskWrite(const IoError& io) {
  NoteDos(io);
  CriticalError critical;
  return DiskCriticalError(io, &critical) && AskCritical(critical);
}

void Errors::STOP(std::string_view text) {
  std::string t(text);
  size_t first = t.find_first_not_of(' ');
  t = first == std::string::npos ? "" : t.substr(first);
  if (t.size() > 44) t.resize(44);
  Stop("'" + t + "'");
}

void Errors::STOP() { Stop("NO REASON GIVEN"); }

void Errors::Stop(std::string_view reason) {
  if (stop_) {
    stop_->Stop(reason);
    return;
  }
  std::fprintf(stderr, "Program Stop: %.*s\n", static_cast<int>(reason.size()), reason.data());
  std::_Exit(0);
}

}  // namespace bramble
