// PACK, BUILD, STREAM, FLUSH and CACHE.

#include <sstream>

#include "data/checkbook_files.h"
#include "fileengine/data_file_header.h"
#include "fileengine/key_node.h"
#include "fileengine/tests/engine_fixture.h"
#include "tools/db_check.h"

namespace bramble {
namespace {

// Runs the engine's maintenance calls on a transaction file with 73-byte slots and checks what
// they leave on disk. A test fills the file with AddTransactions, opens gaps with Delete, makes
// the call under test, then compares raw file bytes, decoded headers or the file system's counts
// of reads, writes and commits. All helpers share one file, tran, and its record, tra, so setting
// a field of tra changes what the next ADD or PUT stores.
class MaintenanceTest : public EngineTest {
 protected:
  MaintenanceTest() : tran(kZephTran), tra(tran.record()) { EXPECT_EQ(engine.CREATE(tran), 0); }

  // The multiplier scatters the dates, 70000, 70254, 70143 for the first three, so records do not
  // arrive in date order. A failed ASSERT leaves only this helper, and the calling test goes on.
  void AddTransactions(int count, int first_check = 1) {
    for (int i = 0; i < count; ++i) {
      tra.ACCOUNT_NO = i % 3 == 0 ? "1001" : "1002";
      tra.DATE = 70000 + (i * 7919) % 365;
      tra.DEP_WITH = "W";
      tra.CHECK_NO = first_check + i;
      tra.CANCEL = "N";
      tra.PAYEE_NO = i % 11;
      tra.AMOUNT = i + 0.25;
      tra.COMMENT = "t" + std::to_string(i);
      engine.ADD(tran);
      ASSERT_EQ(engine.ERRORCODE(), 0);
    }
  }
  // DELETE acts on the record that GET has just made current, so n must be the number of a live
  // record.
  void Delete(int n) {
    engine.GET(tran, n);
    engine.DELETE(tran);
    ASSERT_EQ(engine.ERRORCODE(), 0);
  }
  // Decodes the bytes in the file, not the engine's state, so a header still held in memory shows
  // its old values here.
  DataFileHeader Header() { return DataFileHeader::Decode(fs.Contents("ZEPHTRAN.DAT").data()); }
  KeyFileHeader KeyHeader(const char* name) { return KeyFileHeader::Decode(fs.Contents(name).data()); }
  // SET on the key starts the walk at its beginning, and NEXT ends it with a nonzero ERRORCODE.
  // Each comment is cut at its first space, so only its first word counts.
  std::vector<std::string> CommentsInKeyOrder(int key) {
    std::vector<std::string> out;
    engine.SET(tran.key(key));
    for (engine.NEXT(tran); engine.ERRORCODE() == 0; engine.NEXT(tran))
      out.push_back(tra.COMMENT.Text().substr(0, tra.COMMENT.Text().find(' ')));
    return out;
  }
  // Checks the files as they stand on disk, so in stream mode FLUSH or CLOSE has to come first.
  void ExpectSound() {
    std::ostringstream out;
    EXPECT_EQ(CheckDirectory(fs, "/data", out), 0) << out.str();
  }

  // Must stay declared before tra: members are initialised in this order, and tra is built on
  // tran.record().
  DataFile tran;
  TraRecord tra;
};

TEST_F(MaintenanceTest, PackRenumbersTheLiveSlots) {
  AddTransactions(6);
  for (int n : {1, 2, 5}) Delete(n);
  const uint32_t offset = Header().data_offset;
  std::vector<uint8_t> before = fs.Contents("ZEPHTRAN.DAT");
  std::vector<uint8_t> kept;
  for (int n : {3, 4, 6}) kept.insert(kept.end(), before.begin() + offset + (n - 1) * 73, before.begin() + offset + n * 73);
  engine.GET(tran, 4);
  engine.PUT(tran);  // record 4 carries the changed status into the packed file
  before = fs.Contents("ZEPHTRAN.DAT");
  // Slots 3 and 4 lie side by side from 2 * 73 to 4 * 73, and slot 6 starts at 5 * 73. They are
  // copied after the PUT so that the changed status is part of what PACK must keep.
  kept.assign(before.begin() + offset + 2 * 73, before.begin() + offset + 4 * 73);
  kept.insert(kept.end(), before.begin() + offset + 5 * 73, before.begin() + offset + 6 * 73);

  engine.PACK(tran);
  DataFileHeader h = Header();
  EXPECT_EQ(h.record_count, 3u);
  EXPECT_EQ(h.deleted_count, 0u);
  EXPECT_EQ(h.first_live, 1u);
  EXPECT_EQ(h.last_live, 3u);
  EXPECT_EQ(h.free_head, 0u);
  std::vector<uint8_t> after = fs.Contents("ZEPHTRAN.DAT");
  EXPECT_EQ(after.size(), offset + 3 * 73u);
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + offset, after.end()), kept);
  // Old record 4 is now record 2, whose slot starts 73 bytes past offset with its status.
  EXPECT_EQ(after[offset + 73], 0x05);  // statuses kept
  EXPECT_FALSE(fs.HasFile("ZEPHTRAN.T00"));
  engine.GET(tran, 1);
  EXPECT_EQ(tra.COMMENT.Text().substr(0, 2), "t2");
  EXPECT_EQ(KeyHeader("ZEPHTRAN.K01").entries, 3u);
  ExpectSound();
}

