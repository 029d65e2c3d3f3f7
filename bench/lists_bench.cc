// The lookup lists and the forms' delete checks, as the user meets them:
// the real LIST_PAYEES and LIST_BACCNTS on the headless screen, driven by
// scripted keys, over real files in a temporary directory. Each list
// benchmark runs the list once per iteration with a script of keys and
// reports the keys handled per second (the time per key is its inverse).
// The delete checks run over 1,000,000 transactions (20 bank accounts,
// 300 payees, 60 spending accounts), beside a scan of the whole file with
// NEXT and SQLite's answer to the same question on the same rows.
//
//   lists_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/lookup_forms.h"
#include "app/lookup_lists.h"
#include "app/program.h"
#include "bench/bench_data.h"
#include "bench/bench_program.h"
#include "bench/program_on_disk.h"
#include "platform/headless_display.h"
#include "platform/posix_file_system.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace bramble {
namespace {

[[noreturn]] void Fail(const std::string& what) { bench::Fail("lists_bench", what); }

using BenchKeyboard = bench::ScriptedBenchKeyboard;

// A directory of data files and the program working on them.
class Checkbook final : public bench::ProgramOnDisk {
 public:
  Checkbook() : ProgramOnDisk("lists_bench", true) {}
};

// A payee name: letters that spread over the alphabet.
std::string PayeeName(uint32_t n) {
  std::string s;
  uint32_t x = n * 2654435761u;
  for (int i = 0; i < 8; ++i, x = x * 1103515245u + 12345u) s += static_cast<char>('A' + (x >> 16) % 26);
  return s + " " + std::to_string(n);
}

// One checkbook per payee count, made on first use.
Checkbook& WithPayees(int count) {
  static std::map<int, std::unique_ptr<Checkbook>> books;
  std::unique_ptr<Checkbook>& b = books[count];
  if (b) {
    if (chdir(b->dir().c_str()) != 0) Fail("cannot enter " + b->dir());
    return *b;
  }
  b = std::make_unique<Checkbook>();
  Checkbook& cb = *b;
  FileEngine& e = cb.p().engine;
  auto& c = cb.p().cb;
  e.STREAM(c.PAY_FILE);
  for (int i = 0; i < count; ++i) {
    e.CLEAR(c.PAY_FILE);
    c.PAY.PAYEE_NO = i - 30000;  // numbers are SHORT: 50,000 of them reach below zero
    c.PAY.PAYEE = PayeeName(static_cast<uint32_t>(i));
    cb.Added(c.PAY_FILE);
  }
  e.FLUSH(c.PAY_FILE);
  for (int i = 0; i < 100; ++i) {
    e.CLEAR(c.SYS_FILE);
    c.SYS.ACCOUNT_NO = std::to_string(100000 + i);
    c.SYS.BANK = "Bank " + std::to_string(i);
    c.SYS.ORDER_LIST = i + 1;
    cb.Added(c.SYS_FILE);
  }
  return cb;
}

// Runs the list once per iteration on the keys that `script` pushes, and
// reports the keys per second (`keys` of them an iteration).
void RunKeys(benchmark::State& state, void (*list)(Program&), int keys,
             const std::function<void(BenchKeyboard&)>& script) {
  Checkbook& cb = WithPayees(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    script(cb.keys());
    cb.p().cb.ACTION = 0;
    list(cb.p());
  }
  state.SetItemsProcessed(state.iterations() * keys);  // keys per second
}

void BM_PayeeListOpen(benchmark::State& state) {
  RunKeys(state, LIST_PAYEES, 1, [](BenchKeyboard&) {});
}

void BM_PayeeListPgDn(benchmark::State& state) {
  constexpr int kKeys = 60;  // 720 rows: inside the smallest file
  RunKeys(state, LIST_PAYEES, kKeys, [](BenchKeyboard& k) {
    for (int i = 0; i < kKeys; ++i) k.Push(kPgDn);
  });
}

void BM_PayeeListCtrlPgDnCtrlPgUp(benchmark::State& state) {
  constexpr int kKeys = 100;
  RunKeys(state, LIST_PAYEES, kKeys, [](BenchKeyboard& k) {
    for (int i = 0; i < kKeys / 2; ++i) k.Push({kCtrlPgDn, kCtrlPgUp});
  });
}

void BM_PayeeListDownOnTheLastRow(benchmark::State& state) {
  constexpr int kKeys = 500;  // 11 to the last row, the rest scroll
  RunKeys(state, LIST_PAYEES, kKeys, [](BenchKeyboard& k) {
    for (int i = 0; i < kKeys; ++i) k.Push(kDown);
  });
}

void BM_PayeeListLocatorLetter(benchmark::State& state) {
  constexpr int kLetters = 100;  // each letter found, then taken back
  RunKeys(state, LIST_PAYEES, kLetters, [](BenchKeyboard& k) {
    for (int i = 0; i < kLetters; ++i) {
      k.Push(static_cast<Keycode>('A' + (i * 7) % 26));
      k.PushTimeout();  // not typed ahead: each letter is searched
      k.Push(kBackspace);
      k.PushTimeout();
    }
  });
}

void BM_BankAccountListOpenAndDown(benchmark::State& state) {
  constexpr int kKeys = 50;
  RunKeys(state, LIST_BACCNTS, kKeys, [](BenchKeyboard& k) {
    for (int i = 0; i < kKeys; ++i) k.Push(kDown);
  });
}

// SQLite's page of twelve payees from a name on, the work of one page
// fill without the painting, on an indexed table of the same names.
void BM_SqlitePayeePage(benchmark::State& state) {
  static std::map<int64_t, std::string> made;
  const int count = static_cast<int>(state.range(0));
  Checkbook& b = WithPayees(count);
  const std::string path = b.dir() + "/payees.db";
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Fail("sqlite open");
  if (!made.count(count)) {
    made[count] = path;
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; CREATE TABLE payee(no INT, name TEXT COLLATE NOCASE);"
                     "CREATE UNIQUE INDEX payee_key ON payee(name); BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO payee VALUES (?, ?)", -1, &ins, nullptr);
    for (int i = 0; i < count; ++i) {
      sqlite3_bind_int(ins, 1, i - 30000);
      sqlite3_bind_text(ins, 2, PayeeName(static_cast<uint32_t>(i)).c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) Fail("sqlite insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT no, name FROM payee WHERE name >= ? ORDER BY name LIMIT 12", -1, &q, nullptr);
  int i = 0;
  for (auto _ : state) {
    const std::string from(1, static_cast<char>('A' + (i++ * 7) % 26));
    sqlite3_bind_text(q, 1, from.c_str(), -1, SQLITE_TRANSIENT);
    int rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(q, 1));
      ++rows;
    }
    if (rows == 0) Fail("sqlite page empty");
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
}

#define PAYEE_COUNTS Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_PayeeListOpen)->PAYEE_COUNTS;
BENCHMARK(BM_PayeeListPgDn)->PAYEE_COUNTS;
BENCHMARK(BM_PayeeListCtrlPgDnCtrlPgUp)->PAYEE_COUNTS;
BENCHMARK(BM_PayeeListDownOnTheLastRow)->PAYEE_COUNTS;
BENCHMARK(BM_PayeeListLocatorLetter)->PAYEE_COUNTS;
BENCHMARK(BM_SqlitePayeePage)->PAYEE_COUNTS;
BENCHMARK(BM_BankAccountListOpenAndDown)->Arg(1000)->Unit(benchmark::kMicrosecond);

// --- Delete checks over 1,000,000 transactions --------------------------

constexpr size_t kTransactions = 1000000;

Checkbook& WithTransactions() {
  static std::unique_ptr<Checkbook> b;
  if (b) {
    if (chdir(b->dir().c_str()) != 0) Fail("cannot enter " + b->dir());
    return *b;
  }
  b = std::make_unique<Checkbook>();
  FileEngine& e = b->p().engine;
  DataFile& tran = b->p().cb.TRA_FILE;
  const std::vector<uint8_t> records = bench::TransactionRecords(bench::GenerateTransactions(kTransactions));
  e.STREAM(tran);
  for (size_t at = 0; at < records.size(); at += tran.record_length()) {
    std::memcpy(tran.record(), &records[at], tran.record_length());
    b->Added(tran);
  }
  e.FLUSH(tran);
  // The rows for SQLite: the same columns, no index on payee or account.
  sqlite3* db = nullptr;
  if (sqlite3_open((b->dir() + "/peer.db").c_str(), &db) != SQLITE_OK) Fail("sqlite open");
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE tran(account_no TEXT COLLATE NOCASE, date INT, dep_with TEXT, check_no TEXT, "
               "cancel TEXT, payee_no INT, amount INT, accnt_no INT, comment TEXT);"
               "CREATE INDEX date_key ON tran(account_no, date, check_no);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO tran VALUES (?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  for (const bench::GeneratedTransaction& t : bench::GenerateTransactions(kTransactions)) {
    sqlite3_bind_text(ins, 1, t.account_no.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 2, t.date);
    sqlite3_bind_text(ins, 3, &t.dep_with, 1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, t.check_no.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, &t.cancel, 1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 6, t.payee_no);
    sqlite3_bind_int(ins, 7, t.amount_cents);
    sqlite3_bind_int(ins, 8, t.accnt_no);
    sqlite3_bind_text(ins, 9, t.comment.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) Fail("sqlite insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return *b;
}

// The check as the form once made it: every transaction read in record
// order until one names the payee.
bool PayeeInUseByScan(Program& p, int32_t payee_no) {
  FileEngine& e = p.engine;
  e.SET(p.cb.TRA_FILE);
  for (;;) {
    e.NEXT(p.cb.TRA_FILE);
    if (e.ERRORCODE() != 0) return false;
    if (p.cb.TRA.PAYEE_NO.Long() == payee_no) return true;
  }
}

constexpr int32_t kUnusedPayee = 301, kUnusedAccount = 61;  // the data names 1-300 and 1-60

void BM_PayeeCheckByKey(benchmark::State& state) {
  Program& p = WithTransactions().p();
  for (auto _ : state) {
    if (PayeeInUse(p, kUnusedPayee)) Fail("payee 301 found");
  }
}

void BM_PayeeCheckByScan(benchmark::State& state) {
  Program& p = WithTransactions().p();
  for (auto _ : state) {
    if (PayeeInUseByScan(p, kUnusedPayee)) Fail("payee 301 found");
  }
}

void BM_SpendingAccountCheckScan(benchmark::State& state) {
  Program& p = WithTransactions().p();
  for (auto _ : state) {
    if (SpendingAccountInUse(p, kUnusedAccount)) Fail("account 61 found");
  }
}

void SqliteExists(benchmark::State& state, const char* sql, int value) {
  Checkbook& b = WithTransactions();
  sqlite3* db = nullptr;
  if (sqlite3_open((b.dir() + "/peer.db").c_str(), &db) != SQLITE_OK) Fail("sqlite open");
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
  for (auto _ : state) {
    sqlite3_bind_int(q, 1, value);
    if (sqlite3_step(q) == SQLITE_ROW) Fail("sqlite found the value");
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
}

void BM_SqlitePayeeCheckScan(benchmark::State& state) {
  SqliteExists(state, "SELECT 1 FROM tran WHERE payee_no = ? LIMIT 1", kUnusedPayee);
}

void BM_SqliteSpendingAccountCheckScan(benchmark::State& state) {
  SqliteExists(state, "SELECT 1 FROM tran WHERE accnt_no = ? LIMIT 1", kUnusedAccount);
}

BENCHMARK(BM_PayeeCheckByKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayeeCheckByScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlitePayeeCheckScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpendingAccountCheckScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSpendingAccountCheckScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bramble

BENCHMARK_MAIN();
