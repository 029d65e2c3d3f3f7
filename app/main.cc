// bramblestock: the check register. Works on the data files of the
// current directory, in a terminal of at least 80 x 25.
//
//   bramblestock [--help | --version] [options]
//
// The options are the run time's: see runtime/options.h and the README.

#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_ends.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/printer.h"
#include "platform/signal_state.h"
#include "platform/terminal_devices.h"
#include "runtime/options.h"

namespace bramble {
namespace {

constexpr const char* kUsage =
    "Usage: bramblestock [--help | --version] [OPTION]...\n"
    "A check register for the data files of the current directory.\n"
    "\n"
    "Options, as items separated by blanks or commas (letters in any case):\n"
    "  X=minutes  blank the screen after that many minutes without a key (1-60)\n"
    "  V=N or /V  no sound\n"
    "  B=Y        extended keyboard services (kept; a terminal reads one way)\n"
    "  E=N        fields may not switch NumLock on\n"
    "  L=N        no pause after every 8 lines of the halt window\n"
    "  S=Y        a floating-point exception halts the program\n"
    "  M=Y        no stop window: Ctrl+C and STOP are ignored\n"
    "  C=Y        snow avoidance off (kept; a terminal has no snow)\n"
    "  F=...      accepted, no effect\n"
    "Items without a letter fill X, V, B, E, L, S, M, C, F in order; at most 18.\n"
    "\n"
    "Environment:\n"
    "  LC_ALL, LC_CTYPE, LANG  the first one set tells whether the terminal takes\n"
    "                 UTF-8; otherwise lines are drawn with its line-drawing set\n"
    "  TERM           dumb or vt...: no colours (unless COLORTERM is set);\n"
    "                 linux...: the console's keypad\n"
    "  COLORTERM      set: the terminal has colours\n"
    "  NO_COLOR       set and not empty: monochrome\n"
    "  BRAMBLE_BLINK  bright: blinking text shows on a bright background instead\n"
    "  BRAMBLESTOCK_KEYS  legacy: ask the terminal for no key protocol\n"
    "  ESCDELAY       milliseconds before a lone Esc counts as Esc (default 50)\n"
    "  ORBVID         first letter Y: snow avoidance off (kept; no effect)\n"
    "  PATH           where TALMORE.HLP (the help) is looked for after the\n"
    "                 current directory (and lp, the print queue's command)\n"
    "  BRAMBLESTOCK_PRINTER  where reports and checks print: unset, the default\n"
    "                 print queue; queue:NAME or raw:NAME, that queue (raw: the\n"
    "                 bytes unchanged); a path with a '/', appended to that file\n"
    "                 or device\n"
    "\n"
    "Exit status:\n"
    "  0      a normal end, the end chosen in the stop window, or SIGTERM/SIGHUP\n"
    "  1      standard input or output is no terminal\n"
    "  2      Abort chosen in the disk or printer error window\n"
    "  255    a halt (its report is appended to BRAMBLE.DMP), too many\n"
    "         arguments on the command line, or a BRAMBLESTOCK_PRINTER that\n"
    "         names no printer\n"
    "  128+n  signal n ended it during start-up (a crash signal at any time)\n";

// The dump file's path, for the floating-point signal handler: prepared
// before the handler is installed, and the only state it reads.
char g_dump_path[4096];

// With option S a floating-point exception halts: the report goes to the
// dump file and the program ends (only async-signal-safe calls here).
void FloatingPointHalt(int) {
  static const char kReport[] =
      "Bramblestock Run Time 1.0\r\nFLOATING POINT\r\nERROR CODE:26 FLOATING POINT EXCEPTION ERROR\r\n"
      "DOS ERROR :0 \r\n\r\n";
  int fd = open(g_dump_path, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd >= 0) {
    ssize_t ignored = write(fd, kReport, sizeof kReport - 1);
    (void)ignored;
    close(fd);
  }
  SignalState::RestoreSession();
  _exit(255);
}

int Run(int argc, char** argv) {
  // A write past a file-size limit fails as on a full disk (the device
  // error window) instead of the signal ending the program.
  SignalState::IgnoreFileSizeSignal();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::printf("bramblestock %s\n", kRunTimeVersion);
    return 0;
  }
  RunOptions options;
  if (ParseCommandTail(CommandTail(args), &options) == ParseResult::kTooMany) {
    std::fputs(kTooManyArguments, stdout);
    return 255;
  }
  PrinterChoice printer = PrinterFromEnvironment();
  if (!printer.printer) {
    std::fprintf(stderr, "bramblestock: %s\n", printer.error.c_str());
    return 255;
  }
  PosixFileSystem fs;
  SystemClock clock;
  TerminalDevices term(clock);
  // Kept only: a terminal has no snow. ORBVID or the C option turn it off.
  term.video.SetSnowAvoidance(term.settings.snow_avoidance && options.snow_avoidance);
  if (!term.Begin()) {
    std::fprintf(stderr, "bramblestock: needs a terminal (standard input and output)\n");
    return 1;
  }
  TerminalSession& session = term.session;
  Speaker& speaker = term.speaker;
  TerminalKeyboard& keyboard = term.keyboard;

  const char* path = std::getenv("PATH");
  Program p(Devices{fs, clock, term.video, term.display, keyboard, speaker, path ? path : "", InstalledDataDirectory(),
                    printer.printer.get()},
            options);
  std::snprintf(g_dump_path, sizeof g_dump_path, "%s", fs.FullPath(kDumpFileName).c_str());

  // Every way out lets go of the files and puts the terminal back.
  ProgramEnds ends(p, {[&session] { session.Restore(); }, [](int code) { std::exit(code); }});

  // Ctrl+C (or SIGINT) sets the break flag; the key wait polls it and
  // shows the stop window. SIGTERM and SIGHUP end the run as a normal end.
  // After a stop (SIGTSTP) and SIGCONT, and after a resize, the key wait
  // wakes and shows the screen again.
  SignalState::EnableBreakPolling();
  keyboard.set_wake_check(SignalState::wake_pending);
  if (options.fp_exceptions_halt) {
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    signal(SIGFPE, FloatingPointHalt);
  }

  return ends.Run();
}

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) { return bramble::Run(argc, argv); }
