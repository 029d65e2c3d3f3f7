// Edge cases of the transaction log: what a rollback restores, what a
// commit leaves behind, and what is refused during a transaction.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>

#include "data/checkbook_files.h"
#include "fileengine/file_names.h"
#include "fileengine/tests/crash_harness.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

struct Stop {};

// The program's next start on the same disk: a second engine with its own
// run-time state.
struct NextStart {
  explicit NextStart(FileSystem& fs, HaltHandler* halt) : engine(fs, clock, errors, open_files) {
    errors.set_halt_handler(halt);
  }
  FakeClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine;
};

class LogTest : public EngineTest {
 protected:
  LogTest() : tran(kZephTran), rec(tran.record()) { EXPECT_EQ(engine.CREATE(tran), 0); }

  // Adds transactions with ascending date keys, as a register fills.
  void AddTransactions(int from, int to) {
    for (int i = from; i <= to; ++i) {
      engine.CLEAR(tran);
      rec.ACCOUNT_NO = "1001";
      rec.DATE = 70000 + i;
      rec.DEP_WITH = "W";
      rec.CHECK_NO = std::to_string(1000 + i);
      rec.CANCEL = "N";
      rec.PAYEE_NO = 1 + i % 3;
      rec.AMOUNT = 12.5;
      engine.ADD(tran);
      ASSERT_EQ(engine.ERRORCODE(), 0);
    }
  }
  bool JournalLeft() {
    for (const std::string& f : fs.AllFiles())
      if (f == "/data/ZEPHTEMP" || (f.size() > 4 && f.compare(f.size() - 4, 4, ".LOG") == 0)) return true;
    return false;
  }

  DataFile tran;
  TraRecord rec;
};

TEST_F(LogTest, RollbackOfAnAddCutsEveryFileBackAndRestoresItsHeaders) {
  AddTransactions(1, 22);  // the date key's first leaf is full
  const DiskImage before = Snapshot(fs);
  engine.LOGOUT(kLogName);
  AddTransactions(23, 23);
  engine.FLUSH(tran);  // the held writes reach the files
  ASSERT_GT(fs.Contents("ZEPHTRAN.K01").size(), before.at("ZEPHTRAN.K01").size());  // a leaf and a root added
  engine.CloseAfterHalt();  // a halt keeps the journal
  ASSERT_TRUE(JournalLeft());

  NextStart next(fs, &halt);
  DataFile again(kZephTran);
  ASSERT_EQ(next.engine.OPEN(again), 0);
  next.engine.ROLLBACK(kLogName);
  EXPECT_EQ(next.engine.ERRORCODE(), 0);
  EXPECT_EQ(Differences(before, Snapshot(fs)), "");
  EXPECT_FALSE(JournalLeft());
  // The open file sees the restored header and keys.
  EXPECT_EQ(next.engine.RECORDS(again), 22);
  EXPECT_EQ(next.engine.RECORDS(again.key(key_no::kTraDate)), 22);
  EXPECT_EQ(again.key(key_no::kTraDate).header.depth, 1);
}

TEST_F(LogTest, ACommittedUpdateLeavesNoJournal) {
  struct Case {
    const char* name;
    void (*end)(FileEngine&);
  };
  const Case cases[] = {{"LOGOUT()", [](FileEngine& e) { e.LOGOUT(); }},
                        {"the program's end", [](FileEngine& e) { e.CloseAll(); }}};
  AddTransactions(1, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!tran.is_open()) {
      ASSERT_EQ(engine.OPEN(tran), 0);
    }
    engine.LOGOUT(kLogName);
    engine.GET(tran, 3);
    rec.COMMENT = c.name;
    engine.PUT(tran);
    ASSERT_EQ(engine.ERRORCODE(), 0);
    ASSERT_TRUE(JournalLeft());
    c.end(engine);
    EXPECT_FALSE(engine.transaction_active());
    EXPECT_FALSE(JournalLeft());
    if (!tran.is_open()) {
      ASSERT_EQ(engine.OPEN(tran), 0);
    }
    engine.GET(tran, 3);
    EXPECT_EQ(rec.COMMENT.Text().substr(0, std::string(c.name).size()), c.name);
  }
}

