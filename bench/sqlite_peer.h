#ifndef BRAMBLE_BENCH_SQLITE_PEER_H_
#define BRAMBLE_BENCH_SQLITE_PEER_H_

// The SQLite side of the benchmarks, called through its C API: the
// transaction and bank-account tables with the three transaction keys as
// indexes (strings compared without regard to case, as the keys fold
// case), and the statements each benchmark compares with an engine
// operation. Every failure ends the benchmark.

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_data.h"

struct sqlite3;
struct sqlite3_stmt;

namespace bramble::bench {

// A prepared statement, finalized with the object.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  // Binds a transaction's columns to ?1 .. ?9 in table order.
  void BindTransaction(const GeneratedTransaction& t);
  bool Step();   // true on a row, false when done
  void Reset();  // reset and clear bindings
  // Touches every column of the current transaction row (as a read into
  // a record buffer would) and returns a checksum of them.
  uint64_t ReadTransactionRow() const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqlitePeer {
 public:
  // Opens or creates the database file.
  explicit SqlitePeer(const std::string& path);
  ~SqlitePeer();
  SqlitePeer(const SqlitePeer&) = delete;
  SqlitePeer& operator=(const SqlitePeer&) = delete;

  void Exec(const std::string& sql);
  sqlite3* db() const { return db_; }

  // The tables; with_indexes adds the three transaction indexes.
  void CreateSchema(bool with_indexes);
  static const char* DateIndexSql();
  // Inserts the transactions inside one transaction.
  void InsertAll(const std::vector<GeneratedTransaction>& ts);
  void InsertBankAccounts();

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace bramble::bench

#endif  // BRAMBLE_BENCH_SQLITE_PEER_H_
