// bramblestock-screen-demo: framed windows opened over each other and
// closed again on the real terminal, to see the box characters, the
// colours and the restored screens. Any key goes on to the next step, Esc
// or q ends it at once.
//
//   bramblestock-screen-demo [--log FILE] [--legacy-keys]
//
// --log FILE     appends "step N" after each step is on the screen, and
//                "pid N" at start (the end-to-end test waits for these)
// --legacy-keys  asks the terminal for no key protocol

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/value.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keycodes.h"
#include "platform/signal_state.h"
#include "platform/terminal_display.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_session.h"
#include "platform/terminal_devices.h"
#include "tools/demo_main.h"
#include "platform/video_buffer.h"
#include "errorstate/errors.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"
#include "screen/screen_def.h"
#include "screen/screen_engine.h"

namespace bramble {
namespace {

constexpr Picture kAmount = Pic("@n-9.2");
constexpr Picture kDate = Pic("@d1");

std::string Line(char ch, int n) { return RleRun(ch, n); }

// The full-screen background: a title bar, a pattern, a status line.
ScreenDef Background() {
  ScreenBuilder s(0, 0, 0x17);
  s.Block(1, 1, 1, 80, 0x70);
  s.Text(1, 29, "Bramblestock screen demo");
  for (int row = 3; row <= 23; row += 2) {
    s.Text(row, 3, "\xB0\xB1\xB2\xDB Checks, deposits and balances \xDB\xB2\xB1\xB0").Color(0x13);
  }
  s.Block(25, 1, 1, 80, 0x30);
  s.Text(25, 2, "Any key: next step   Esc: quit");
  return s.Build();
}

// A framed window with a shadow: double lines, title, some content.
struct Ledger {
  ScreenDef def;
  int date = 0;    // screen picture strings
  int amount = 0;
};

Ledger LedgerScreen() {
  Ledger l;
  ScreenBuilder s(12, 44, 0x1F);
  s.At(4, 8);
  s.RleText(1, 1, BoxImage(11, 42, BoxStyle::kDouble));
  s.RleText(3, 1, "\xCC" + Line('\xCD', 40) + "\xB9");
  s.Text(2, 15, "Bank Accounts").Color(0x1E);
  s.Text(5, 4, "Date      Payee                 Amount");
  l.date = s.PictureString(7, 4, kDate);
  s.Text(7, 14, "Grocery Store");
  l.amount = s.PictureString(7, 32, kAmount);
  s.Text(9, 4, "Caf\x82 na\x8Bve  \xAE\xAB\xAF  \x9C \x9D \x9B");
  s.Block(2, 43, 10, 2, 0x08);
  s.Block(12, 3, 1, 42, 0x08);
  s.Text(11, 16, "[ F1 - Help ]");
  l.def = s.Build();
  return l;
}

// A second window over the first: single lines and a menu.
ScreenDef Menu(uint8_t* choice) {
  ScreenBuilder s(9, 34, 0x4F);
  s.At(9, 30);
  s.RleText(1, 1, BoxImage(9, 34, BoxStyle::kSingle));
  s.Text(1, 12, " Choose ");
  s.Block(3, 4, 5, 28, 0x70);
  s.Marker(9, 20);
  s.Menu(9, 20, VarRef::String(choice, 12));
  s.Item(4, 8, " Enter Checks ");
  s.Item(5, 8, " Reports ").Color(0x74);
  s.Item(6, 8, " Quit ").Color(0xF1);  // blinking blue on white
  return s.Build();
}

// A small dialogue in the message colour.
ScreenDef Dialog() {
  ScreenBuilder s(5, 30, 0x4F);
  s.At(15, 44);
  s.RleText(1, 1, BoxImage(5, 30, BoxStyle::kDouble));
  s.Text(3, 4, "Press Enter to Delete");
  return s.Build();
}

class Demo {
 public:
  Demo(FILE* log, bool legacy_keys)
      : log_(log),
        term_(clock_, legacy_keys),
        engine_(term_.video, errors_, clock_, !term_.settings.colour),
        keyboard_(term_.keyboard),
        session_(term_.session) {
  }

  int Run() {
    if (!term_.Begin()) {
      std::fprintf(stderr, "bramblestock-screen-demo: standard input is not a terminal\n");
      return 1;
    }
    Note("pid " + std::to_string(getpid()));

    uint8_t choice[12];
    std::memset(choice, ' ', sizeof choice);
    const ScreenDef background = Background();
    const Ledger ledger = LedgerScreen();
    const ScreenDef menu = Menu(choice);
    const ScreenDef dialog = Dialog();

    ScreenScope scope(engine_);
    engine_.SETCURSOR();
    engine_.OPEN_SCREEN(background);
    if (!Step(1)) return End();
    engine_.OPEN_SCREEN(ledger.def);
    engine_.AssignScreenVar(ledger.def, ledger.date, Value::Long(69035 + 4));  // 5 Jan 1990
    engine_.AssignScreenVar(ledger.def, ledger.amount, Value::Decimal(-1234.5));
    if (!Step(2)) return End();
    engine_.OPEN_SCREEN(menu);
    if (!Step(3)) return End();
    engine_.OPEN_SCREEN(dialog);
    engine_.SETCURSOR(17, 66);
    if (!Step(4)) return End();
    engine_.SETCURSOR();
    engine_.CLOSE_SCREEN(dialog);
    if (!Step(5)) return End();
    engine_.CLOSE_SCREEN(menu);
    if (!Step(6)) return End();
    engine_.CLOSE_SCREEN(ledger.def);
    Step(7);
    return End();
  }

 private:
  void Note(const std::string& text) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%s\n", text.c_str());
    std::fflush(log_);
  }

  // Shows the screen and waits for a key; false when the user quits.
  bool Step(int n) {
    term_.display.Refresh();
    Note("step " + std::to_string(n));
    for (;;) {
      const KeyEvent k = keyboard_.ReadKey(-1);
      if (k.status == KeyStatus::kKey) return k.code != kEsc && k.code != 'q';
      if (k.status == KeyStatus::kEnded) return false;
      term_.display.Refresh();  // a resize: draw again
    }
  }

  int End() {
    session_.Restore();
    return 0;
  }

  FILE* log_;
  Errors errors_;
  SystemClock clock_;
  TerminalDevices term_;
  ScreenEngine engine_;
  TerminalKeyboard& keyboard_;
  TerminalSession& session_;
};

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) { return bramble::RunDemo<bramble::Demo>(argc, argv, "bramblestock-screen-demo"); }
