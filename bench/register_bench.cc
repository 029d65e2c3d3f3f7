// The register and the payee list as the user drives them: the real
// LIST_TRANS and LIST_TRA_PAY on the headless screen, keys fed one at a
// time, the CPU time of each key (from the key to the next key wait:
// everything the program does for it, the page painted) measured on the
// thread's CPU clock; and the entry form's save (SaveTransaction) as wall
// time with its syncs. Beside them SQLite answers the same questions on
// the same rows: a page of an account at a position, one payee's rows in
// order, a durable add, change and deletion.
//
// The data: ten bank accounts taking turns, 30 transactions a day, so an
// account holds a tenth of the file (100,000 of 1,000,000); every fifth
// transaction of the first account is for one payee (20,000 at
// 1,000,000). The program caches the transaction file and two of its
// keys as its start-up does.

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/list_tra_pay.h"
#include "app/list_trans.h"
#include "app/program.h"
#include "app/transaction_save.h"
#include "bench/bench_data.h"
#include "bench/engine_peer.h"
#include "bench/sqlite_peer.h"
#include "bench/suites.h"
#include "data/date_time.h"
#include "platform/headless_display.h"
#include "platform/posix_file_system.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"

namespace bramble::bench {
namespace {

constexpr int kAccounts = 10;
constexpr int16_t kListedPayee = 7;
constexpr int kPayees = 50;
constexpr int kSavesEach = 50;  // adds, changes and deletions

std::string DbPath(const std::string& dir) { return dir + "/checkbook.db"; }

std::vector<GeneratedTransaction> RegisterTransactions(size_t count) {
  std::vector<GeneratedTransaction> out;
  out.reserve(count);
  const int32_t first_day = DayNumber(2000, 1, 1);
  for (size_t i = 0; i < count; ++i) {
    GeneratedTransaction t;
    const int account = static_cast<int>(i % kAccounts);
    const size_t j = i / kAccounts;  // the account's own count
    t.account_no = BankAccountNumber(account);
    t.date = first_day + static_cast<int32_t>(i / 30);
    if (j % 10 == 9) {
      t.dep_with = 'D';
      t.check_no = "DEP";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(1000 + j % 9000));
      t.check_no = buf;
    }
    t.cancel = j + 1000 < count / kAccounts ? 'Y' : 'N';
    t.payee_no = account == 0 && j % 5 == 0 ? kListedPayee : static_cast<int16_t>(8 + j % (kPayees - 8));
    t.amount_cents = static_cast<int32_t>(100 + (j * 37) % 50000);
    t.accnt_no = static_cast<int16_t>(1 + j % 10);
    t.comment = "register bench";
    out.push_back(t);
  }
  return out;
}

// Keys fed one at a time; the CPU time from a key to the next key wait is
// the key's. A key labelled "" is not measured.
class TimedKeyboard final : public Keyboard {
 public:
  struct Figures {
    int count = 0;
    double total_ms = 0, worst_ms = 0;
    double rss_mb = 0;  // resident memory after the key was handled
  };

  void Push(Keycode k, std::string label, int times = 1) {
    for (int i = 0; i < times; ++i) keys_.push_back({k, label});
  }
  void Type(const std::string& text) {
    for (char c : text) Push(static_cast<Keycode>(static_cast<uint8_t>(c)), "");
  }
  KeyEvent ReadKey(int) override {
    const double now = CpuMs();
    if (!last_.empty()) {
      Figures& f = figures_[last_];
      const double ms = now - since_;
      ++f.count;
      f.total_ms += ms;
      f.worst_ms = std::max(f.worst_ms, ms);
      f.rss_mb = ResidentMb();
    }
    if (keys_.empty()) return {KeyStatus::kEnded, 0};
    const auto [key, label] = keys_.front();
    keys_.pop_front();
    last_ = label;
    since_ = CpuMs();
    return {KeyStatus::kKey, key};
  }
  Keycode PeekKey() override { return 0; }  // never typed ahead
  const std::map<std::string, Figures>& figures() const { return figures_; }