// Answers every device-error window with Retry and counts them.
struct RetryingCritical final : CriticalHandler {
  CriticalAnswer Ask(const CriticalError&) override {
    ++asked;
    return CriticalAnswer::kRetry;
  }
  int asked = 0;
};

TEST_F(LogTest, AFullDiskAtAnyWriteOfAnUpdateAsksAndRetryCompletesIt) {
  AddTransactions(1, 22);  // the next add splits a leaf: journal files get several pieces
  RetryingCritical critical;
  errors.set_critical_handler(&critical);
  // The disk fills at each write of an update in turn (journal, data,
  // keys, the commit) until one update no longer reaches it.
  int asked_in = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("the disk full at write " + std::to_string(n));
    const int before = critical.asked;
    const int64_t writes_before = fs.writes();
    fs.FailNthWrite(n, dos::kUnknownError, dos::kDiskFull);
    const Halted h = HaltOf([&] {
      engine.LOGOUT(kLogName);
      AddTransactions(22 + n, 22 + n);
      engine.LOGOUT();
    });
    fs.ClearFaults();
    ASSERT_EQ(h.code, -1) << "halted in " << h.context;
    EXPECT_FALSE(JournalLeft());
    EXPECT_EQ(engine.RECORDS(tran), 22 + n);
    if (fs.writes() - writes_before < n) break;  // this update made fewer writes
    EXPECT_EQ(critical.asked, before + 1);
    ++asked_in;
  }
  EXPECT_GE(asked_in, 6);
  // A write the user cannot put right still halts, the journal kept.
  fs.FailNthWrite(1, dos::kUnknownError, dos::kWriteFault);
  EXPECT_EQ(HaltOf([&] {
              engine.LOGOUT(kLogName);
              AddTransactions(90, 90);
              engine.LOGOUT();
            }).code,
            err::kUnableToLog);
}

TEST_F(LogTest, RollbackWithoutAJournalChangesNothing) {
  AddTransactions(1, 5);
  const DiskImage before = Snapshot(fs);
  engine.ROLLBACK(kLogName);
  EXPECT_EQ(engine.ERRORCODE(), 0);
  fs.AddDirectory("/data/ZEPHTEMP");  // a directory of that name is no journal
  engine.ROLLBACK(kLogName);
  EXPECT_EQ(engine.ERRORCODE(), 0);
  EXPECT_EQ(Differences(before, Snapshot(fs)), "");
  EXPECT_TRUE(engine.rolled_back().empty());
}

TEST_F(LogTest, LogoutIsRefusedInsideATransactionAndOverAJournalOnDisk) {
  engine.LOGOUT(kLogName);
  EXPECT_EQ(HaltOf([&] { engine.LOGOUT("OTHER"); }).code, err::kLogoutAlreadyActive);
  engine.LOGOUT();

  const std::vector<uint8_t> left = {1, 2, 3};
  fs.SetContents(kLogName, left);
  EXPECT_EQ(HaltOf([&] { engine.LOGOUT(kLogName); }).code, err::kUnableToLog);
  EXPECT_FALSE(engine.transaction_active());
  EXPECT_EQ(fs.Contents(kLogName), left);  // the journal on disk is kept for its rollback

  EXPECT_EQ(HaltOf([&] { engine.LOGOUT("BAD NAME"); }).code, err::kInvalidFilename);
}

TEST_F(LogTest, CreateAndPackAreRefusedDuringATransactionAndOverALeftOverBeforeImage) {
  AddTransactions(1, 5);
  engine.GET(tran, 2);
  engine.DELETE(tran);  // something for PACK to do
  engine.LOGOUT(kLogName);
  for (bool pack : {false, true}) {
    Halted h = HaltOf([&] { pack ? engine.PACK(tran) : (void)engine.CREATE(tran); });
    EXPECT_EQ(h.code, err::kLogoutAlreadyActive) << (pack ? "PACK" : "CREATE");
  }
  engine.GET(tran, 3);
  engine.DELETE(tran);
  engine.FLUSH(tran);
  engine.CloseAfterHalt();
  ASSERT_TRUE(fs.HasFile("ZEPHTRAN.LOG"));

  NextStart next(fs, &halt);
  DataFile again(kZephTran);
  for (bool pack : {false, true}) {
    Halted h{-1, ""};
    try {
      pack ? next.engine.PACK(again) : (void)next.engine.CREATE(again);
    } catch (const Halted& halted) {
      h = halted;
    }
    EXPECT_EQ(h.code, err::kLogoutAlreadyActive) << (pack ? "PACK" : "CREATE");
  }
  EXPECT_EQ(fs.Contents("ZEPHTRAN.DAT").size(), 451u + 5 * 73);  // nothing packed or created
}

