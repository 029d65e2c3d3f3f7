// Crash safety of the logged updates: the writer (the program's own save
// of a transaction, and a deletion of old transactions) is stopped after
// each of its writes in turn, the next start rolls the journal back, and
// the files must be exactly as they were before the update began, with
// every balance the sum of its transactions. Also: rollbacks that are
// themselves stopped, a writer process killed, and I/O errors during PACK
// and BUILD.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/purge_run.h"
#include "fileengine/tests/crash_harness.h"
#include "fileengine/tests/engine_fixture.h"
#include "platform/posix_file_system.h"
#include "tools/db_check.h"

namespace bramble {
namespace {

// Thrown by the write budget's hook: the process stops before that write.
struct Stop {};

using Update = std::function<int(CheckbookRun&)>;

// How one run of the program on a disk image went.
struct Outcome {
  bool finished = false;  // ran to its end, not stopped
  DiskImage disk;         // the disk afterwards
  uint32_t undone = 0;    // before-image records its start's ROLLBACK undid
  int64_t writes = 0;     // writes it made
};

std::string CheckOf(FakeFileSystem& fs) {
  std::ostringstream out;
  return CheckDirectory(fs, "/data", out) == 0 ? "" : out.str();
}

std::string CheckOf(DiskImage image) {
  FakeFileSystem fs;
  Load(fs, std::move(image));
  return CheckOf(fs);
}

std::vector<std::string> Names(const DiskImage& image) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : image) names.push_back(name);
  return names;
}

// The change stamps of the data-file headers (offsets 75 to 82) blanked:
// a program that rolled back keeps its stamps ahead of the ones it undid,
// so only the rest of its later writes can be compared with another run.
DiskImage WithoutStamps(DiskImage image) {
  for (auto& [name, bytes] : image)
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DAT") == 0 && bytes.size() >= 83)
      std::fill(bytes.begin() + 75, bytes.begin() + 83, 0);
  return image;
}

class CrashTest : public ::testing::Test {
 protected:
  // Starts the program on the image as the next start does (open, cache,
  // roll back), runs update when there is one, and ends the program. The
  // run is stopped before its write number `writes` + 1 (never, when
  // writes is negative).
  Outcome RunProgram(DiskImage image, int64_t writes, const Update& update = nullptr) {
    return RunProgram(std::move(image), [writes](FakeFileSystem& fs) {
      if (writes >= 0) fs.SetWriteBudget(writes, [] { throw Stop{}; });
    }, update);
  }

  // The same with the stop armed by `arm` (a torn write, say).
  Outcome RunProgram(DiskImage image, const std::function<void(FakeFileSystem&)>& arm, const Update& update) {
    FakeFileSystem fs;
    Load(fs, std::move(image));
    Outcome run;
    try {
      CheckbookRun cb(fs, &halt);
      arm(fs);
      EXPECT_EQ(cb.Start(), 0);
      for (const RolledBackFile& f : cb.engine.rolled_back()) run.undone += f.records;
      if (update) {
        EXPECT_EQ(update(cb), 0);
      }
      cb.Close();
      run.finished = true;
    } catch (const Stop&) {
    } catch (const Halted& h) {
      ADD_FAILURE() << "halted with " << h.code << " (" << h.context << ")";
    }
    fs.ClearFaults();
    run.writes = fs.writes();
    run.disk = Snapshot(fs);
    return run;
  }

  // Runs the program once as RunProgram does and calls on_stop(k, disk)
  // before each of its writes, with the disk as a stop after k writes
  // leaves it. As cheap as one run, where stopping at each k in turn would
  // repeat the first k writes every time.
  template <typename OnStop>
  void ForEachStop(DiskImage image, const Update& update, OnStop on_stop) {
    FakeFileSystem fs;
    Load(fs, std::move(image));
    CheckbookRun cb(fs, &halt);
    int64_t k = 0;
    fs.BeforeEachWrite([&] { on_stop(k++, Snapshot(fs)); });
    EXPECT_EQ(cb.Start(), 0);
    if (update) {
      EXPECT_EQ(update(cb), 0);
    }
    fs.ClearFaults();
  }

  ThrowingHalt halt;
};

Update SaveOf(const Entry& e) {
  return [e](CheckbookRun& cb) { return cb.Save(e); };
}

Update DeletionRun(int* deleted) {
  return [deleted](CheckbookRun& cb) { return cb.DeleteOld("1001", kCutOff, deleted); };
}

// What the balance and the next check number of every bank account must
// be, read as the next start finds them: the balance the signed sum of
// the account's transactions (the data's opening balances are 0) and the
// next check number one above its highest check. Empty when they are.
std::string AccountsOf(DiskImage image, ThrowingHalt& halt) {
  FakeFileSystem fs;
  Load(fs, std::move(image));
  CheckbookRun cb(fs, &halt);
  if (cb.Start() != 0) return "the start failed";
  std::string out;
  for (const char* account : {"1001", "2002", "3003"}) {
    const AccountState a = ReadAccount(cb, account);
    if (a.balance_cents != a.signed_sum_cents)
      out += std::string(" ") + account + ": balance " + std::to_string(a.balance_cents) + " cents, transactions " +
             std::to_string(a.signed_sum_cents);
    if (a.next_check_no != a.highest_check + 1)
      out += std::string(" ") + account + ": next check number " + std::to_string(a.next_check_no) +
             ", highest check " + std::to_string(a.highest_check);
  }
  return out;
}

