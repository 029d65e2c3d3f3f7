// Record access: the file engine against SQLite on bulk insertion, point
// lookups by key, reading one account in key order, and the register's
// pages by rank.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "bench/bench_data.h"
#include "bench/engine_peer.h"
#include "bench/sqlite_peer.h"
#include "bench/suites.h"

namespace bramble::bench {
namespace {

// Each engine or SQLite function prepares its keys, statements or records first, then times its
// loop and returns a Measurement with the operation count. The two add runs create their files in
// the work directory, while the reading runs open a fixture that the make functions filled from
// the same generator. A workload lists its fixture by name and its function looks up the same name
// through the context, so the two strings must agree. Counts and missing rows are checked against
// what was generated, and a mismatch ends in Die instead of a figure.
constexpr int kGets = 10000;
constexpr int kPageUps = 10;  // per account, after opening its register

std::string DbPath(const std::string& dir) { return dir + "/checkbook.db"; }

// Indices of kGets random generated transactions.
std::vector<size_t> RandomPicks(size_t count) {
  // The fixed seed gives both peers the same picks in the same order for the same count. A pick
  // may repeat, and count must not be zero because it is the divisor.
  std::mt19937_64 rng(kSeed + 1);
  std::vector<size_t> picks(kGets);
  for (size_t& p : picks) p = rng() % count;
  return picks;
}

void MakeEngineFixture(const RunContext& ctx, size_t count) {
  EngineSession s(ctx.work_dir);
  s.Create();
  s.AddAll(TransactionRecords(GenerateTransactions(count)));
  s.AddBankAccounts();
  s.engine.CloseAll();
}

// Without indexes the same rows are loaded into a bare table, which is what the sqlite_rows
// fixtures hold.
void MakeSqliteFixture(const RunContext& ctx, size_t count, bool with_indexes) {
  SqlitePeer db(DbPath(ctx.work_dir));
  db.CreateSchema(with_indexes);
  db.InsertAll(GenerateTransactions(count));
  db.InsertBankAccounts();
}

Measurement EngineAdd(const RunContext& ctx) {
  std::vector<uint8_t> records = TransactionRecords(GenerateTransactions(kSmall));
  EngineSession s(ctx.work_dir);
  s.Create();
  // The records are already built and the files created here, so the figure covers AddAll alone.
  Stopwatch watch;
  s.AddAll(records);
  Measurement m = watch.Done(kSmall);
  if (s.engine.RECORDS(s.tran) != static_cast<int32_t>(kSmall)) Die("ADD lost records");
  return m;
}

Measurement SqliteAdd(const RunContext& ctx) {
  std::vector<GeneratedTransaction> ts = GenerateTransactions(kSmall);
  SqlitePeer db(DbPath(ctx.work_dir));
  db.CreateSchema(true);
  Stopwatch watch;
  db.InsertAll(ts);
  return watch.Done(kSmall);
}

Measurement EngineGet(const RunContext& ctx) {
  std::vector<GeneratedTransaction> ts = GenerateTransactions(kSmall);
  std::vector<std::vector<uint8_t>> keys;
  // A whole record image stands in for the key: once copied into the record buffer, its key fields
  // lie where GET looks for them.
  for (size_t i : RandomPicks(ts.size())) keys.push_back(TransactionRecord(ts[i]));
  EngineSession s(ctx.Fixture("engine_100k"));
  s.Open();
  Stopwatch watch;
  for (const std::vector<uint8_t>& k : keys) {
    // The copy is part of the timed work, and has to precede GET, which takes the key from this
    // buffer.
    std::memcpy(s.tran.record(), k.data(), k.size());
    s.engine.GET(s.tran, s.date_key());
    s.Check("GET by TRA:DATE_KEY");
  }
  return watch.Done(kGets);
}

// With `exclusive` the connection takes its file lock at the first read
// and keeps it, as the engine holds its files; otherwise each SELECT runs
// in autocommit and takes and drops the lock.
Measurement SqliteGet(const RunContext& ctx, bool exclusive) {
  std::vector<GeneratedTransaction> ts = GenerateTransactions(kSmall);
  std::vector<size_t> picks = RandomPicks(ts.size());
  SqlitePeer db(DbPath(ctx.Fixture("sqlite_100k")));
  if (exclusive) db.Exec("PRAGMA locking_mode=EXCLUSIVE");
  Statement get(db.db(), "SELECT * FROM tra WHERE account_no = ?1 AND date = ?2 AND check_no = ?3 LIMIT 1");
  // Adding up what each row read returns puts the fetched columns to use, and the total becomes
  // the checksum figure.
  uint64_t sum = 0;
  Stopwatch watch;
  for (size_t i : picks) {
    const GeneratedTransaction& t = ts[i];
    sqlite3_bind_text(get.get(), 1, t.account_no.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(get.get(), 2, t.date);
    sqlite3_bind_text(get.get(), 3, t.check_no.c_str(), -1, SQLITE_TRANSIENT);
    // The key comes from the generator that filled the fixture, so a miss means that the data
    // differ.
    if (!get.Step()) Die("indexed lookup found nothing");
    sum += get.ReadTransactionRow();
    // SQLite refuses new bindings on a statement that has returned a row until it is reset. Under
    // autocommit the reset also ends the read, which lets the lock go.
    get.Reset();
  }
  Measurement m = watch.Done(kGets);
  m.figures["checksum"] = static_cast<double>(sum % 1000);
  return m;
}

Measurement EngineAccount(const RunContext& ctx) {
  EngineSession s(ctx.Fixture("engine_100k"));
  s.Open();
  // This lays the named fields over the session's own record buffer, so an assignment to
  // ACCOUNT_NO below is what SET sees.
  TraRecord tra(s.tran.record());
  uint64_t rows = 0;
  Stopwatch watch;
  for (int n = 0; n < kBankAccounts; ++n) {
    std::string account = BankAccountNumber(n);
    // Padding to ten characters matches the field in the record and gives memcmp below its full
    // ten bytes to compare.
    account.resize(10, ' ');
    // The buffer still holds the last record read; clearing it keeps an old date or check number
    // from shifting the start of the next account.
    s.engine.CLEAR(s.tran);
    tra.ACCOUNT_NO = account;
    s.engine.SET(s.date_key(), s.date_key());
    for (;;) {
      s.engine.NEXT(s.tran);
      // The stretch ends at a failed read, as after the last record of the file, or at the first
      // record of another account. That one extra read per account is within the timing.
      if (s.engine.ERRORCODE() != 0 || std::memcmp(s.tran.record(), account.data(), 10) != 0) break;
      ++rows;
    }
  }
  Measurement m = watch.Done(kBankAccounts);
  // The accounts together must cover the whole file, so a wrong start or an early stop shows up as
  // a wrong total.
  if (rows != kSmall) Die("the accounts' stretches miss transactions");
  m.figures["rows"] = static_cast<double>(rows);
  return m;
}

Measurement SqliteAccount(const RunContext& ctx) {
  SqlitePeer db(DbPath(ctx.Fixture("sqlite_100k")));
  // WHERE holds account_no fixed, so the rows come by date and then check number, the order in
  // which the engine's key is read.
  Statement read(db.db(), "SELECT * FROM tra WHERE account_no = ?1 ORDER BY account_no, date, check_no");
  uint64_t rows = 0, sum = 0;
  Stopwatch watch;
  for (int n = 0; n < kBankAccounts; ++n) {
    std::string account = BankAccountNumber(n);
    sqlite3_bind_text(read.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
    while (read.Step()) {
      sum += read.ReadTransactionRow();
      ++rows;
    }
    read.Reset();
  }
  Measurement m = watch.Done(kBankAccounts);
  if (rows != kSmall) Die("the accounts' rows are incomplete");
  m.figures["rows"] = static_cast<double>(rows);
  m.figures["checksum"] = static_cast<double>(sum % 1000);
  return m;
}

// The registers of every bank account in a file of `count`: each opened
// (its last page) and paged up kPageUps times. TRA:DATE_KEY is cached
// first, as the program's start-up does (that builds its rank aid).
Measurement EnginePages(const RunContext& ctx, const std::string& fixture) {
  EngineSession s(ctx.Fixture(fixture));
  s.Open();
  Stopwatch prepare;
  // Building the cache has its own stopwatch and figure, so its cost never enters the page times.
  s.engine.CACHE(s.date_key(), 1);
  const double prepare_s = prepare.Seconds();
  uint64_t pages = 0;
  double total = 0, worst = 0, open_total = 0;
  const Stopwatch whole;
  for (int n = 0; n < kBankAccounts; ++n) {
    Register reg(s, BankAccountNumber(n));
    Stopwatch open_watch;
    // Opening must yield a full page, and so must each page up below, so an account needs enough
    // transactions for all of them.
    if (reg.Open() != Register::kPage) Die("the register's last page is not full");
    double t = open_watch.Seconds();
    open_total += t;
    total += t;
    // The worst page is taken over openings and page ups alike.
    worst = std::max(worst, t);
    ++pages;
    for (int i = 0; i < kPageUps; ++i) {
      Stopwatch watch;
      if (reg.PageUp() != Register::kPage) Die("a register page is not full");
      t = watch.Seconds();
      total += t;
      worst = std::max(worst, t);
      ++pages;
    }
  }
  Measurement m = whole.Done(pages);
  // Done supplied the page count, eleven per account, but its time also includes constructing each
  // Register and the bookkeeping between pages.
  m.seconds = total;  // the pages alone
  // Seconds become milliseconds here: a worst page of 0.0005 s is reported as 0.5 and meets the
  // goal of 1.0.
  m.figures["worst_page_ms"] = worst * 1e3;
  m.figures["open_page_ms"] = open_total / kBankAccounts * 1e3;
  m.figures["cache_key_ms"] = prepare_s * 1e3;
  return m;
}

}  // namespace

void AddFixtures(Suite& suite) {
  suite.fixtures.push_back({"engine_10k", {}, [](const RunContext& c) { MakeEngineFixture(c, kTiny); }});
  suite.fixtures.push_back({"engine_100k", {}, [](const RunContext& c) { MakeEngineFixture(c, kSmall); }});
  suite.fixtures.push_back({"engine_1m", {}, [](const RunContext& c) { MakeEngineFixture(c, kLarge); }});
  suite.fixtures.push_back({"sqlite_100k", {}, [](const RunContext& c) { MakeSqliteFixture(c, kSmall, true); }});
  suite.fixtures.push_back({"sqlite_1m", {}, [](const RunContext& c) { MakeSqliteFixture(c, kLarge, true); }});
  suite.fixtures.push_back(
      {"sqlite_rows_100k", {}, [](const RunContext& c) { MakeSqliteFixture(c, kSmall, false); }});
  suite.fixtures.push_back(
      {"sqlite_rows_1m", {}, [](const RunContext& c) { MakeSqliteFixture(c, kLarge, false); }});
}

void AddRecordWorkloads(Suite& suite) {
  auto& w = suite.workloads;
  // The empty list means no fixture is needed, since both add functions create their own files.
  w.push_back({"a_add/engine", "a_add", "engine", "add", {}, EngineAdd});
  w.push_back({"a_add/sqlite", "a_add", "sqlite", "add", {}, SqliteAdd});
  w.push_back({"b_get/engine", "b_get", "engine", "get", {"engine_100k"}, EngineGet});
  w.push_back({"b_get/sqlite", "b_get", "sqlite", "get", {"sqlite_100k"},
               [](const RunContext& c) { return SqliteGet(c, false); }});
  // It shares the b_get group with the autocommit run and differs only in the flag passed on.
  w.push_back({"b_get/sqlite_exclusive", "b_get", "sqlite_exclusive", "get", {"sqlite_100k"},
               [](const RunContext& c) { return SqliteGet(c, true); }});
  w.push_back({"c_account/engine", "c_account", "engine", "account", {"engine_100k"}, EngineAccount});
  w.push_back({"c_account/sqlite", "c_account", "sqlite", "account", {"sqlite_100k"}, SqliteAccount});
  for (const auto& [size, fixture] : {std::pair{"10k", "engine_10k"}, {"100k", "engine_100k"}, {"1m", "engine_1m"}}) {
    // The lambda below captures this string by value, so it keeps its own fixture name after the
    // loop moves on; a structured binding cannot be captured portably before C++20.
    const std::string f = fixture;
    w.push_back({std::string("d_page_") + size + "/engine", std::string("d_page_") + size, "engine", "page", {f},
                 [f](const RunContext& c) { return EnginePages(c, f); }});
    // The figure name must match the one EnginePages stores, and the limit is in milliseconds like
    // that figure.
    suite.goals.push_back({std::string("d_page_") + size, "worst page under 1 ms", false, "worst_page_ms", 1.0});
  }
  suite.goals.push_back({"a_add", "engine at least as fast as SQLite"});
  suite.goals.push_back({"b_get", "engine at least as fast as SQLite"});
  suite.goals.push_back({"c_account", "engine at least as fast as SQLite"});
}

}  // namespace bramble::bench
