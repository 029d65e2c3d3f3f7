#ifndef BRAMBLE_APP_LIST_TRA_CAN_H_
#define BRAMBLE_APP_LIST_TRA_CAN_H_

// LIST_TRA_CAN (main menu: "Cancel Outstanding Checks"): the transactions
// of one bank account that the bank has not cleared yet (or those it has),
// by date and check number, 13 to a page, with the sum of their signed
// amounts on row 24, over the paging view (paging_view.h) with a sorted
// in-memory table as its rows (table_rows.h), loaded from
// TRA:CHECK_NO_KEY.
//
// The user types the bank account number (a number not on file opens the
// bank-account list to choose from) and chooses the status, N or Y, which
// loads the list from its first page. Enter on a transaction marks it
// cancelled through CANCEL_CKS (it then leaves the N list, and the list
// shows from the top); Del is refused ("Cannot Delete; Press ESC."); Ins
// adds a transaction through ADD_TRANS, listed when it has the account and
// the status shown. An empty list says "No Transactions; Press ESC.";
// after that the cursor is back on the status, and backing out of the
// account field by any key leaves the list. Balance and other fields of a
// cancelled transaction stay as they were; the total follows to the cent.

#include "app/program.h"

namespace bramble {

void LIST_TRA_CAN(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_LIST_TRA_CAN_H_
