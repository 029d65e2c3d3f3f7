#ifndef BRAMBLE_APP_PRINT_CHECKS_H_
#define BRAMBLE_APP_PRINT_CHECKS_H_

// PRINT_CHECKS: prints the check of the transaction in the TRA buffer (the
// register reads the highlighted one before it calls this) on the
// standard printer, and the check of every other transaction with the
// same account, cancel flag, date and check number, in key order, each
// on its own check form of 21 lines (continuous forms follow each other).
// A form holds the check number, the date (JAN  5,1991), the payee and
// the amount with asterisks (****123.45), the amount in words, the
// payee's name and address for a window envelope (no empty line inside
// the block) and the comment on the memo line. One run of checks is one
// print job; nothing is written to the files.
//
// Ctrl+Esc while printing stops after the check being printed: the job
// is handed to the printer as it stands (without the closing carriage
// returns); any other key is dropped.
//
// The TRA buffer is left holding the last transaction read, and the
// file's order is TRA:CHECK_NO_KEY: the caller reads its own place again.

#include "app/program.h"

namespace bramble {

void PRINT_CHECKS(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_PRINT_CHECKS_H_