// The saves of the entry form on files whose keys are three levels deep
// with full leaves, each stopped after every one of its writes in turn:
// the next start puts the files back byte for byte, the balances and next
// check numbers agree with the transactions, and the same save made again
// from there writes what it writes uninterrupted. The added transaction
// lands between two bank accounts and splits a leaf and its parent.
struct SaveCase {
  const char* name;
  Update update;
  int32_t transactions;  // afterwards
  int32_t next_check_no;  // of bank account 1001 afterwards
  int64_t balance_change;  // of bank account 1001, in cents
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveCrashTest : public CrashTest, public ::testing::WithParamInterface<SaveCase> {};

// 520 transactions: account 1001 holds records 1 to 173 (checks 1000 to
// 1172 but every fifth a deposit), its next check number is 1173.
INSTANTIATE_TEST_SUITE_P(
    EveryWrite, SaveCrashTest,
    ::testing::Values(SaveCase{"AddedCheck", SaveOf(NthSave(1)), 521, 1174, -750},
                      SaveCase{"CheckChangedIntoADeposit",
                               [](CheckbookRun& cb) { return cb.Change(1, "D", 80); }, 520, 1173, 1000 + 8000},
                      SaveCase{"NewestCheckDeleted", [](CheckbookRun& cb) { return cb.Delete(173); }, 520 - 1, 1172,
                               1000 + (172 % 37) * 125}),
    [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

TEST_P(SaveCrashTest, StoppedAfterEveryWriteIsRolledBack) {
  const SaveCase& c = GetParam();
  const DiskImage before = MakeCheckbook(520, 0);
  ASSERT_EQ(CheckOf(before), "");
  ASSERT_EQ(AccountsOf(before, halt), "");
  uint32_t nodes_before = 0;
  int64_t balance_before = 0;
  {
    FakeFileSystem fs;
    Load(fs, before);
    CheckbookRun cb(fs, &halt);
    ASSERT_EQ(cb.Start(), 0);
    for (int k : {key_no::kTraDate, key_no::kTraCheckNo, key_no::kTraPayee})
      EXPECT_EQ(cb.tran.key(k).header.depth, 3) << "key " << k;
    nodes_before = cb.tran.key(key_no::kTraDate).header.nodes;
    balance_before = ReadAccount(cb, "1001").balance_cents;
  }
  const Outcome reference = RunProgram(before, -1, c.update);

  int64_t k = 0;
  for (;; ++k) {
    SCOPED_TRACE("stopped after write " + std::to_string(k));
    Outcome stopped = RunProgram(before, k, c.update);
    if (stopped.finished) break;
    Outcome restarted = RunProgram(stopped.disk, -1);
    ASSERT_EQ(Differences(before, restarted.disk), "");
    ASSERT_EQ(AccountsOf(restarted.disk, halt), "");

    // The program goes on from the restored files with its own file
    // objects refreshed: the same save now writes what it writes
    // uninterrupted.
    Outcome redone = RunProgram(stopped.disk, -1, c.update);
    ASSERT_EQ(Differences(WithoutStamps(reference.disk), WithoutStamps(redone.disk)), "");
    ASSERT_EQ(CheckOf(redone.disk), "");
  }
  EXPECT_EQ(k, reference.writes);
  EXPECT_GT(k, 10);

  // Run to its end, the save leaves no journal, and sound files with the
  // transaction, the balance and the next check number as the save makes
  // them.
  EXPECT_EQ(Names(reference.disk), Names(before));
  EXPECT_EQ(CheckOf(reference.disk), "");
  EXPECT_EQ(AccountsOf(reference.disk, halt), "");
  FakeFileSystem fs;
  Load(fs, reference.disk);
  CheckbookRun cb(fs, &halt);
  ASSERT_EQ(cb.Start(), 0);
  EXPECT_EQ(cb.engine.RECORDS(cb.tran), c.transactions);
  if (c.transactions > 520) {
    EXPECT_EQ(cb.tran.key(key_no::kTraDate).header.nodes, nodes_before + 2);
  }
  const AccountState a = ReadAccount(cb, "1001");
  EXPECT_EQ(a.next_check_no, c.next_check_no);
  EXPECT_EQ(a.balance_cents - balance_before, c.balance_change);
}

// A process killed in the middle of a long write leaves only its first
// pages on disk (the kernel copies a write page by page and stops between
// pages): each write of the save torn at every 512-byte boundary inside
// it; each write of the deletion run (two batches, the second with
// before-images of more than 64 kB behind those of the first) at every
// 4096-byte boundary; and each write of the rollback of a save that
// stopped just before its commit at every 64-byte boundary (a restore is
// put right whatever part of it was made). The next start finishes the
// undo: the files are as before the update.
TEST_F(CrashTest, WritesTornInsideArePutRightByTheNextStart) {
  const DiskImage before = MakeCheckbook(520, 0), old = MakeCheckbook(900, 700);
  const Update save = SaveOf(NthSave(1));
  int deleted = 0;
  const DiskImage stopped = RunProgram(before, RunProgram(before, -1, save).writes - 1, save).disk;
  ASSERT_TRUE(stopped.count("ZEPHTEMP"));
  struct Case {
    const char* what;
    const DiskImage& disk;  // where the run starts
    Update update;
    const DiskImage& undone;  // what the next start leaves
    uint64_t page;            // where writes are torn: at each multiple of it
    int torn = 0;             // torn writes that the next start rolled back
  };
  Case cases[] = {{"the save", before, save, before, 512},
                  {"the deletion run", old, DeletionRun(&deleted), old, 4096},
                  {"the rollback", stopped, nullptr, before, 64}};
  for (Case& c : cases) {
    // Where the run writes, from a run that is not stopped.
    std::vector<FakeFileSystem::Event> writes;
    {
      FakeFileSystem fs;
      Load(fs, c.disk);
      CheckbookRun cb(fs, &halt);
      fs.RecordEvents(true);
      ASSERT_EQ(cb.Start(), 0);
      if (c.update) {
        ASSERT_EQ(c.update(cb), 0);
      }
      // The writes up to the first commit (the log deleted): a tear after
      // it belongs to the run's later steps (packs and their own updates),
      // which the deletion run's own crash tests cover.
      for (const FakeFileSystem::Event& e : fs.events()) {
        if (e.kind == FakeFileSystem::Event::Kind::kDelete && e.path.ends_with(kLogName)) break;
        if (e.kind == FakeFileSystem::Event::Kind::kWrite) writes.push_back(e);
      }
    }
    int cuts = 0;
    for (size_t k = 0; k < writes.size(); ++k) {
      const FakeFileSystem::Event& w = writes[k];
      for (uint64_t cut = (w.offset / c.page + 1) * c.page; cut < w.offset + w.size; cut += c.page) {
        SCOPED_TRACE(std::string(c.what) + ": write " + std::to_string(k) + " to " + w.path + " at " +
                     std::to_string(w.offset) + " (" + std::to_string(w.size) + " bytes) torn at " +
                     std::to_string(cut));
        auto arm = [&](FakeFileSystem& fs) {
          fs.SetTearing([k, keep = static_cast<size_t>(cut - w.offset), n = size_t{0}](
                            const FakeFileSystem::PendingWrite& p) mutable { return n++ == k ? keep : p.size; },
                        [] { throw Stop{}; });
        };
        Outcome cut_short = RunProgram(c.disk, arm, c.update);
        ASSERT_FALSE(cut_short.finished);
        ++cuts;
        Outcome restarted = RunProgram(cut_short.disk, -1);
        ASSERT_EQ(Differences(c.undone, restarted.disk), "");
        if (restarted.undone > 0) ++c.torn;
      }
    }
    EXPECT_GT(cuts, 3) << c.what;
  }
  // Some tears came after complete pieces or batches, whose records the
  // next start undid.
  EXPECT_GT(cases[1].torn, 0);
}

// A rollback stopped after each of its writes in turn, after a save
// stopped after each of its writes: the next start finishes the undo. Each
// record undone costs two writes (its restore, then the cut of the
// before-image file in front of it), so a rollback stopped after j writes
// has finished j / 2 records and the next one undoes only the rest.
TEST_F(CrashTest, RollbackStoppedAfterEveryWriteIsFinishedByTheNextStart) {
  const DiskImage before = MakeCheckbook(520, 0);
  const Update save = SaveOf(NthSave(1));
  int pairs = 0;
  for (int64_t k = 0;; ++k) {
    Outcome stopped = RunProgram(before, k, save);
    if (stopped.finished) break;
    const uint32_t total = RunProgram(stopped.disk, -1).undone;
    for (int64_t j = 0;; ++j) {
      SCOPED_TRACE("save stopped after write " + std::to_string(k) + ", rollback after write " +
                   std::to_string(j));
      Outcome partial = RunProgram(stopped.disk, j);
      if (partial.finished) {
        EXPECT_EQ(j, 2 * int64_t{total});
        break;
      }
      Outcome resumed = RunProgram(partial.disk, -1);
      ASSERT_EQ(Differences(before, resumed.disk), "");
      ASSERT_EQ(resumed.undone, total - j / 2);
      ++pairs;
    }
  }
  EXPECT_GT(pairs, 200);
}

// The deletion of old transactions, as the program runs it, on a
// checkbook with payees and spending accounts that only the old
// transactions name, or none: what the files hold at each step of the run,
// the disk before every write it makes, and what a start finds on a disk.
class PurgeCrashTest : public CrashTest {
 protected:
  // Each file's live records, sorted (a pack renumbers them).
  using Records = std::map<std::string, std::vector<std::vector<uint8_t>>>;

  // 420 transactions, 300 of them of account 1001 and old; payees 6 and 7
  // and spending account 5 named only by old ones, payee 8 and spending
  // account 6 by none.
  static DiskImage Checkbook420() {
    FakeFileSystem fs;
    Load(fs, MakeCheckbook(420, 300));
    ThrowingHalt halt;
    CheckbookRun cb(fs, &halt);
    EXPECT_EQ(cb.Start(), 0);
    PayRecord p(cb.pay.record());
    for (int n : {6, 7, 8}) {
      cb.engine.CLEAR(cb.pay);
      p.PAYEE_NO = n;
      p.PAYEE = "Payee " + std::to_string(n);
      cb.engine.ADD(cb.pay);
    }
    AcnRecord a(cb.acn.record());
    for (int n : {5, 6}) {
      cb.engine.CLEAR(cb.acn);
      a.ACCOUNT_NO = n;
      a.ACCOUNT = "Account " + std::to_string(n);
      cb.engine.ADD(cb.acn);
    }
    TraRecord t(cb.tran.record());
    for (int n = 10; n <= 40; n += 10) {  // old transactions of 1001
      cb.engine.GET(cb.tran, n);
      t.PAYEE_NO = n <= 20 ? 6 : 7;
      t.ACCNT_NO = 5;
      cb.engine.PUT(cb.tran);
    }
    EXPECT_EQ(cb.engine.ERRORCODE(), 0);
    cb.Close();
    return Snapshot(fs);
  }

  static Records RecordsOf(CheckbookRun& cb) {
    Records out;
    for (DataFile* f : {&cb.sys, &cb.tran, &cb.pay, &cb.acn}) {
      std::vector<std::vector<uint8_t>>& rows = out[std::string(f->decl().name)];
      cb.engine.FindRecord(*f, [&] {
        rows.emplace_back(f->record(), f->record() + f->record_length());
        return false;
      });
      std::sort(rows.begin(), rows.end());
    }
    return out;
  }

  // The bank accounts whose balance is not the signed sum of their
  // transactions (the test data starts each at 0).
  static std::string Unbalanced(CheckbookRun& cb) {
    std::map<std::string, int64_t> sums;
    TraRecord t(cb.tran.record());
    cb.engine.FindRecord(cb.tran, [&] {
      const int64_t cents = std::llround(t.AMOUNT.Real() * 100);
      sums[t.ACCOUNT_NO.Text()] += t.DEP_WITH.Text() == "D" ? cents : -cents;
      return false;
    });
    std::string out;
    SysRecord s(cb.sys.record());
    cb.engine.FindRecord(cb.sys, [&] {
      if (std::llround(s.BALANCE.Real() * 100) != sums[s.ACCOUNT_NO.Text()]) out += " " + s.ACCOUNT_NO.Text();
      return false;
    });
    return out;
  }

  // The run, with the records of every file noted at the start of each
  // phase it announces (and at its end).
  struct Run {
    PurgeReport report;
    std::vector<Records> states;
    std::map<std::string, int64_t> writes_at;  // the fake's writes when a phase began
  };
  Update PurgeRun(Run* run, FakeFileSystem* fs = nullptr) {
    return [this, run, fs](CheckbookRun& cb) {
      const PurgeOutcome outcome = PurgeOldTransactions(
          {cb.engine, cb.tran, cb.pay, cb.acn, kLogName}, "1001", kCutOff,
          [&](std::string_view phase) {
            run->states.push_back(RecordsOf(cb));
            if (fs) run->writes_at[std::string(phase)] = fs->writes();
          },
          &run->report);
      run->states.push_back(RecordsOf(cb));
      return outcome == PurgeOutcome::kDone ? 0 : 1;
    };
  }

  // What the program finds when it starts on the files of dir as start-up
  // opens them (key files a pack removed are rebuilt), caches and rolls
  // back; then the files as they are.
  struct Found {
    Records records;
    std::string check;       // empty: every file passed
    std::string unbalanced;  // empty: every balance is its transactions' sum
    std::vector<std::string> names;
    uint32_t undone = 0;
  };
  Found StartIn(FileSystem& fs, const std::string& dir) {
    Found found;
    CheckbookRun cb(fs, &halt, dir);
    for (DataFile* f : {&cb.sys, &cb.tran, &cb.pay, &cb.acn}) {
      if (cb.engine.OPEN(*f) == err::kKeyFileMustBeRebuilt) cb.engine.BUILD(*f);
      EXPECT_EQ(cb.engine.ERRORCODE(), 0) << f->name();
    }
    cb.engine.CACHE(cb.tran.key(key_no::kTraDate), 1);
    cb.engine.CACHE(cb.tran);
    cb.engine.CACHE(cb.tran.key(key_no::kTraCheckNo), 1);
    cb.engine.ROLLBACK(dir + "/" + kLogName);
    for (const RolledBackFile& f : cb.engine.rolled_back()) found.undone += f.records;
    found.records = RecordsOf(cb);
    found.unbalanced = Unbalanced(cb);
    cb.Close();
    std::ostringstream out;
    if (CheckDirectory(fs, dir, out) != 0) found.check = out.str();
    fs.List(dir, &found.names);
    std::sort(found.names.begin(), found.names.end());
    return found;
  }
  Found StartOn(DiskImage disk) {
    FakeFileSystem fs;
    Load(fs, std::move(disk));
    return StartIn(fs, "/data");
  }
};

// The run stopped before each of its writes in turn, then the program
// started again: every file passes the check, no journal is left, every
// balance is still the sum of its account's transactions, and the files
// hold exactly what they held before the run or after one of its steps
// (the deletions with the prior balance, the inactive payees, the
// inactive spending accounts; a pack changes no record). A stop inside a
// logged update is undone whole.
TEST_F(PurgeCrashTest, StoppedBeforeAnyWriteTheNextStartFindsAWholeStep) {
  const DiskImage before = Checkbook420();
  ASSERT_EQ(CheckOf(before), "");
  Run reference;
  const Outcome committed = RunProgram(before, -1, PurgeRun(&reference));
  ASSERT_TRUE(committed.finished);
  EXPECT_EQ(reference.report.deleted, 300);
  EXPECT_EQ(reference.report.payees_deleted, 3);
  EXPECT_EQ(reference.report.accounts_deleted, 2);
  // The states: before, after the deletions (from the first pack on),
  // after the inactive payees, after the inactive spending accounts.
  ASSERT_EQ(reference.states.size(), 7u);
  const std::vector<Records> steps = {reference.states[0], reference.states[1], reference.states[3],
                                      reference.states[5]};
  EXPECT_TRUE(reference.states[2] == steps[1]);
  EXPECT_TRUE(reference.states[6] == steps[3]);
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_TRUE(steps[i] != steps[i - 1]) << "step " << i;

  std::map<size_t, int> stops_in;  // by step found
  int failures = 0;
  int64_t stops = 0;
  Run again;
  ForEachStop(before, PurgeRun(&again), [&](int64_t k, DiskImage stopped) {
    ++stops;
    if (failures > 2) return;
    const Found found = StartOn(std::move(stopped));
    const size_t step = static_cast<size_t>(std::find(steps.begin(), steps.end(), found.records) - steps.begin());
    if (found.check.empty() && found.unbalanced.empty() && found.names == Names(before) && step < steps.size()) {
      ++stops_in[step];
      return;
    }
    ++failures;
    ADD_FAILURE() << "stopped before write " << k + 1 << ": check [" << found.check << "] unbalanced ["
                  << found.unbalanced << "] " << (step < steps.size() ? "" : "records of no step ")
                  << found.names.size() << " files";
  });
  EXPECT_EQ(stops, committed.writes);
  for (size_t step = 0; step < steps.size(); ++step) EXPECT_GT(stops_in[step], 5) << "step " << step;

  EXPECT_EQ(Names(committed.disk), Names(before));
  EXPECT_EQ(CheckOf(committed.disk), "");
  const Found after = StartOn(committed.disk);
  EXPECT_TRUE(after.records == steps[3]);
  EXPECT_EQ(after.records.at("ZEPHTRAN.DAT").size(), 420u - 300u + 1u);
  EXPECT_EQ(after.records.at("ZEPHPAY.DAT").size(), 5u + 3u + 1u - 3u);  // "Deposit" in, 6, 7, 8 out
  EXPECT_EQ(after.records.at("ZEPHACNT.DAT").size(), 4u + 2u + 1u - 2u);
}

// The rollback of the logged deletions, stopped once every write of the
// update is made but before its commit, itself stopped before each of its
// writes in turn: the next start finishes it, and the files are as they
// were before the run.
TEST_F(PurgeCrashTest, RollbackOfTheDeletionsStoppedBeforeAnyWriteIsFinished) {
  const DiskImage before = Checkbook420();
  Run reference;
  FakeFileSystem counting;
  {
    Load(counting, before);
    CheckbookRun cb(counting, &halt);
    ASSERT_EQ(cb.Start(), 0);
    ASSERT_EQ(PurgeRun(&reference, &counting)(cb), 0);
  }
  // The last write before the first pack empties the log (the commit).
  const int64_t commit = reference.writes_at.at(kPurgePackingTransactions) - 1;
  Run again;
  const Outcome stopped = RunProgram(before, commit, PurgeRun(&again));
  ASSERT_FALSE(stopped.finished);
  const uint32_t total = RunProgram(stopped.disk, -1).undone;
  EXPECT_GT(total, 300u);  // a slot of each deleted transaction, nodes, headers

  int failures = 0;
  int64_t stops = 0;
  ForEachStop(stopped.disk, nullptr, [&](int64_t j, DiskImage partial) {
    ++stops;
    if (failures > 2) return;
    Outcome resumed = RunProgram(std::move(partial), -1);
    std::string diff = Differences(before, resumed.disk);
    if (diff.empty() && resumed.undone == total - j / 2) return;
    ++failures;
    ADD_FAILURE() << "rollback stopped after write " << j << ":" << diff << " undone " << resumed.undone
                  << " of " << total;
  });
  EXPECT_EQ(stops, 2 * int64_t{total});
}

// I/O errors during PACK and BUILD, at every read and every write in
// turn: the program halts with the error, and no half-written data file
// ever takes the place of the original: the next start finds every record
// (after rebuilding the keys when they were left unfinished).
struct MaintenanceCase {
  const char* name;
  bool pack;           // PACK, else BUILD
  bool reads;          // fail reads, else writes
  size_t sort_memory;  // 0: the default, which sorts in memory
};

void PrintTo(const MaintenanceCase& c, std::ostream* out) { *out << c.name; }

class MaintenanceFaultTest : public CrashTest, public ::testing::WithParamInterface<MaintenanceCase> {};

// The live records of the transaction file, in physical order.
std::vector<std::vector<uint8_t>> LiveRecords(CheckbookRun& cb) {
  std::vector<std::vector<uint8_t>> out;
  cb.engine.SET(cb.tran);
  while (!cb.engine.Eof(cb.tran)) {
    cb.engine.NEXT(cb.tran);
    if (cb.engine.ERRORCODE() != 0) break;
    out.emplace_back(cb.tran.record(), cb.tran.record() + cb.tran.record_length());
  }
  return out;
}

TEST_P(MaintenanceFaultTest, HaltsWithTheErrorAndKeepsEveryRecord) {
  const MaintenanceCase& c = GetParam();
  // 150 transactions, every third deleted.
  DiskImage image;
  std::vector<std::vector<uint8_t>> live;
  {
    FakeFileSystem fs;
    Load(fs, MakeCheckbook(150, 0));
    CheckbookRun cb(fs, &halt);
    ASSERT_EQ(cb.Start(), 0);
    for (int n = 1; n <= 150; n += 3) {
      cb.engine.GET(cb.tran, n);
      cb.engine.DELETE(cb.tran);
      ASSERT_EQ(cb.engine.ERRORCODE(), 0);
    }
    live = LiveRecords(cb);
    cb.Close();
    image = Snapshot(fs);
  }
  ASSERT_EQ(live.size(), 100u);
  auto maintain = [&](CheckbookRun& cb) {
    if (c.sort_memory) cb.engine.set_sort_memory(c.sort_memory);
    c.pack ? cb.engine.PACK(cb.tran) : cb.engine.BUILD(cb.tran);
    return 0;
  };
  const std::vector<uint8_t> original = image.at("ZEPHTRAN.DAT");
  const std::vector<uint8_t> packed = RunProgram(image, -1, maintain).disk.at("ZEPHTRAN.DAT");
  if (c.pack) {
    ASSERT_NE(original, packed);
  }
  const int own_code = c.pack ? err::kInsufficientMemory : err::kInvalidKeyDeclaration;

  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE(std::string(c.name) + ", failing number " + std::to_string(n));
    FakeFileSystem fs;
    Load(fs, image);
    Halted h{-1, ""};
    {
      CheckbookRun cb(fs, &halt);
      ASSERT_EQ(cb.Start(), 0);
      c.reads ? fs.FailNthRead(n, dos::kUnknownError) : fs.FailNthWrite(n, dos::kUnknownError, dos::kWriteFault);
      try {
        maintain(cb);
      } catch (const Halted& halted) {
        h = halted;
      }
      fs.ClearFaults();
    }
    if (h.code == -1) break;  // the failure came after the last one made
    // A failed read of a rebuilt key file, as it is opened again, is
    // reported as an invalid key file.
    EXPECT_TRUE(h.code == dos::kUnknownError || h.code == own_code || (c.reads && h.code == err::kInvalidKeyFile))
        << h.code;
    EXPECT_EQ(h.context, "ZEPHTRAN.DAT");
    const std::vector<uint8_t> data = fs.Contents("ZEPHTRAN.DAT");
    if (c.pack) {
      EXPECT_TRUE(data == original || data == packed);
    } else {
      EXPECT_EQ(data, original);
    }
    EXPECT_FALSE(fs.HasFile("ZEPHTRAN.T00"));

    // Key files removed by PACK read as missing, ones left unfinished as
    // invalid: both are rebuilt from the data file.
    CheckbookRun cb(fs, &halt);
    int rc = cb.engine.OPEN(cb.tran);
    if (rc == err::kKeyFileMustBeRebuilt || rc == err::kInvalidKeyFile) {
      cb.engine.BUILD(cb.tran);
      rc = cb.engine.ERRORCODE();
    }
    ASSERT_EQ(rc, 0);
    std::vector<std::vector<uint8_t>> found = LiveRecords(cb);
    EXPECT_EQ(found, live);
    EXPECT_EQ(cb.engine.RECORDS(cb.tran.key(key_no::kTraDate)), 100);
    cb.Close();
    ASSERT_EQ(CheckOf(fs), "");
  }
  EXPECT_GT(n, 5);
}

INSTANTIATE_TEST_SUITE_P(
    PackAndBuild, MaintenanceFaultTest,
    ::testing::Values(MaintenanceCase{"PACK, writes", true, false, 0},
                      MaintenanceCase{"PACK, reads", true, true, 0},
                      MaintenanceCase{"PACK sorting through a file, writes", true, false, 600},
                      MaintenanceCase{"PACK sorting through a file, reads", true, true, 600},
                      MaintenanceCase{"BUILD, writes", false, false, 0},
                      MaintenanceCase{"BUILD, reads", false, true, 0},
                      MaintenanceCase{"BUILD sorting through a file, writes", false, false, 600},
                      MaintenanceCase{"BUILD sorting through a file, reads", false, true, 600}),
    [](const ::testing::TestParamInfo<MaintenanceCase>& param) {
      std::string name;
      for (const char* p = param.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// A real writer process killed with SIGKILL on real files: the child
// saves transactions one after the other, each in its own logged update,
// and marks each commit. After the kill, the next start must leave the
// files exactly as after the last commit the child marked, or the one
// after it (killed between its commit and its mark), which the parent
// replays in memory. Six rounds kill it at a random moment after its first
// commit; one more round kills it while it waits before a write inside a
// save, chosen at random among those that leave something to undo, so
// that a kill inside a logged update is certain whatever the load of the
// machine.
void WriteImage(const std::string& dir, const DiskImage& image) {
  for (const auto& [name, bytes] : image) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

DiskImage ReadDirectory(const std::string& dir) {
  DiskImage image;
  DIR* d = opendir(dir.c_str());
  if (!d) return image;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::ifstream in(dir + "/" + name, std::ios::binary);
    image[name] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  closedir(d);
  return image;
}

void RemoveDirectory(const std::string& dir) {
  for (const auto& [name, bytes] : ReadDirectory(dir)) unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

int ReadMarker(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  return in >> n ? n : 0;
}

// Waits for the child's note `want` on fd, skipping earlier notes. False
// when the child closed the pipe (it ended) or nothing came for two
// minutes, a bound no start of the child comes near.
bool AwaitNote(int fd, char want) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 120000) != 1) return false;
    char c = 0;
    if (read(fd, &c, 1) != 1) return false;
    if (c == want) return true;
  }
}

TEST_F(CrashTest, KilledWriterProcessIsRolledBackToItsLastCommit) {
  const DiskImage before = MakeCheckbook(60, 0);
  // The disk after 0, 1, 2 ... saves, replayed in memory as far as needed.
  FakeFileSystem replay_fs;
  Load(replay_fs, before);
  CheckbookRun replay(replay_fs, &halt);
  ASSERT_EQ(replay.Start(), 0);
  std::deque<DiskImage> committed = {before};  // references stay valid as it grows
  auto state = [&](size_t n) -> const DiskImage& {
    while (committed.size() <= n) {
      EXPECT_EQ(replay.Save(NthSave(static_cast<int>(committed.size()))), 0);
      committed.push_back(Snapshot(replay_fs));
    }
    return committed[n];
  };

  // The writes of save n, made after saves 1 .. n-1 in the same run as the
  // child makes them, before which a stop leaves the next start something
  // to undo: the number of writes made when it stops.
  auto stops_with_undo = [&](int n) {
    FakeFileSystem fs;
    Load(fs, before);
    CheckbookRun cb(fs, &halt);
    EXPECT_EQ(cb.Start(), 0);
    for (int i = 1; i < n; ++i) EXPECT_EQ(cb.Save(NthSave(i)), 0);
    std::vector<int64_t> stops;
    int64_t k = 0;
    fs.BeforeEachWrite([&] {
      if (RunProgram(Snapshot(fs), -1).undone > 0) stops.push_back(k);
      ++k;
    });
    EXPECT_EQ(cb.Save(NthSave(n)), 0);
    fs.ClearFaults();
    return stops;
  };

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  constexpr int kRandomRounds = 6;
  for (int round = 0; round <= kRandomRounds; ++round) {
    // The last round stops the child at a write inside one of its first
    // saves; the others kill it after a random delay.
    const bool paused = round == kRandomRounds;
    int pause_save = 0;
    int64_t pause_writes = 0;
    int delay_us = 0;
    if (paused) {
      pause_save = std::uniform_int_distribution<int>(1, 4)(random);
      const std::vector<int64_t> stops = stops_with_undo(pause_save);
      ASSERT_FALSE(stops.empty());
      pause_writes = stops[std::uniform_int_distribution<size_t>(0, stops.size() - 1)(random)];
    } else {
      delay_us = std::uniform_int_distribution<int>(0, 4000 + 4000 * round)(random);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                 (paused ? ", killed in save " + std::to_string(pause_save) + " after its write " +
                               std::to_string(pause_writes)
                         : ", killed " + std::to_string(delay_us) + " microseconds after the first commit"));
    std::string dir = ::testing::TempDir() + "bramble-crash-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string marker = dir + ".marker";
    WriteImage(dir, before);

    int note[2];
    ASSERT_EQ(pipe(note), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(note[0]);
      const std::string fd = std::to_string(note[1]), save = std::to_string(pause_save),
                        writes = std::to_string(pause_writes);
      execl(BRAMBLE_CRASH_CHILD, BRAMBLE_CRASH_CHILD, dir.c_str(), marker.c_str(), "1000000", fd.c_str(),
            paused ? save.c_str() : nullptr, writes.c_str(), nullptr);
      _exit(127);
    }
    close(note[1]);
    const bool noted = AwaitNote(note[0], paused ? 'p' : 'c');
    if (noted && !paused) std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(note[0]);
    ASSERT_TRUE(noted) << "the child gave no sign, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    const int marked = ReadMarker(marker);
    unlink(marker.c_str());
    if (paused) {
      ASSERT_EQ(marked, pause_save - 1);
    } else {
      ASSERT_GE(marked, 1);
    }

    {
      PosixFileSystem fs;
      CheckbookRun cb(fs, &halt, dir);
      ASSERT_EQ(cb.Start(), 0);
      if (paused) {
        EXPECT_FALSE(cb.engine.rolled_back().empty()) << "a save stopped in its middle left nothing to undo";
      }
      cb.Close();
      std::ostringstream out;
      EXPECT_EQ(CheckDirectory(fs, dir, out), 0) << out.str();
    }
    const DiskImage after = ReadDirectory(dir);
    EXPECT_EQ(AccountsOf(after, halt), "");
    const DiskImage& last = state(static_cast<size_t>(marked));
    const DiskImage& next = state(static_cast<size_t>(marked) + 1);
    if (paused) {
      EXPECT_EQ(Differences(last, after), "") << "after " << marked << " commits";
    } else {
      EXPECT_TRUE(after == last || after == next) << "after " << marked << " commits:" << Differences(last, after);
    }
    RemoveDirectory(dir);
  }
}

// The deletion of old transactions killed with SIGKILL in a real process
// on real files, at random moments from its first pack to its end: the
// child waits before a change of the disk chosen at random (a write, a
// truncation, a creation, a deletion or a rename of a file) and tells the
// parent through a pipe, so that the kill lands there for certain. The
// next start finds the files sound, every balance the sum of its
// transactions, and the records of a whole step after the deletions.
TEST_F(PurgeCrashTest, KilledThroughThePacksTheNextStartFindsAWholeStep) {
  const DiskImage before = Checkbook420();
  Run reference;
  ASSERT_TRUE(RunProgram(before, -1, PurgeRun(&reference)).finished);
  ASSERT_EQ(reference.states.size(), 7u);
  const std::vector<Records> steps = {reference.states[1], reference.states[3], reference.states[5]};

  // Runs the child in a fresh copy of the disk; what it said, and how it ended.
  auto run_child = [&](const std::string& dir, long stop, std::string* said) {
    WriteImage(dir, before);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]), at = std::to_string(stop);
      execl(BRAMBLE_PURGE_CHILD, BRAMBLE_PURGE_CHILD, dir.c_str(), fd.c_str(), at.c_str(), nullptr);
      _exit(127);
    }
    close(fds[1]);
    said->clear();
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') *said += c;
    if (said->rfind("at ", 0) == 0) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    return status;
  };
  auto temp_dir = [] {
    std::string dir = ::testing::TempDir() + "bramble-purge-XXXXXX";
    EXPECT_NE(mkdtemp(dir.data()), nullptr);
    return dir;
  };