// A stop during the commit, after the journal was emptied and before the
// before-image files were deleted, leaves them behind with the empty
// journal; the next start's rollback finds nothing to undo and removes
// them, so that PACK is not refused ever after. A before-image file that
// holds records while its journal is missing was not left by a commit: it
// is kept and reported, and nothing is restored.
TEST_F(LogTest, BeforeImagesLeftByACommitAreRemovedAndOnesWithoutTheirJournalKept) {
  AddTransactions(1, 5);
  engine.LOGOUT(kLogName);
  engine.GET(tran, 2);
  engine.DELETE(tran);
  engine.FLUSH(tran);
  const std::vector<uint8_t> before_image = fs.Contents("ZEPHTRAN.LOG");
  engine.LOGOUT();
  const DiskImage committed = Snapshot(fs);
  engine.CloseAll();

  fs.SetContents("ZEPHTRAN.LOG", before_image);
  NextStart lost(fs, &halt);
  const Halted h = HaltOf([&] { lost.engine.ROLLBACK(kLogName); });
  EXPECT_EQ(h.code, err::kUnableToRollback);
  EXPECT_EQ(h.context.rfind("ZEPHTRAN.LOG: ", 0), 0u) << h.context;
  EXPECT_EQ(fs.Contents("ZEPHTRAN.LOG"), before_image);

  fs.SetContents(kLogName, {});  // the commit's own mark: an empty journal
  NextStart next(fs, &halt);
  DataFile again(kZephTran);
  ASSERT_EQ(next.engine.OPEN(again), 0);
  next.engine.ROLLBACK(kLogName);
  EXPECT_EQ(next.engine.ERRORCODE(), 0);
  EXPECT_EQ(Differences(committed, Snapshot(fs)), "");
  next.engine.PACK(again);
  EXPECT_EQ(next.engine.RECORDS(again), 4);

  // One that names another journal is not this rollback's to remove.
  fs.SetContents("ZEPHTRAN.LOG", before_image);
  next.engine.ROLLBACK("OTHER");
  EXPECT_TRUE(fs.HasFile("ZEPHTRAN.LOG"));
}

// The program stopped while it appended a file's entry to the journal:
// that file was not written yet, and the rest is rolled back as usual.
TEST_F(LogTest, APartialJournalEntryAtTheEndIsIgnored) {
  AddTransactions(1, 5);
  const DiskImage before = Snapshot(fs);
  engine.LOGOUT(kLogName);
  AddTransactions(6, 6);
  engine.CloseAfterHalt();
  std::vector<uint8_t> journal = fs.Contents(kLogName);
  journal.resize(journal.size() + 40, 'x');
  fs.SetContents(kLogName, journal);

  NextStart next(fs, &halt);
  next.engine.ROLLBACK(kLogName);
  EXPECT_EQ(next.engine.ERRORCODE(), 0);
  EXPECT_EQ(Differences(before, Snapshot(fs)), "");
}

// A before-image file synced in the same round as a log entry that did not
// reach the disk: the journal names no file, nothing was written, and the
// rollback of that journal removes the before-image, so that PACK is not
// refused on its account.
TEST_F(LogTest, ABeforeImageWhoseLogEntryWasLostIsRemovedByTheRollback) {
  AddTransactions(1, 5);
  const DiskImage before = Snapshot(fs);
  engine.LOGOUT(kLogName);
  AddTransactions(6, 6);
  engine.FLUSH(tran);  // the before-image file reaches the disk
  engine.CloseAfterHalt();
  fs.SetContents(kLogName, {});  // but not the log entry
  fs.SetContents("ZEPHTRAN.DAT", before.at("ZEPHTRAN.DAT"));  // and so nothing was written
  for (const char* k : {"ZEPHTRAN.K01", "ZEPHTRAN.K02", "ZEPHTRAN.K03"}) fs.SetContents(k, before.at(k));
  ASSERT_TRUE(fs.HasFile("ZEPHTRAN.LOG"));

  NextStart next(fs, &halt);
  DataFile again(kZephTran);
  ASSERT_EQ(next.engine.OPEN(again), 0);
  next.engine.ROLLBACK(kLogName);
  EXPECT_EQ(next.engine.ERRORCODE(), 0);
  EXPECT_EQ(Differences(before, Snapshot(fs)), "");
  next.engine.PACK(again);
  EXPECT_EQ(next.engine.RECORDS(again), 5);
}

