#include "app/purge_run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/checkbook_files.h"
#include "data/date_time.h"
#include "screen/picture.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

constexpr int64_t kLargestCents = 9999999;  // TRA:AMOUNT: 5 digits before the point, 2 after
constexpr Picture kDatePicture = Pic("@d1");
constexpr size_t kAccountWidth = 10;        // TRA:ACCOUNT_NO, at the start of the record

// Which of the 65,536 values of a SHORT field some record names.
class NumberSet {
 public:
  void Add(int32_t n) { named_[Index(n)] = true; }
  bool Has(int32_t n) const { return named_[Index(n)]; }

 private:
  static size_t Index(int32_t n) { return static_cast<uint16_t>(static_cast<int16_t>(n)); }
  std::vector<bool> named_ = std::vector<bool>(65536, false);
};

// The transaction in the file's buffer as the run looks at it.
class TransactionView {
 public:
  TransactionView(DataFile& tran, std::string_view account, int32_t cut_off)
      : record_(tran.record()), t_(tran.record()), cut_off_(cut_off) {
    account_.assign(account.substr(0, kAccountWidth));
    account_.resize(kAccountWidth, ' ');
  }
  // Of the bank account and dated on or before the cut-off.
  bool Old() const {
    return std::memcmp(record_, account_.data(), kAccountWidth) == 0 && t_.DATE.Long() <= cut_off_;
  }
  // +TRA:AMOUNT for a deposit, -TRA:AMOUNT for anything else, in cents.
  int64_t SignedCents() const {
    const int64_t cents = std::llround(t_.AMOUNT.Real() * 100.0);  // the exact decimal
    return t_.DEP_WITH.Text() == "D" ? cents : -cents;
  }
  const TraRecord& fields() const { return t_; }
  const std::string& account() const { return account_; }

 private:
  const uint8_t* record_;
  TraRecord t_;
  std::string account_;
  int32_t cut_off_;
};

// What one reading of the transactions finds before anything is written.
struct Survey {
  int64_t prior_cents = 0;
  NumberSet payees, accounts;  // named by the transactions that stay
};

Survey SurveyTransactions(FileEngine& e, DataFile& tran, const TransactionView& t) {
  Survey s;
  e.FindRecord(tran, [&] {
    if (t.Old()) {
      s.prior_cents += t.SignedCents();
    } else {
      s.payees.Add(t.fields().PAYEE_NO.Long());
      s.accounts.Add(t.fields().ACCNT_NO.Long());
    }
    return false;
  });
  return s;
}

// After a DELETE or ADD inside a logged update: a failure halts, leaving
// the journal for the next start to undo what the update wrote so far.
void RequireDone(FileEngine& e, DataFile& f, const char* operation) {
  if (int rc = e.ERRORCODE(); rc != 0) e.Fatal(f, rc, operation);
}

// The number of the record called `name`; a record of that name is added,
// numbered one above the highest number (1 in an empty file) and above
// `floor`, when there is none.
struct NamedRecord {
  DataFile& file;
  Key& by_name;
  Key& by_number;
  Field name;
  Field number;
};

int32_t NumberOf(FileEngine& e, const NamedRecord& r, const char* name, int32_t floor, bool* added) {
  r.name = name;
  e.GET(r.file, r.by_name);
  if (e.ERRORCODE() == 0) return r.number.Long();
  e.SET(r.by_number);
  e.PREVIOUS(r.file);
  const int32_t next = std::max(e.ERRORCODE() == 0 ? r.number.Long() + 1 : 1, floor + 1);
  e.CLEAR(r.file);
  r.number = next;
  r.name = name;
  e.ADD(r.file);
  RequireDone(e, r.file, "ERROR IN ADD");
  *added = true;
  return r.number.Long();
}

// Deletes, in record order and in one logged update, every record whose
// number field no transaction names.
int32_t DeleteUnnamed(FileEngine& e, DataFile& f, const Field& number, const NumberSet& named,
                      const std::string& log_name) {
  int32_t deleted = 0;
  e.LOGOUT(log_name);
  e.SET(f);
  while (!e.Eof(f)) {
    e.NEXT(f);
    if (e.ERRORCODE() != 0) break;
    if (named.Has(number.Long())) continue;
    e.DELETE(f);
    RequireDone(e, f, "ERROR IN DELETE");
    ++deleted;
  }
  e.LOGOUT();
  return deleted;
}

}  // namespace

