#ifndef BRAMBLE_APP_CANCEL_CHECKS_H_
#define BRAMBLE_APP_CANCEL_CHECKS_H_

// CANCEL_CKS: the small window over the list of outstanding checks that
// marks the transaction in the buffer (the transaction file's current
// record) as cleared by the bank, or says why nothing can be done. ACTION
// says which:
//
//   1  "No Transactions; Press ESC."     the list is empty
//   2  "Enter to Cancel; ESC to Abort."  Enter (or Ctrl+Enter) cancels
//   3  "Cannot Delete; Press ESC."       Del on the list
//
// With 1 and 3 every key but Esc and Ctrl+Esc beeps and nothing is
// written; with 2 Esc leaves without a change and any key but Enter
// beeps. A cancel returns with ACTION 0 and the transaction as written in
// the buffer; otherwise ACTION comes back unchanged.
//
// The window (7 x 36, colour 0x1F, a double frame) has no place of its
// own: it opens below the bar of the list.

#include <cstdint>

#include "app/program.h"

namespace bramble {

void CANCEL_CKS(Program& p);

// The cancel's one write: transaction `record` as it is on file, with
// TRA:CANCEL "Y" and nothing else changed (the balance stays as it is),
// rewritten as a logged update (ZEPHTEMP). TRA:CANCEL is part of
// TRA:CHECK_NO_KEY, so the rewrite moves a key entry; a stop at any of its
// writes is undone by the next start. A write that fails halts the
// program (the journal is kept for the next start). False, with nothing
// written, when the record cannot be read; afterwards the buffer holds the
// transaction as written, the file's current record.
bool CancelTransaction(Checkbook& cb, int32_t record);

}  // namespace bramble

#endif  // BRAMBLE_APP_CANCEL_CHECKS_H_
