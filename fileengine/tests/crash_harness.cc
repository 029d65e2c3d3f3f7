/*
 * Builds a checkbook in a fake file system, drives logged saves, changes and deletions on it, and
 * reduces the result to byte images and account totals that can be compared. Except in the data
 * setup, which creates its own files, Start has to come before any update or read, because it
 * opens the files and rolls back what an earlier run left. The updates and ReadAccount work
 * through the same record buffers of the run, so none may count on what another left there. Setup
 * and account reads abort on an error, while the updates return a code.
 */
#include "fileengine/tests/crash_harness.h"

#include <cstdio>
#include <cmath>
#include <cstdlib>

#include "app/transaction_save.h"
#include "app/purge_run.h"

namespace bramble {
namespace {

constexpr char kDir[] = "/data/";

std::string Trimmed(const Field& f) {
  std::string s = f.Text();
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// Data setup must not fail; a failure is a fault of the test itself.
void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "crash harness: %s failed\n", what);
    std::abort();
  }
}

}  // namespace

DiskImage Snapshot(FakeFileSystem& fs) {
  DiskImage image;
  for (const std::string& path : fs.AllFiles()) {
    // A second slash after the prefix means a file in a subdirectory, which is skipped;
    // "/data/ZEPHTRAN.DAT" is kept under the name "ZEPHTRAN.DAT".
    if (path.rfind(kDir, 0) != 0 || path.find('/', sizeof kDir - 1) != std::string::npos) continue;
    image[path.substr(sizeof kDir - 1)] = fs.Contents(path);
  }
  return image;
}

// Files already in fs that the image does not name stay there, so an exact copy of the image needs
// a fresh file system.
void Load(FakeFileSystem& fs, DiskImage image) {
  for (auto& [name, bytes] : image) fs.SetContents(kDir + name, std::move(bytes));
}

std::string Differences(const DiskImage& want, const DiskImage& got) {
  std::string out;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      out += " " + name + " (missing)";
    } else if (it->second != bytes) {
      // When one file is a prefix of the other, the scan ends at the shorter length: 3 bytes
      // wanted and 5 found with the same start give a first difference at 3.
      size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      out += " " + name + " (" + std::to_string(it->second.size()) + " bytes, want " +
             std::to_string(bytes.size()) + ", first difference at " + std::to_string(at) + ")";
    }
  }
  for (const auto& [name, bytes] : got)
    if (!want.count(name)) out += " " + name + " (left over)";
  return out;
}

CheckbookRun::CheckbookRun(FileSystem& fs, HaltHandler* halt, const std::string& dir)
    : engine(fs, clock, errors, open_files),
      book(engine, !dir.empty() && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir),
      sys(book.SYS_FILE),
      tran(book.TRA_FILE),
      pay(book.PAY_FILE),
      acn(book.ACN_FILE) {
  if (halt) errors.set_halt_handler(halt);
}

// The rollback runs last because it needs the data files open. Its ERRORCODE is returned too, so a
// result other than 0 need not come from an OPEN.
int CheckbookRun::Start() {
  for (DataFile* f : {&sys, &tran, &pay, &acn})
    if (int rc = engine.OPEN(*f); rc != 0) return rc;
  engine.CACHE(book.TRA_DATE_KEY, 1);
  engine.CACHE(tran);
  engine.CACHE(book.TRA_CHECK_NO_KEY, 1);
  engine.ROLLBACK(book.log_path);
  return engine.ERRORCODE();
}

int CheckbookRun::Save(const Entry& e) {
  book.SYS.ACCOUNT_NO = e.account;
  // The bank account is read first because a blank check number is filled from its NEXT_CHK_NO.
  // "DEP" and "AUTO" are not blank and go through unchanged.
  engine.GET(sys, book.SYS_ACCOUNT_KEY);
  if (int rc = engine.ERRORCODE(); rc != 0) return rc;
  TraRecord& t = book.TRA;
  engine.CLEAR(tran);
  t.ACCOUNT_NO = e.account;
  t.DATE = e.date;
  t.DEP_WITH = e.dep_with;
  t.CANCEL = "N";
  t.CHECK_NO = e.check_no.empty() ? OfferedCheckNumber(book.SYS.NEXT_CHK_NO.Long()) : e.check_no;
  t.PAYEE_NO = e.payee_no;
  t.AMOUNT = e.amount;
  t.ACCNT_NO = e.accnt_no;
  t.COMMENT = e.comment;
  return SaveTransaction(book, 1, 0) == SaveResult::kSaved ? 0 : err::kRecordNotFound;
}

