#ifndef BRAMBLE_APP_LOOKUP_LISTS_H_
#define BRAMBLE_APP_LOOKUP_LISTS_H_

// The lists of the four lookup files (see list_engine.h):
//
//   LIST_BACCNTS  bank accounts in list order: bank, account number
//   LIST_PAYEES   payees by name, with a locator; added payees numbered
//   LIST_ACCNTS   spending accounts by name, with a locator; numbered
//   LIST_STDT     standard transactions, deposits first, each value in the
//                 order added: D/W, payee, account, amount
//
// The lookup menu calls the first three; the transaction form calls the
// standard transactions' list to start from one.

#include "app/program.h"

namespace bramble {

void LIST_BACCNTS(Program& p);
void LIST_PAYEES(Program& p);
void LIST_ACCNTS(Program& p);
void LIST_STDT(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_LOOKUP_LISTS_H_