 private:
  static double CpuMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
  std::deque<std::pair<Keycode, std::string>> keys_;
  std::map<std::string, Figures> figures_;
  std::string last_;
  double since_ = 0;
};

class BenchHalt final : public HaltHandler {
 public:
  [[noreturn]] void Halt(int code, const std::string& context, const IoError&, const std::string&) override {
    Die("halt " + std::to_string(code) + " (" + context + ")");
  }
};

// The program on the files of the current directory (the lookup files
// created when missing), the transaction file cached as the start-up
// caches it.
class ProgramRun {
 public:
  explicit ProgramRun(Keyboard& keys) : display_(video_), speaker_(clock_, nullptr), keys_(keys) {
    speaker_.set_sound_on(false);
    program_ = std::make_unique<Program>(Devices{fs_, clock_, video_, display_, keys_, speaker_}, RunOptions());
    program_->errors.set_halt_handler(&halt_);
    Checkbook& cb = program_->cb;
    for (DataFile* f : {&cb.SYS_FILE, &cb.TRA_FILE, &cb.PAY_FILE, &cb.ACN_FILE, &cb.STD_FILE}) {
      if (program_->engine.OPEN(*f) != 0 && program_->engine.CREATE(*f) != 0) Die("OPEN " + f->name());
    }
    program_->engine.CACHE(cb.TRA_DATE_KEY, 1);
    program_->engine.CACHE(cb.TRA_FILE);
    program_->engine.CACHE(cb.TRA_CHECK_NO_KEY, 1);
  }
  ~ProgramRun() { program_->engine.CloseAll(); }
  Program& p() { return *program_; }
  PosixFileSystem& fs() { return fs_; }

