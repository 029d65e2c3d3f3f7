#ifndef BRAMBLE_TOOLS_STATEMENT_IMPORT_H_
#define BRAMBLE_TOOLS_STATEMENT_IMPORT_H_

// `bramblestock-db import`: a bank statement's lines taken into one bank
// account's register.
//
// Each line becomes a transaction of the account, marked cleared (the bank
// has it): money out a withdrawal with the line's check number (a number
// of more than four digits goes into the comment, the transaction being
// AUTO), or "AUTO" without one; money in a deposit ("DEP"). The payee is
// the one whose name is the line's description (letter case aside), or a
// new payee with the next number the payee list would give; the spending
// account comes from the first rule that matches the description, else 0;
// the comment is the line's memo.
//
// A line is skipped, and listed with the reason, when
//   - its amount is 0.00;
//   - the statement has the same line before it: the same bank id (OFX
//     FITID), or, unless both carry bank ids and they differ, the same
//     date, amount and check number (or, without a check number, the same
//     date, amount and payee);
//   - a transaction of the account on file has its date, amount and check
//     number (without one: date, amount and payee), and no earlier line
//     was matched with that transaction: a statement that lists two equal
//     lines as separate ones finds two transactions, so that importing the
//     same statement again, or one that overlaps it, adds only what is new.
//
// Everything is saved as one logged update through AddTransactions
// (app/transaction_save.h): the new payees, the transactions, the bank
// account's balance and next check number, or nothing. An amount beyond
// 99,999.99, a balance that would not fit, too many payees for their
// numbers, or a rule that names a spending account not on file refuse the
// whole import before anything is written.

#include <ostream>
#include <string>
#include <vector>

#include "fileengine/file_engine.h"
#include "tools/import_rules.h"
#include "tools/statement.h"

namespace bramble {

struct ImportOptions {
  std::string account;  // UTF-8: the bank account's number
  bool dry_run = false; // say what would be done, write nothing
};

// Imports the statement into the checkbook in dir. Writes one line per
// statement line (added, or skipped with the reason), then the totals and
// the account's balance. Returns the exit code: 0 when transactions were
// added (or, in a dry run, would be); 1 when none could be, or the import
// was refused (the files are in use or an interrupted update is left, the
// bank account is not on file, a reason above).
int ImportStatement(FileEngine& engine, const std::string& dir, const ImportOptions& options,
                    const Statement& statement, const std::vector<ImportRule>& rules, std::ostream& out);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_STATEMENT_IMPORT_H_
