// Record access: sequences in physical and key order, GET, ADD, PUT,
// DELETE and the queries.

#include <sstream>

#include "data/checkbook_files.h"
#include "fileengine/byte_order.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

// Spending accounts: a unique SHORT key and a unique STRING key.
class RecordAccessTest : public EngineTest {
 protected:
  RecordAccessTest() : acn(kZephAcnt), rec(acn.record()) { EXPECT_EQ(engine.CREATE(acn), 0); }

  void Add(int no, const std::string& name) {
    rec.ACCOUNT_NO = no;
    rec.ACCOUNT = name;
    engine.ADD(acn);
    ASSERT_EQ(engine.ERRORCODE(), 0) << name;
  }
  // Adds accounts 10, 20, ... with names A, B, ...
  void AddFive() {
    for (int i = 1; i <= 5; ++i) Add(i * 10, std::string(1, static_cast<char>('A' + i - 1)));
  }
  void DeleteRecord(int n) {
    engine.GET(acn, n);
    ASSERT_EQ(engine.ERRORCODE(), 0);
    engine.DELETE(acn);
    ASSERT_EQ(engine.ERRORCODE(), 0);
  }
  // Reads with NEXT (or PREVIOUS) to the end; the record numbers read.
  std::vector<int> ReadAll(bool forward = true) {
    std::vector<int> out;
    for (int guard = 0; guard < 100; ++guard) {
      forward ? engine.NEXT(acn) : engine.PREVIOUS(acn);
      if (engine.ERRORCODE() != 0) break;
      out.push_back(engine.POINTER(acn));
    }
    return out;
  }
  int Read(bool forward) {
    forward ? engine.NEXT(acn) : engine.PREVIOUS(acn);
    return engine.ERRORCODE() == 0 ? engine.POINTER(acn) : -engine.ERRORCODE();
  }
  Key& by_no() { return acn.key(2); }
  Key& by_name() { return acn.key(1); }

  DataFile acn;
  AcnRecord rec;
};

TEST_F(RecordAccessTest, PhysicalOrderSkipsDeletedSlots) {
  AddFive();
  DeleteRecord(2);
  DeleteRecord(4);
  engine.SET(acn);
  EXPECT_EQ(Read(true), 1);
  EXPECT_EQ(Read(true), 3);
  EXPECT_EQ(Read(true), 5);
  EXPECT_EQ(engine.Eof(acn), 1);  // already after reading the last live record
  EXPECT_EQ(Read(true), -err::kRecordNotAvailable);
  EXPECT_EQ(Read(false), 5);  // the position stays on the last record read

  engine.SET(acn);
  EXPECT_EQ(Read(false), 5);  // at start, PREVIOUS reads the last live slot
  EXPECT_EQ(ReadAll(false), (std::vector<int>{3, 1}));
  EXPECT_EQ(engine.Bof(acn), 1);

  engine.SET(acn, 3);
  EXPECT_EQ(Read(true), 3);  // positioned: the record at the position itself
  engine.SET(acn, 3);
  EXPECT_EQ(Read(false), 3);
  engine.SET(acn, 99);  // beyond the end: the last slot, EOF set
  EXPECT_EQ(engine.Eof(acn), 1);
  EXPECT_EQ(Read(false), 5);
}

TEST_F(RecordAccessTest, KeyOrderSequences) {
  Add(30, "C");
  Add(10, "A");
  Add(50, "E");
  Add(20, "B");
  engine.SET(by_no());
  EXPECT_EQ(ReadAll(), (std::vector<int>{2, 4, 1, 3}));
  engine.SET(by_no());
  EXPECT_EQ(Read(false), 3);  // the greatest key

  struct Case {
    int value;
    int next, previous;
  } const cases[] = {
      {25, 1, 4},   // between two entries: NEXT the greater, PREVIOUS the smaller
      {30, 1, 1},   // an exact match: both read the match first
      {99, -33, 3}, // greater than all: NEXT fails at the end, PREVIOUS the last
      {1, 2, -33},
  };
  for (const auto& c : cases) {
    rec.ACCOUNT_NO = c.value;
    engine.SET(by_no(), by_no());
    EXPECT_EQ(Read(true), c.next) << c.value;
    rec.ACCOUNT_NO = c.value;
    engine.SET(by_no(), by_no());
    EXPECT_EQ(Read(false), c.previous) << c.value;
  }
  rec.ACCOUNT_NO = 99;
  engine.SET(by_no(), by_no());
  EXPECT_EQ(engine.Eof(acn), 1);

  engine.SET(by_no(), 2);  // the second entry
  EXPECT_EQ(Read(true), 4);
  engine.SET(by_no(), 0);
  EXPECT_EQ(engine.Bof(acn), 1);
  EXPECT_EQ(Read(true), 2);
}