int CheckbookRun::Change(int32_t record, const std::string& dep_with, double amount) {
  engine.GET(tran, record);
  if (int rc = engine.ERRORCODE(); rc != 0) return rc;
  // The save works on the bank account in the SYS buffer, so the account is taken from the
  // transaction just read. A change to "W" leaves the old check number in place.
  book.SYS.ACCOUNT_NO = book.TRA.ACCOUNT_NO.Get();
  book.TRA.DEP_WITH = dep_with;
  book.TRA.AMOUNT = amount;
  if (dep_with == "D") book.TRA.CHECK_NO = "DEP";
  return SaveTransaction(book, 2, record) == SaveResult::kSaved ? 0 : err::kRecordNotFound;
}

int CheckbookRun::Delete(int32_t record) {
  engine.GET(tran, record);
  if (int rc = engine.ERRORCODE(); rc != 0) return rc;
  book.SYS.ACCOUNT_NO = book.TRA.ACCOUNT_NO.Get();
  return SaveTransaction(book, 3, record) == SaveResult::kSaved ? 0 : err::kRecordNotFound;
}

AccountState ReadAccount(CheckbookRun& run, const std::string& account) {
  FileEngine& engine = run.engine;
  Checkbook& b = run.book;
  AccountState a;
  b.SYS.ACCOUNT_NO = account;
  engine.GET(run.sys, b.SYS_ACCOUNT_KEY);
  Require(engine.ERRORCODE() == 0, "GET of the bank account");
  // Rounding to whole cents lets balance and sum be compared exactly, without the small errors of
  // adding doubles.
  a.balance_cents = std::llround(b.SYS.BALANCE.Real() * 100);
  a.next_check_no = b.SYS.NEXT_CHK_NO.Long();
  engine.CLEAR(run.tran);
  b.TRA.ACCOUNT_NO = account;
  // The cleared date makes the key position start ahead of the account's first transaction; the
  // loop then ends at the first record of another account or at an error such as the end of the
  // file.
  engine.SET(b.TRA_DATE_KEY, b.TRA_DATE_KEY);
  for (;;) {
    engine.NEXT(run.tran);
    if (engine.ERRORCODE() != 0 || Trimmed(b.TRA.ACCOUNT_NO) != account) break;
    const int64_t cents = std::llround(b.TRA.AMOUNT.Real() * 100);
    const bool withdrawal = b.TRA.DEP_WITH.Text() == "W";
    a.signed_sum_cents += withdrawal ? -cents : cents;
    int32_t check = 0;
    if (withdrawal && CheckNumberValue(b.TRA.CHECK_NO.Text(), &check) && check > a.highest_check) a.highest_check = check;
    ++a.transactions;
  }
  return a;
}

int CheckbookRun::DeleteOld(const std::string& account, int32_t cut_off, int* deleted) {
  PurgeReport report;
  const PurgeOutcome outcome =
      PurgeOldTransactions({engine, tran, pay, acn, book.log_path}, account, cut_off, nullptr, &report);
  *deleted = report.deleted;
  return outcome == PurgeOutcome::kDone ? 0 : -1;
}

