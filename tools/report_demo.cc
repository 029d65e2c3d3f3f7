// bramblestock-report-demo: a report of 40 lines shown on the screen and
// printed, on the real terminal, as the report procedures show and print
// theirs.
//
//   bramblestock-report-demo [--log FILE] [--legacy-keys]
//
// Keys on its screen: S shows the report on the screen (scrolling on a
// blank screen; "Press any key to continue." at the end, then the screen
// comes back), P prints it on the printer that BRAMBLESTOCK_PRINTER
// chooses (printer trouble asks Retry, Ignore or Abort), Q or Esc quits.
//
// --log FILE appends "pid N", then "shown", "printed error=N" and
// "result=quit" (or "result=bad-setting") as things happen.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "errorstate/errors.h"
#include "errorstate/open_files.h"
#include "platform/clock.h"
#include "platform/keycodes.h"
#include "platform/posix_file_system.h"
#include "platform/printer.h"
#include "platform/signal_state.h"
#include "platform/terminal_devices.h"
#include "runtime/console_output.h"
#include "runtime/key_source.h"
#include "runtime/report_output.h"
#include "runtime/run_windows.h"
#include "runtime/standard_printer.h"
#include "screen/field_entry.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"
#include "screen/screen_def.h"
#include "screen/screen_engine.h"
#include "tools/demo_main.h"

namespace bramble {
namespace {

constexpr Picture kNumber = Pic("@n3");

const DetailDecl kHeader{"                              Demo Report    Page ___\n\r\n\r", 2, {{50, 3, &kNumber}}};
const DetailDecl kLine{"Line ___ of the demo report\n\r", 1, {{5, 3, &kNumber}}};
const DetailDecl kFooter{"\n\r\f\r\r", 1, {}};
const ReportDecl kReport{20, &kHeader, &kFooter};

class Keys final : public KeySource {
 public:
  explicit Keys(KeyReader& reader) : reader_(reader) {}
  Keycode WaitKey(const std::string&) override { return reader_.Read(); }
  void Beep() override {}

 private:
  KeyReader& reader_;
};

class Demo {
 public:
  Demo(FILE* log, bool legacy_keys)
      : log_(log),
        term_(clock_, legacy_keys),
        engine_(term_.video, errors_, clock_, !term_.settings.colour),
        entry_(engine_, term_.keyboard, term_.display, term_.speaker),
        keys_(entry_.keys()),
        console_(engine_) {}

  int Run() {
    PrinterChoice choice = PrinterFromEnvironment();
    if (!choice.printer) {
      std::fprintf(stderr, "%s\n", choice.error.c_str());
      Note("result=bad-setting");
      return 2;
    }
    if (!term_.Begin()) {
      std::fprintf(stderr, "bramblestock-report-demo: standard input is not a terminal\n");
      return 1;
    }
    SignalState::EnableBreakPolling();
    term_.keyboard.set_wake_check([] { return SignalState::break_pending() || SignalState::terminate_signal() != 0; });
    KeyReader& reader = entry_.keys();
    reader.on_break = [this] { std::exit(Finish(0)); };
    reader.on_terminate = [this](int signal) { std::exit(Finish(128 + signal)); };
    Note("pid " + std::to_string(getpid()));

    StandardPrinter printer(*choice.printer, errors_);
    ReportOutput out(fs_, errors_, open_files_, printer, console_);
    CriticalWindow critical(engine_, keys_, [this, &printer](int code) {
      printer.printer().DropJob();
      std::exit(Finish(code));
    });
    errors_.set_critical_handler(&critical);

    ScreenBuilder b(9, 50, 0x1F);
    b.At(8, 16);
    b.RleText(1, 1, BoxImage(9, 50, BoxStyle::kDouble));
    b.Text(2, 17, "Report demo").Color(0x1E);
    b.Text(4, 5, "S  show the report on the screen");
    b.Text(5, 5, "P  print it on " + choice.printer->Describe().substr(0, 28));
    b.Text(6, 5, "Q  quit");
    const ScreenDef menu = b.Build();
    ScreenScope scope(engine_);
    engine_.OPEN_SCREEN(menu);
    engine_.SETCURSOR();

    for (;;) {
      const Keycode k = reader.Read();
      if (k == 'q' || k == 'Q' || k == kEsc) break;
      if (k == 's' || k == 'S') {
        ConsoleScreen screen(engine_);
        screen.Open();
        PrintReport(out, "CON", [&] { screen.Pause(keys_); });
        screen.Close();
        Note("shown");
      } else if (k == 'p' || k == 'P') {
        PrintReport(out, "", [] {});
        const int printed = errors_.code();
        const int finished = printer.Finish();
        Note("printed error=" + std::to_string(printed != 0 ? printed : finished));
      }
    }
    return Finish(0);
  }

 private:
  // The report: 40 lines, 20 a page; before_close runs after the last line.
  template <typename BeforeClose>
  void PrintReport(ReportOutput& out, const char* device, BeforeClose before_close) {
    uint8_t name[8], page[4], line[4];
    const VarRef name_var = VarRef::String(name, 8);
    Assign(name_var, Value::Text(device));
    Report report(kReport, {VarRef::Long(line), VarRef::Long(page), name_var});
    report.header()->Source(0, VarRef::Long(page));
    ReportDetail detail(kLine, &report);
    out.RPT_OPEN(report);
    int error = errors_.code();
    for (int i = 1; i <= 40; ++i) {
      detail.field(0) = Value::Long(i);
      out.RPT_PRINT(detail);
      if (error == 0) error = errors_.code();
    }
    before_close();
    out.RPT_CLOSE(report);
    if (error != 0) errors_.Set(error);
  }

  void Note(const std::string& text) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%s\n", text.c_str());
    std::fflush(log_);
  }

  int Finish(int rc) {
    term_.session.Restore();
    Note("result=quit");
    return rc;
  }

  FILE* log_;
  Errors errors_;
  OpenFiles open_files_;
  PosixFileSystem fs_;
  SystemClock clock_;
  TerminalDevices term_;
  ScreenEngine engine_;
  FieldEntry entry_;
  Keys keys_;
  Console console_;
};

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) { return bramble::RunDemo<bramble::Demo>(argc, argv, "bramblestock-report-demo"); }