TEST_F(MaintenanceTest, PackWithoutDeletedSlotsOnlyRebuildsTheKeys) {
  AddTransactions(30);
  std::vector<uint8_t> data = fs.Contents("ZEPHTRAN.DAT");
  int64_t writes = fs.writes();
  engine.PACK(tran);
  EXPECT_EQ(fs.Contents("ZEPHTRAN.DAT"), data);
  EXPECT_GT(fs.writes(), writes);  // the key files were written
  ExpectSound();
}

TEST_F(MaintenanceTest, PackOfAFileWithEverySlotDeleted) {
  AddTransactions(4);
  for (int n = 1; n <= 4; ++n) Delete(n);
  engine.PACK(tran);
  DataFileHeader h = Header();
  EXPECT_EQ(fs.Contents("ZEPHTRAN.DAT").size(), h.data_offset);
  EXPECT_EQ(h.record_count, 0u);
  EXPECT_EQ(h.first_live, 0u);
  EXPECT_EQ(h.last_live, 0u);
  EXPECT_EQ(fs.Contents("ZEPHTRAN.K02").size(), 1024u);  // the empty key file
  ExpectSound();
  // The emptied file must still accept a first record.
  AddTransactions(1);
  ExpectSound();
}

TEST_F(MaintenanceTest, BuildWritesAPackedTree) {
  AddTransactions(500);
  engine.BUILD(tran);
  KeyFileHeader h = KeyHeader("ZEPHTRAN.K01");  // 18 bytes: 22 entries a node
  EXPECT_EQ(h.depth, 3);
  EXPECT_EQ(h.entries, 500u);
  // 500 entries fill 22 leaves of 22, which makes 484, and leave 16 for leaf 23. The 23 leaves
  // need two inner nodes and those a root, numbered on from the leaves as 24, 25 and 26. Node n
  // starts at byte n * 512, and its first byte is its entry count.
  EXPECT_EQ(h.nodes, 23u + 2u + 1u);
  EXPECT_EQ(h.last_leaf, 23u);
  std::vector<uint8_t> k = fs.Contents("ZEPHTRAN.K01");
  EXPECT_EQ(k[22 * 512], 22);  // leaf 22 is full
  EXPECT_EQ(k[23 * 512], 16);  // the last leaf holds the rest
  EXPECT_EQ(k[24 * 512], 22);  // the inner level: 22 + 1
  EXPECT_EQ(k[25 * 512], 1);
  EXPECT_EQ(k[26 * 512], 2);   // the root
  EXPECT_EQ(h.root, 26u);
  ExpectSound();
  EXPECT_EQ(engine.RECORDS(tran.key(3)), 500);
}

TEST_F(MaintenanceTest, BuildSortsThroughATemporaryFileWhenMemoryIsShort) {
  AddTransactions(400);
  std::vector<std::string> expected = CommentsInKeyOrder(1);
  // At 22 bytes a pair, 400 pairs make ten full runs and a last one of 30, so the runs have to be
  // merged.
  engine.set_sort_memory(22 * 37);  // runs of 37 pairs
  engine.BUILD(tran);
  EXPECT_FALSE(fs.HasFile("ZEPHTRAN.KTP"));
  EXPECT_EQ(CommentsInKeyOrder(1), expected);
  ExpectSound();
}

TEST_F(MaintenanceTest, AStopDuringBuildLeavesTheOldKeyFile) {
  AddTransactions(200);
  const std::vector<uint8_t> old_key = fs.Contents("ZEPHTRAN.K01");
  fs.FailNthWrite(2);  // the new tree's nodes are written, its header is not
  EXPECT_NE(HaltOf([&] { engine.BUILD(tran); }).code, -1);
  EXPECT_EQ(fs.Contents("ZEPHTRAN.K01"), old_key);
  // The halt leaves the file open in the engine, so it is closed before OPEN can show that the old
  // tree still works.
  engine.CloseAfterHalt();
  ASSERT_EQ(engine.OPEN(tran), 0);  // usable as it was, no rebuild needed
  EXPECT_EQ(engine.RECORDS(tran.key(1)), 200);
}

