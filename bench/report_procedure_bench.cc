// The All Transactions report as the user runs it: the real RPT_TRANS
// (selection window, device choice, "Ready to Print...", progress window)
// driven by keys, over real files in a temporary directory: a transaction
// file of 1,000,000 records in which the bank account reported holds
// 100,000, with 300 payees and 60 spending accounts looked up for every
// line. One iteration is one report: to a file on disk, and to the
// console (the screen, every line scrolling it). Beside it in the same
// run: the same bytes written with buffered stdio from rows held in
// memory (the same pictures formatting each line, the same page breaks),
// and SQLite reading the same rows by an index on (account, date, check
// number) joined with the payees and accounts, formatted and written the
// same way. The report's file and both others are compared byte for byte
// once. Counters: bytes per second and the rise of the process's peak
// memory during a run (VmHWM, reset before it).
//
//   report_procedure_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "app/program.h"
#include "app/reports.h"
#include "bench/bench_data.h"
#include "bench/bench_program.h"
#include "bench/program_on_disk.h"
#include "data/date_time.h"
#include "data/string_functions.h"
#include "platform/headless_display.h"
#include "platform/keyboard.h"
#include "platform/posix_file_system.h"
#include "platform/speaker.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

constexpr size_t kTransactions = 1000000;
constexpr int kPayees = 300, kAccounts = 60;
const std::string kReported = bench::BankAccountNumber(0);  // every tenth transaction

[[noreturn]] void Fail(const std::string& what) { bench::Fail("report_procedure_bench", what); }

using BenchKeyboard = bench::ScriptedBenchKeyboard;


std::string PayeeName(int n) { return "Payee number " + std::to_string(n); }
std::string AccountName(int n) { return "Account " + std::to_string(n); }

// The transactions of the fixture: the generated ones, with every tenth
// moved to the reported account and the reported account's others moved
// away.
std::vector<bench::GeneratedTransaction> Transactions() {
  std::vector<bench::GeneratedTransaction> ts = bench::GenerateTransactions(kTransactions);
  for (size_t i = 0; i < ts.size(); ++i) {
    if (i % 10 == 0) ts[i].account_no = kReported;
    else if (ts[i].account_no == kReported) ts[i].account_no = bench::BankAccountNumber(1 + static_cast<int>(i % 19));
  }
  return ts;
}

// One report's lines, as the report shows them, in date order.
struct Row {
  int32_t date;
  std::string check, payee, category;
  int64_t cents;  // signed
  char cancel;
};

// The report's bytes built with the same pictures and written with fwrite.
class StdioReport {
 public:
  explicit StdioReport(FILE* f) : f_(f) {
    line_.assign(79, ' ');
    line_ += "\n\r\r";
  }
  void Header(const std::string& account, const std::string& bank, int32_t today) {
    std::string h = std::string(30, ' ') + "Transaction Report\n\r" + std::string(12, ' ') + "Account No:  ";
    h += (account + std::string(10, ' ')).substr(0, 10) + "     Bank:  " + (bank + std::string(20, ' ')).substr(0, 20);
    h += "\n\r" + std::string(34, ' ') + FormatPicture(Value::Long(today), kDate) + "\n\n";
    h += "\rDate      Chk #  Payee                           Amount     Cn  Account\n";
    h += "\r--------  -----  ------------------------------  ---------  --  ---------------\n\n\r\r";
    header_ = h;
    Put(header_);
  }
  void Line(const Row& r) {
    if (body_ == 51) {
      Put("\r\n\r\f\r\r");
      Put(header_);
      body_ = 0;
    }
    Set(0, 8, FormatPicture(Value::Long(r.date), kDate));
    Set(10, 4, r.check);
    Set(17, 30, r.payee);
    Set(49, 9, FormatPicture(Value::Decimal(static_cast<double>(r.cents) / 100), kAmount));
    Set(60, 1, std::string(1, r.cancel));
    Set(64, 15, r.category);
    Put(line_);
    ++body_;
    total_ += r.cents;
  }
  void End() {
    std::string t = "\n\r" + std::string(41, ' ') + "Total:  " +
                    FormatPicture(Value::Decimal(static_cast<double>(total_) / 100), kAmount) + "\n\r\r";
    if (body_ + 2 > 51) {
      Put("\r\n\r\f\r\r");
      Put(header_);
      body_ = 0;
    }
    Put(t);
    body_ += 2;
    Put("\r" + std::string(static_cast<size_t>(51 - body_), '\n') + "\n\r\f\r\r");
  }