// However long its records make a piece of a before-image file, its last
// trailer lies inside one 512-byte block, so that a write of it cut short
// at any block boundary (as a kill leaves a long write) leaves the cover
// at its end, and the next start drops it: batches of 1 to 60 changed
// records, each torn at every block boundary of its piece.
TEST_F(LogTest, APieceCutShortAtAnyBlockBoundaryIsDropped) {
  AddTransactions(1, 60);
  engine.CloseAll();
  const DiskImage before = Snapshot(fs);
  constexpr uint64_t kBlock = 512;
  // Changes `records` transactions in one batch, with `tear` armed (when
  // given). Returns the writes made to the before-image file and the disk.
  auto batch = [&](int records, std::function<size_t(const FakeFileSystem::PendingWrite&)> tear) {
    FakeFileSystem run_fs;
    Load(run_fs, before);
    NextStart run(run_fs, &halt);
    DataFile file(kZephTran);
    TraRecord t(file.record());
    EXPECT_EQ(run.engine.OPEN(file), 0);
    run_fs.RecordEvents(true);
    if (tear) run_fs.SetTearing(tear, [] { throw Stop{}; });
    try {
      run.engine.LOGOUT(kLogName);
      for (int n = 1; n <= records; ++n) {
        run.engine.GET(file, n);
        t.COMMENT = "batch of " + std::to_string(records);
        run.engine.PUT(file);
      }
      run.engine.FLUSH(file);
    } catch (const Stop&) {
    }
    run.engine.CloseAfterHalt();
    run_fs.ClearFaults();
    std::vector<FakeFileSystem::Event> writes;
    for (const FakeFileSystem::Event& e : run_fs.events())
      if (e.kind == FakeFileSystem::Event::Kind::kWrite && e.path.ends_with("ZEPHTRAN.LOG")) writes.push_back(e);
    return std::make_pair(writes, Snapshot(run_fs));
  };
  int cuts = 0;
  for (int records = 1; records <= 60; ++records) {
    const auto [writes, ignored] = batch(records, nullptr);
    ASSERT_GE(writes.size(), 3u);  // the heading, the cover, the piece
    const FakeFileSystem::Event piece = writes.back();
    const uint64_t end = piece.offset + piece.size;
    ASSERT_EQ(writes[writes.size() - 2].offset, end - 8);
    EXPECT_EQ((end - 8) / kBlock, (end - 1) / kBlock) << records << " records: the piece ends at " << end;
    for (uint64_t cut = (piece.offset / kBlock + 1) * kBlock; cut < end; cut += kBlock) {
      SCOPED_TRACE(std::to_string(records) + " records, the piece cut at " + std::to_string(cut));
      const auto [torn_writes, torn] = batch(records, [at = piece.offset, cut](const FakeFileSystem::PendingWrite& w) {
        return w.path.ends_with("ZEPHTRAN.LOG") && w.offset == at ? static_cast<size_t>(cut - at) : w.size;
      });
      ++cuts;
      FakeFileSystem after;
      Load(after, torn);
      NextStart next(after, &halt);
      EXPECT_EQ(HaltOf([&] { next.engine.ROLLBACK(kLogName); }).code, -1);
      EXPECT_EQ(Differences(before, Snapshot(after)), "");
    }
  }
  EXPECT_GT(cuts, 100);
}

