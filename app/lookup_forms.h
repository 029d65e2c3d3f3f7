#ifndef BRAMBLE_APP_LOOKUP_FORMS_H_
#define BRAMBLE_APP_LOOKUP_FORMS_H_

// The update forms of the four lookup files (see form_engine.h):
//
//   ADD_BACCNTS  bank accounts: account number (unique; not changed once
//                the account exists), bank, next check number, balance,
//                list order (unique). In use while it has transactions.
//   ADD_PAYEES   payees: name (unique), two address lines, city, state,
//                zip. In use while a transaction names it.
//   ADD_ACCNTS   spending accounts: name (unique). In use while a
//                transaction names it.
//   ADD_STDT     standard transactions: deposit or withdrawal, payee and
//                spending account (by name, looked up in their lists when
//                the name is not on file), amount, comment.
//
// Payees and spending accounts that only standard transactions use may be
// deleted.

#include "app/program.h"

namespace bramble {

void ADD_BACCNTS(Program& p);
void ADD_PAYEES(Program& p);
void ADD_ACCNTS(Program& p);
void ADD_STDT(Program& p);

// The names of the standard transaction's payee and spending account (by
// their numbers) into the payee and account buffers, blank when not on
// file.
void ReadStandardNames(Program& p);

// Whether a transaction names the payee (number) or the spending account.
bool PayeeInUse(Program& p, int32_t payee_no);
bool SpendingAccountInUse(Program& p, int32_t accnt_no);

}  // namespace bramble

#endif  // BRAMBLE_APP_LOOKUP_FORMS_H_
