// The deletion of old transactions: 500,000 old transactions of one bank
// account out of 1,000,000 over ten accounts, with 2,000 payees and 200
// spending accounts, against the same done by SQLite.
//
// The engine side is the program's own run (app/purge_run.h) on the four
// data files, after the caches that start-up sets up: the reading of the
// transactions, the deletions and the prior balance in one logged update,
// PACK of the transaction file, the inactive payees and spending accounts
// deleted (each pass one logged update) and their files packed. The SQLite
// side: one transaction (the sum, DELETE of the rows, the payee and the
// spending account of the prior balance, INSERT of it, DELETE of the
// payees and spending accounts no transaction names), then VACUUM.
//
// The data: dates rising over 16 years in the order entered. The first
// bank account holds three fifths of the transactions, the first 500,000
// of them dated on or before the cut-off; their deposits keep pace with
// their checks, so that the prior balance fits its field. The old ones
// name all 2,000 payees and 200 spending accounts, the kept ones only the
// first 1,500 and 150: 500 payees and 50 spending accounts become inactive.

#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "app/purge_run.h"
#include "bench/bench_data.h"
#include "bench/engine_peer.h"
#include "bench/sqlite_peer.h"
#include "bench/suites.h"
#include "data/date_time.h"

namespace bramble::bench {

std::atomic<uint64_t> g_syncs{0};  // see fdatasync() below

namespace {

constexpr size_t kTransactions = 1000000;
constexpr int kPurgeAccounts = 10;
constexpr int32_t kOld = 500000;
constexpr int kPayees = 2000, kKeptPayees = 1500;
constexpr int kSpending = 200, kKeptSpending = 150;

std::string DbPath(const std::string& dir) { return dir + "/checkbook.db"; }

struct PurgeData {
  std::vector<GeneratedTransaction> ts;
  int32_t cut_off = 0;
  int64_t prior_cents = 0;
};

PurgeData Generate() {
  std::mt19937_64 rng(kSeed + 18);
  const int32_t first_day = DayNumber(2010, 1, 1);
  const int32_t days = 16 * 365;
  std::vector<int> next_check(kPurgeAccounts, 1001);
  PurgeData d;
  d.ts.reserve(kTransactions);
  int32_t old = 0;
  for (size_t i = 0; i < kTransactions; ++i) {
    GeneratedTransaction t;
    const int account = i % 5 < 3 ? 0 : 1 + static_cast<int>(rng() % (kPurgeAccounts - 1));
    const bool is_old = account == 0 && old < kOld;
    t.account_no = BankAccountNumber(account);
    t.date = first_day + static_cast<int32_t>(static_cast<uint64_t>(i) * days / kTransactions);
    t.amount_cents = static_cast<int32_t>(100 + rng() % 250000);
    // The old ones: a deposit whenever their sum would go below zero.
    const bool deposit = is_old ? d.prior_cents < t.amount_cents : rng() % 10 == 0;
    if (deposit) {
      t.dep_with = 'D';
      t.check_no = "DEP";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%04d", next_check[static_cast<size_t>(account)]);
      t.check_no = buf;
      next_check[static_cast<size_t>(account)] = next_check[static_cast<size_t>(account)] % 9999 + 1;
    }
    t.cancel = rng() % 4 == 0 ? 'N' : 'Y';
    t.payee_no = static_cast<int16_t>(1 + rng() % (is_old ? kPayees : kKeptPayees));
    t.accnt_no = static_cast<int16_t>(1 + rng() % (is_old ? kSpending : kKeptSpending));
    t.comment = "entry " + std::to_string(i);
    if (is_old) {
      d.prior_cents += deposit ? t.amount_cents : -t.amount_cents;
      d.cut_off = t.date;
      ++old;
    }
    d.ts.push_back(std::move(t));
  }
  // The first account's later transactions on the cut-off day move to the
  // day after, so that exactly kOld are old.
  int32_t seen = 0;
  for (GeneratedTransaction& t : d.ts) {
    if (t.account_no != BankAccountNumber(0)) continue;
    if (++seen > kOld && t.date == d.cut_off) ++t.date;
  }
  return d;
}

// What the run must find, kept beside each fixture: the generated data
// stays out of the measured processes.
struct Expected {
  int32_t cut_off = 0;
  int64_t prior_cents = 0;
};

void WriteExpected(const std::string& dir, const PurgeData& d) {
  std::ofstream(dir + "/expected.txt") << d.cut_off << ' ' << d.prior_cents << '\n';
}

Expected ReadExpected(const std::string& dir) {
  Expected x;
  if (!(std::ifstream(dir + "/expected.txt") >> x.cut_off >> x.prior_cents)) Die("no expected.txt in " + dir);
  return x;
}

// The four files of the run on real files in a directory.
struct PurgeSession {
  explicit PurgeSession(const std::string& dir)
      : s(dir), pay(kZephPay, dir + "/ZEPHPAY.DAT"), acn(kZephAcnt, dir + "/ZEPHACNT.DAT") {}
  void Open() {
    s.Open();
    if (s.engine.OPEN(pay) != 0) s.Check("OPEN ZEPHPAY");
    if (s.engine.OPEN(acn) != 0) s.Check("OPEN ZEPHACNT");
  }
  EngineSession s;
  DataFile pay, acn;
};

void MakeEngineFixture(const RunContext& ctx) {
  PurgeData d = Generate();
  PurgeSession p(ctx.work_dir);
  p.s.Create();
  if (p.s.engine.CREATE(p.pay) != 0) p.s.Check("CREATE ZEPHPAY");
  if (p.s.engine.CREATE(p.acn) != 0) p.s.Check("CREATE ZEPHACNT");
  p.s.AddAll(TransactionRecords(d.ts));
  for (int n = 0; n < kPurgeAccounts; ++n) {
    std::vector<uint8_t> r = BankAccountRecord(n);
    std::memcpy(p.s.sys.record(), r.data(), r.size());
    p.s.engine.ADD(p.s.sys);
    p.s.Check("ADD bank account");
  }
  PayRecord pay(p.pay.record());
  p.s.engine.STREAM(p.pay);
  for (int n = 1; n <= kPayees; ++n) {
    p.s.engine.CLEAR(p.pay);
    pay.PAYEE_NO = n;
    pay.PAYEE = "Payee " + std::to_string(n);
    pay.CITY = "Bramble";
    p.s.engine.ADD(p.pay);
    p.s.Check("ADD payee");
  }
  p.s.engine.FLUSH(p.pay);
  AcnRecord acn(p.acn.record());
  for (int n = 1; n <= kSpending; ++n) {
    p.s.engine.CLEAR(p.acn);
    acn.ACCOUNT_NO = n;
    acn.ACCOUNT = "Account " + std::to_string(n);
    p.s.engine.ADD(p.acn);
    p.s.Check("ADD spending account");
  }
  p.s.engine.CloseAll();
  WriteExpected(ctx.work_dir, d);
}

void MakeSqliteFixture(const RunContext& ctx) {
  PurgeData d = Generate();
  SqlitePeer db(DbPath(ctx.work_dir));
  db.CreateSchema(true);
  db.Exec(
      "CREATE TABLE pay (payee_no INTEGER, payee TEXT COLLATE NOCASE, address1 TEXT, address2 TEXT,"
      " city TEXT, state TEXT, zip TEXT)");
  db.Exec("CREATE UNIQUE INDEX pay_payee_key ON pay(payee)");
  db.Exec("CREATE UNIQUE INDEX pay_payee_no_key ON pay(payee_no)");
  db.Exec("CREATE TABLE acn (account_no INTEGER, account TEXT COLLATE NOCASE)");
  db.Exec("CREATE UNIQUE INDEX acn_account_key ON acn(account)");
  db.Exec("CREATE UNIQUE INDEX acn_accnt_no_key ON acn(account_no)");
  db.InsertAll(d.ts);
  db.Exec("BEGIN");
  Statement bank(db.db(), "INSERT INTO sys VALUES (?1, 'First Bank of Bramble', 100000, 1001, ?2)");
  for (int n = 0; n < kPurgeAccounts; ++n) {
    const std::string account = BankAccountNumber(n);
    sqlite3_bind_text(bank.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(bank.get(), 2, n + 1);
    bank.Step();
    bank.Reset();
  }
  Statement payee(db.db(), "INSERT INTO pay VALUES (?1, 'Payee ' || ?1, '', '', 'Bramble', '', '')");
  for (int n = 1; n <= kPayees; ++n) {
    sqlite3_bind_int(payee.get(), 1, n);
    payee.Step();
    payee.Reset();
  }
  Statement spending(db.db(), "INSERT INTO acn VALUES (?1, 'Account ' || ?1)");
  for (int n = 1; n <= kSpending; ++n) {
    sqlite3_bind_int(spending.get(), 1, n);
    spending.Step();
    spending.Reset();
  }
  db.Exec("COMMIT");
  WriteExpected(ctx.work_dir, d);
}

// The seconds between two announced phases of the run.
struct Phases {
  Stopwatch watch;
  std::map<std::string, double> at;
  void Note(std::string_view message) { at[std::string(message)] = watch.Seconds(); }
  double Between(const char* from, const char* to) const { return at.at(to) - at.at(from); }
};

Measurement EnginePurge(const RunContext& ctx) {
  CopyFiles(ctx.Fixture("purge_engine_1m"), ctx.work_dir);
  const Expected d = ReadExpected(ctx.work_dir);
  PurgeSession p(ctx.work_dir);
  p.Open();
  FileEngine& e = p.s.engine;
  // The caches of start-up.
  e.CACHE(p.s.date_key(), 1);
  e.CACHE(p.s.tran);
  e.CACHE(p.s.tran.key(key_no::kTraCheckNo), 1);
  const uint64_t syncs = g_syncs.load();
  PurgeReport report;
  Phases phases;
  const PurgeOutcome outcome = PurgeOldTransactions({e, p.s.tran, p.pay, p.acn, "ZEPHTEMP"}, BankAccountNumber(0),
                                                    d.cut_off, [&](std::string_view m) { phases.Note(m); }, &report);
  Measurement m = phases.watch.Done(static_cast<uint64_t>(report.deleted));
  if (outcome != PurgeOutcome::kDone) Die("the purge was refused");
  if (report.deleted != kOld || report.prior_cents != d.prior_cents) Die("the purge deleted the wrong transactions");
  if (report.payees_deleted != kPayees - kKeptPayees || report.accounts_deleted != kSpending - kKeptSpending)
    Die("the purge deleted the wrong payees or spending accounts");
  if (e.RECORDS(p.s.tran) != static_cast<int32_t>(kTransactions - kOld + 1)) Die("the purge kept the wrong count");
  m.figures["delete_s"] = phases.Between(kPurgeDeleting, kPurgePackingTransactions);
  m.figures["pack_s"] = phases.Between(kPurgePackingTransactions, kPurgeDeletingPayees) +
                        phases.Between(kPurgePackingPayees, kPurgeDeletingAccounts) +
                        (m.seconds - phases.at.at(kPurgePackingAccounts));
  m.figures["inactive_s"] = phases.Between(kPurgeDeletingPayees, kPurgePackingPayees) +
                            phases.Between(kPurgeDeletingAccounts, kPurgePackingAccounts);
  m.figures["syncs"] = static_cast<double>(g_syncs.load() - syncs);
  return m;
}

Measurement SqlitePurge(const RunContext& ctx) {
  CopyFiles(ctx.Fixture("purge_sqlite_1m"), ctx.work_dir);
  const Expected d = ReadExpected(ctx.work_dir);
  SqlitePeer db(DbPath(ctx.work_dir));
  const std::string account = BankAccountNumber(0);
  const uint64_t syncs = g_syncs.load();
  Stopwatch watch;
  db.Exec("BEGIN");
  Statement sum(db.db(),
                "SELECT total(CASE WHEN dep_with = 'D' THEN amount ELSE -amount END), count(*) FROM tra"
                " WHERE account_no = ?1 AND date <= ?2");
  sqlite3_bind_text(sum.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(sum.get(), 2, d.cut_off);
  sum.Step();
  const auto prior = static_cast<int64_t>(sqlite3_column_double(sum.get(), 0));
  const int64_t old = sqlite3_column_int64(sum.get(), 1);
  sum.Reset();
  if (old != kOld || prior != d.prior_cents) Die("SQLite found the wrong old transactions");
  Statement remove(db.db(), "DELETE FROM tra WHERE account_no = ?1 AND date <= ?2");
  sqlite3_bind_text(remove.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(remove.get(), 2, d.cut_off);
  remove.Step();
  remove.Reset();
  db.Exec(
      "INSERT INTO pay (payee_no, payee) SELECT coalesce(max(payee_no), 0) + 1, 'Deposit' FROM pay"
      " WHERE NOT EXISTS (SELECT 1 FROM pay WHERE payee = 'Deposit')");
  db.Exec(
      "INSERT INTO acn SELECT coalesce(max(account_no), 0) + 1, 'Prior Balance' FROM acn"
      " WHERE NOT EXISTS (SELECT 1 FROM acn WHERE account = 'Prior Balance')");
  Statement insert(db.db(),
                   "INSERT INTO tra VALUES (?1, ?2, 'D', 'DEP', 'Y',"
                   " (SELECT payee_no FROM pay WHERE payee = 'Deposit'), ?3,"
                   " (SELECT account_no FROM acn WHERE account = 'Prior Balance'), 'Beginning Balance')");
  sqlite3_bind_text(insert.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(insert.get(), 2, d.cut_off);
  sqlite3_bind_int64(insert.get(), 3, prior);
  insert.Step();
  insert.Reset();
  const double deleting = watch.Seconds();
  db.Exec("DELETE FROM pay WHERE payee_no NOT IN (SELECT payee_no FROM tra)");
  const int payees = sqlite3_changes(db.db());
  db.Exec("DELETE FROM acn WHERE account_no NOT IN (SELECT accnt_no FROM tra)");
  const int spending = sqlite3_changes(db.db());
  db.Exec("COMMIT");
  const double inactive = watch.Seconds() - deleting;
  db.Exec("VACUUM");
  Measurement m = watch.Done(kOld);
  if (payees != kPayees - kKeptPayees || spending != kSpending - kKeptSpending)
    Die("SQLite deleted the wrong payees or spending accounts");
  m.figures["delete_s"] = deleting;
  m.figures["inactive_s"] = inactive;
  m.figures["vacuum_s"] = m.seconds - deleting - inactive;
  m.figures["syncs"] = static_cast<double>(g_syncs.load() - syncs);
  return m;
}

}  // namespace

void AddPurgeWorkloads(Suite& suite) {
  suite.fixtures.push_back({"purge_engine_1m", {}, MakeEngineFixture});
  suite.fixtures.push_back({"purge_sqlite_1m", {}, MakeSqliteFixture});
  suite.workloads.push_back({"purge_1m/engine", "purge_1m", "engine", "deleted", {"purge_engine_1m"}, EnginePurge});
  suite.workloads.push_back({"purge_1m/sqlite", "purge_1m", "sqlite", "deleted", {"purge_sqlite_1m"}, SqlitePurge});
  suite.goals.push_back({"purge_1m", "engine no slower than SQLite"});
}

}  // namespace bramble::bench

// Every fsync and fdatasync of the process is counted here and then made,
// those of the SQLite library included, so that both sides' syncs are
// counted the same way (directories too).
extern "C" int fdatasync(int fd) {
  ++bramble::bench::g_syncs;
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}
extern "C" int fsync(int fd) {
  ++bramble::bench::g_syncs;
  return static_cast<int>(syscall(SYS_fsync, fd));
}