TEST_F(MaintenanceTest, BuildOfOneKeyAndOfAnEmptyFile) {
  AddTransactions(10);
  std::vector<uint8_t> k1 = fs.Contents("ZEPHTRAN.K01");
  engine.CLOSE(tran);
  ASSERT_EQ(fs.Delete("ZEPHTRAN.K02"), 0);
  engine.BUILD(tran.key(2));  // opens the file without its key files
  EXPECT_EQ(engine.ERRORCODE(), 0);
  // Building key 2 must leave the file of key 1 untouched, byte for byte.
  EXPECT_EQ(fs.Contents("ZEPHTRAN.K01"), k1);
  EXPECT_EQ(KeyHeader("ZEPHTRAN.K02").entries, 10u);
  EXPECT_EQ(engine.RECORDS(tran.key(1)), 10);  // the other key opens when needed
  ExpectSound();

  DataFile acn(kZephAcnt);
  ASSERT_EQ(engine.CREATE(acn), 0);
  // CREATE has already written an empty key file, and BUILD over no records must produce the same
  // bytes.
  std::vector<uint8_t> empty = fs.Contents("ZEPHACNT.K01");
  engine.BUILD(acn);
  EXPECT_EQ(fs.Contents("ZEPHACNT.K01"), empty);
}

TEST_F(MaintenanceTest, StreamDefersKeyHeadersUntilFlush) {
  AddTransactions(50);
  engine.STREAM(tran);
  // Taken before the deletions, so it is the 50 that must stay on disk until FLUSH brings it to
  // 30.
  const uint32_t entries = KeyHeader("ZEPHTRAN.K01").entries;
  const int64_t commits = fs.commits();
  for (int n = 1; n <= 20; ++n) Delete(n);
  EXPECT_EQ(KeyHeader("ZEPHTRAN.K01").entries, entries);  // not yet written
  EXPECT_EQ(fs.commits(), commits);                       // and nothing synced
  EXPECT_EQ(Header().deleted_count, 20u);                 // the data header is current
  engine.FLUSH(tran);
  EXPECT_EQ(KeyHeader("ZEPHTRAN.K01").entries, 30u);
  EXPECT_GT(fs.commits(), commits);
  ExpectSound();
}

TEST_F(MaintenanceTest, StreamModeHoldsMoreNodesThanTheCacheKeeps) {
  engine.STREAM(tran);
  AddTransactions(8000);  // some 400 leaves a key: more than the cache holds
  // Deletes records 1, 4, 7 and so on, 2667 in all, which leaves 5333.
  for (int n = 1; n <= 8000; n += 3) Delete(n);
  engine.FLUSH(tran);
  ExpectSound();
  EXPECT_EQ(engine.RECORDS(tran.key(1)), 5333);
}

TEST_F(MaintenanceTest, CloseWritesWhatStreamModeHeld) {
  AddTransactions(60);
  engine.CACHE(tran.key(1), 1);
  engine.STREAM(tran);
  for (int n = 1; n <= 30; ++n) Delete(n);
  AddTransactions(5, 500);
  // No FLUSH comes before this, so CLOSE alone has to write the held nodes and headers. Reopening
  // then finds 60 - 30 + 5 = 35 entries.
  engine.CLOSE(tran);
  ExpectSound();
  ASSERT_EQ(engine.OPEN(tran), 0);
  EXPECT_EQ(engine.RECORDS(tran.key(1)), 35);
}

TEST_F(MaintenanceTest, CachedRecordsAndNodesServeReadsAndSeeWrites) {
  AddTransactions(300);
  engine.CACHE(tran);
  engine.CACHE(tran.key(1), 1);
  engine.CACHE(tran.key(2), 1);
  // Counted after the CACHE calls, so reads made while filling the caches do not matter.
  const int64_t reads = fs.reads();
  engine.SET(tran);
  int count = 0;
  for (engine.NEXT(tran); engine.ERRORCODE() == 0; engine.NEXT(tran)) ++count;
  EXPECT_EQ(count, 300);
  EXPECT_EQ(fs.reads(), reads);  // every slot came from the cache
  engine.GET(tran, 7);
  tra.COMMENT = "changed";
  engine.PUT(tran);
  // Empties the record first, so that the text found below must come from GET and not from what
  // PUT left behind.
  engine.CLEAR(tran);
  engine.GET(tran, 7);
  EXPECT_EQ(tra.COMMENT.Text().substr(0, 7), "changed");
  Delete(8);
  engine.GET(tran, 8);
  EXPECT_EQ(engine.ERRORCODE(), err::kRecordNotFound);
  AddTransactions(40, 900);  // splits under cached inner nodes
  ExpectSound();
  engine.UNCACHE(tran);
  engine.UNCACHE(tran.key(1));
  // 300 records, less the one deleted, plus 40 added.
  EXPECT_EQ(engine.RECORDS(tran.key(1)), 339);
}

TEST_F(MaintenanceTest, PackAndBuildNeedTheFileForThisProgram) {
  AddTransactions(3);
  engine.CLOSE(tran);
  fs.SetReadOnly("ZEPHTRAN.DAT", true);
  // The nonzero result still leaves the file open, for reading only, and it is this state that
  // PACK and BUILD must refuse with a halt.
  ASSERT_EQ(engine.OPEN(tran), err::kFileOpenedReadOnly);
  EXPECT_EQ(HaltOf([&] { engine.PACK(tran); }).code, err::kExclusiveAccessRequired);
  EXPECT_EQ(HaltOf([&] { engine.BUILD(tran); }).code, err::kExclusiveAccessRequired);
}

}  // namespace
}  // namespace bramble