TEST_F(RecordAccessTest, PhysicalSequenceFoundThroughAKey) {
  AddFive();
  rec.ACCOUNT_NO = 25;
  engine.SET(acn, by_no());  // first entry not smaller: account 30, record 3
  EXPECT_EQ(Read(true), 3);
  EXPECT_EQ(Read(true), 4);  // then physical order
  rec.ACCOUNT_NO = 30;
  engine.SET(acn, by_no());
  EXPECT_EQ(Read(false), 3);  // exact: PREVIOUS reads the match
  rec.ACCOUNT_NO = 25;
  engine.SET(acn, by_no());
  EXPECT_EQ(Read(false), 2);
  rec.ACCOUNT_NO = 90;
  engine.SET(acn, by_no());
  EXPECT_EQ(engine.Eof(acn), 1);
  EXPECT_EQ(Read(false), 5);
}

TEST_F(RecordAccessTest, SkipMovesWithoutReading) {
  AddFive();
  DeleteRecord(2);
  engine.SET(acn);
  engine.SKIP(acn, 2);  // record 1 counts as the first step: on 3
  EXPECT_EQ(engine.POINTER(acn), 0);  // the current record does not change
  EXPECT_EQ(Read(true), 4);           // NEXT reads the one after the position
  engine.SKIP(acn, -2);               // from 4 back over 3 to 1
  EXPECT_EQ(Read(true), 3);
  engine.SKIP(acn, 10);  // past the end: on the last live record, at start again
  EXPECT_EQ(engine.Eof(acn), 1);

  engine.SET(by_no());
  engine.SKIP(acn, 3);  // the third entry: account 40 (record 4)
  EXPECT_EQ(Read(true), 5);
  engine.SKIP(acn, -1);
  EXPECT_EQ(Read(false), 3);
  engine.SET(by_no());
  engine.SKIP(acn, 9);
  EXPECT_EQ(engine.Eof(acn), 1);
  EXPECT_EQ(Read(false), 4);
  engine.SET(by_no());
  engine.SKIP(acn, -1);  // at start backwards: the last entry
  EXPECT_EQ(engine.Eof(acn), 0);
  EXPECT_EQ(Read(false), 4);
}

TEST_F(RecordAccessTest, GetByKeyByNumberAndByEntry) {
  AddFive();
  engine.CLEAR(acn);
  rec.ACCOUNT = "c";  // folded: finds "C"
  engine.GET(acn, by_name());
  EXPECT_EQ(engine.ERRORCODE(), 0);
  EXPECT_EQ(engine.POINTER(acn), 3);
  EXPECT_EQ(rec.ACCOUNT_NO.Long(), 30);
  rec.ACCOUNT = "Z";
  engine.GET(acn, by_name());
  EXPECT_EQ(engine.ERRORCODE(), err::kRecordNotFound);
  EXPECT_EQ(engine.ERROR(), "RECORD NOT FOUND");

  struct Case {
    int n;
    int error;
  } const by_number[] = {{1, 0}, {5, 0}, {0, 35}, {6, 35}, {-1, 35}};
  for (const auto& c : by_number) {
    engine.GET(acn, c.n);
    EXPECT_EQ(engine.ERRORCODE(), c.error) << c.n;
  }
  DeleteRecord(5);
  engine.GET(acn, 5);
  EXPECT_EQ(engine.ERRORCODE(), err::kRecordNotFound);

  engine.GET(by_name(), 2);  // the second entry: B, record 2
  EXPECT_EQ(engine.POINTER(acn), 2);
  engine.GET(by_name(), 5);
  EXPECT_EQ(engine.ERRORCODE(), err::kRecordNotFound);
  EXPECT_EQ(engine.POINTER(by_name()), 2);
  engine.GET(acn, 1);
  EXPECT_EQ(engine.POINTER(by_name()), 1);  // the smallest key ranks first

  DataFile other(kZephPay);
  EXPECT_EQ(HaltOf([&] { engine.GET(acn, other.key(1)); }).code, err::kKeyFileMismatch);
}

