#ifndef BRAMBLE_APP_PURGE_RUN_H_
#define BRAMBLE_APP_PURGE_RUN_H_

// The deletion of old transactions: every transaction of one bank account
// dated on or before a cut-off date leaves ZEPHTRAN.DAT, and their signed
// sum (deposits "D" plus, everything else minus) is carried forward as one
// cancelled deposit dated on the cut-off date, the prior balance:
//
//   TRA:ACCOUNT_NO  the bank account      TRA:CHECK_NO  "DEP"
//   TRA:DATE        the cut-off date      TRA:CANCEL    "Y"
//   TRA:DEP_WITH    "D"                   TRA:AMOUNT    the sum (negative when
//   TRA:PAYEE_NO    the payee "Deposit"                 withdrawals were more)
//   TRA:ACCNT_NO    the spending account "Prior Balance"
//   TRA:COMMENT     "Beginning Balance as of " and the date as mm/dd/yy
//
// The payee and the spending account are added, numbered one above the
// highest number on file (1 in an empty file) and above every number a
// standard transaction names, when no record has that name. The bank account's balance stays as it is: the prior balance
// stands for exactly the amounts removed.
//
// The run, in this order, each phase announced through `show`:
//   "Deleting Old Transactions..."  the transactions are read once (the
//       prior balance, and which payees and spending accounts the kept
//       ones name); then, in one logged update (the journal `log_name`),
//       the old ones are deleted in record order in stream mode and the
//       prior balance added;
//   "Packing Transactions File..."  PACK of ZEPHTRAN.DAT;
//   "Deleting Inactive Payees..."   in one logged update, every payee that
//       no transaction names (standard transactions do not count);
//   "Packing Payees File..."        PACK of ZEPHPAY.DAT;
//   "Deleting Inactive Accounts..." the same for the spending accounts;
//   "Packing Accounts File..."      PACK of ZEPHACNT.DAT;
// and at the end the transaction file and two of its keys are cached
// again as start-up caches them. The inactive records are found from the
// one reading of the transactions, so each phase reads its file once.
//
// Refusals, before anything is written: a cut-off that is no date, and a
// prior balance that TRA:AMOUNT cannot hold (beyond 99,999.99 either way).
// A DELETE or ADD that fails inside a logged update halts the program
// with its error: the journal stays and the next start undoes the update,
// so no amount is ever counted for a transaction that was not deleted.
// A stop at any write leaves files that the next start makes whole: the
// journal undoes an unfinished update, and PACK never lets a half-written
// copy take a file's place (key files it removed are rebuilt at start).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fileengine/data_file.h"
#include "fileengine/file_engine.h"

namespace bramble {

inline constexpr char kPurgeDeleting[] = "Deleting Old Transactions...";
inline constexpr char kPurgePackingTransactions[] = "Packing Transactions File...";
inline constexpr char kPurgeDeletingPayees[] = "Deleting Inactive Payees...";
inline constexpr char kPurgePackingPayees[] = "Packing Payees File...";
inline constexpr char kPurgeDeletingAccounts[] = "Deleting Inactive Accounts...";
inline constexpr char kPurgePackingAccounts[] = "Packing Accounts File...";

// The files of the run, open (ZEPHTRAN.DAT, ZEPHPAY.DAT, ZEPHACNT.DAT),
// and the journal's name.
struct PurgeFiles {
  FileEngine& engine;
  DataFile& tran;
  DataFile& pay;
  DataFile& acn;
  std::string log_name = "ZEPHTEMP";
  // ZEPHSTDT.DAT when open: a payee or spending account that the run adds
  // is numbered above every number a standard transaction still names, so
  // that no standard transaction comes to point at it.
  DataFile* stdt = nullptr;
};

enum class PurgeOutcome : uint8_t {
  kDone,
  kNotADate,           // the cut-off is no day number of a date
  kPriorBalanceTooLarge,
};

// What a run did.
struct PurgeReport {
  int32_t deleted = 0;           // old transactions
  int64_t prior_cents = 0;       // the prior balance in cents
  bool payee_added = false;      // "Deposit" was missing
  bool account_added = false;    // "Prior Balance" was missing
  int32_t payees_deleted = 0;
  int32_t accounts_deleted = 0;
};

using PurgeShow = std::function<void(std::string_view message)>;

// account: SYS:ACCOUNT_NO as stored (compared with TRA:ACCOUNT_NO as text:
// letter case counts, trailing blanks do not); cut_off: a day number.
// show may be empty. The record buffers of the three files are used.
PurgeOutcome PurgeOldTransactions(PurgeFiles files, std::string_view account, int32_t cut_off,
                                  const PurgeShow& show, PurgeReport* report = nullptr);

}  // namespace bramble

#endif  // BRAMBLE_APP_PURGE_RUN_H_
