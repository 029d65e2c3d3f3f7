#ifndef BRAMBLE_ERRORSTATE_HALT_REPORT_H_
#define BRAMBLE_ERRORSTATE_HALT_REPORT_H_

// The report of a fatal error: what the halt window shows and what is
// appended to the dump file.
//
// Report text (lines end in CR LF):
//   <run time name> <version> <date mm/dd/yy> <time h:mm AM|PM>
//   <context>
//   ERROR CODE:<code> <message>
//   DOS ERROR :<dos error> <dos message>

#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "errorstate/open_files.h"

namespace bramble {

inline constexpr const char* kRunTimeName = "Bramblestock Run Time";
inline constexpr const char* kRunTimeVersion = "1.0";
// The dump file, in the current directory; appended to, never truncated.
inline constexpr const char* kDumpFileName = "BRAMBLE.DMP";

struct HaltFacts {
  int code = 0;
  std::string context;
  IoError dos;
  std::string stored_text;  // the message of code 999
  DateTime when;
};

// The four-line report.
std::string HaltReportText(const HaltFacts& facts);

// The help topic the halt window offers for a code, blank padded to 8:
// the code itself, "999" for DOS codes other than 2, 3, 4, 5, 8 and 15, and
// "1000" for codes from 68 up other than 999.
std::string HaltHelpTopic(int code);

// The DOS part of the report: the number and its message.
void HaltDosPart(int code, const IoError& dos, int* number, std::string* message);

// The list of open files and the machine, as appended after the report.
std::string DumpAppendix(const OpenFiles& open_files, const IoError& dos);

// Appends text to the dump file in the current directory (created when
// missing). Returns a DOS error number.
int AppendToDump(FileSystem& fs, const std::string& text);

}  // namespace bramble

#endif  // BRAMBLE_ERRORSTATE_HALT_REPORT_H_
