#ifndef BRAMBLE_APP_TRANSACTION_FORM_H_
#define BRAMBLE_APP_TRANSACTION_FORM_H_

// ADD_TRANS: the form in which a check, another withdrawal or a deposit
// of the register's bank account is entered, changed or deleted (ACTION
// 1, 2, 3), over the form engine (form_engine.h).
//
//   (D)eposit/(W)ithdrawal   W or D; choosing D makes the check number
//                            "DEP" and the payee the one named Deposit
//                            (when there is one)
//   Canceled?                N or Y
//   Date                     a valid date
//   Check No                 left blank it becomes "AUTO"
//   Payee, Account           by name: a name not on file opens the payee
//                            or spending-account list to choose from;
//                            Esc there puts the cursor back in the field
//   Amount, Comment
//
// A new transaction starts as a withdrawal, not cancelled, dated
// WORK_DATE, with the next check number (none past 9999: the message line
// says so and the user types one). F2 while adding starts from a standard
// transaction (LIST_STDT): its type, payee, amount, spending account and
// comment, the cursor on Canceled?. Deleting asks for Enter.
//
// Leaving the last field (or Ctrl+Enter) saves through SaveTransaction
// (transaction_save.h): the balance and the next check number are kept
// with the transaction in one logged update. A balance that would not fit
// is refused with a message, the form staying open. ACTION comes back 0
// after the save, unchanged when the user left without one.
//
// Buffers: the transaction's buffer holds the transaction (blank for an
// add), the bank account's buffer the register's account, whose number
// the transaction takes. The lists and forms the form calls may read
// other transactions; the form gets its own back whole after each call.

#include "app/program.h"

namespace bramble {

void ADD_TRANS(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_TRANSACTION_FORM_H_
