// bramblestock-key-echo: shows the keycode of every key pressed, as the
// program's screens receive it. For checking a terminal's keys by hand and
// in the tmux end-to-end test.
//
//   bramblestock-key-echo [--legacy] [--log FILE]
//
// --legacy asks the terminal for no key protocol. --log appends one line
// per key ("0x0118 Ctrl+Enter") to FILE, first the protocol in force
// ("protocol kitty"). Ctrl+X ends the program; so does Ctrl+C.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/keycodes.h"
#include "platform/speaker.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_session.h"

namespace bramble {
namespace {

const char* ProtocolName(KeyProtocol p) {
  switch (p) {
    case KeyProtocol::kKitty: return "kitty";
    case KeyProtocol::kModifyOtherKeys: return "modifyOtherKeys";
    case KeyProtocol::kLegacy: break;
  }
  return "legacy";
}

void Show(const std::string& line, FILE* log) {
  const std::string out = line + "\r\n";
  if (write(STDOUT_FILENO, out.data(), out.size()) < 0) {
    // Nothing to do: the log still gets the line.
  }
  if (log) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fflush(log);
  }
}

int Run(int argc, char** argv) {
  TerminalKeyboardOptions options;
  options.esc_delay_ms = TerminalKeyboardOptions::EscDelayFrom(std::getenv("ESCDELAY"));
  options.linux_console = TerminalKeyboardOptions::IsLinuxConsole(std::getenv("TERM"));
  const char* log_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--legacy") == 0) {
      options.legacy_only = true;
    } else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      log_path = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bramblestock-key-echo [--legacy] [--log FILE]\n");
      return 2;
    }
  }
  FILE* log = log_path ? std::fopen(log_path, "a") : nullptr;
  if (log_path && !log) {
    std::perror(log_path);
    return 1;
  }

  TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
  if (!session.Begin()) {
    std::fprintf(stderr, "bramblestock-key-echo: standard input is no terminal\n");
    if (log) std::fclose(log);
    return 1;
  }
  SystemClock clock;
  Speaker speaker(clock, TerminalBell(STDOUT_FILENO));
  TerminalKeyboard keyboard(STDIN_FILENO, STDOUT_FILENO, clock, &speaker, options);
  const KeyProtocol protocol = keyboard.Start(session);
  Show(std::string("protocol ") + ProtocolName(protocol), log);
  Show("Press keys; Ctrl+X ends.", nullptr);

  for (;;) {
    const KeyEvent e = keyboard.ReadKey(-1);
    if (e.status == KeyStatus::kEnded) break;
    if (e.status != KeyStatus::kKey) continue;
    char code[8];
    std::snprintf(code, sizeof code, "0x%04X", e.code);
    Show(std::string(code) + " " + KeyName(e.code), log);
    if (e.code == CtrlKey('X')) break;
  }
  session.Restore();
  if (log) std::fclose(log);
  return 0;
}

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) { return bramble::Run(argc, argv); }
