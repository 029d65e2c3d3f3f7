/*
 * Feeds generated transactions and bank accounts into an SQLite database and reads rows back
 * through prepared statements. A SqlitePeer owns the connection and a Statement borrows it, so
 * each Statement must be gone before its peer: sqlite3_close refuses to close while statements
 * remain unfinalized. A row goes in by binding, stepping, then resetting.
 */
#include "bench/sqlite_peer.h"

#include <sqlite3.h>

#include "bench/bench_harness.h"

namespace bramble::bench {
namespace {

// SQLITE_ROW and SQLITE_DONE are the good results of sqlite3_step, so one test serves every kind
// of call. Without a connection the text comes from the code alone.
void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
    Die(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  Check(db_, sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr), sql);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::BindTransaction(const GeneratedTransaction& t) {
  // These buffers end with this call, before Step runs, so SQLITE_TRANSIENT has SQLite take its
  // own copy.
  const char dep[2] = {t.dep_with, 0};
  const char cancel[2] = {t.cancel, 0};
  sqlite3_bind_text(stmt_, 1, t.account_no.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt_, 2, t.date);
  sqlite3_bind_text(stmt_, 3, dep, 1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt_, 4, t.check_no.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt_, 5, cancel, 1, SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt_, 6, t.payee_no);
  sqlite3_bind_int(stmt_, 7, t.amount_cents);
  sqlite3_bind_int(stmt_, 8, t.accnt_no);
  sqlite3_bind_text(stmt_, 9, t.comment.c_str(), -1, SQLITE_TRANSIENT);
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  Check(db_, rc, "step");
  return rc == SQLITE_ROW;
}

// SQLite refuses new bindings on a stepped statement until it is reset, and a reset alone keeps
// the old values.
void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

uint64_t Statement::ReadTransactionRow() const {
  uint64_t sum = 0;
  const int columns = sqlite3_column_count(stmt_);
  for (int c = 0; c < columns; ++c) {
    if (sqlite3_column_type(stmt_, c) == SQLITE_TEXT) {
      const unsigned char* text = sqlite3_column_text(stmt_, c);
      // Length plus first byte: "D" adds 1 + 68 = 69, empty text adds 0. Other columns add their
      // integer value, NULL adding 0, and the unsigned sum may wrap.
      sum += static_cast<uint64_t>(sqlite3_column_bytes(stmt_, c)) + (text && text[0] ? text[0] : 0);
    } else {
      sum += static_cast<uint64_t>(sqlite3_column_int64(stmt_, c));
    }
  }
  return sum;
}

SqlitePeer::SqlitePeer(const std::string& path) {
  Check(db_, sqlite3_open(path.c_str(), &db_), "open");
}

SqlitePeer::~SqlitePeer() { sqlite3_close(db_); }

void SqlitePeer::Exec(const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    // Copied first, because the message belongs to SQLite and is freed before Die uses it.
    std::string m = msg ? msg : "?";
    sqlite3_free(msg);
    Die(sql + ": " + m);
  }
}

const char* SqlitePeer::DateIndexSql() { return "CREATE INDEX tra_date_key ON tra(account_no, date, check_no)"; }

void SqlitePeer::CreateSchema(bool with_indexes) {
  // The indexes on these columns inherit NOCASE, so it need not be repeated in their statements.
  Exec(
      "CREATE TABLE tra ("
      " account_no TEXT COLLATE NOCASE, date INTEGER, dep_with TEXT COLLATE NOCASE,"
      " check_no TEXT COLLATE NOCASE, cancel TEXT COLLATE NOCASE, payee_no INTEGER,"
      " amount INTEGER, accnt_no INTEGER, comment TEXT)");
  // UNIQUE gives this table an index of its own even when with_indexes is false.
  Exec(
      "CREATE TABLE sys (account_no TEXT COLLATE NOCASE UNIQUE, bank TEXT, balance INTEGER,"
      " next_chk_no INTEGER, order_list INTEGER)");
  if (!with_indexes) return;
  Exec(DateIndexSql());
  Exec("CREATE INDEX tra_check_no_key ON tra(account_no, cancel, date, check_no)");
  Exec("CREATE INDEX tra_payee_key ON tra(account_no, payee_no, date, check_no)");
}

void SqlitePeer::InsertAll(const std::vector<GeneratedTransaction>& ts) {
  Statement insert(db_, "INSERT INTO tra VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  // One transaction spares a commit for each row.
  Exec("BEGIN");
  for (const GeneratedTransaction& t : ts) {
    insert.BindTransaction(t);
    insert.Step();
    insert.Reset();
  }
  Exec("COMMIT");
}

// Opens no transaction itself, so each row commits alone unless the caller has begun one. The
// order runs from 1, one above n.
void SqlitePeer::InsertBankAccounts() {
  Statement insert(db_, "INSERT INTO sys VALUES (?1, 'First Bank of Bramble', 100000, 1001, ?2)");
  for (int n = 0; n < kBankAccounts; ++n) {
    std::string account = BankAccountNumber(n);
    sqlite3_bind_text(insert.get(), 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert.get(), 2, n + 1);
    insert.Step();
    insert.Reset();
  }
}

}  // namespace bramble::bench
