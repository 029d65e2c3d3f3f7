#ifndef BRAMBLE_APP_LIST_TRA_PAY_H_
#define BRAMBLE_APP_LIST_TRA_PAY_H_

// LIST_TRA_PAY (main menu: "List Transactions for One Payee"): the
// transactions of one payee in one bank account, by date and check
// number, 13 to a page, with their net total on row 24, over the paging
// view (paging_view.h) with a sorted in-memory table as its rows
// (table_rows.h).
//
// The user types the bank account number and the payee's name (names not
// on file open the bank-account or the payee list to choose from); the
// list starts at its first page. Ins adds a transaction (one for another
// payee is stored but not listed), Enter changes one (it leaves the list
// when its payee or account changes), Del deletes one, through ADD_TRANS;
// the total follows, to the cent. Called with ACTION 4 (a lookup), Enter
// returns the transaction under the bar with ACTION 0.

#include "app/program.h"

namespace bramble {

void LIST_TRA_PAY(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_LIST_TRA_PAY_H_
