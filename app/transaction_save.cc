/*
 * Works out an account's new balance and next check number and writes them together with the
 * transactions they come from. The single save and the batch take the same path: read the account
 * on file, refuse a balance that will not fit, then write everything between LOGOUT(path) and
 * LOGOUT(). Refusals are returned only before that first LOGOUT; after it a failed write goes to
 * Require. The code works through the shared record buffers in Checkbook, so the transaction's
 * buffer is copied aside before other records are loaded into it.
 */
#include "app/transaction_save.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bramble {
namespace {

// Rounds rather than truncates: 19.99 * 100.0 comes out just below 1999 in a double, and cutting
// it off would lose a cent.
int64_t Cents(const Field& amount) { return std::llround(amount.Real() * 100.0); }

// A transaction's effect on its account's balance, in cents: a withdrawal
// takes its amount off, anything else adds it.
int64_t Effect(const std::string& dep_with, int64_t amount_cents) {
  return dep_with == "W" ? -amount_cents : amount_cents;
}

std::string TypeOf(const Field& dep_with) { return dep_with.Text(); }

// The check number of a withdrawal, when it is all digits.
bool CheckOf(const TraRecord& t, int32_t* value) {
  return TypeOf(t.DEP_WITH) == "W" && CheckNumberValue(t.CHECK_NO.Text(), value);
}

void Require(FileEngine& e, DataFile& file, const char* operation) {
  if (int code = e.ERRORCODE(); code != 0) e.Fatal(file, code, operation);
}

bool BalanceFits(int64_t cents) { return cents <= kLargestBalanceCents && cents >= -kLargestBalanceCents; }

// The next check number after adding withdrawals with these check
// numbers: each one that is the next number moves it one on, taken in
// ascending order.
int32_t NextAfterAdds(int32_t next, std::vector<int32_t> checks) {
  // Sorting lets one pass suffice. With 1001 next, the checks 1001, 1001, 1002 give 1003, the
  // repeated 1001 no longer matching; 1001 and 1003 give 1002, as the gap stops the count.
  std::sort(checks.begin(), checks.end());
  for (int32_t check : checks)
    if (check == next) ++next;
  return next;
}

}  // namespace

