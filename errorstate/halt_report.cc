/*
 * Turns the facts of a fatal error into the text that is shown and kept. HaltReportText builds the
 * report and takes its DOS line from HaltDosPart, DumpAppendix adds the open files and the
 * machine, and AppendToDump puts the joined text at the end of the dump file. Nothing is
 * remembered between calls.
 */
#include "errorstate/halt_report.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

#include "errorstate/error_table.h"

namespace bramble {

void HaltDosPart(int code, const IoError& dos, int* number, std::string* message) {
  // Tested first, so that a sharing violation is named even when the halt code is itself 5.
  if (dos.dos == dos::kAccessDenied && dos.extended == dos::kSharingViolation) {
    *number = dos::kSharingViolation;
    *message = "SHARING VIOLATION";
  } else if (dos.dos == code) {
    *number = 0;
    message->clear();
  } else {
    *number = dos.dos;
    // Table numbers from 19 up are run-time errors, so DOS error 21 must not borrow a table text
    // and gives "UNKNOWN DOS ERROR".
    const char* text = dos.dos < 19 ? ErrorTableText(dos.dos) : nullptr;
    *message = dos.dos == 0 ? "" : (text ? text : "UNKNOWN DOS ERROR");
  }
}

std::string HaltHelpTopic(int code) {
  std::string topic;
  if (code >= 1 && code <= 18 && code != 2 && code != 3 && code != 4 && code != 5 && code != 8 && code != 15)
    topic = "999";
  else if (code >= 68 && code != 999)
    topic = "1000";
  else
    topic = std::to_string(code);
  topic.resize(8, ' ');
  return topic;
}

std::string HaltReportText(const HaltFacts& f) {
  char date[16], time[16];
  // Two-digit years: the year of the century, so 2026 shows as 26.
  std::snprintf(date, sizeof date, "%2u/%02u/%02u", static_cast<unsigned>(f.when.month),
                static_cast<unsigned>(f.when.day), static_cast<unsigned>(f.when.year % 100));
  // Hours 0 and 12 both leave 0 and show as 12; hour 14 shows as 2.
  int hour12 = f.when.hour % 12 == 0 ? 12 : f.when.hour % 12;
  std::snprintf(time, sizeof time, "%2d:%02d %s", hour12, f.when.minute, f.when.hour < 12 ? "AM" : "PM");
  int dos_number = 0;
  std::string dos_message;
  HaltDosPart(f.code, f.dos, &dos_number, &dos_message);
  std::string message(HaltMessage(f.code, f.stored_text));
  std::string out;
  out += std::string(kRunTimeName) + " " + kRunTimeVersion + " " + date + " " + time + "\r\n";
  out += f.context + "\r\n";
  out += "ERROR CODE:" + std::to_string(f.code) + " " + message + "\r\n";
  out += "DOS ERROR :" + std::to_string(dos_number) + " " + dos_message + "\r\n";
  return out;
}

std::string DumpAppendix(const OpenFiles& open_files, const IoError& dos) {
  std::string out = "OPEN FILES:\r\n";
  if (open_files.entries().empty()) out += "  (none)\r\n";
  for (const auto& e : open_files.entries()) {
    char line[64];
    // The fixed part takes 26 characters for handles of up to five digits; the path is added
    // outside the buffer, so its length does not matter.
    std::snprintf(line, sizeof line, "  %5d  %-16s ", e.handle, OpenFileKindName(e.kind));
    out += line + e.path + "\r\n";
  }
  struct utsname u;
  if (uname(&u) == 0)
    out += std::string("MACHINE   : ") + u.machine + " " + u.sysname + " " + u.release + "\r\n";
  if (dos.sys_errno != 0) out += std::string("SYSTEM    : ") + std::strerror(dos.sys_errno) + "\r\n";
  out += "\r\n";
  return out;
}

int AppendToDump(FileSystem& fs, const std::string& text) {
  std::unique_ptr<File> f;
  int rc = fs.Exists(kDumpFileName) ? fs.Open(kDumpFileName, Access::kReadWrite, Share::kDenyWrite, &f)
                                    : fs.Create(kDumpFileName, Share::kDenyWrite, &f);
  if (rc != 0) return rc;
  // Writing at the present size keeps earlier reports. The first call that fails ends the work and
  // its error is returned.
  uint64_t end = 0;
  if ((rc = f->Size(&end)) != 0) return rc;
  if ((rc = f->WriteAt(end, text.data(), text.size())) != 0) return rc;
  return f->Commit();
}

}  // namespace bramble
