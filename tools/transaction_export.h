#ifndef BRAMBLE_TOOLS_TRANSACTION_EXPORT_H_
#define BRAMBLE_TOOLS_TRANSACTION_EXPORT_H_

// `bramblestock-db export`: the transactions of a checkbook as CSV or as
// a plain-text accounting journal, in register order (bank account, date,
// check number), read from the files in one pass (the journal in two),
// holding no more than the payee and spending-account names in memory.
//
// CSV (RFC 4180, UTF-8, CRLF line ends): a header row, then one row per
// transaction: bank account, date (YYYY-MM-DD), check number, type (W or
// D), payee, spending account, amount (withdrawals below 0), cleared (the
// cancel flag, Y or N), comment.
//
// Journal: the declarations of the commodity and of every account used,
// then for each bank account an opening-balance entry dated the day before
// its first transaction exported (its stored balance less the signed sum
// of its transactions from that one on, so that the journal's balance of
// the account is the stored balance, or with --to the balance at that
// date), then one entry per transaction:
//
//   2024-02-05 * (1003) City Power & Light  ; Electric bill
//       assets:bank:1001-22        -84.37
//       expenses:Utilities          84.37
//
// '*' marks a cleared transaction, the check number is the code in
// parentheses, the payee the description and the comment a note; a
// withdrawal goes to expenses:<spending account>, anything else comes
// from income:<spending account> ("unassigned" when the transaction names
// no spending account on file). Account names never hold ':' or ';' of
// their own (each becomes '-') nor two blanks in a row; in a payee's name
// a ';' becomes ','.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "fileengine/file_engine.h"

namespace bramble {

enum class ExportFormat { kCsv, kJournal };

struct ExportOptions {
  std::string account;  // UTF-8; empty for every bank account
  int32_t from = 0;     // first date (day number); 0 from the first
  int32_t to = 0;       // last date; 0 up to the last
  ExportFormat format = ExportFormat::kCsv;
};

// Takes the exported text piece by piece; false when it could not be
// written (the sink has said why).
using TextSink = std::function<bool(std::string_view)>;

// Exports the checkbook in dir. Messages go to out. Returns the exit code:
// 0 done; 1 refused (the files are in use or an interrupted update is
// left, a file is missing, the bank account is not on file) or the text
// could not be written.
int ExportTransactions(FileEngine& engine, const std::string& dir, const ExportOptions& options,
                       const TextSink& sink, std::ostream& out);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_TRANSACTION_EXPORT_H_
