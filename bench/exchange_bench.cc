// Export and import (bramblestock-db export and import) beside SQLite:
//   - the export of every transaction as CSV, at 100,000 and 1,000,000
//     (the peak memory of the two shows whether it stays flat), and as a
//     journal at 1,000,000, written to a file; SQLite runs the same walk
//     (transactions in account, date, check number order joined with the
//     payee and spending-account names) and writes the same text;
//   - the import of a 10,000-line statement into one bank account of a
//     file of 1,000,000 transactions, as one logged update with its
//     duplicate checks and new payees; SQLite looks up and inserts the
//     same rows inside one transaction (synchronous=FULL). The same
//     statement imported once more (every line found on file) is the
//     figure again_s.

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <unordered_map>

#include "app/checkbook.h"
#include "bench/bench_data.h"
#include "bench/engine_peer.h"
#include "bench/sqlite_peer.h"
#include "bench/suites.h"
#include "data/date_time.h"
#include "tools/csv_text.h"
#include "tools/exchange_text.h"
#include "tools/statement_import.h"
#include "tools/transaction_export.h"

namespace bramble::bench {
namespace {

// Payees and spending accounts are numbered from 1 up to these counts in both fixtures.
// StatementLines also cycles through kPayees names, so its ordinary lines name payees already on
// file.
constexpr int kPayees = 300, kSpendingAccounts = 60;
constexpr size_t kStatementLines = 10000;

std::string PayeeName(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Payee %03d", n);
  return buf;
}
std::string AccountName(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Account %02d", n);
  return buf;
}

// The transaction fixture with the payees and spending accounts its
// transactions name, and an empty file of standard transactions.
void MakeEngineFixture(const RunContext& ctx, const std::string& from) {
  // The new files are added to a copy in the work directory, so the base fixture stays as it was
  // for other workloads.
  CopyFiles(ctx.Fixture(from), ctx.work_dir);
  EngineSession s(ctx.work_dir);
  Checkbook cb(s.engine, ctx.work_dir);
  for (DataFile* f : {&cb.PAY_FILE, &cb.ACN_FILE, &cb.STD_FILE})
    if (s.engine.CREATE(*f) != 0) s.Check("CREATE");
  for (int n = 1; n <= kPayees; ++n) {
    s.engine.CLEAR(cb.PAY_FILE);
    cb.PAY.PAYEE_NO = n;
    cb.PAY.PAYEE = PayeeName(n);
    s.engine.ADD(cb.PAY_FILE);
    s.Check("ADD payee");
  }
  for (int n = 1; n <= kSpendingAccounts; ++n) {
    s.engine.CLEAR(cb.ACN_FILE);
    cb.ACN.ACCOUNT_NO = n;
    cb.ACN.ACCOUNT = AccountName(n);
    s.engine.ADD(cb.ACN_FILE);
    s.Check("ADD spending account");
  }
  s.engine.CloseAll();
}

std::string DbPath(const std::string& dir) { return dir + "/checkbook.db"; }

void MakeSqliteFixture(const RunContext& ctx, const std::string& from) {
  // The copied database has to bring the tra and sys tables that the export and import query; only
  // pay and acn are created here.
  CopyFiles(ctx.Fixture(from), ctx.work_dir);
  SqlitePeer db(DbPath(ctx.work_dir));
  // UNIQUE gives the name an index, which the import's payee lookup uses, and the integer primary
  // key lets the export's join go straight to the row.
  db.Exec("CREATE TABLE pay (payee_no INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE UNIQUE)");
  db.Exec("CREATE TABLE acn (accnt_no INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE UNIQUE)");
  // One transaction around the 360 inserts spares a separate commit for each.
  db.Exec("BEGIN");
  // The names are pasted into the SQL unescaped, which works because PayeeName and AccountName
  // produce no quote characters.
  for (int n = 1; n <= kPayees; ++n) db.Exec("INSERT INTO pay VALUES (" + std::to_string(n) + ", '" + PayeeName(n) + "')");
  for (int n = 1; n <= kSpendingAccounts; ++n)
    db.Exec("INSERT INTO acn VALUES (" + std::to_string(n) + ", '" + AccountName(n) + "')");
  db.Exec("COMMIT");
}

// A file written through a large buffer.
struct OutFile {
  explicit OutFile(const std::string& path) : f(std::fopen(path.c_str(), "wb")) {
    if (!f) Die("cannot write " + path);
    // setvbuf has to come before any other operation on the stream, hence its place in the
    // constructor.
    std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  }
  ~OutFile() {
    if (f) std::fclose(f);
  }
  void Write(std::string_view s) {
    bytes += s.size();
    if (std::fwrite(s.data(), 1, s.size(), f) != s.size()) Die("write failed");
  }
  std::FILE* f;
  uint64_t bytes = 0;
};

// Exports straight from the fixture directory, with only the output going to the work directory.
// The session serves for its engine alone: its own two files are never opened here.
Measurement EngineExport(const RunContext& ctx, const std::string& fixture, size_t count, ExportFormat format) {
  EngineSession s(ctx.work_dir);
  OutFile out(ctx.work_dir + "/export.txt");
  std::ostringstream said;
  Stopwatch watch;
  const int rc = ExportTransactions(s.engine, ctx.Fixture(fixture), ExportOptions{"", 0, 0, format},
                                    [&](std::string_view t) {
                                      out.Write(t);
                                      // The result can be constant because a failed write has
                                      // already ended the run in Write.
                                      return true;
                                    },
                                    said);
  // Flushed before the clock is read, so that handing over the last buffered bytes counts as part
  // of the export. SqliteExport does the same.
  std::fflush(out.f);
  Measurement m = watch.Done(count);
  if (rc != 0) Die("export failed: " + said.str());
  m.figures["MB_written"] = static_cast<double>(out.bytes) / 1e6;
  return m;
}

// Turns SQL NULL, such as the name from an unmatched LEFT JOIN, into an empty string. The pointer
// belongs to the statement and lasts only until its next step, so callers copy the text at once.
const char* Text(sqlite3_stmt* st, int col) {
  const unsigned char* t = sqlite3_column_text(st, col);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// The same walk and text from SQLite: CSV rows, or journal entries after
// each account's opening balance (a first query sums the transactions).
Measurement SqliteExport(const RunContext& ctx, const std::string& fixture, size_t count, ExportFormat format) {
  SqlitePeer db(DbPath(ctx.Fixture(fixture)));
  OutFile out(ctx.work_dir + "/export.txt");
  Stopwatch watch;
  std::string text;
  if (format == ExportFormat::kJournal) {
    // The opening balance is the stored balance less the signed sum of the transactions. A balance
    // of 500.00 after deposits of 300.00 and withdrawals of 100.00 gives 500 - 200 = 300.00, dated
    // the day before the account's first transaction.
    Statement sums(db.db(),
                   "SELECT s.account_no, s.balance, (SELECT SUM(CASE t.dep_with WHEN 'W' THEN -t.amount ELSE t.amount "
                   "END) FROM tra t WHERE t.account_no = s.account_no), (SELECT MIN(t.date) FROM tra t WHERE "
                   "t.account_no = s.account_no) FROM sys s ORDER BY s.account_no");
    text = "commodity 1000.00\n";
    while (sums.Step()) {
      sqlite3_stmt* st = sums.get();
      text += "\n" + IsoDateText(sqlite3_column_int(st, 3) - 1) + " * opening balance\n    assets:bank:" + Text(st, 0) + "  " +
              MoneyText(sqlite3_column_int64(st, 1) - sqlite3_column_int64(st, 2)) + "\n    equity:opening balances\n";
    }
  } else {
    text = "Bank account,Date,Check no,Type,Payee,Spending account,Amount,Cleared,Comment\r\n";
  }
  // LEFT JOIN keeps a transaction whose payee or spending account is not on file, and joining on
  // primary keys matches at most one row each, so the walk yields exactly one row per transaction,
  // as the count check at the end requires.
  Statement rows(db.db(),
                 "SELECT t.account_no, t.date, t.check_no, t.dep_with, p.name, a.name, t.amount, t.cancel, t.comment "
                 "FROM tra t LEFT JOIN pay p ON p.payee_no = t.payee_no LEFT JOIN acn a ON a.accnt_no = t.accnt_no "
                 "ORDER BY t.account_no, t.date, t.check_no");
  uint64_t n = 0;
  while (rows.Step()) {
    sqlite3_stmt* st = rows.get();
    ++n;
    const bool w = std::string_view(Text(st, 3)) == "W";
    // Amounts are stored without a direction, which dep_with supplies. A withdrawal stored as 2500
    // becomes -2500 here; the journal then posts -25.00 to the bank and 25.00 to expenses, so each
    // entry sums to zero.
    const int64_t cents = w ? -sqlite3_column_int64(st, 6) : sqlite3_column_int64(st, 6);
    if (format == ExportFormat::kCsv) {
      const std::string fields[] = {Text(st, 0), IsoDateText(sqlite3_column_int(st, 1)), Text(st, 2), Text(st, 3), Text(st, 4),
                                    Text(st, 5), MoneyText(cents), Text(st, 7), Text(st, 8)};
      for (size_t i = 0; i < 9; ++i) {
        if (i) text += ',';
        AppendCsvField(fields[i], &text);
      }
      text += "\r\n";
    } else {
      text += "\n" + IsoDateText(sqlite3_column_int(st, 1)) + (std::string_view(Text(st, 7)) == "Y" ? " *" : "") + " (" +
              Text(st, 2) + ") " + Text(st, 4) + "  ; " + Text(st, 8) + "\n    assets:bank:" + Text(st, 0) + "  " +
              MoneyText(cents) + "\n    " + (w ? "expenses:" : "income:") + Text(st, 5) + "  " + MoneyText(-cents) + "\n";
    }
    // Writing out in blocks of about 64 KB keeps memory independent of the row count. The heading
    // or opening balances placed in `text` earlier leave with the first block.
    if (text.size() >= (1 << 16)) {
      out.Write(text);
      text.clear();
    }
  }
  out.Write(text);
  std::fflush(out.f);
  Measurement m = watch.Done(count);
  if (n != count) Die("SQLite exported " + std::to_string(n) + " rows");
  m.figures["MB_written"] = static_cast<double>(out.bytes) / 1e6;
  return m;
}

// The statement: 10,000 lines of the first bank account after its last
// transaction, debits and credits that net out, a fifth of the debits by
// check, most payees on file and 500 new ones.
std::vector<StatementLine> StatementLines() {
  std::vector<StatementLine> lines;
  const int32_t first = DayNumber(2026, 1, 1);
  int check = 1001;
  for (size_t i = 0; i < kStatementLines; ++i) {
    StatementLine l;
    l.where = "line " + std::to_string(i + 2);
    // Thirty lines share a day, so the 10,000 lines cover 334 days, offsets 0 to 333.
    l.date = first + static_cast<int32_t>(i / 30);
    const int64_t cents = 100 + static_cast<int64_t>((i / 2 * 37) % 5000);
    l.amount_cents = i % 2 == 0 ? -cents : cents;
    // Every tenth index is even and so a debit; the numbers run from 1001 to 2000.
    if (i % 10 == 0) l.check_no = std::to_string(check++);
    char name[24];
    // This picks 500 lines, all credits, and i / 20 gives each its own number from 0 to 499, so
    // every shop name occurs once and makes one new payee. The other branch must keep the spelling
    // of PayeeName, or its lines would create payees too.
    if (i % 20 == 1) std::snprintf(name, sizeof name, "Shop %04zu", (i / 20) % 500);
    else std::snprintf(name, sizeof name, "Payee %03zu", 1 + i % kPayees);
    l.description = name;
    lines.push_back(std::move(l));
  }
  return lines;
}

Measurement EngineImport(const RunContext& ctx) {
  CopyFiles(ctx.Fixture("exchange_1m"), ctx.work_dir);
  // Qualified because plain Statement in this namespace is the prepared SQLite query used above.
  const bramble::Statement statement{StatementLines()};
  EngineSession s(ctx.work_dir);
  const ImportOptions options{BankAccountNumber(0), false};
  std::ostringstream said;
  const uint64_t syncs = s.engine.log_syncs();
  Stopwatch watch;
  const int rc = ImportStatement(s.engine, ctx.work_dir, options, statement, {}, said);
  Measurement m = watch.Done(kStatementLines);
  // The expected totals follow from StatementLines: every line is distinct, and only the 500 shop
  // names are missing from the fixture. Changing the generator means changing this text.
  if (rc != 0 || said.str().find("10000 lines: 10000 added, 0 skipped; 500 new payees") == std::string::npos)
    Die("import: " + said.str().substr(said.str().rfind('\n', said.str().size() - 2)));
  m.figures["journal_syncs"] = static_cast<double>(s.engine.log_syncs() - syncs);
  std::ostringstream again;
  Stopwatch second;
  // The repeat has to return 1, not 0, and skip every line, which shows that the duplicate check
  // recognises what the first pass wrote.
  if (ImportStatement(s.engine, ctx.work_dir, options, statement, {}, again) != 1 ||
      again.str().find("10000 lines: 0 added, 10000 skipped") == std::string::npos)
    Die("the second import added lines");
  m.figures["again_s"] = second.Seconds();
  return m;
}

// SQLite: per line the payee by name (cached, as the engine caches it),
// the duplicate lookup on (account, date) and the insert; new payees and
// the account's balance and next check number in the same transaction.
int SqliteImportOnce(SqlitePeer& db, const std::vector<StatementLine>& lines) {
  const std::string account = BankAccountNumber(0);
  Statement payee(db.db(), "SELECT payee_no FROM pay WHERE name = ?1");
  Statement highest(db.db(), "SELECT MAX(payee_no) FROM pay");
  Statement add_payee(db.db(), "INSERT INTO pay VALUES (?1, ?2)");
  // A line with a check number is matched by that number, any other by its payee; account, date,
  // type and amount must agree in both cases.
  Statement same(db.db(),
                 "SELECT rowid FROM tra WHERE account_no = ?1 AND date = ?2 AND dep_with = ?3 AND amount = ?4 AND "
                 "(CASE WHEN ?5 <> '' THEN check_no = ?5 ELSE payee_no = ?6 END)");
  Statement insert(db.db(), "INSERT INTO tra VALUES (?1, ?2, ?3, ?4, 'Y', ?5, ?6, 0, '')");
  Statement account_row(db.db(), "SELECT balance, next_chk_no FROM sys WHERE account_no = ?1");
  Statement update(db.db(), "UPDATE sys SET balance = ?1, next_chk_no = ?2 WHERE account_no = ?3");
  db.Exec("BEGIN");
  sqlite3_bind_text(account_row.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
  if (!account_row.Step()) Die("no bank account");
  int64_t balance = sqlite3_column_int64(account_row.get(), 0);
  int64_t next = sqlite3_column_int64(account_row.get(), 1);
  highest.Step();
  // MAX over an empty table is NULL, which reads as 0, so numbering would start at 1. With the
  // fixture's 300 payees the first new one gets 301.
  int next_payee = sqlite3_column_int(highest.get(), 0) + 1;
  std::unordered_map<std::string, int> payees;
  std::map<std::string, int> taken;  // lines of the statement by what they match on
  int added = 0;
  for (const StatementLine& l : lines) {
    // Each description is looked up once. A cached 0 means not on file, which cannot clash with a
    // real payee because they are numbered from 1.
    auto [it, fresh] = payees.try_emplace(l.description, 0);
    if (fresh) {
      sqlite3_bind_text(payee.get(), 1, l.description.c_str(), -1, SQLITE_TRANSIENT);
      if (payee.Step()) it->second = sqlite3_column_int(payee.get(), 0);
      payee.Reset();
    }
    const char* type = l.amount_cents < 0 ? "W" : "D";
    const int64_t cents = std::llabs(l.amount_cents);
    const std::string check = *type == 'W' ? l.check_no : "";
    const std::string key = std::to_string(l.date) + type + std::to_string(cents) + "|" + check + "|" + l.description;
    // Drops a line that repeats an earlier one of the same statement before the file is consulted.
    // Lines match when date, type, amount, check number and description are all equal.
    if (taken[key]++ > 0) continue;
    // Only a payee with a number is checked against the file. In this statement new names occur on
    // credits alone, and those are matched by payee, so a payee just being created has no earlier
    // transaction to find.
    if (it->second != 0) {
      sqlite3_bind_text(same.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(same.get(), 2, l.date);
      sqlite3_bind_text(same.get(), 3, type, -1, SQLITE_STATIC);
      sqlite3_bind_int64(same.get(), 4, cents);
      sqlite3_bind_text(same.get(), 5, check.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(same.get(), 6, it->second);
      const bool on_file = same.Step();
      // The statement has to be reset before the `continue`, because SQLite refuses new bindings
      // on one that has been stepped and not reset.
      same.Reset();
      if (on_file) continue;
    } else {
      it->second = next_payee++;
      sqlite3_bind_int(add_payee.get(), 1, it->second);
      sqlite3_bind_text(add_payee.get(), 2, l.description.c_str(), -1, SQLITE_TRANSIENT);
      add_payee.Step();
      add_payee.Reset();
    }
    // Deposits get DEP and debits without a number get AUTO. The duplicate lookup receives the
    // empty `check` instead of these words, so such rows are compared by payee.
    const std::string check_no = *type == 'D' ? "DEP" : check.empty() ? "AUTO" : check;
    sqlite3_bind_text(insert.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert.get(), 2, l.date);
    sqlite3_bind_text(insert.get(), 3, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 4, check_no.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert.get(), 5, it->second);
    sqlite3_bind_int64(insert.get(), 6, cents);
    insert.Step();
    insert.Reset();
    balance += l.amount_cents;
    // The next check number advances only when the line uses exactly the expected one. Starting
    // from 1001, the checks 1001 to 2000 leave it at 2001; starting from a number the statement
    // does not contain, it stays unchanged.
    if (!check.empty() && std::stoll(check) == next) ++next;
    ++added;
  }
  // Balance and next check number are gathered in the loop and written once, inside the same
  // transaction as the rows they account for.
  sqlite3_bind_int64(update.get(), 1, balance);
  sqlite3_bind_int64(update.get(), 2, next);
  sqlite3_bind_text(update.get(), 3, account.c_str(), -1, SQLITE_TRANSIENT);
  update.Step();
  db.Exec("COMMIT");
  return added;
}

Measurement SqliteImport(const RunContext& ctx) {
  CopyFiles(ctx.Fixture("sqlite_exchange_1m"), ctx.work_dir);
  // Built before the stopwatch starts, so generating the lines is not timed.
  const std::vector<StatementLine> lines = StatementLines();
  SqlitePeer db(DbPath(ctx.work_dir));
  // Set while no transaction is open, since SQLite does not change this level inside one. The
  // COMMIT then waits for the disk, and that wait is part of the measured time.
  db.Exec("PRAGMA synchronous=FULL");
  Stopwatch watch;
  const int added = SqliteImportOnce(db, lines);
  Measurement m = watch.Done(kStatementLines);
  // A line wrongly taken for a duplicate would make SQLite's work smaller than the engine's, so
  // any shortfall ends the benchmark.
  if (added != static_cast<int>(kStatementLines)) Die("SQLite added " + std::to_string(added));
  Stopwatch second;
  if (SqliteImportOnce(db, lines) != 0) Die("the second SQLite import added lines");
  m.figures["again_s"] = second.Seconds();
  return m;
}

}  // namespace

void AddExchangeWorkloads(Suite& suite) {
  // Each fixture names the base fixture it is built from, and its maker copies that same one, so
  // the two names in an entry must agree.
  suite.fixtures.push_back({"exchange_100k", {"engine_100k"}, [](const RunContext& c) { MakeEngineFixture(c, "engine_100k"); }});
  suite.fixtures.push_back({"exchange_1m", {"engine_1m"}, [](const RunContext& c) { MakeEngineFixture(c, "engine_1m"); }});
  suite.fixtures.push_back(
      {"sqlite_exchange_100k", {"sqlite_100k"}, [](const RunContext& c) { MakeSqliteFixture(c, "sqlite_100k"); }});
  suite.fixtures.push_back(
      {"sqlite_exchange_1m", {"sqlite_1m"}, [](const RunContext& c) { MakeSqliteFixture(c, "sqlite_1m"); }});
  std::vector<Workload>& w = suite.workloads;
  // The count has to equal the number of transactions in the fixtures beside it: it is the figure
  // handed to the stopwatch, and SqliteExport dies when its rows differ from it.
  const struct {
    const char* name;
    size_t count;
    ExportFormat format;
    const char* engine_fixture;
    const char* sqlite_fixture;
  } exports[] = {{"export_csv_100k", kSmall, ExportFormat::kCsv, "exchange_100k", "sqlite_exchange_100k"},
                 {"export_csv_1m", kLarge, ExportFormat::kCsv, "exchange_1m", "sqlite_exchange_1m"},
                 {"export_journal_1m", kLarge, ExportFormat::kJournal, "exchange_1m", "sqlite_exchange_1m"}};
  for (const auto& e : exports) {
    // Copied into locals so that the [=] lambdas hold their own values; they run after this
    // function and its table are gone.
    const std::string ef = e.engine_fixture, sf = e.sqlite_fixture;
    const size_t count = e.count;
    const ExportFormat format = e.format;
    // The engine and SQLite entries carry the same workload name, which is also the name their
    // goal refers to.
    w.push_back({std::string(e.name) + "/engine", e.name, "engine", "transaction", {ef},
                 [=](const RunContext& c) { return EngineExport(c, ef, count, format); }});
    w.push_back({std::string(e.name) + "/sqlite", e.name, "sqlite", "transaction", {sf},
                 [=](const RunContext& c) { return SqliteExport(c, sf, count, format); }});
    suite.goals.push_back({e.name, "engine at least as fast as SQLite"});
  }
  w.push_back({"import_10k_1m/engine", "import_10k_1m", "engine", "line", {"exchange_1m"}, EngineImport});
  w.push_back({"import_10k_1m/sqlite", "import_10k_1m", "sqlite", "line", {"sqlite_exchange_1m"}, SqliteImport});
  suite.goals.push_back({"import_10k_1m", "engine at least as fast as SQLite"});
}

}  // namespace bramble::bench