 private:
  static constexpr Picture kDate = Pic("@d1");
  static constexpr Picture kAmount = Pic("@n-9.2");
  void Put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), f_); }
  void Set(size_t at, size_t width, const std::string& text) {
    std::memset(&line_[at], ' ', width);
    std::memcpy(&line_[at], text.data(), std::min(width, text.size()));
  }
  FILE* f_;
  std::string line_, header_;
  int body_ = 0;
  int64_t total_ = 0;
};

std::string Pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

class Fixture {
 public:
  Fixture() : disk_("report_procedure_bench", false) {
    Program& p = disk_.p();
    Checkbook& cb = p.cb;
    FileEngine& e = p.engine;
    for (int i = 0; i < bench::kBankAccounts; ++i) {
      const std::vector<uint8_t> r = bench::BankAccountRecord(i);
      std::memcpy(cb.SYS_FILE.record(), r.data(), r.size());
      Added(cb.SYS_FILE);
    }
    for (int i = 1; i <= kPayees; ++i) {
      e.CLEAR(cb.PAY_FILE);
      cb.PAY.PAYEE_NO = i;
      cb.PAY.PAYEE = PayeeName(i);
      Added(cb.PAY_FILE);
    }
    for (int i = 1; i <= kAccounts; ++i) {
      e.CLEAR(cb.ACN_FILE);
      cb.ACN.ACCOUNT_NO = i;
      cb.ACN.ACCOUNT = AccountName(i);
      Added(cb.ACN_FILE);
    }
    const std::vector<bench::GeneratedTransaction> ts = Transactions();
    e.STREAM(cb.TRA_FILE);
    for (const bench::GeneratedTransaction& t : ts) {
      const std::vector<uint8_t> r = bench::TransactionRecord(t);
      std::memcpy(cb.TRA_FILE.record(), r.data(), r.size());
      Added(cb.TRA_FILE);
    }
    e.FLUSH(cb.TRA_FILE);
    e.CACHE(cb.TRA_DATE_KEY, 1);  // as the main menu does at start
    e.CACHE(cb.TRA_FILE);
    e.CACHE(cb.TRA_CHECK_NO_KEY, 1);
    MakeRows(ts);
    MakeSqlite(ts);
  }
  // Runs RPT_TRANS once: to the file `name`, or with name "CON" to the
  // screen.
  void RunReport(const std::string& name) {
    Program& p = disk_.p();
    BenchKeyboard& keys = disk_.keys();
    for (DataFile* f : {&p.cb.SYS_FILE, &p.cb.TRA_FILE, &p.cb.PAY_FILE, &p.cb.ACN_FILE}) p.engine.CLEAR(*f);
    std::filesystem::remove(dir() + "/" + name);
    keys.Type(kReported);
    keys.Push(kEnter);
    if (name == "CON") {
      keys.Push('s');
      keys.Push(kEnter);
    } else {
      keys.Push('f');
      keys.Push(kEnter);
      keys.Type(name);
      keys.Push(kEnter);
    }
    keys.Push(' ');  // Ready to Print...
    keys.Push(' ');  // Press any key to continue.
    RPT_TRANS(p);
  }

  // The same report written with stdio from the rows in memory.
  void RunStdio(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    StdioReport r(f);
    r.Header(kReported, "First Bank of Bramble", Today(disk_.clock()));
    for (const Row& row : rows_) r.Line(row);
    r.End();
    std::fclose(f);
  }

