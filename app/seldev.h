#ifndef BRAMBLE_APP_SELDEV_H_
#define BRAMBLE_APP_SELDEV_H_

// SELDEV: where a report goes. A window asks "Output Report to:" with the
// choices Printer, Screen and File (the line above them describes the one
// under the highlight); the answer is left in REPORT_DEVICE: "LPT1", "CON",
// or the file name typed after "Enter file name:" (upper case, at most 30
// characters). The window cannot be left without a choice; Esc goes back
// to the choices.
//
// A file name is refused, with a window that says why, and the cursor goes
// back to the name for correction, when
//   - it has the extension DAT (the three characters after its first '.'):
//     "File extenstion '.DAT'" "is NOT allowed.";
//   - it leads to one of the program's own files (data, key, log, help and
//     dump files, in the data directory by any path or letter case), or to
//     a file the program has open;
//   - the file cannot be created or written: the system's reason is shown
//     (a missing directory, no permission, a read-only medium).
// A name of an existing file asks "Replace File? (Y/N):" (preset N); any
// answer but Y goes back to the name. A name that begins with '+' adds to
// the end of the file, so an existing one is not asked about.

#include "app/program.h"

namespace bramble {

void SELDEV(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_SELDEV_H_
