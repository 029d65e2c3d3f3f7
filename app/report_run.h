#ifndef BRAMBLE_APP_REPORT_RUN_H_
#define BRAMBLE_APP_REPORT_RUN_H_

// The transaction reports: one procedure, run on a ReportKind that says
// which selection window it asks in and which transactions it prints.
//
// A report asks its selection (leaving that window with Esc keeps what
// it holds), then the device (SELDEV), then "Ready to Print..." (Esc
// there: nothing is printed). It reads the selected bank account's
// transactions in date order and prints one line for each that passes
// its filter, the total of the printed amounts (a deposit counts plus,
// anything else minus; kept in exact cents), and the page footer. On the
// printer or into a file, a window shows the records on file and how
// many were reviewed and printed; on the screen ("CON") the report
// scrolls on a blank screen. "Press any key to continue." waits before
// the last page is ended.
//
// While it prints, a key pauses it until a further key; Esc or Ctrl+Esc
// end it with "Aborted; press any key." (the page is still ended with its
// form feed). A file that cannot be written after all is told with the
// system's reason, and nothing is printed.

#include "app/list_engine.h"
#include "app/program.h"
#include "data/checkbook_files.h"

namespace bramble {

struct ReportKind {
  Procedure selection;  // the window that asks what to report
  // Printed only when this field of the transaction equals the selection
  // (none: every transaction of the account) ...
  Field TraRecord::*match = nullptr;
  Field SharedVariables::*selected = nullptr;
  // ... and, when dated, BEGIN_DATE <= TRA:DATE <= END_DATE.
  bool dated = false;
};

void RunReport(Program& p, const ReportKind& kind);

}  // namespace bramble

#endif  // BRAMBLE_APP_REPORT_RUN_H_