bool CheckNumberValue(std::string_view check_no, int32_t* value) {
  const size_t first = check_no.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const size_t last = check_no.find_last_not_of(' ');
  int32_t v = 0;
  for (size_t i = first; i <= last; ++i) {
    const char c = check_no[i];
    // v is tested before it is multiplied, so it cannot pass 999999 or overflow. Leading zeros are
    // harmless: "0001001" gives 1001. A blank between digits fails here, and on failure *value is
    // left as it was.
    if (c < '0' || c > '9' || v > 99999) return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

std::string OfferedCheckNumber(int32_t next_check_no) {
  std::string text = std::to_string(next_check_no);
  // 9999 is offered, 10000 is not; the sign test is needed because -5 would pass on length alone.
  return next_check_no >= 0 && text.size() <= 4 ? text : std::string();
}

std::string_view SaveRefusal(SaveResult result) {
  switch (result) {
    case SaveResult::kSaved: return "";
    case SaveResult::kBalanceOutOfRange: return "BALANCE BEYOND 99,999.99";
    case SaveResult::kNoBankAccount: return "BANK ACCOUNT NOT ON FILE";
    case SaveResult::kNoTransaction: return "TRANSACTION NOT ON FILE";
  }
  return "";
}

SaveResult SaveTransaction(Checkbook& cb, int32_t action, int32_t record) {
  FileEngine& e = cb.engine;
  DataFile& tran = cb.TRA_FILE;
  DataFile& sys = cb.SYS_FILE;
  const std::vector<uint8_t> given(tran.record(), tran.record() + tran.record_length());
  const std::vector<uint8_t> account_given(sys.record(), sys.record() + sys.record_length());
  // Restores both buffers, which the GETs below overwrite. For use only before LOGOUT, while
  // nothing has been written.
  auto refuse = [&](SaveResult r) {
    std::copy(given.begin(), given.end(), tran.record());
    std::copy(account_given.begin(), account_given.end(), sys.record());
    return r;
  };

  // The transaction as it is on file (a change or deletion undoes its
  // effect) becomes the current record, then the one to write is put back.
  int64_t balance_change = 0;
  int32_t check = 0;
  bool old_check = false;
  if (action == 2 || action == 3) {
    e.GET(tran, record);
    if (e.ERRORCODE() != 0) return refuse(SaveResult::kNoTransaction);
    // The old effect is undone here and the new one applied below: changing a withdrawal from
    // 50.00 to 80.00 gives +5000 - 8000 = -3000 cents.
    balance_change -= Effect(TypeOf(cb.TRA.DEP_WITH), Cents(cb.TRA.AMOUNT));
    old_check = CheckOf(cb.TRA, &check);
    std::copy(given.begin(), given.end(), tran.record());
  }
  if (action == 1 || action == 2) balance_change += Effect(TypeOf(cb.TRA.DEP_WITH), Cents(cb.TRA.AMOUNT));

  // The bank account as it is on file.
  e.GET(sys, cb.SYS_ACCOUNT_KEY);
  if (e.ERRORCODE() != 0) return refuse(SaveResult::kNoBankAccount);
  const int64_t balance = Cents(cb.SYS.BALANCE) + balance_change;
  if (!BalanceFits(balance)) return refuse(SaveResult::kBalanceOutOfRange);
  // A change leaves the next number alone, even when it alters the check number.
  int32_t next = cb.SYS.NEXT_CHK_NO.Long();
  if (action == 1 && CheckOf(cb.TRA, &check)) next = NextAfterAdds(next, {check});
  // With 1005 next, deleting check 1004 brings it back to 1004; deleting 1002 leaves it at 1005.
  if (action == 3 && old_check && check == next - 1) --next;

  e.LOGOUT(cb.log_path);
  switch (action) {
    case 1:
      e.ADD(tran);
      Require(e, tran, "ERROR IN ADD");
      cb.WORK_DATE = cb.TRA.DATE.Long();
      break;
    case 2:
      e.PUT(tran);
      Require(e, tran, "ERROR IN PUT");
      break;
    default:
      e.DELETE(tran);
      Require(e, tran, "ERROR IN DELETE");
      break;
  }
  // SYS still holds the account as read above, so only these two fields differ from the file when
  // it is written.
  cb.SYS.BALANCE = Value::Decimal(static_cast<double>(balance) / 100.0);
  cb.SYS.NEXT_CHK_NO = next;
  e.PUT(sys);
  Require(e, sys, "ERROR IN PUT");
  e.LOGOUT();
  return SaveResult::kSaved;
}

SaveResult PlanTransactions(Checkbook& cb, const TransactionBatch& batch, BatchOutcome* outcome) {
  FileEngine& e = cb.engine;
  DataFile& tran = cb.TRA_FILE;
  const std::vector<uint8_t> given(tran.record(), tran.record() + tran.record_length());
  int64_t balance_change = 0;
  std::vector<int32_t> checks;
  for (const std::vector<uint8_t>& record : batch.transactions) {
    // Each image is decoded by loading it into the file's own buffer, so it must not be longer
    // than that record.
    std::copy(record.begin(), record.end(), tran.record());
    balance_change += Effect(TypeOf(cb.TRA.DEP_WITH), Cents(cb.TRA.AMOUNT));
    if (int32_t check = 0; CheckOf(cb.TRA, &check)) checks.push_back(check);
  }
  std::copy(given.begin(), given.end(), tran.record());
  e.GET(cb.SYS_FILE, cb.SYS_ACCOUNT_KEY);
  if (e.ERRORCODE() != 0) return SaveResult::kNoBankAccount;
  const int64_t balance = Cents(cb.SYS.BALANCE) + balance_change;
  // Only the end balance counts: from 99,000.00, a deposit of 2,000.00 and a withdrawal of
  // 1,500.00 pass at 99,500.00. *outcome is set only on success.
  if (!BalanceFits(balance)) return SaveResult::kBalanceOutOfRange;
  *outcome = {balance, NextAfterAdds(cb.SYS.NEXT_CHK_NO.Long(), std::move(checks))};
  return SaveResult::kSaved;
}

SaveResult AddTransactions(Checkbook& cb, const TransactionBatch& batch, BatchOutcome* outcome) {
  // Planning also leaves the account on file in the SYS buffer, which the steps below read, update
  // and write.
  if (SaveResult r = PlanTransactions(cb, batch, outcome); r != SaveResult::kSaved) return r;
  FileEngine& e = cb.engine;
  const Value account = cb.SYS.ACCOUNT_NO.Get();
  e.LOGOUT(cb.log_path);
  // A batch changes the same key nodes and headers again and again: in
  // stream mode each goes out once, when it is flushed, still inside the
  // logged update.
  e.STREAM(cb.PAY_FILE);
  e.STREAM(cb.TRA_FILE);
  for (const std::vector<uint8_t>& record : batch.payees) {
    std::copy(record.begin(), record.end(), cb.PAY_FILE.record());
    e.ADD(cb.PAY_FILE);
    Require(e, cb.PAY_FILE, "ERROR IN ADD");
  }
  for (const std::vector<uint8_t>& record : batch.transactions) {
    std::copy(record.begin(), record.end(), cb.TRA_FILE.record());
    // Set after the copy, which would otherwise overwrite it with the image's own account number.
    cb.TRA.ACCOUNT_NO = account;
    e.ADD(cb.TRA_FILE);
    Require(e, cb.TRA_FILE, "ERROR IN ADD");
  }
  e.FLUSH(cb.PAY_FILE);
  e.FLUSH(cb.TRA_FILE);
  cb.SYS.BALANCE = Value::Decimal(static_cast<double>(outcome->balance_cents) / 100.0);
  cb.SYS.NEXT_CHK_NO = outcome->next_check_no;
  e.PUT(cb.SYS_FILE);
  Require(e, cb.SYS_FILE, "ERROR IN PUT");
  e.LOGOUT();
  return SaveResult::kSaved;
}

void CloseFilesAtEnd(FileEngine& engine) {
  if (engine.transaction_active()) engine.CloseAfterHalt();
  else engine.CloseAll();
}

}  // namespace bramble