  // The same report from SQLite's rows.
  void RunSqlite(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    StdioReport r(f);
    r.Header(kReported, "First Bank of Bramble", Today(disk_.clock()));
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db_,
                       "SELECT t.date, t.check_no, p.name, t.dep_with, t.amount, t.cancel, a.name FROM tran t "
                       "LEFT JOIN payee p ON p.no = t.payee_no LEFT JOIN acnt a ON a.no = t.accnt_no "
                       "WHERE t.account_no = ? ORDER BY t.date, t.check_no, t.rowid",
                       -1, &q, nullptr);
    sqlite3_bind_text(q, 1, kReported.c_str(), -1, SQLITE_TRANSIENT);
    auto text = [q](int c) {
      const unsigned char* s = sqlite3_column_text(q, c);
      return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    while (sqlite3_step(q) == SQLITE_ROW) {
      const int64_t cents = sqlite3_column_int64(q, 4);
      r.Line({sqlite3_column_int(q, 0), text(1), text(2), text(6), text(3) == "D" ? cents : -cents, text(5)[0]});
    }
    sqlite3_finalize(q);
    r.End();
    std::fclose(f);
  }

  const std::string& dir() const { return disk_.dir(); }
  Program& program() { return disk_.p(); }

 private:
  void Added(DataFile& f) { disk_.Added(f); }

  // The reported account's rows in the date key's order (account, date,
  // check number; equal keys in the order added).
  void MakeRows(const std::vector<bench::GeneratedTransaction>& ts) {
    std::vector<const bench::GeneratedTransaction*> mine;
    for (const auto& t : ts)
      if (t.account_no == kReported) mine.push_back(&t);
    std::stable_sort(mine.begin(), mine.end(), [](auto* a, auto* b) {
      if (a->date != b->date) return a->date < b->date;
      return a->check_no < b->check_no;
    });
    for (const auto* t : mine) {
      rows_.push_back({t->date, Pad(t->check_no, 4), PayeeName(t->payee_no), AccountName(t->accnt_no),
                       t->dep_with == 'D' ? t->amount_cents : -static_cast<int64_t>(t->amount_cents), t->cancel});
    }
  }

