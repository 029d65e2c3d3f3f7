// Crash safety of the logged updates: the writer is stopped after each of
// its writes in turn, the next start rolls the journal back, and the files
// must be exactly as they were before the update began. Also: rollbacks
// that are themselves stopped, and I/O errors during PACK and BUILD.

#include <dirent.h>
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

using Update = std::function<int(Checkbook&)>;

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
    FakeFileSystem fs;
    Load(fs, std::move(image));
    Outcome run;
    try {
      Checkbook cb(fs, &halt);
      if (writes >= 0) fs.SetWriteBudget(writes, [] { throw Stop{}; });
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
    Checkbook cb(fs, &halt);
    int64_t k = 0;
    std::function<void()> hook = [&] {
      on_stop(k++, Snapshot(fs));
      fs.SetWriteBudget(0, hook);
    };
    fs.SetWriteBudget(0, hook);
    EXPECT_EQ(cb.Start(), 0);
    if (update) {
      EXPECT_EQ(update(cb), 0);
    }
    fs.ClearFaults();
  }

  ThrowingHalt halt;
};

Update SaveOf(const Entry& e) {
  return [e](Checkbook& cb) { return cb.Save(e); };
}

// The save of a transaction on files whose keys are three levels deep with
// full leaves: the new transaction lands between two bank accounts and
// splits a leaf and its parent.
TEST_F(CrashTest, SaveStoppedAfterEveryWriteIsRolledBack) {
  const DiskImage before = MakeCheckbook(520, 0);
  ASSERT_EQ(CheckOf(before), "");
  const Update save = SaveOf(NthSave(1));
  uint32_t nodes_before = 0;
  {
    FakeFileSystem fs;
    Load(fs, before);
    Checkbook cb(fs, &halt);
    ASSERT_EQ(cb.Start(), 0);
    for (int k : {key_no::kTraDate, key_no::kTraCheckNo, key_no::kTraPayee})
      EXPECT_EQ(cb.tran.key(k).header.depth, 3) << "key " << k;
    nodes_before = cb.tran.key(key_no::kTraDate).header.nodes;
  }
  const Outcome reference = RunProgram(before, -1, save);

  int64_t k = 0;
  for (;; ++k) {
    SCOPED_TRACE("stopped after write " + std::to_string(k));
    Outcome stopped = RunProgram(before, k, save);
    if (stopped.finished) break;
    Outcome restarted = RunProgram(stopped.disk, -1);
    ASSERT_EQ(Differences(before, restarted.disk), "");

    // The program goes on from the restored files with its own file
    // objects refreshed: the same save now writes what it writes
    // uninterrupted.
    Outcome redone = RunProgram(stopped.disk, -1, save);
    ASSERT_EQ(Differences(WithoutStamps(reference.disk), WithoutStamps(redone.disk)), "");
    ASSERT_EQ(CheckOf(redone.disk), "");
  }
  EXPECT_EQ(k, reference.writes);
  EXPECT_GT(k, 15);  // each file's held writes go out one per range of nearby bytes

  // Outcome to its end, the save leaves no journal, and sound files with the
  // new transaction and the new balance.
  EXPECT_EQ(Names(reference.disk), Names(before));
  EXPECT_EQ(CheckOf(reference.disk), "");
  FakeFileSystem fs;
  Load(fs, reference.disk);
  Checkbook cb(fs, &halt);
  ASSERT_EQ(cb.Start(), 0);
  EXPECT_EQ(cb.engine.RECORDS(cb.tran), 521);
  EXPECT_EQ(cb.tran.key(key_no::kTraDate).header.nodes, nodes_before + 2);
  SysRecord s(cb.sys.record());
  s.ACCOUNT_NO = "1001";
  cb.engine.GET(cb.sys, cb.sys.key(key_no::kSysAccount));
  ASSERT_EQ(cb.engine.ERRORCODE(), 0);
  EXPECT_EQ(s.NEXT_CHK_NO.Long(), 1000 + 520 / 3 + 1);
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
    Checkbook cb(fs, &halt);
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

  static Records RecordsOf(Checkbook& cb) {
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
  static std::string Unbalanced(Checkbook& cb) {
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
    return [this, run, fs](Checkbook& cb) {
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
    Checkbook cb(fs, &halt, dir);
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
    Checkbook cb(counting, &halt);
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
std::vector<std::vector<uint8_t>> LiveRecords(Checkbook& cb) {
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
    Checkbook cb(fs, &halt);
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
  auto maintain = [&](Checkbook& cb) {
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
      Checkbook cb(fs, &halt);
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
    Checkbook cb(fs, &halt);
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

// A real writer process killed with SIGKILL at a random moment, on real
// files: the child saves transactions one after the other, each in its
// own logged update, and marks each commit. After the kill, the next start
// must leave the files exactly as after the last commit the child marked,
// or the one after it (killed between its commit and its mark), which the
// parent replays in memory. Six kills at least, and more until one has
// landed inside an update with something to undo (where the timing of a
// busy machine makes the first ones miss).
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

TEST_F(CrashTest, KilledWriterProcessIsRolledBackToItsLastCommit) {
  const DiskImage before = MakeCheckbook(60, 0);
  // The disk after 0, 1, 2 ... saves, replayed in memory as far as needed.
  FakeFileSystem replay_fs;
  Load(replay_fs, before);
  Checkbook replay(replay_fs, &halt);
  ASSERT_EQ(replay.Start(), 0);
  std::deque<DiskImage> committed = {before};  // references stay valid as it grows
  auto state = [&](size_t n) -> const DiskImage& {
    while (committed.size() <= n) {
      EXPECT_EQ(replay.Save(NthSave(static_cast<int>(committed.size()))), 0);
      committed.push_back(Snapshot(replay_fs));
    }
    return committed[n];
  };

  int rolled_back = 0;  // rounds killed inside a logged update
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  for (int round = 0; round < 6 || (rolled_back == 0 && round < 40); ++round) {
    const int delay_us = std::uniform_int_distribution<int>(0, 4000 + 4000 * (round % 6))(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", killed " +
                 std::to_string(delay_us) + " microseconds after the first commit");
    std::string dir = ::testing::TempDir() + "bramble-crash-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string marker = dir + ".marker";
    WriteImage(dir, before);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(BRAMBLE_CRASH_CHILD, BRAMBLE_CRASH_CHILD, dir.c_str(), marker.c_str(), "1000000", nullptr);
      _exit(127);
    }
    int status = 0;
    bool exited = false;
    for (int waited = 0; waited < 10000 && ReadMarker(marker) < 1; ++waited) {
      if (waitpid(child, &status, WNOHANG) == child) {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!exited) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    const int marked = ReadMarker(marker);
    unlink(marker.c_str());
    ASSERT_GE(marked, 1);

    {
      PosixFileSystem fs;
      Checkbook cb(fs, &halt, dir);
      ASSERT_EQ(cb.Start(), 0);
      if (!cb.engine.rolled_back().empty()) ++rolled_back;
      cb.Close();
      std::ostringstream out;
      EXPECT_EQ(CheckDirectory(fs, dir, out), 0) << out.str();
    }
    const DiskImage after = ReadDirectory(dir);
    const DiskImage& last = state(static_cast<size_t>(marked));
    const DiskImage& next = state(static_cast<size_t>(marked) + 1);
    EXPECT_TRUE(after == last || after == next) << "after " << marked << " commits:" << Differences(last, after);
    RemoveDirectory(dir);
  }
  // Nearly all of a save's time goes to its syncs, inside the update: of
  // 40 kills, one lands there.
  EXPECT_GE(rolled_back, 1);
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