TEST_F(RecordAccessTest, ReadsOfAFreshFileFindNothing) {
  engine.GET(acn, 1);
  EXPECT_EQ(engine.ERRORCODE(), err::kRecordNotFound);
  engine.GET(by_no(), 1);
  EXPECT_EQ(engine.ERRORCODE(), err::kRecordNotFound);
  engine.SET(acn);
  EXPECT_EQ(Read(true), -err::kRecordNotAvailable);
  EXPECT_EQ(engine.POINTER(by_no()), 0);
}

TEST_F(RecordAccessTest, GetDoesNotMoveTheSequence) {
  AddFive();
  engine.SET(acn);
  EXPECT_EQ(Read(true), 1);
  engine.GET(acn, 4);
  EXPECT_EQ(Read(true), 2);
}

TEST_F(RecordAccessTest, DeleteMaintainsLiveRecordsAndTheChain) {
  AddFive();
  DeleteRecord(5);
  DataFileHeader h = DataFileHeader::Decode(fs.Contents("ZEPHACNT.DAT").data());
  EXPECT_EQ(h.last_live, 4u);
  DeleteRecord(3);
  DeleteRecord(1);
  h = DataFileHeader::Decode(fs.Contents("ZEPHACNT.DAT").data());
  EXPECT_EQ(h.first_live, 2u);
  EXPECT_EQ(h.free_head, 1u);
  EXPECT_EQ(h.deleted_count, 3u);
  engine.DELETE(acn);
  EXPECT_EQ(engine.ERRORCODE(), err::kRecordNotAvailable);  // no current record

  Add(60, "F");  // reuses the slot deleted last
  EXPECT_EQ(engine.POINTER(acn), 1);
  Add(70, "G");
  EXPECT_EQ(engine.POINTER(acn), 3);
  h = DataFileHeader::Decode(fs.Contents("ZEPHACNT.DAT").data());
  EXPECT_EQ(h.record_count, 5u);
  EXPECT_EQ(h.free_head, 5u);

  for (int n : {1, 2, 3, 4}) DeleteRecord(n);
  h = DataFileHeader::Decode(fs.Contents("ZEPHACNT.DAT").data());
  EXPECT_EQ(h.first_live, 0u);
  EXPECT_EQ(h.last_live, 0u);
  EXPECT_EQ(engine.RECORDS(acn), 0);
  EXPECT_EQ(engine.RECORDS(by_no()), 0);
  engine.SET(acn);
  EXPECT_EQ(Read(true), -err::kRecordNotAvailable);
  EXPECT_EQ(engine.Eof(acn), 1);
}

