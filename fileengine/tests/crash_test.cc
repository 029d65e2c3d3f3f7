// Crash safety of the logged updates: the writer is stopped after each of
// its writes in turn, the next start rolls the journal back, and the files
// must be exactly as they were before the update began.

#include <sstream>

#include <gtest/gtest.h>

#include "fileengine/tests/crash_harness.h"
#include "fileengine/tests/engine_fixture.h"
#include "tools/db_check.h"

namespace bramble {
namespace {

// Thrown by the write budget's hook: the process stops before that write.
struct Stop {};

std::string CheckOf(FakeFileSystem& fs) {
  std::ostringstream out;
  return CheckDirectory(fs, "/data", out) == 0 ? "" : out.str();
}

// The change stamps of the data-file headers (offsets 75 to 82) blanked:
// a run that rolled back keeps its stamps ahead of the ones it undid, so
// only the rest of two such images can be compared.
DiskImage WithoutStamps(DiskImage image) {
  for (auto& [name, bytes] : image)
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DAT") == 0 && bytes.size() >= 83)
      std::fill(bytes.begin() + 75, bytes.begin() + 83, 0);
  return image;
}

class CrashTest : public ::testing::Test {
 protected:
  // Runs update on the image in a fresh program, stopped before its
  // write number `writes` + 1 (never, when writes is negative). Returns
  // true when the update ran to its end; *after receives the disk.
  template <typename Update>
  bool RunStopped(const DiskImage& image, int64_t writes, Update update, DiskImage* after) {
    FakeFileSystem fs;
    Load(fs, image);
    bool finished = false;
    {
      Checkbook cb(fs, &halt);
      EXPECT_EQ(cb.Start(), 0);
      if (writes >= 0) fs.SetWriteBudget(writes, [] { throw Stop{}; });
      try {
        EXPECT_EQ(update(cb), 0);
        finished = true;
      } catch (const Stop&) {
      }
      fs.ClearFaults();
    }
    *after = Snapshot(fs);
    return finished;
  }

  // The next start on a stopped image: opens the files and rolls back.
  // Returns the disk after it; *check receives the integrity check's
  // complaints (empty when sound).
  DiskImage Restart(const DiskImage& image, std::string* check) {
    FakeFileSystem fs;
    Load(fs, image);
    try {
      Checkbook cb(fs, &halt);
      EXPECT_EQ(cb.Start(), 0);
      cb.Close();
    } catch (const Halted& h) {
      ADD_FAILURE() << "the restart halted with " << h.code << " (" << h.context << ")";
    }
    *check = CheckOf(fs);
    return Snapshot(fs);
  }

  ThrowingHalt halt;
};

// The save of a transaction on files whose keys are three levels deep
// with full leaves: the added transaction lands between two bank accounts
// and splits a leaf and its parent.
TEST_F(CrashTest, SaveStoppedAfterEveryWriteRollsBackToTheFormerFiles) {
  const DiskImage before = MakeCheckbook(520, 0);
  const Entry entry = NthSave(1);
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
  auto save = [&](Checkbook& cb) { return cb.Save(entry); };

  DiskImage committed;
  int64_t writes = 0;
  for (;; ++writes) {
    SCOPED_TRACE("stopped after write " + std::to_string(writes));
    DiskImage stopped;
    if (RunStopped(before, writes, save, &stopped)) {
      committed = stopped;
      break;
    }
    std::string check;
    DiskImage restarted = Restart(stopped, &check);
    ASSERT_EQ(Differences(before, restarted), "");
    ASSERT_EQ(check, "");

    // The program goes on from the restored files: its own file objects
    // were refreshed, so the same save now gives the uninterrupted result.
    FakeFileSystem fs;
    Load(fs, stopped);
    {
      Checkbook cb(fs, &halt);
      ASSERT_EQ(cb.Start(), 0);
      ASSERT_EQ(cb.Save(entry), 0);
      cb.Close();
    }
    DiskImage reference;
    ASSERT_TRUE(RunStopped(before, -1, save, &reference));
    ASSERT_EQ(Differences(WithoutStamps(reference), WithoutStamps(Snapshot(fs))), "");
  }
  EXPECT_GT(writes, 20);

  // Run to its end, the save leaves no journal and sound files that hold
  // the new transaction and the new balance.
  std::vector<std::string> names, want;
  for (const auto& [name, bytes] : committed) names.push_back(name);
  for (const auto& [name, bytes] : before) want.push_back(name);
  EXPECT_EQ(names, want);
  FakeFileSystem fs;
  Load(fs, committed);
  EXPECT_EQ(CheckOf(fs), "");
  Checkbook cb(fs, &halt);
  ASSERT_EQ(cb.Start(), 0);
  EXPECT_EQ(cb.engine.RECORDS(cb.tran), 521);
  EXPECT_EQ(cb.tran.key(key_no::kTraDate).header.nodes, nodes_before + 2);  // a leaf and its parent split
  SysRecord s(cb.sys.record());
  s.ACCOUNT_NO = "1001";
  cb.engine.GET(cb.sys, cb.sys.key(key_no::kSysAccount));
  ASSERT_EQ(cb.engine.ERRORCODE(), 0);
  EXPECT_EQ(s.NEXT_CHK_NO.Long(), 1000 + 173 + 1);
}

}  // namespace
}  // namespace bramble
