#ifndef BRAMBLE_APP_UTIL_DELETE_H_
#define BRAMBLE_APP_UTIL_DELETE_H_

// The deletion of old transactions, the second item of the utilities
// menu: a window over the menu asks for the bank account (the list of
// bank accounts opens when the number typed is not on file) and the last
// date to delete, then waits at "Enter to DELETE; Esc to Abort". Enter
// (or Ctrl+Enter) there runs the deletion (app/purge_run.h) and the
// message line shows each of its phases; the procedure then returns with
// ACTION 0. Nothing else starts it: Ctrl+Enter in an earlier field checks
// the fields up to the date and brings the cursor to the confirmation.
//
// Refused with a beep, the cursor staying in the field: a date that is no
// date (a blank one too), and any key but Enter or Ctrl+Enter at the
// confirmation. A prior balance too large for a transaction's amount
// (beyond 99,999.99 either way) deletes nothing: "PRIOR BALANCE TOO
// LARGE", and the cursor goes back to the date. Esc backs out field by
// field and leaves from the account field; Ctrl+Esc leaves at once.
//
// The window: 11 x 40 in 0x4F, a double frame with a divider under the
// title "File Maintenance", the message line on row 5, "Account Number:"
// and "Last Date:" in 0x47, help topic HLP_FORM; placed next to the menu
// item. Fields: 1 a position marker, 2 the account number (SYS:ACCOUNT_NO),
// 3 the date (END_DATE, mm/dd/yy), 4 the confirmation (a pause field),
// 5 a position marker where the deletion runs.

#include "app/program.h"

namespace bramble {

void UTIL_DELETE(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_UTIL_DELETE_H_