PurgeOutcome PurgeOldTransactions(PurgeFiles files, std::string_view account, int32_t cut_off,
                                  const PurgeShow& show, PurgeReport* report) {
  PurgeReport local;
  PurgeReport& r = report != nullptr ? *report : local;
  r = PurgeReport{};
  int year = 0, month = 0, day = 0;
  if (!SplitDayNumber(cut_off, &year, &month, &day)) return PurgeOutcome::kNotADate;
  auto announce = [&](const char* message) {
    if (show) show(message);
  };
  FileEngine& e = files.engine;
  DataFile& tran = files.tran;
  const TransactionView t(tran, account, cut_off);

  announce(kPurgeDeleting);
  Survey s = SurveyTransactions(e, tran, t);
  if (std::llabs(s.prior_cents) > kLargestCents) return PurgeOutcome::kPriorBalanceTooLarge;

  // The old transactions out and the prior balance in, as one update.
  e.LOGOUT(files.log_name);
  e.STREAM(tran);
  e.SET(tran);
  while (!e.Eof(tran)) {
    e.NEXT(tran);
    if (e.ERRORCODE() != 0) break;
    if (!t.Old()) continue;
    const int64_t cents = t.SignedCents();
    e.DELETE(tran);
    RequireDone(e, tran, "ERROR IN DELETE");
    r.prior_cents += cents;
    ++r.deleted;
  }
  e.FLUSH(tran);

  PayRecord pay(files.pay.record());
  AcnRecord acn(files.acn.record());
  const NamedRecord payees{files.pay, files.pay.key(key_no::kPayPayee), files.pay.key(key_no::kPayPayeeNo),
                           pay.PAYEE, pay.PAYEE_NO};
  const NamedRecord accounts{files.acn, files.acn.key(key_no::kAcnAccount), files.acn.key(key_no::kAcnAccntNo),
                             acn.ACCOUNT, acn.ACCOUNT_NO};
  int32_t std_payees = 0, std_accounts = 0;  // the highest numbers standard transactions name
  if (files.stdt != nullptr) {
    StdRecord st(files.stdt->record());
    const std::vector<uint8_t> kept(files.stdt->record(), files.stdt->record() + files.stdt->record_length());
    e.FindRecord(*files.stdt, [&] {
      std_payees = std::max(std_payees, st.PAYEE_NO.Long());
      std_accounts = std::max(std_accounts, st.ACCNT_NO.Long());
      return false;
    });
    std::copy(kept.begin(), kept.end(), files.stdt->record());
  }
  const int32_t payee_no = NumberOf(e, payees, "Deposit", std_payees, &r.payee_added);
  const int32_t accnt_no = NumberOf(e, accounts, "Prior Balance", std_accounts, &r.account_added);
  e.CLEAR(tran);
  const TraRecord& prior = t.fields();
  prior.ACCOUNT_NO = t.account();
  prior.DATE = cut_off;
  prior.DEP_WITH = "D";
  prior.CHECK_NO = "DEP";
  prior.CANCEL = "Y";
  prior.PAYEE_NO = payee_no;
  prior.AMOUNT = static_cast<double>(r.prior_cents) / 100.0;
  prior.ACCNT_NO = accnt_no;
  prior.COMMENT = "Beginning Balance as of " + FormatPicture(Value::Long(cut_off), kDatePicture);
  e.ADD(tran);
  RequireDone(e, tran, "ERROR IN ADD");
  e.LOGOUT();

  announce(kPurgePackingTransactions);
  e.UNCACHE(tran.key(key_no::kTraDate));
  e.UNCACHE(tran);
  e.UNCACHE(tran.key(key_no::kTraCheckNo));
  e.PACK(tran);

  // Judged after the prior balance was added: its payee and spending
  // account stay.
  s.payees.Add(payee_no);
  s.accounts.Add(accnt_no);
  announce(kPurgeDeletingPayees);
  r.payees_deleted = DeleteUnnamed(e, files.pay, pay.PAYEE_NO, s.payees, files.log_name);
  announce(kPurgePackingPayees);
  e.PACK(files.pay);
  announce(kPurgeDeletingAccounts);
  r.accounts_deleted = DeleteUnnamed(e, files.acn, acn.ACCOUNT_NO, s.accounts, files.log_name);
  announce(kPurgePackingAccounts);
  e.PACK(files.acn);

  // The caches as start-up sets them up.
  e.CACHE(tran.key(key_no::kTraDate), 1);
  e.CACHE(tran);
  e.CACHE(tran.key(key_no::kTraCheckNo), 1);
  return PurgeOutcome::kDone;
}

}  // namespace bramble
