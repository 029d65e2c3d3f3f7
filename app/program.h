#ifndef BRAMBLE_APP_PROGRAM_H_
#define BRAMBLE_APP_PROGRAM_H_

// One run of the program: the devices it works on (given by start-up: the
// real terminal and files, or fakes in tests) and everything built on
// them: the error state, the file engine with the checkbook's files and
// shared variables, the screen engine and field entry, the standard
// printer, the console and report output. Every procedure takes the run
// it belongs to.

#include <memory>
#include <string>

#include "app/checkbook.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"
#include "errorstate/errors.h"
#include "errorstate/open_files.h"
#include "runtime/console_output.h"
#include "runtime/options.h"
#include "runtime/report_output.h"
#include "runtime/standard_printer.h"
#include "screen/field_entry.h"
#include "screen/help_window.h"
#include "screen/screen_engine.h"

namespace bramble {

struct Devices {
  FileSystem& fs;
  Clock& clock;
  VideoBuffer& video;
  Display& display;
  Keyboard& keyboard;
  Speaker& speaker;
  std::string path_list = "";  // the PATH value: where else the help file is looked for
  std::string installed_dir = "";  // the installation's data folder: where the help file is looked for last
  // What reports and checks print on; none: a printer that keeps its jobs
  // in memory (runs that print nothing, such as benchmarks).
  Printer* printer = nullptr;
};

// The data folder of this program's installation (where the help file is
// installed), found from where the running program lies.
std::string InstalledDataDirectory();

class Program {
 public:
  Program(const Devices& devices, const RunOptions& options);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  FileSystem& fs;
  Clock& clock;
  VideoBuffer& video;
  Display& display;
  Keyboard& keyboard;
  Speaker& speaker;
  RunOptions options;

  Errors errors;
  OpenFiles open_files;
  FileEngine engine;
  ScreenEngine screen;
  FieldEntry fields;
  std::unique_ptr<Help> help;  // F1 in every keyboard wait
  Checkbook cb;
  std::unique_ptr<Printer> memory_printer;  // the printer when Devices names none
  StandardPrinter printer;                  // shared by every report and check run
  Console console;                          // reports to "CON"
  ReportOutput reports;                     // RPT_OPEN, RPT_PRINT, RPT_CLOSE
  // A line for the standard error stream when the run ends, once the
  // terminal is back: what the user can do about the reason it ended
  // (empty: nothing to add).
  std::string exit_advice;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_PROGRAM_H_