// A power cut in the first sync round of a batch can keep the batch's
// before-images and lose the log entries written in the same round (the
// syncs run at the same time); none of the batch's writes was made, so
// undoing its records changes nothing: they are dropped, and what earlier
// batches wrote is rolled back, also by a start that follows one stopped
// in the middle of it. Where the batch's writes were made, the log lost
// its entries by damage, and nothing is restored.
TEST(LostLogEntryTest, ABatchWithoutItsLogEntriesIsDroppedWhenItsWritesWereNeverMade) {
  ThrowingHalt halt;
  using Batch = std::function<void(CheckbookRun&)>;
  const Batch nothing = [](CheckbookRun&) {};
  const Batch add = [](CheckbookRun& cb) {
    TraRecord t(cb.tran.record());
    cb.engine.CLEAR(cb.tran);
    t.ACCOUNT_NO = "2002";
    t.DATE = kCutOff + 9000;
    t.CHECK_NO = "77";
    cb.engine.ADD(cb.tran);
    cb.engine.FLUSH(cb.tran);
  };
  const Batch put_balance = [](CheckbookRun& cb) {
    SysRecord s(cb.sys.record());
    s.ACCOUNT_NO = "1001";
    cb.engine.GET(cb.sys, cb.sys.key(key_no::kSysAccount));
    s.BALANCE = 12.5;
    cb.engine.PUT(cb.sys);
    cb.engine.FLUSH(cb.sys);
  };
  // Field by field: the comment is in no key, the check number in the
  // second key only; each PUT a minute later than the one before, so that
  // it stamps the header anew.
  auto put_transaction = [](std::vector<const char*> check_numbers) {
    return [check_numbers](CheckbookRun& cb) {
      TraRecord t(cb.tran.record());
      auto put = [&] {
        DateTime now = cb.clock.Now();
        ++now.minute;
        cb.clock.Set(now);
        cb.engine.PUT(cb.tran);
      };
      cb.engine.GET(cb.tran, 7);
      if (check_numbers.empty()) {
        t.COMMENT = "changed";
        put();
      }
      for (const char* number : check_numbers) {
        t.CHECK_NO = number;
        put();
      }
      cb.engine.FLUSH(cb.tran);
    };
  };
  struct Case {
    const char* what;
    Batch first, second;   // the second batch's log entries are lost
    size_t entries_kept;   // log entries left; SIZE_MAX: the log's name is lost too
    const char* refused;   // the file a refusal names
  };
  const Case cases[] = {
      {"a data file's first batch", add, put_balance, 4, "ZEPHSYS.LOG"},
      {"a key file's first batch", put_transaction({}), put_transaction({"4711"}), 1, "ZEPHTRAN.LOG"},
      {"a key file's first batch, changed twice", put_transaction({}), put_transaction({"4711", "4712"}), 1,
       "ZEPHTRAN.LOG"},
      {"the transaction's first batch", nothing, add, SIZE_MAX, "ZEPHTRAN.LOG"},
  };
  const DiskImage before = MakeCheckbook(60, 0);
  for (const Case& c : cases) {
    for (bool written : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (written ? ", written" : ", never written"));
      FakeFileSystem fs;
      Load(fs, before);
      {
        CheckbookRun cb(fs, &halt);
        ASSERT_EQ(cb.Start(), 0);
        cb.engine.LOGOUT(kLogName);
        c.first(cb);
        ASSERT_EQ(cb.engine.ERRORCODE(), 0);
        if (!written) {
          // The run stops before the second batch's first write to a
          // data or key file, its journal on disk.
          fs.SetTearing([](const FakeFileSystem::PendingWrite& w) -> size_t {
            return w.path.ends_with(".LOG") || w.path.ends_with(kLogName) ? w.size : 0;
          }, [] { throw Stop{}; });
        }
        try {
          c.second(cb);
          ASSERT_TRUE(written);
        } catch (const Stop&) {
        }
        fs.ClearFaults();
        cb.engine.CloseAfterHalt();
      }
      if (c.entries_kept == SIZE_MAX) {
        ASSERT_EQ(fs.Delete(kLogName), 0);
      } else {
        std::vector<uint8_t> log = fs.Contents(kLogName);
        ASSERT_GT(log.size(), c.entries_kept * TransactionLog::kEntrySize);
        log.resize(c.entries_kept * TransactionLog::kEntrySize);
        fs.SetContents(kLogName, log);
      }
      ASSERT_TRUE(fs.HasFile(c.refused));
      const DiskImage stopped = Snapshot(fs);
      if (!written) {
        // A start that is itself stopped after any of its writes leaves
        // what the next one finishes.
        for (int64_t j = 0;; ++j) {
          FakeFileSystem again;
          Load(again, stopped);
          bool finished = false;
          try {
            CheckbookRun partial(again, &halt);
            again.SetWriteBudget(j, [] { throw Stop{}; });
            EXPECT_EQ(partial.Start(), 0);
            finished = true;
          } catch (const Stop&) {
          }
          again.ClearFaults();
          if (finished) break;
          CheckbookRun resumed(again, &halt);
          EXPECT_EQ(resumed.Start(), 0);
          resumed.Close();
          ASSERT_EQ(Differences(before, Snapshot(again)), "") << "stopped after write " << j;
        }
      }

      CheckbookRun next(fs, &halt);
      Halted h{-1, ""};
      try {
        EXPECT_EQ(next.Start(), 0);
      } catch (const Halted& halted) {
        h = halted;
      }
      next.engine.CloseAfterHalt();
      if (written) {
        EXPECT_EQ(h.code, err::kUnableToRollback);
        EXPECT_EQ(h.context.rfind(std::string(c.refused) + ": ", 0), 0u) << h.context;
        EXPECT_EQ(Differences(stopped, Snapshot(fs)), "");
      } else {
        EXPECT_EQ(h.code, -1) << h.context;
        EXPECT_EQ(Differences(before, Snapshot(fs)), "");
      }
    }
  }
}