DiskImage MakeCheckbook(int transactions, int old) {
  FakeFileSystem fs;
  DiskImage image;
  {
    CheckbookRun cb(fs, nullptr);
    for (DataFile* f : {&cb.sys, &cb.tran, &cb.pay, &cb.acn}) Require(cb.engine.CREATE(*f) == 0, "CREATE");
    FileEngine& engine = cb.engine;

    const char* payees[] = {"Grocer", "Landlord", "Utility Co", "Garage", "Pharmacy"};
    PayRecord p(cb.pay.record());
    for (int i = 0; i < 5; ++i) {
      engine.CLEAR(cb.pay);
      p.PAYEE_NO = i + 1;
      p.PAYEE = payees[i];
      engine.ADD(cb.pay);
      Require(engine.ERRORCODE() == 0, "ADD payee");
    }
    const char* accounts[] = {"Food", "Rent", "Heat", "Car"};
    AcnRecord a(cb.acn.record());
    for (int i = 0; i < 4; ++i) {
      engine.CLEAR(cb.acn);
      a.ACCOUNT_NO = i + 1;
      a.ACCOUNT = accounts[i];
      engine.ADD(cb.acn);
      Require(engine.ERRORCODE() == 0, "ADD account");
    }

    // Account 1001 holds the old transactions and a third of the rest.
    const char* banks[] = {"1001", "2002", "3003"};
    // With 520 transactions and none old the counts are 173, 173 and 174; with 420 and 300 old
    // they are 340, 40 and 40. The last account takes the remainder, and old must not exceed
    // transactions.
    const int first = old + (transactions - old) / 3;
    const int second = (transactions - first) / 2;
    const int counts[] = {first, second, transactions - first - second};
    TraRecord t(cb.tran.record());
    SysRecord s(cb.sys.record());
    for (int b = 0; b < 3; ++b) {
      double balance = 0;
      // An account without checks would get 1000 as its next number.
      int highest_check = 999;
      for (int i = 0; i < counts[b]; ++i) {
        engine.CLEAR(cb.tran);
        const bool deposit = i % 5 == 4;
        // With 300 old transactions, account 1001 runs from day 69701 to 70000 and goes on at
        // 70001; the other accounts start at 70001.
        const int32_t date = b == 0 && i < old ? kCutOff - old + 1 + i : kCutOff + 1 + i - (b == 0 ? old : 0);
        t.ACCOUNT_NO = banks[b];
        t.DATE = date;
        t.DEP_WITH = deposit ? "D" : "W";
        t.CHECK_NO = deposit ? "DEP" : std::to_string(1000 + i);
        t.CANCEL = i % 3 == 0 ? "Y" : "N";
        t.PAYEE_NO = 1 + i % 5;
        t.AMOUNT = 10 + (i % 37) * 1.25;
        t.ACCNT_NO = 1 + i % 4;
        t.COMMENT = "entry " + std::to_string(i);
        balance += deposit ? t.AMOUNT.Real() : -t.AMOUNT.Real();
        if (!deposit) highest_check = 1000 + i;
        engine.ADD(cb.tran);
        Require(engine.ERRORCODE() == 0, "ADD transaction");
      }
      engine.CLEAR(cb.sys);
      s.ACCOUNT_NO = banks[b];
      s.BANK = std::string("Bank ") + banks[b];
      s.BALANCE = balance;
      s.NEXT_CHK_NO = highest_check + 1;
      s.ORDER_LIST = b + 1;
      engine.ADD(cb.sys);
      Require(engine.ERRORCODE() == 0, "ADD bank account");
    }
    cb.Close();
  }
  // The image is taken once the run is closed and gone, so it shows a checkbook at rest.
  return Snapshot(fs);
}

// The entry depends on n alone, so a separate process or a replay makes the same saves. Save 1 is
// a check of 7.50 with a blank number, save 3 has "AUTO", and save 4 is a deposit; at 24 both
// rules match and the deposit wins.
Entry NthSave(int n) {
  Entry e;
  e.account = n % 2 ? "1001" : "2002";
  e.date = kCutOff + 5000 + n;
  const bool deposit = n % 4 == 0;
  e.dep_with = deposit ? "D" : "W";
  e.check_no = deposit ? "DEP" : (n % 7 == 3 ? "AUTO" : "");
  e.payee_no = 1 + n % 5;
  e.amount = 5 + (n % 11) * 2.5;
  e.accnt_no = 1 + n % 4;
  e.comment = "save " + std::to_string(n);
  return e;
}

}  // namespace bramble
