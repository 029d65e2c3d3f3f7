#include "fileengine/tests/crash_harness.h"

#include <cstdio>
#include <cstdlib>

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
    if (path.rfind(kDir, 0) != 0 || path.find('/', sizeof kDir - 1) != std::string::npos) continue;
    image[path.substr(sizeof kDir - 1)] = fs.Contents(path);
  }
  return image;
}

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

Checkbook::Checkbook(FileSystem& fs, HaltHandler* halt, std::string dir)
    : Checkbook(fs, halt, dir, dir.empty() || dir.back() == '/' ? "" : "/") {}

Checkbook::Checkbook(FileSystem& fs, HaltHandler* halt, const std::string& dir, const char* slash)
    : engine(fs, clock, errors, open_files),
      sys(kZephSys, dir + slash + std::string(kZephSys.name)),
      tran(kZephTran, dir + slash + std::string(kZephTran.name)),
      pay(kZephPay, dir + slash + std::string(kZephPay.name)),
      acn(kZephAcnt, dir + slash + std::string(kZephAcnt.name)),
      log_(dir + slash + kLogName) {
  if (halt) errors.set_halt_handler(halt);
}

int Checkbook::Start() {
  for (DataFile* f : {&sys, &tran, &pay, &acn})
    if (int rc = engine.OPEN(*f); rc != 0) return rc;
  engine.CACHE(tran.key(key_no::kTraDate), 1);
  engine.CACHE(tran);
  engine.CACHE(tran.key(key_no::kTraCheckNo), 1);
  engine.ROLLBACK(log_);
  return engine.ERRORCODE();
}

int Checkbook::Save(const Entry& e) {
  SysRecord s(sys.record());
  s.ACCOUNT_NO = e.account;
  engine.GET(sys, sys.key(key_no::kSysAccount));
  if (int rc = engine.ERRORCODE(); rc != 0) return rc;

  TraRecord t(tran.record());
  engine.CLEAR(tran);
  t.ACCOUNT_NO = e.account;
  t.DATE = e.date;
  t.DEP_WITH = e.dep_with;
  t.CANCEL = "N";
  // A blank check number takes the next one, as the form offers it.
  t.CHECK_NO = e.check_no.empty() ? std::to_string(s.NEXT_CHK_NO.Long()) : e.check_no;
  t.PAYEE_NO = e.payee_no;
  t.AMOUNT = e.amount;
  t.ACCNT_NO = e.accnt_no;
  t.COMMENT = e.comment;

  engine.LOGOUT(log_);
  if (e.dep_with == "W")
    s.BALANCE = s.BALANCE.Real() - t.AMOUNT.Real();
  else
    s.BALANCE = s.BALANCE.Real() + t.AMOUNT.Real();
  if (Trimmed(t.CHECK_NO) == std::to_string(s.NEXT_CHK_NO.Long())) s.NEXT_CHK_NO = s.NEXT_CHK_NO.Long() + 1;
  engine.ADD(tran);
  if (int rc = engine.ERRORCODE(); rc != 0) return rc;
  engine.PUT(sys);
  if (int rc = engine.ERRORCODE(); rc != 0) return rc;
  engine.LOGOUT();
  return 0;
}

int Checkbook::DeleteOld(const std::string& account, int32_t cut_off, int* deleted) {
  PurgeReport report;
  const PurgeOutcome outcome = PurgeOldTransactions({engine, tran, pay, acn, log_}, account, cut_off, nullptr, &report);
  *deleted = report.deleted;
  return outcome == PurgeOutcome::kDone ? 0 : -1;
}

DiskImage MakeCheckbook(int transactions, int old) {
  FakeFileSystem fs;
  DiskImage image;
  {
    Checkbook cb(fs, nullptr);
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
    const int first = old + (transactions - old) / 3;
    const int second = (transactions - first) / 2;
    const int counts[] = {first, second, transactions - first - second};
    TraRecord t(cb.tran.record());
    SysRecord s(cb.sys.record());
    for (int b = 0; b < 3; ++b) {
      double balance = 0;
      for (int i = 0; i < counts[b]; ++i) {
        engine.CLEAR(cb.tran);
        const bool deposit = i % 5 == 4;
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
        engine.ADD(cb.tran);
        Require(engine.ERRORCODE() == 0, "ADD transaction");
      }
      engine.CLEAR(cb.sys);
      s.ACCOUNT_NO = banks[b];
      s.BANK = std::string("Bank ") + banks[b];
      s.BALANCE = balance;
      s.NEXT_CHK_NO = 1000 + counts[b];
      s.ORDER_LIST = b + 1;
      engine.ADD(cb.sys);
      Require(engine.ERRORCODE() == 0, "ADD bank account");
    }
    cb.Close();
  }
  return Snapshot(fs);
}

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