TEST_F(RecordAccessTest, PutRewritesOnlyTheKeysThatChanged) {
  AddFive();
  engine.GET(acn, 2);
  auto k1 = fs.Contents("ZEPHACNT.K01"), k2 = fs.Contents("ZEPHACNT.K02");
  rec.ACCOUNT = "b";  // same key value after folding
  engine.PUT(acn);
  EXPECT_EQ(engine.ERRORCODE(), 0);
  EXPECT_EQ(fs.Contents("ZEPHACNT.K01"), k1);
  EXPECT_EQ(fs.Contents("ZEPHACNT.K02"), k2);
  EXPECT_EQ(fs.Contents("ZEPHACNT.DAT")[GetU32(&fs.Contents("ZEPHACNT.DAT")[21]) + 22], 0x05);  // added + changed

  auto data = fs.Contents("ZEPHACNT.DAT");
  rec.ACCOUNT = "D";  // would repeat a unique key
  engine.PUT(acn);
  EXPECT_EQ(engine.ERRORCODE(), err::kDuplicateKey);
  EXPECT_EQ(fs.Contents("ZEPHACNT.DAT"), data);

  rec.ACCOUNT = "Q";  // the key value moves
  engine.PUT(acn);
  engine.SET(by_name());
  EXPECT_EQ(ReadAll(), (std::vector<int>{1, 3, 4, 5, 2}));

  engine.GET(acn, 3);
  rec.ACCOUNT = "AA";  // changed in the buffer before the delete:
  engine.DELETE(acn);  // the entry read is the one removed
  EXPECT_EQ(engine.ERRORCODE(), 0);
  engine.SET(by_name());
  EXPECT_EQ(ReadAll(), (std::vector<int>{1, 4, 5, 2}));

  DataFile closed(kZephSys);
  engine.PUT(closed);
  EXPECT_EQ(engine.ERRORCODE(), err::kRecordNotAvailable);
  engine.NEXT(closed);
  EXPECT_EQ(engine.ERRORCODE(), err::kRecordNotAvailable);
  EXPECT_EQ(engine.Eof(closed), 1);
}

TEST_F(RecordAccessTest, AddRefusesADuplicateWithoutWriting) {
  AddFive();
  auto before = fs.Contents("ZEPHACNT.DAT");
  rec.ACCOUNT_NO = 99;
  rec.ACCOUNT = "C";
  engine.ADD(acn);
  EXPECT_EQ(engine.ERRORCODE(), err::kDuplicateKey);
  EXPECT_EQ(engine.ERROR(), "CREATES DUPLICATE KEY");
  EXPECT_EQ(fs.Contents("ZEPHACNT.DAT"), before);
}

TEST_F(RecordAccessTest, SequenceSurvivesChangesToItsKey) {
  for (int i = 1; i <= 60; ++i) Add(i * 10, "N" + std::to_string(i));  // two levels of 83
  engine.SET(by_no());
  EXPECT_EQ(Read(true), 1);
  EXPECT_EQ(Read(true), 2);
  Add(15, "X");  // lands before the position
  EXPECT_EQ(Read(true), 3);
  engine.GET(acn, 4);
  engine.DELETE(acn);  // the next entry goes away
  engine.SET(by_no());
  engine.SKIP(acn, 5);  // on account 50 (record 5)... after 10, 15, 20, 30, 50
  engine.GET(acn, 5);
  engine.DELETE(acn);  // the entry at the position goes away
  EXPECT_EQ(Read(true), 6);  // the record after the one that went
  EXPECT_EQ(Read(false), 3);  // back from 60 over the gap to 30
}

TEST_F(RecordAccessTest, ClearBlanksStringsAndZeroesNumbers) {
  rec.ACCOUNT_NO = 5;
  rec.ACCOUNT = "x";
  engine.CLEAR(acn);
  EXPECT_EQ(rec.ACCOUNT_NO.Long(), 0);
  EXPECT_EQ(rec.ACCOUNT.Text(), std::string(15, ' '));
}

TEST_F(RecordAccessTest, ImplicitOpens) {
  AddFive();
  engine.CLOSE(acn);
  EXPECT_EQ(engine.RECORDS(acn), 5);  // opens the file
  EXPECT_TRUE(acn.is_open());
  engine.CLOSE(acn);
  engine.SKIP(acn, 1);  // does nothing on a closed file
  EXPECT_FALSE(acn.is_open());
  engine.GET(acn, 2);
  EXPECT_EQ(engine.ERRORCODE(), 0);
  DataFile missing(kZephSys);
  EXPECT_EQ(HaltOf([&] { engine.SET(missing); }).code, err::kFileNotFound);
}

}  // namespace
}  // namespace bramble
