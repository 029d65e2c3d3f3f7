#ifndef BRAMBLE_APP_TRANSACTION_SAVE_H_
#define BRAMBLE_APP_TRANSACTION_SAVE_H_

// The save of a check, withdrawal or deposit: the transaction added,
// changed or deleted, and its bank account's balance and next check
// number kept with it, as one logged update (the journal ZEPHTEMP).
//
// Invariants:
//  1. The final balance is computed, in whole cents, before anything is
//     written, from the bank account and the transaction as they are on
//     file; a balance that SYS:BALANCE cannot hold (beyond 99,999.99 either
//     way) is refused and nothing is written, so that a change (its old
//     amount undone, its new one applied) never wraps on the way.
//  2. The transaction and the bank account are written between
//     LOGOUT(ZEPHTEMP) and LOGOUT(): a stop at any write is undone by the
//     next start's ROLLBACK, so the balance always equals the opening
//     balance plus the signed sum of the account's transactions.
//  3. A write that fails inside the update halts the program (the halt
//     lets go of the files and keeps the journal): nothing half done is
//     ever committed.
//  4. Only a withdrawal whose check number is all digits moves the next
//     check number: on an add that uses the next number it goes one up, on
//     the deletion of the check just below it one down. "DEP", "AUTO" and
//     other texts never move it.
//
// Buffers: the transaction's record buffer holds the transaction as it is
// to be written (for a deletion, the one to delete); the bank account's
// buffer names the bank account (SYS:ACCOUNT_NO). Afterwards the
// transaction's buffer holds the transaction as written (for an add the
// new record is the file's current record) and the bank account's buffer
// the account as written. A refused save leaves both buffers as they
// were.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/checkbook.h"

namespace bramble {

// The largest balance SYS:BALANCE holds, in cents (5 digits and 2 decimals).
inline constexpr int64_t kLargestBalanceCents = 9999999;

enum class SaveResult : uint8_t {
  kSaved,
  kBalanceOutOfRange,  // refused: the balance would not fit; nothing written
  kNoBankAccount,      // refused: the bank account is not on file; nothing written
  kNoTransaction,      // refused: the transaction to change or delete is not on file
};

// action: 1 add, 2 change, 3 delete (as ACTION); record: the record number
// of the transaction to change or delete (not used for an add). On an add
// WORK_DATE becomes the transaction's date.
SaveResult SaveTransaction(Checkbook& cb, int32_t action, int32_t record);

// New transactions of one bank account with the payees they name, added
// together as one logged update (a bank statement taken in). Each record
// is a whole record image of its file.
struct TransactionBatch {
  std::vector<std::vector<uint8_t>> payees;        // ZEPHPAY.DAT records, added first
  std::vector<std::vector<uint8_t>> transactions;  // ZEPHTRAN.DAT records, in the order added
};

// What a batch leaves in its bank account.
struct BatchOutcome {
  int64_t balance_cents = 0;
  int32_t next_check_no = 0;
};

// The batch's outcome from the bank account on file (the bank account's
// buffer names it; it holds the account as on file afterwards), by the
// rules above: the final balance must fit, and the next check number
// moves on past each added withdrawal that carries it, the batch's check
// numbers taken in ascending order (as if entered one after another by
// number, so that 1003, 1001, 1002 with 1001 next leave 1004). Writes
// nothing. kSaved, kNoBankAccount or kBalanceOutOfRange.
SaveResult PlanTransactions(Checkbook& cb, const TransactionBatch& batch, BatchOutcome* outcome);

// Plans the batch and, when it may be saved, writes it as one logged
// update: the payees, the transactions (each given the bank account's
// number, as the entry form gives it), then the bank account. A refused
// batch writes nothing; a write that fails halts as the single save does.
SaveResult AddTransactions(Checkbook& cb, const TransactionBatch& batch, BatchOutcome* outcome);

// The message a refused save shows on the form's message line.
std::string_view SaveRefusal(SaveResult result);

// The value of a check number that is all digits (blanks around it
// allowed); false for "DEP", "AUTO", blanks and any other text.
bool CheckNumberValue(std::string_view check_no, int32_t* value);

// The check number a new withdrawal is offered: the next check number as
// text, or nothing (empty) when it has more digits than TRA:CHECK_NO
// holds, so that a number cut to four places is never offered.
std::string OfferedCheckNumber(int32_t next_check_no);

// Closes the files at the program's end. An update still under way (the
// end came from a window inside a save: a device error, a signal) is not
// committed: the files are let go of as after a halt, and the next start
// rolls it back.
void CloseFilesAtEnd(FileEngine& engine);

}  // namespace bramble

#endif  // BRAMBLE_APP_TRANSACTION_SAVE_H_