// What reached stable storage before what, from the file system's record
// of events. Returns the first write to a data or key file made while the
// journal that protects it was not durable (the log or the file's
// before-image written since its last sync, or its name not yet synced in
// its directory), or a log deleted while a file written under it had not
// been synced since; empty when there is none.
std::string FirstUnsafeStep(const std::vector<FakeFileSystem::Event>& events, const std::set<std::string>& existing,
                            const std::string& log) {
  using Kind = FakeFileSystem::Event::Kind;
  std::set<std::string> named = existing;  // names on stable storage
  std::set<std::string> unsynced, written;
  bool active = false;
  auto durable = [&](const std::string& f) { return named.count(f) && !unsynced.count(f); };
  for (size_t i = 0; i < events.size(); ++i) {
    const FakeFileSystem::Event& e = events[i];
    const std::string at = "event " + std::to_string(i) + " on " + e.path + ": ";
    switch (e.kind) {
      case Kind::kCreate:
        if (e.path == log) active = true;
        break;
      case Kind::kWrite:
        if (active && e.path != log && CompanionPath(e.path, ".LOG") != e.path) {
          if (!durable(log)) return at + "written before the log was durable";
          if (!durable(CompanionPath(e.path, ".LOG"))) return at + "written before its before-image was durable";
          written.insert(e.path);
        }
        unsynced.insert(e.path);
        break;
      case Kind::kSync:
        unsynced.erase(e.path);
        break;
      case Kind::kSyncDirectory:
        for (const FakeFileSystem::Event& c : events)
          if (&c < &e && c.kind == Kind::kCreate && DirectoryOf(c.path) == e.path) named.insert(c.path);
        break;
      case Kind::kDelete:
        if (e.path == log) {
          for (const std::string& f : written)
            if (unsynced.count(f)) return at + "log deleted before " + f + " was synced";
          written.clear();
          active = false;
        }
        named.erase(e.path);
        unsynced.erase(e.path);
        break;
      case Kind::kRename:
        break;
    }
  }
  return "";
}

int SyncRounds(const std::vector<FakeFileSystem::Event>& events) {
  std::set<int> rounds;
  for (const FakeFileSystem::Event& e : events)
    if (e.kind == FakeFileSystem::Event::Kind::kSync || e.kind == FakeFileSystem::Event::Kind::kSyncDirectory)
      rounds.insert(e.round);
  return static_cast<int>(rounds.size());
}