  std::string said;
  std::string dir = temp_dir();
  const int status = run_child(dir, 0, &said);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << said;
  ASSERT_EQ(said.rfind("done ", 0), 0u) << said;
  const long changes = std::atol(said.c_str() + 5);
  ASSERT_GT(changes, 20);
  RemoveDirectory(dir);

  std::mt19937 random(18);
  std::map<size_t, int> kills_in;  // by step found
  for (int trial = 0; trial < 10; ++trial) {
    const long stop = std::uniform_int_distribution<long>(1, changes)(random);
    SCOPED_TRACE("killed before change " + std::to_string(stop) + " of " + std::to_string(changes));
    dir = temp_dir();
    const int killed = run_child(dir, stop, &said);
    ASSERT_EQ(said, "at " + std::to_string(stop));
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "status " << killed;
    PosixFileSystem fs;
    const Found found = StartIn(fs, dir);
    EXPECT_EQ(found.check, "");
    EXPECT_EQ(found.unbalanced, "");
    EXPECT_EQ(found.names, Names(before));
    const size_t step = static_cast<size_t>(std::find(steps.begin(), steps.end(), found.records) - steps.begin());
    EXPECT_LT(step, steps.size()) << "the records are those of no step";
    ++kills_in[step];
    RemoveDirectory(dir);
  }
  EXPECT_EQ(kills_in.count(steps.size()), 0u);
  EXPECT_EQ(kills_in.size(), steps.size()) << "the kills did not land in every step";
}

}  // namespace
}  // namespace bramble
