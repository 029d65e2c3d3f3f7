#ifndef BRAMBLE_APP_SELECTION_WINDOWS_H_
#define BRAMBLE_APP_SELECTION_WINDOWS_H_

// The selection windows of the transaction reports: a small window next
// to the chosen menu item (colour 0x4F, a double frame, the title above a
// divider) that asks what to report:
//
//   SEL_ACCOUNT  the bank account
//   SEL_PAYEE    the bank account, the payee, the beginning and ending date
//   SEL_DATES    the bank account, the beginning and ending date
//   SEL_ACCNT    the bank account, the spending account, the dates
//
// The answers are left where the report reads them: the account number in
// TRA:ACCOUNT_NO, the payee's number in SEL_PAYEE_NO, the spending
// account's in SEL_ACCNT_NO, the dates in BEGIN_DATE and END_DATE. An
// account, payee or spending account that is not on file opens its list
// to choose from; Esc there leaves the cursor on the name (the account
// number stays as typed). A zero date beeps and is asked again. Leaving
// the last field sets ACTION to 0; Esc on the first field and Ctrl+Esc
// leave as things are (the report still runs on what was chosen).
// Ctrl+Enter completes the rest of the window.
//
// Each window is a SelectionKind, a declaration of its size, title and
// fields, run by one engine.

#include "app/program.h"

namespace bramble {

void SEL_ACCOUNT(Program& p);
void SEL_PAYEE(Program& p);
void SEL_DATES(Program& p);
void SEL_ACCNT(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_SELECTION_WINDOWS_H_