// The logged updates write a data or key file only once the log and the
// before-image it needs are on stable storage, names included, and end
// the journal only once every file written is; a save syncs in two rounds.
TEST(LogOrderTest, NoFileIsWrittenBeforeItsJournalIsDurable) {
  ThrowingHalt halt;
  struct Case {
    const char* name;
    int old;  // transactions old enough for the deletion run
    int rounds;  // sync rounds expected, 0: not counted
  };
  for (const Case& c : {Case{"save", 0, 2}, Case{"deletion run", 150, 0}}) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    Load(fs, MakeCheckbook(220, c.old));
    CheckbookRun cb(fs, &halt);
    ASSERT_EQ(cb.Start(), 0);
    const std::vector<std::string> files = fs.AllFiles();
    fs.RecordEvents(true);
    int deleted = 0;
    ASSERT_EQ(c.old ? cb.DeleteOld("1001", kCutOff, &deleted) : cb.Save(NthSave(1)), 0);
    EXPECT_EQ(deleted, c.old);
    const std::vector<FakeFileSystem::Event> events = fs.events();
    EXPECT_EQ(FirstUnsafeStep(events, {files.begin(), files.end()}, "/data/ZEPHTEMP"), "");
    if (c.rounds) {
      EXPECT_EQ(SyncRounds(events), c.rounds);
    }
  }
}

// Writes held back inside a transaction, at random places and of random
// lengths (slot prefixes, records, nodes, runs across several), with
// truncations and batches going out now and then: every read sees the
// file as a model of it has it, the commit leaves exactly the model, and
// a rollback exactly the file from before the transaction.
TEST_F(LogTest, HeldWritesReadAsMadeCommitWholeAndRollBackWhole) {
  AddTransactions(1, 400);
  const std::vector<uint8_t> original = fs.Contents("ZEPHTRAN.DAT");
  const uint64_t first = tran.header.data_offset;  // the header stays as it is
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    std::mt19937 random(commit ? 18 : 19);
    auto below = [&](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(random); };
    std::vector<uint8_t> model = fs.Contents("ZEPHTRAN.DAT");
    engine.LOGOUT(kLogName);
    for (int step = 0; step < 6000; ++step) {
      const uint64_t kind = below(1000);
      if (kind < 3) {
        const uint64_t size = first + below(model.size() + 500 - first);
        engine.LoggedTruncate(tran, 0, *tran.handle, size);
        model.resize(size, 0);
      } else if (kind < 6) {
        engine.FLUSH(tran);  // the held writes go out
      } else if (kind < 700) {
        // Mostly slot prefixes and records at slot boundaries, as deletions
        // and changes write them; some longer runs anywhere.
        static constexpr size_t kLengths[] = {5, 5, 5, 73, 1, 512, 700, 3000};
        const size_t n = kLengths[below(std::size(kLengths))];
        const uint64_t slot = tran.header.slot_length;
        const uint64_t at = n <= 73
                                ? first + below((model.size() - first) / slot + 10) * slot + (n == 1 ? below(slot) : 0)
                                : first + below(model.size() + 1000 - first);
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(below(256));
        engine.LoggedWrite(tran, 0, *tran.handle, at, bytes.data(), n);
        if (model.size() < at + n) model.resize(at + n, 0);
        std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<long>(at));
      } else {
        const uint64_t at = below(model.size() + 100);
        const size_t n = 1 + below(kind < 950 ? 80 : 9000);
        std::vector<uint8_t> got(n, 0xEE);
        size_t read = 0;
        ASSERT_EQ(engine.ReadRaw(*tran.handle, at, got.data(), n, &read), 0);
        const size_t want = at >= model.size() ? 0 : std::min<size_t>(n, model.size() - at);
        ASSERT_EQ(read, want) << "step " << step;
        const auto from = model.begin() + static_cast<long>(at);
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(want), from))
            << "step " << step << ": " << n << " bytes at " << at;
      }
    }
    if (commit) {
      engine.LOGOUT();
      EXPECT_TRUE(fs.Contents("ZEPHTRAN.DAT") == model);
      engine.CloseAll();
      fs.SetContents("/data/ZEPHTRAN.DAT", original);
      ASSERT_EQ(engine.OPEN(tran), 0);
      continue;
    }
    engine.CloseAfterHalt();
    NextStart next(fs, &halt);
    next.engine.ROLLBACK(kLogName);
    EXPECT_EQ(next.engine.ERRORCODE(), 0);
    EXPECT_TRUE(fs.Contents("ZEPHTRAN.DAT") == original);
    EXPECT_FALSE(JournalLeft());
  }
}

}  // namespace
}  // namespace bramble
