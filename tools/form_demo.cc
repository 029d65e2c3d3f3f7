// bramblestock-form-demo: a transaction form filled in with the keyboard
// on the real terminal, run the way the program's procedures run their
// forms: DISPLAY, ALERT, ACCEPT in a loop, looking at FIELD and KEYCODE.
//
//   bramblestock-form-demo [--log FILE] [--legacy-keys]
//
// Fields: the type (a menu: W withdrawal, D deposit), the payee (text),
// the amount (entered from the right, as on a calculator) and the date
// (today's by default). Enter or Down goes on, Up or Esc goes back, Esc
// on the first field quits. Ctrl+Enter (also F10 or Ctrl+J) saves the
// form from any field; Ctrl+Esc (also Ctrl+Q) quits at once. After the
// last field the form is saved.
//
// At the end the values are printed, and written to the log:
//   result=saved type=D payee=Grocer amount=-12.50 date=1991-01-05 keycode=0x0118
// result is saved, quit, break (Ctrl+C) or ended (no more input).
//
// --log FILE     appends "pid N" at start, "field N key 0xKKKK" after each
//                ACCEPT and the result line (the end-to-end test reads it)
// --legacy-keys  asks the terminal for no key protocol

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/date_time.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keycodes.h"
#include "platform/signal_state.h"
#include "platform/speaker.h"
#include "platform/terminal_display.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_session.h"
#include "platform/terminal_devices.h"
#include "tools/demo_main.h"
#include "platform/video_buffer.h"
#include "errorstate/errors.h"
#include "screen/field_entry.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"
#include "screen/screen_def.h"
#include "screen/screen_engine.h"

namespace bramble {
namespace {

constexpr Picture kAmount = Pic("@n-9.2");
constexpr Picture kDate = Pic("@d1");
constexpr Picture kType = Pic("@s1");
constexpr Picture kPayee = Pic("@s20");

constexpr int kSavePoint = 6;  // the last field: reaching it saves

struct Record {
  uint8_t type[1] = {'W'};
  uint8_t payee[20];
  uint8_t amount[4] = {};  // DECIMAL(5,2)
  uint8_t date[4] = {};    // LONG day number
  Record() { std::memset(payee, ' ', sizeof payee); }
  VarRef Type() { return VarRef::String(type, 1); }
  VarRef Payee() { return VarRef::String(payee, 20); }
  VarRef Amount() { return VarRef::Decimal(amount, 5, 2); }
  VarRef Date() { return VarRef::Long(date); }
};

ScreenDef Background() {
  ScreenBuilder s(0, 0, 0x17);
  s.Block(1, 1, 1, 80, 0x70);
  s.Text(1, 29, "Bramblestock form demo");
  s.Block(25, 1, 1, 80, 0x30);
  s.Text(25, 2, "Enter: next  Esc: back  Ctrl+Enter/F10/Ctrl+J: save  Ctrl+Esc/Ctrl+Q: quit");
  return s.Build();
}

ScreenDef Form(Record* r) {
  ScreenBuilder s(13, 50, 0x1F);
  s.At(5, 16);
  s.RleText(1, 1, BoxImage(13, 50, BoxStyle::kDouble));
  s.Text(2, 19, "Transaction").Color(0x1E);
  s.Marker(3, 3);                                                      // field 1
  s.Text(4, 4, "Type:").Color(0x1B);
  s.Menu(4, 13, r->Type(), kType).AddFlags(entry_flag::kImmediate);    // field 2
  s.Item(4, 16, "W");
  s.Item(4, 18, "D");
  s.Text(6, 4, "Payee:").Color(0x1B);
  s.Entry(6, 13, kPayee, r->Payee()).AddFlags(entry_flag::kLeftJustify);  // field 3
  s.Text(8, 4, "Amount:").Color(0x1B);
  s.Entry(8, 13, kAmount, r->Amount()).AddFlags(entry_flag::kInsert | entry_flag::kNumLock);  // field 4
  s.Text(10, 4, "Date:").Color(0x1B);
  s.Entry(10, 13, kDate, r->Date()).AddFlags(entry_flag::kInsert | entry_flag::kNumLock);  // field 5
  s.Marker(12, 40);                                                    // field 6: the save point
  s.Text(12, 4, "W/D: first letter  Ins: overwrite").Color(0x17);
  return s.Build();
}

class Demo {
 public:
  Demo(FILE* log, bool legacy_keys)
      : log_(log),
        term_(clock_, legacy_keys),
        engine_(term_.video, errors_, clock_, !term_.settings.colour),
        keyboard_(term_.keyboard),
        session_(term_.session),
        entry_(engine_, keyboard_, term_.display, term_.speaker) {}

