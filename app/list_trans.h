#ifndef BRAMBLE_APP_LIST_TRANS_H_
#define BRAMBLE_APP_LIST_TRANS_H_

// LIST_TRANS, the register (main menu: "Enter/Change Checks and
// Deposits"): the transactions of one bank account in date and
// check-number order, 15 to a page, with the account's bank and balance,
// over the paging view (paging_view.h) with a rank range of TRA:DATE_KEY
// as its rows (rank_rows.h).
//
// The user types the bank account number (a number not on file opens the
// list of bank accounts to choose from); the register opens on its last
// page with the bar on the newest transaction. An account without
// transactions opens the entry form for its first one at once; leaving
// that form without adding goes back to the account number. Ins adds,
// Enter changes, Del deletes a transaction through ADD_TRANS; afterwards
// the page is filled again around the transaction (a changed date moves
// it to its new place, with the bar on it; after a deletion the page
// starts where the deleted one stood, and deleting the last one asks for
// a new first transaction). F2 prints checks.

#include "app/program.h"

namespace bramble {

void LIST_TRANS(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_LIST_TRANS_H_
