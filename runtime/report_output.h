#ifndef BRAMBLE_RUNTIME_REPORT_OUTPUT_H_
#define BRAMBLE_RUNTIME_REPORT_OUTPUT_H_

// Report output: the statements that open a report, print its details
// with paging, and close it (RPT_OPEN, RPT_PRINT, RPT_CLOSE).
//
// Opening: the output name (runtime/report_file_check.h) chooses the
// standard printer, the console or a file; a file is created (emptied when
// it exists) or, with '+', appended to, and entered in the open-files list.
// Then the line number becomes 1, the page number 0, and the first page
// header is printed.
//
// Paging, with L the page length, B the body lines printed on the page:
//   page header  page number + 1; line number 1; the header's image;
//                line number 1 + the header's lines; B = 0
//   page footer  n = L - B (0 without paging or when B >= L); line number
//                + n; a CR and n LFs (down to the bottom of the page); the
//                footer's image; line number + the footer's lines
//   body detail  when L > 0 and B + its lines > L: the page footer (unless
//                the page is already over its length) and a page header,
//                stopping there if either write failed; then its image;
//                line number and B + its lines
// A page that holds no body line yet is not broken: a detail longer than
// the page goes on the page it starts (an empty page before it would help
// nothing).
// Printing the report's header or footer detail itself runs those steps.
// A free-standing detail or a text goes to the standard printer, even
// while a report is open to a file.
//
// Closing: the page footer (not for a name that began with '*'), the
// output let go of (the printer's job ends, a file is closed and leaves
// the open-files list), the report marked closed.
//
// Errors: every statement clears ERRORCODE first; a failed write sets the
// DOS error (the report goes on). RPT_OPEN also fails with
//   5  the name is one of the program's own files
//   51 the file is already open in the program
//   the DOS error of a file that cannot be created or opened;
// the report then stays closed and open_failure() says why in words, so
// that the caller can tell the user. Only with set_fallback_to_printer
// (for callers that can tell no one) does such a report go to the
// standard printer instead, the error code still set. Printing a detail of
// a report that is not open sets 6 (no output to write to).

#include <string>
#include <string_view>

#include "errorstate/errors.h"
#include "errorstate/open_files.h"
#include "platform/file_system.h"
#include "runtime/console_output.h"
#include "runtime/report_detail.h"
#include "runtime/standard_printer.h"

namespace bramble {

class ReportOutput {
 public:
  // Everything given must outlive this object. data_dir: the directory of
  // the program's data files ("" for the current directory).
  ReportOutput(FileSystem& fs, Errors& errors, OpenFiles& open_files, StandardPrinter& printer,
               Console& console, std::string data_dir = "");
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  void RPT_OPEN(Report& report);
  void RPT_PRINT(ReportDetail& detail);
  void RPT_PRINT(std::string_view text);
  void RPT_CLOSE(Report& report);

  // Why the last RPT_OPEN could not open its output ("" when it could).
  const std::string& open_failure() const { return open_failure_; }
  void set_fallback_to_printer(bool on) { fallback_ = on; }

  // A report still open when it goes out of scope (a procedure that left
  // early): its output is let go of without a footer.
  void Abandon(Report& report);

 private:
  bool OpenOutput(Report& report);
  bool OpenFailed(Report& report, int code, std::string why);
  int Emit(Report& report, std::string_view bytes);
  int PageHeader(Report& report);
  int PageFooter(Report& report);
  void Release(Report& report);

  FileSystem& fs_;
  Errors& errors_;
  OpenFiles& open_files_;
  StandardPrinter& printer_;
  Console& console_;
  std::string data_dir_;
  std::string open_failure_;
  bool fallback_ = false;
};

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_REPORT_OUTPUT_H_