  void MakeSqlite(const std::vector<bench::GeneratedTransaction>& ts) {
    if (sqlite3_open((dir() + "/peer.db").c_str(), &db_) != SQLITE_OK) Fail("sqlite open");
    sqlite3_exec(db_, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                      "CREATE TABLE tran(account_no TEXT COLLATE NOCASE, date INT, dep_with TEXT, check_no TEXT "
                      "COLLATE NOCASE, cancel TEXT, payee_no INT, amount INT, accnt_no INT, comment TEXT);"
                      "CREATE INDEX date_key ON tran(account_no, date, check_no);"
                      "CREATE TABLE payee(no INTEGER PRIMARY KEY, name TEXT);"
                      "CREATE TABLE acnt(no INTEGER PRIMARY KEY, name TEXT); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO tran VALUES (?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    for (const bench::GeneratedTransaction& t : ts) {
      sqlite3_bind_text(ins, 1, t.account_no.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 2, t.date);
      sqlite3_bind_text(ins, 3, &t.dep_with, 1, SQLITE_TRANSIENT);
      const std::string check = Pad(t.check_no, 4);
      sqlite3_bind_text(ins, 4, check.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 5, &t.cancel, 1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 6, t.payee_no);
      sqlite3_bind_int(ins, 7, t.amount_cents);
      sqlite3_bind_int(ins, 8, t.accnt_no);
      sqlite3_bind_text(ins, 9, t.comment.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) Fail("sqlite insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    for (int i = 1; i <= kPayees; ++i)
      sqlite3_exec(db_, ("INSERT INTO payee VALUES (" + std::to_string(i) + ", '" + PayeeName(i) + "')").c_str(),
                   nullptr, nullptr, nullptr);
    for (int i = 1; i <= kAccounts; ++i)
      sqlite3_exec(db_, ("INSERT INTO acnt VALUES (" + std::to_string(i) + ", '" + AccountName(i) + "')").c_str(),
                   nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

  bench::ProgramOnDisk disk_;
  std::vector<Row> rows_;
  sqlite3* db_ = nullptr;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Made on first use; the three ways of writing the report agree.
Fixture& TheFixture() {
  static std::unique_ptr<Fixture> f;
  if (f) return *f;
  f = std::make_unique<Fixture>();
  f->RunReport("CHECK.TXT");
  f->RunStdio(f->dir() + "/check-stdio.txt");
  f->RunSqlite(f->dir() + "/check-sqlite.txt");
  const std::string report = Contents(f->dir() + "/CHECK.TXT");
  if (report.size() < 100000 * 82) Fail("the report is too short");
  if (report != Contents(f->dir() + "/check-stdio.txt")) Fail("the report and the stdio bytes differ");
  if (report != Contents(f->dir() + "/check-sqlite.txt")) Fail("the report and SQLite's bytes differ");
  return *f;
}

void Measure(benchmark::State& state, const std::function<void()>& run, const std::string& path) {
  long growth = 0;
  for (auto _ : state) {
    bench::ResetPeak();
    const long before = bench::StatusKiB("VmRSS:");
    run();
    growth = std::max(growth, bench::StatusKiB("VmHWM:") - before);
  }
  const int64_t bytes = path.empty() ? 0 : static_cast<int64_t>(std::filesystem::file_size(path));
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["peak_growth_KiB"] = static_cast<double>(growth);
}

void BM_AllTransactionsToFile(benchmark::State& state) {
  Fixture& f = TheFixture();
  Measure(state, [&] { f.RunReport("REPORT.TXT"); }, f.dir() + "/REPORT.TXT");
}

// What the report reads, without its output: the account's transactions
// in date order, each with its payee and spending account looked up.
void BM_ReadingAlone(benchmark::State& state) {
  Program& p = TheFixture().program();
  Checkbook& cb = p.cb;
  FileEngine& e = p.engine;
  for (auto _ : state) {
    e.CACHE(cb.PAY_FILE);
    e.CACHE(cb.PAY_PAYEE_NO_KEY, 1);
    e.CACHE(cb.ACN_FILE);
    e.CACHE(cb.ACN_ACCNT_NO_KEY, 1);
    e.CLEAR(cb.TRA_FILE);
    cb.TRA.ACCOUNT_NO = kReported;
    e.SET(cb.TRA_DATE_KEY, cb.TRA_DATE_KEY);
    int64_t n = 0;
    while (!e.Eof(cb.TRA_FILE)) {
      e.NEXT(cb.TRA_FILE);
      if (e.ERRORCODE() != 0 || CLIP(cb.TRA.ACCOUNT_NO.Text()) != kReported) break;
      cb.PAY.PAYEE_NO = cb.TRA.PAYEE_NO.Get();
      e.GET(cb.PAY_FILE, cb.PAY_PAYEE_NO_KEY);
      cb.ACN.ACCOUNT_NO = cb.TRA.ACCNT_NO.Get();
      e.GET(cb.ACN_FILE, cb.ACN_ACCNT_NO_KEY);
      ++n;
    }
    if (n != 100000) Fail("read " + std::to_string(n) + " transactions, not 100000");
    for (DataFile* f : {&cb.PAY_FILE, &cb.ACN_FILE}) e.UNCACHE(*f);
    for (Key* k : {&cb.PAY_PAYEE_NO_KEY, &cb.ACN_ACCNT_NO_KEY}) e.UNCACHE(*k);
  }
  state.SetItemsProcessed(100000 * state.iterations());
}

void BM_AllTransactionsToConsole(benchmark::State& state) {
  Fixture& f = TheFixture();
  Measure(state, [&] { f.RunReport("CON"); }, "");
  state.SetItemsProcessed(100000 * state.iterations());  // lines per second
}

void BM_StdioSameBytesFromMemory(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string path = f.dir() + "/stdio.txt";
  Measure(state, [&] { f.RunStdio(path); }, path);
}

void BM_SqliteSameReport(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string path = f.dir() + "/sqlite.txt";
  Measure(state, [&] { f.RunSqlite(path); }, path);
}

BENCHMARK(BM_AllTransactionsToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StdioSameBytesFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteSameReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadingAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllTransactionsToConsole)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bramble

BENCHMARK_MAIN();