 private:
  PosixFileSystem fs_;
  SystemClock clock_;
  VideoBuffer video_;
  HeadlessDisplay display_;
  Speaker speaker_;
  Keyboard& keys_;
  BenchHalt halt_;
  std::unique_ptr<Program> program_;
};

void MakeRegisterFixture(const RunContext& ctx, size_t count) {
  {
    EngineSession s(ctx.work_dir);
    s.Create();
    s.AddAll(TransactionRecords(RegisterTransactions(count)));
    s.AddBankAccounts();
    s.engine.CloseAll();
  }
  if (chdir(ctx.work_dir.c_str()) != 0) Die("cannot enter " + ctx.work_dir);
  TimedKeyboard none;
  ProgramRun run(none);
  Program& p = run.p();
  Checkbook& cb = p.cb;
  for (int i = 1; i <= kPayees; ++i) {
    p.engine.CLEAR(cb.PAY_FILE);
    cb.PAY.PAYEE_NO = i;
    cb.PAY.PAYEE = "Payee number " + std::to_string(i);
    p.engine.ADD(cb.PAY_FILE);
  }
  for (int i = 1; i <= 10; ++i) {
    p.engine.CLEAR(cb.ACN_FILE);
    cb.ACN.ACCOUNT_NO = i;
    cb.ACN.ACCOUNT = "Account " + std::to_string(i);
    p.engine.ADD(cb.ACN_FILE);
  }
  if (p.engine.ERRORCODE() != 0) Die("the payees and accounts");
}

void MakeSqliteFixture(const RunContext& ctx, size_t count) {
  SqlitePeer db(DbPath(ctx.work_dir));
  db.CreateSchema(true);
  db.InsertAll(RegisterTransactions(count));
  db.InsertBankAccounts();
}

Measurement Keys(const TimedKeyboard& k) {
  Measurement m;
  for (const auto& [label, f] : k.figures()) {
    if (label.empty()) continue;
    m.seconds += f.total_ms / 1e3;
    m.ops += static_cast<uint64_t>(f.count);
    m.figures[label + "_ms"] = f.total_ms / f.count;
    m.figures["worst_key_ms"] = std::max(m.figures["worst_key_ms"], f.worst_ms);
  }
  return m;
}

// The register of the first account: opened on its last page, paged up
// and down, to the first and the last page, scrolled a row at a time,
// and a transaction opened in the form and left with Esc.
Measurement RegisterKeys(const RunContext& ctx, const std::string& fixture) {
  if (chdir(ctx.Fixture(fixture).c_str()) != 0) Die("cannot enter the fixture");
  TimedKeyboard k;
  k.Push(kEnter, "open");  // the account number, the register on its last page
  k.Push(kPgUp, "pgup", 20);
  k.Push(kPgDn, "pgdn", 20);
  for (int i = 0; i < 10; ++i) {
    k.Push(kCtrlPgUp, "ctrl_pgup");
    k.Push(kCtrlPgDn, "ctrl_pgdn");
  }
  k.Push(kCtrlPgUp, "");
  k.Push(kDown, "", 14);  // the bar to the last row
  k.Push(kDown, "down_last_row", 50);
  for (int i = 0; i < 20; ++i) {
    k.Push(kEnter, "enter_form");
    k.Push(kEsc, "esc_form");
  }
  ProgramRun run(k);
  Checkbook& cb = run.p().cb;
  run.p().engine.CLEAR(cb.TRA_FILE);
  cb.TRA.ACCOUNT_NO = BankAccountNumber(0);
  LIST_TRANS(run.p());
  return Keys(k);
}

// The payee list of the payee with a fifth of the first account's
// transactions: the table built and sorted and its first page shown.
Measurement PayeeList(const RunContext& ctx, const std::string& fixture) {
  if (chdir(ctx.Fixture(fixture).c_str()) != 0) Die("cannot enter the fixture");
  TimedKeyboard k;
  k.Push(kEnter, "");  // the account number
  k.Type("Payee number 7");
  k.Push(kEnter, "table");
  k.Push(kCtrlPgDn, "ctrl_pgdn", 10);
  ProgramRun run(k);
  Checkbook& cb = run.p().cb;
  run.p().engine.CLEAR(cb.TRA_FILE);
  cb.TRA.ACCOUNT_NO = BankAccountNumber(0);
  const double before = ResidentMb();
  LIST_TRA_PAY(run.p());
  Measurement m = Keys(k);
  m.figures["table_rss_MB"] = k.figures().at("table").rss_mb - before;
  return m;
}

// Saves through the entry form's save on a copy: checks added, changed
// into deposits, and deleted, each a logged update of the transaction and
// its bank account.
Measurement RegisterSaves(const RunContext& ctx, const std::string& fixture) {
  CopyFiles(ctx.Fixture(fixture), ctx.work_dir);
  if (chdir(ctx.work_dir.c_str()) != 0) Die("cannot enter " + ctx.work_dir);
  TimedKeyboard none;
  ProgramRun run(none);
  Checkbook& cb = run.p().cb;
  FileEngine& e = run.p().engine;
  PosixFileSystem& fs = run.fs();
  std::vector<int32_t> added;
  std::map<std::string, double> ms;
  std::map<std::string, double> syncs;
  auto timed = [&](const char* what, const std::function<void(int)>& save) {
    const uint64_t before = fs.commit_count() + fs.directory_sync_count();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSavesEach; ++i) save(i);
    ms[what] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kSavesEach;
    syncs[what] = static_cast<double>(fs.commit_count() + fs.directory_sync_count() - before) / kSavesEach;
  };
  auto account = [&] {
    cb.SYS.ACCOUNT_NO = BankAccountNumber(1);
    e.GET(cb.SYS_FILE, cb.SYS_ACCOUNT_KEY);
  };
  timed("add", [&](int i) {
    account();
    e.CLEAR(cb.TRA_FILE);
    cb.TRA.ACCOUNT_NO = BankAccountNumber(1);
    cb.TRA.DATE = DayNumber(2099, 1, 1) + i;
    cb.TRA.DEP_WITH = "W";
    cb.TRA.CHECK_NO = OfferedCheckNumber(cb.SYS.NEXT_CHK_NO.Long());
    cb.TRA.CANCEL = "N";
    cb.TRA.PAYEE_NO = 9;
    cb.TRA.AMOUNT = 12.5;
    cb.TRA.ACCNT_NO = 2;
    if (SaveTransaction(cb, 1, 0) != SaveResult::kSaved) Die("an add was refused");
    added.push_back(e.POINTER(cb.TRA_FILE));
  });
  timed("change", [&](int i) {
    account();
    e.GET(cb.TRA_FILE, added[static_cast<size_t>(i)]);
    cb.TRA.DEP_WITH = "D";
    cb.TRA.AMOUNT = 20.0;
    if (SaveTransaction(cb, 2, added[static_cast<size_t>(i)]) != SaveResult::kSaved) Die("a change was refused");
  });
  timed("delete", [&](int i) {
    account();
    e.GET(cb.TRA_FILE, added[static_cast<size_t>(i)]);
    if (SaveTransaction(cb, 3, added[static_cast<size_t>(i)]) != SaveResult::kSaved) Die("a deletion was refused");
  });
  Measurement m;
  m.ops = 3 * kSavesEach;
  for (const char* what : {"add", "change", "delete"}) {
    m.seconds += ms[what] * kSavesEach / 1e3;
    m.figures[std::string(what) + "_ms"] = ms[what];
    m.figures[std::string(what) + "_syncs"] = syncs[what];
  }
  return m;
}

