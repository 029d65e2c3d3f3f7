#ifndef BRAMBLE_RUNTIME_REPORT_FILE_CHECK_H_
#define BRAMBLE_RUNTIME_REPORT_FILE_CHECK_H_

// Output names of reports, and the check a name passes before a report
// may write a file under it.
//
// An output name (trailing blanks aside) is read as:
//   ""          the standard printer
//   "*" name    no page footer at the close; the rest is read as below
//   "+" name    append to the file (leading blanks after the '+' dropped)
//   CON         the console (the screen)
//   PRN, LPT1, LPT2, LPT3   the standard printer
//   any other   a file name
// Device names are recognised in any letter case, with or without a
// trailing ':'.
//
// A report must never write one of the program's own files: a report
// named ZEPHTRAN.K01 would destroy a key file, one named ZEPHTEMP would
// make every later save and start take it for an interrupted update. In
// the data directory (reached through any path: "./", "..", symbolic
// links, any letter case) these are refused:
//   ZEPH*.DAT, ZEPH*.K?? and ZEPH*.N?? (key files and rebuilt key files),
//   ZEPH*.LOG (before-images), ZEPH*.T00 and ZEPH*.KTP (pack and rebuild
//   work files), ZEPHTEMP (the transaction log), TALMORE.HLP (the help
//   file), BRAMBLE.DMP (the halt reports).
// So is any file the run time has open (OpenFiles).

#include <string>
#include <string_view>

#include "errorstate/open_files.h"
#include "platform/file_system.h"

namespace bramble {

struct OutputName {
  enum class Device { kFile, kPrinter, kConsole };
  Device device = Device::kPrinter;
  bool final_footer = true;  // false after a leading '*'
  bool append = false;       // a leading '+'
  std::string file;          // the file name (kFile only)
};

// Reads an output name (rules above).
OutputName ParseOutputName(std::string_view name);

// True when the base name (no directory) is one of the program's file
// names, in any letter case.
bool IsProgramFileName(std::string_view base);

struct ReportFileStatus {
  enum class Kind {
    kNew,           // no such file: a report creates it
    kExists,        // a file the report may replace (or append to)
    kDevice,        // the name is the printer or the console
    kProgramFile,   // refused: a file of the program
    kOpenFile,      // refused: a file the program has open
    kCannotCreate,  // the file cannot be created or written; reason says why
  };
  Kind kind = Kind::kNew;
  std::string path;    // the absolute path the name leads to
  std::string reason;  // why it is refused or cannot be written, in words
  int dos = 0;         // kCannotCreate: the DOS error number
  bool refused() const { return kind == Kind::kProgramFile || kind == Kind::kOpenFile || kind == Kind::kCannotCreate; }
};

// Checks an output name before a report is written to it. data_dir is the
// directory of the data files ("" for the current directory). A name that
// exists is opened for writing (and closed) to see that it can be; a new
// name is created and removed again, so that the answer is the system's
// own (a missing directory, no permission, a read-only medium).
ReportFileStatus CheckReportFile(FileSystem& fs, const OpenFiles& open_files, std::string_view name,
                                 const std::string& data_dir);

// The system's reason for a failure, in words ("Permission denied"); the
// error table's text when the failure has no errno (a test file system).
std::string FailureReason(const IoError& io);

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_REPORT_FILE_CHECK_H_
