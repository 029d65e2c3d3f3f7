// Maintenance and the log: rebuilding a key against CREATE INDEX, PACK
// against DELETE and VACUUM, and the logged save of a transaction and its
// bank account against a durable SQLite transaction and the machine's
// floor (one write and one sync).

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

#include "bench/bench_data.h"
#include "bench/engine_peer.h"
#include "bench/sqlite_peer.h"
#include "bench/suites.h"

namespace bramble::bench {
namespace {

// Saves timed in each save workload, and the divisor for the per-save figures; the floor makes the
// same number of writes.
constexpr int kSaves = 100;

std::string DbPath(const std::string& dir) { return dir + "/checkbook.db"; }

// Rebuilds the date key on a fresh copy of the fixture, so the fixture itself stays unchanged. The
// stopwatch stops before the error check and the entry count, which keeps both out of the figure.
Measurement EngineBuild(const RunContext& ctx, const std::string& fixture, size_t count) {
  CopyFiles(ctx.Fixture(fixture), ctx.work_dir);
  EngineSession s(ctx.work_dir);
  s.Open();
  Stopwatch watch;
  s.engine.BUILD(s.date_key());
  Measurement m = watch.Done(count);
  s.Check("BUILD");
  if (s.engine.RECORDS(s.date_key()) != static_cast<int32_t>(count)) Die("BUILD lost entries");
  return m;
}

// Needs a fixture that lacks the date index, because creating that index is the work being timed.
Measurement SqliteBuild(const RunContext& ctx, const std::string& fixture, size_t count) {
  CopyFiles(ctx.Fixture(fixture), ctx.work_dir);
  SqlitePeer db(DbPath(ctx.work_dir));
  Stopwatch watch;
  db.Exec(SqlitePeer::DateIndexSql());
  return watch.Done(count);
}

// Times deletion and packing separately: the measurement's own seconds cover PACK alone, while
// delete_s and total_s carry the rest.
Measurement EnginePack(const RunContext& ctx, const std::string& fixture, size_t count) {
  CopyFiles(ctx.Fixture(fixture), ctx.work_dir);
  EngineSession s(ctx.work_dir);
  s.Open();
  Stopwatch delete_watch;
  s.engine.STREAM(s.tran);
  // Deletes by record number, which works because a deletion leaves the later numbers as they were
  // until PACK. With a count of 10, records 3, 6 and 9 go.
  for (uint32_t n = 3; n <= count; n += 3) {
    s.engine.GET(s.tran, static_cast<int32_t>(n));
    s.Check("GET by number");
    s.engine.DELETE(s.tran);
    s.Check("DELETE");
  }
  // Flushed before the delete time is read, so that work held back under STREAM counts as deleting
  // and not as packing.
  s.engine.FLUSH(s.tran);
  const double deleting = delete_watch.Seconds();
  Stopwatch watch;
  s.engine.PACK(s.tran);
  Measurement m = watch.Done(count);
  // Integer division matches the loop above: for 10 records, 10 - 10 / 3 = 7 must remain.
  if (s.engine.RECORDS(s.tran) != static_cast<int32_t>(count - count / 3)) Die("PACK kept the wrong count");
  m.figures["delete_s"] = deleting;
  m.figures["total_s"] = deleting + m.seconds;
  return m;
}

Measurement SqlitePack(const RunContext& ctx, const std::string& fixture, size_t count) {
  CopyFiles(ctx.Fixture(fixture), ctx.work_dir);
  SqlitePeer db(DbPath(ctx.work_dir));
  Stopwatch delete_watch;
  // Picks the same third as the engine side as long as the rowids run from 1 without gaps.
  db.Exec("DELETE FROM tra WHERE rowid % 3 = 0");
  const double deleting = delete_watch.Seconds();
  Stopwatch watch;
  // SQLite refuses VACUUM inside an open transaction; the DELETE above ran without BEGIN, so it
  // has already committed.
  db.Exec("VACUUM");
  Measurement m = watch.Done(count);
  m.figures["delete_s"] = deleting;
  m.figures["total_s"] = deleting + m.seconds;
  return m;
}

// New transactions for the saves, dated after the generated ones.
std::vector<GeneratedTransaction> SaveTransactions() {
  // The fixed seed gives the engine and SQLite the same transactions to save.
  std::vector<GeneratedTransaction> ts = GenerateTransactions(kSaves, kSeed + 7);
  for (GeneratedTransaction& t : ts) t.date += 16 * 365;
  return ts;
}

Measurement EngineSave(const RunContext& ctx) {
  CopyFiles(ctx.Fixture("engine_100k"), ctx.work_dir);
  std::vector<GeneratedTransaction> ts = SaveTransactions();
  std::vector<std::vector<uint8_t>> records;
  // Encoded before the stopwatch starts, so that a timed save only copies bytes into the record
  // buffer.
  for (const GeneratedTransaction& t : ts) records.push_back(TransactionRecord(t));
  EngineSession s(ctx.work_dir);
  s.Open();
  // A view over the file's record buffer: setting its fields changes what the GET by key looks up
  // and what PUT writes.
  SysRecord sys(s.sys.record());
  // Read after the files are open, so that the syncs of opening are not charged to the saves.
  const uint64_t syncs_before = s.fs.commit_count(), dirs_before = s.fs.directory_sync_count(),
                 rounds_before = s.fs.sync_round_count();
  Stopwatch watch;
  for (int i = 0; i < kSaves; ++i) {
    // Opens the logged update that the LOGOUT without a name closes at the end of the pass; the
    // ADD and the PUT must both fall between the two.
    s.engine.LOGOUT("ZEPHTEMP");
    std::memcpy(s.tran.record(), records[i].data(), records[i].size());
    s.engine.ADD(s.tran);
    s.Check("ADD in the logged save");
    // The key field has to be set before the GET, which then fills the buffer with that account's
    // balance and next check number.
    sys.ACCOUNT_NO = ts[i].account_no;
    s.engine.GET(s.sys, s.account_key());
    s.Check("GET of the bank account");
    // Cents become a decimal amount here: 12345 is subtracted as 123.45. The SQLite side subtracts
    // the cents as they are.
    sys.BALANCE.Subtract(Value::Real(ts[i].amount_cents / 100.0));
    sys.NEXT_CHK_NO.Add(Value::Long(1));
    s.engine.PUT(s.sys);
    s.Check("PUT of the bank account");
    s.engine.LOGOUT();
  }
  Measurement m = watch.Done(kSaves);
  m.figures["syncs_per_save"] = static_cast<double>(s.fs.commit_count() - syncs_before) / kSaves;
  m.figures["dir_syncs_per_save"] = static_cast<double>(s.fs.directory_sync_count() - dirs_before) / kSaves;
  m.figures["rounds_per_save"] = static_cast<double>(s.fs.sync_round_count() - rounds_before) / kSaves;
  return m;
}

// journal_mode DELETE (rollback journal) or WAL, synchronous FULL.
Measurement SqliteSave(const RunContext& ctx, const char* journal_mode) {
  CopyFiles(ctx.Fixture("sqlite_100k"), ctx.work_dir);
  std::vector<GeneratedTransaction> ts = SaveTransactions();
  SqlitePeer db(DbPath(ctx.work_dir));
  db.Exec(std::string("PRAGMA journal_mode=") + journal_mode);
  db.Exec("PRAGMA synchronous=FULL");
  // The statements are prepared once, outside the timed loop, and must be reset after each step
  // before they can be bound again.
  Statement insert(db.db(), "INSERT INTO tra VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  Statement update(db.db(),
                   "UPDATE sys SET balance = balance - ?1, next_chk_no = next_chk_no + 1 WHERE account_no = ?2");
  Statement begin(db.db(), "BEGIN");
  Statement commit(db.db(), "COMMIT");
  Stopwatch watch;
  for (const GeneratedTransaction& t : ts) {
    begin.Step();
    begin.Reset();
    insert.BindTransaction(t);
    insert.Step();
    insert.Reset();
    sqlite3_bind_int(update.get(), 1, t.amount_cents);
    sqlite3_bind_text(update.get(), 2, t.account_no.c_str(), -1, SQLITE_TRANSIENT);
    update.Step();
    // Read straight after the update, since the count belongs to the latest completed INSERT,
    // UPDATE or DELETE.
    if (sqlite3_changes(db.db()) != 1) Die("the bank account was not updated");
    update.Reset();
    commit.Step();
    commit.Reset();
  }
  return watch.Done(kSaves);
}

// Rewrites the same 128 bytes at offset 0, so the file stops growing after the first pass. A short
// write counts as a failure.
Measurement Floor(const RunContext& ctx) {
  int fd = open((ctx.work_dir + "/FLOOR.DAT").c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) Die("cannot create the floor file");
  char block[128];
  std::memset(block, 'x', sizeof block);
  Stopwatch watch;
  for (int i = 0; i < kSaves; ++i) {
    // Changes the block on each pass, running from a to z and starting again at a when i is 26.
    block[0] = static_cast<char>('a' + i % 26);
    if (pwrite(fd, block, sizeof block, 0) != static_cast<ssize_t>(sizeof block) || fdatasync(fd) != 0)
      Die("floor write failed");
  }
  Measurement m = watch.Done(kSaves);
  close(fd);
  m.figures["syncs_per_save"] = 1;
  return m;
}

}  // namespace

// The fixture listed in an entry must be the one its function copies, as the name is given in both
// places.
void AddMaintenanceWorkloads(Suite& suite) {
  auto& w = suite.workloads;
  w.push_back({"build_100k/engine", "build_100k", "engine", "record", {"engine_100k"},
               [](const RunContext& c) { return EngineBuild(c, "engine_100k", kSmall); }});
  w.push_back({"build_100k/sqlite", "build_100k", "sqlite", "record", {"sqlite_rows_100k"},
               [](const RunContext& c) { return SqliteBuild(c, "sqlite_rows_100k", kSmall); }});
  w.push_back({"build_1m/engine", "build_1m", "engine", "record", {"engine_1m"},
               [](const RunContext& c) { return EngineBuild(c, "engine_1m", kLarge); }});
  w.push_back({"build_1m/sqlite", "build_1m", "sqlite", "record", {"sqlite_rows_1m"},
               [](const RunContext& c) { return SqliteBuild(c, "sqlite_rows_1m", kLarge); }});
  w.push_back({"pack_100k/engine", "pack_100k", "engine", "record", {"engine_100k"},
               [](const RunContext& c) { return EnginePack(c, "engine_100k", kSmall); }});
  w.push_back({"pack_100k/sqlite", "pack_100k", "sqlite", "record", {"sqlite_100k"},
               [](const RunContext& c) { return SqlitePack(c, "sqlite_100k", kSmall); }});
  w.push_back({"pack_1m/engine", "pack_1m", "engine", "record", {"engine_1m"},
               [](const RunContext& c) { return EnginePack(c, "engine_1m", kLarge); }});
  w.push_back({"pack_1m/sqlite", "pack_1m", "sqlite", "record", {"sqlite_1m"},
               [](const RunContext& c) { return SqlitePack(c, "sqlite_1m", kLarge); }});
  w.push_back({"save/engine", "save", "engine", "save", {"engine_100k"}, EngineSave});
  w.push_back({"save/sqlite", "save", "sqlite", "save", {"sqlite_100k"},
               [](const RunContext& c) { return SqliteSave(c, "DELETE"); }});
  w.push_back({"save/sqlite_wal", "save", "sqlite_wal", "save", {"sqlite_100k"},
               [](const RunContext& c) { return SqliteSave(c, "WAL"); }});
  // Lists no fixture because it creates its own file in the work directory.
  w.push_back({"save/floor", "save", "floor", "save", {}, Floor});
  // Each goal refers to its workloads by the group name they share.
  suite.goals.push_back({"build_100k", "engine faster than SQLite", true});
  suite.goals.push_back({"build_1m", "engine faster than SQLite", true});
  suite.goals.push_back({"pack_100k", "engine faster than SQLite", true});
  suite.goals.push_back({"pack_1m", "engine faster than SQLite", true});
  suite.goals.push_back({"save", "engine no slower than SQLite"});
}

}  // namespace bramble::bench