// SQLite: the register's pages by position in the first account (its
// last page, then pages up), as SELECT ... LIMIT 15 OFFSET n.
Measurement SqlitePages(const RunContext& ctx, const std::string& fixture) {
  SqlitePeer db(DbPath(ctx.Fixture(fixture)));
  db.Exec("PRAGMA locking_mode=EXCLUSIVE");
  Statement count(db.db(), "SELECT COUNT(*) FROM tra WHERE account_no = ?1");
  Statement page(db.db(),
                 "SELECT * FROM tra WHERE account_no = ?1 ORDER BY account_no, date, check_no LIMIT 15 OFFSET ?2");
  const std::string account = BankAccountNumber(0);
  constexpr int kPages = 40;
  uint64_t sum = 0;
  double worst = 0;
  Stopwatch watch;
  sqlite3_bind_text(count.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
  if (!count.Step()) Die("no count");
  const int64_t rows = sqlite3_column_int64(count.get(), 0);
  count.Reset();
  for (int i = 0; i < kPages; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3_bind_text(page.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(page.get(), 2, std::max<int64_t>(0, rows - 15 * (i + 1)));
    int n = 0;
    while (page.Step()) {
      sum += page.ReadTransactionRow();
      ++n;
    }
    page.Reset();
    if (n != 15) Die("a short page");
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  Measurement m = watch.Done(kPages);
  m.figures["worst_key_ms"] = worst;
  m.figures["checksum"] = static_cast<double>(sum % 1000);
  return m;
}

// SQLite: the payee's rows of the account in date and check-number order.
Measurement SqlitePayee(const RunContext& ctx, const std::string& fixture) {
  SqlitePeer db(DbPath(ctx.Fixture(fixture)));
  Statement rows(db.db(),
                 "SELECT rowid, date, check_no FROM tra WHERE account_no = ?1 AND payee_no = ?2 "
                 "ORDER BY account_no, payee_no, date, check_no");
  const std::string account = BankAccountNumber(0);
  std::vector<int64_t> found;
  Stopwatch watch;
  sqlite3_bind_text(rows.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(rows.get(), 2, kListedPayee);
  while (rows.Step()) found.push_back(sqlite3_column_int64(rows.get(), 0));
  Measurement m = watch.Done(1);
  m.figures["rows"] = static_cast<double>(found.size());
  return m;
}

// SQLite: the same adds, changes and deletions, each a durable
// transaction with the bank account's update.
Measurement SqliteSaves(const RunContext& ctx, const std::string& fixture) {
  CopyFiles(ctx.Fixture(fixture), ctx.work_dir);
  SqlitePeer db(DbPath(ctx.work_dir));
  db.Exec("PRAGMA synchronous=FULL");
  Statement insert(db.db(), "INSERT INTO tra VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  Statement change(db.db(), "UPDATE tra SET dep_with = 'D', amount = 2000 WHERE rowid = ?1");
  Statement remove(db.db(), "DELETE FROM tra WHERE rowid = ?1");
  Statement account(db.db(), "UPDATE sys SET balance = balance + ?1 WHERE account_no = ?2");
  const std::string number = BankAccountNumber(1);
  std::vector<int64_t> added;
  auto in_transaction = [&](Statement& s, int64_t rowid, int cents) {
    db.Exec("BEGIN");
    if (rowid != 0) sqlite3_bind_int64(s.get(), 1, rowid);
    s.Step();
    s.Reset();
    sqlite3_bind_int(account.get(), 1, cents);
    sqlite3_bind_text(account.get(), 2, number.c_str(), -1, SQLITE_TRANSIENT);
    account.Step();
    account.Reset();
    db.Exec("COMMIT");
  };
  Stopwatch watch;
  for (int i = 0; i < kSavesEach; ++i) {
    GeneratedTransaction t;
    t.account_no = number;
    t.date = DayNumber(2099, 1, 1) + i;
    t.check_no = "1234";
    t.payee_no = 9;
    t.amount_cents = 1250;
    t.accnt_no = 2;
    insert.BindTransaction(t);
    in_transaction(insert, 0, -1250);
    added.push_back(sqlite3_last_insert_rowid(db.db()));
  }
  for (int64_t rowid : added) in_transaction(change, rowid, 3250);
  for (int64_t rowid : added) in_transaction(remove, rowid, -2000);
  return watch.Done(3 * kSavesEach);
}

}  // namespace

void AddRegisterWorkloads(Suite& suite) {
  const std::pair<const char*, size_t> sizes[] = {{"1k", 1000}, {"10k", 10000}, {"100k", kSmall}, {"1m", kLarge}};
  for (const auto& [name, count] : sizes) {
    const std::string size = name, fixture = "register_" + size;
    const size_t n = count;
    suite.fixtures.push_back({fixture, {}, [n](const RunContext& c) { MakeRegisterFixture(c, n); }});
    suite.workloads.push_back({"register_keys_" + size + "/engine", "register_keys_" + size, "engine", "key",
                               {fixture}, [fixture](const RunContext& c) { return RegisterKeys(c, fixture); }});
    suite.goals.push_back({"register_keys_" + size, "every key under 5 ms", false, "worst_key_ms", 5.0});
  }
  suite.fixtures.push_back({"register_sqlite_1m", {}, [](const RunContext& c) { MakeSqliteFixture(c, kLarge); }});
  suite.workloads.push_back({"register_keys_1m/sqlite", "register_keys_1m", "sqlite", "page", {"register_sqlite_1m"},
                             [](const RunContext& c) { return SqlitePages(c, "register_sqlite_1m"); }});
  suite.workloads.push_back({"payee_list_1m/engine", "payee_list_1m", "engine", "key", {"register_1m"},
                             [](const RunContext& c) { return PayeeList(c, "register_1m"); }});
  suite.workloads.push_back({"payee_list_1m/sqlite", "payee_list_1m", "sqlite", "list", {"register_sqlite_1m"},
                             [](const RunContext& c) { return SqlitePayee(c, "register_sqlite_1m"); }});
  suite.workloads.push_back({"register_save_1m/engine", "register_save_1m", "engine", "save", {"register_1m"},
                             [](const RunContext& c) { return RegisterSaves(c, "register_1m"); }});
  suite.workloads.push_back({"register_save_1m/sqlite", "register_save_1m", "sqlite", "save", {"register_sqlite_1m"},
                             [](const RunContext& c) { return SqliteSaves(c, "register_sqlite_1m"); }});
}

}  // namespace bramble::bench