  int Run() {
    if (!term_.Begin()) {
      std::fprintf(stderr, "bramblestock-form-demo: standard input is not a terminal\n");
      return 1;
    }
    // Ctrl+C and SIGTERM set flags that the key wait polls.
    SignalState::EnableBreakPolling();
    keyboard_.set_wake_check([] { return SignalState::break_pending() || SignalState::terminate_signal() != 0; });
    KeyReader& keys = entry_.keys();
    keys.on_break = [this] { std::exit(Finish("break", 0)); };
    keys.on_terminate = [this](int signal) { std::exit(Finish("terminated", 128 + signal)); };
    Note("pid " + std::to_string(getpid()));

    Assign(record_.Date(), Value::Long(Today(clock_)));
    const ScreenDef background = Background();
    const ScreenDef form = Form(&record_);
    ScreenScope scope(engine_);
    engine_.OPEN_SCREEN(background);
    engine_.OPEN_SCREEN(form);
    engine_.SETCURSOR();

    const char* result = "ended";
    for (;;) {
      entry_.DISPLAY();
      entry_.ALERT();
      entry_.ALERT(kCtrlEsc);
      entry_.ALERT(kCtrlEnter);
      const int field = entry_.ACCEPT();
      const Keycode key = static_cast<Keycode>(entry_.KEYCODE());
      char line[40];
      std::snprintf(line, sizeof line, "field %d key 0x%04X", field, key);
      Note(line);
      if (field == 0) break;  // the keyboard has ended
      if (key == kCtrlEsc || (field == 1 && key == kEsc)) {
        result = "quit";
        break;
      }
      if (key == kCtrlEnter) {  // what the fields show is the record
        entry_.UPDATE();
        result = "saved";
        break;
      }
      if (field == kSavePoint) {
        result = "saved";
        break;
      }
    }
    return Finish(result, 0);
  }

 private:
  void Note(const std::string& text) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%s\n", text.c_str());
    std::fflush(log_);
  }

  // Puts the terminal back, prints the record, returns rc.
  int Finish(const char* result, int rc) {
    session_.Restore();
    int year = 0, month = 0, day = 0;
    SplitDayNumber(ToLong(Load(record_.Date())), &year, &month, &day);
    std::string payee(reinterpret_cast<const char*>(record_.payee), sizeof record_.payee);
    payee.erase(payee.find_last_not_of(' ') + 1);
    char line[160];
    std::snprintf(line, sizeof line, "result=%s type=%c payee=%s amount=%.2f date=%04d-%02d-%02d keycode=0x%04X",
                  result, record_.type[0], payee.c_str(), ToReal(Load(record_.Amount())), year, month, day,
                  static_cast<unsigned>(entry_.KEYCODE()));
    std::printf("%s\n", line);
    std::fflush(stdout);
    Note(line);
    return rc;
  }

  FILE* log_;
  Errors errors_;
  SystemClock clock_;
  TerminalDevices term_;
  ScreenEngine engine_;
  TerminalKeyboard& keyboard_;
  TerminalSession& session_;
  FieldEntry entry_;
  Record record_;
};

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) { return bramble::RunDemo<bramble::Demo>(argc, argv, "bramblestock-form-demo"); }
