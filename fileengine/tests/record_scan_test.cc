// Reading in record order block by block: FindRecord, and the read-ahead
// of NEXT.

#include "data/checkbook_files.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

class RecordScanTest : public EngineTest {
 protected:
  RecordScanTest() : acn(kZephAcnt), rec(acn.record()) {
    EXPECT_EQ(engine.CREATE(acn), 0);
    // More slots than one read takes, some of them deleted.
    for (int i = 1; i <= 5000; ++i) {
      rec.ACCOUNT_NO = i;
      rec.ACCOUNT = "Account " + std::to_string(i);
      engine.ADD(acn);
    }
    for (int n : {1, 2, 3000, 4999}) {
      engine.GET(acn, n);
      engine.DELETE(acn);
    }
  }
  DataFile acn;
  AcnRecord rec;
};

TEST_F(RecordScanTest, FindsTheFirstLiveMatchAndLeavesTheSequence) {
  engine.SET(acn.key(2));  // key order, at the start
  engine.NEXT(acn);
  ASSERT_EQ(rec.ACCOUNT_NO.Long(), 3);

  struct Case {
    int wanted;
    bool found;
  } const cases[] = {{4000, true}, {3, true}, {5000, true}, {3000, false}, {4999, false}, {1, false}, {7, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(engine.FindRecord(acn, [&] { return rec.ACCOUNT_NO.Long() == c.wanted; }), c.found) << c.wanted;
    if (c.found) {
      EXPECT_EQ(engine.POINTER(acn), c.wanted);
      EXPECT_EQ(rec.ACCOUNT_NO.Long(), c.wanted);
    }
  }
  // The key sequence goes on from where it was; the current record found
  // can be changed.
  engine.NEXT(acn);
  EXPECT_EQ(rec.ACCOUNT_NO.Long(), 4);
  ASSERT_TRUE(engine.FindRecord(acn, [&] { return rec.ACCOUNT_NO.Long() == 10; }));
  rec.ACCOUNT = "Renamed";
  engine.PUT(acn);
  EXPECT_EQ(engine.ERRORCODE(), 0);
  rec.ACCOUNT = "Renamed";
  engine.GET(acn, acn.key(1));
  EXPECT_EQ(rec.ACCOUNT_NO.Long(), 10);
}

// NEXT in record order reads a block of slots ahead; whatever is written
// into those slots afterwards (a change, a deletion, an add into a freed
// slot, a rollback) is what the sequence then reads.
TEST_F(RecordScanTest, NextReadsWhatWasWrittenAfterItsReadAhead) {
  auto name = [&] {
    std::string n = rec.ACCOUNT.Text();
    return n.substr(0, n.find_last_not_of(' ') + 1);
  };
  engine.SET(acn);
  engine.NEXT(acn);
  ASSERT_EQ(rec.ACCOUNT_NO.Long(), 3);  // 1 and 2 are deleted
  engine.GET(acn, 5);
  rec.ACCOUNT = "Changed";
  engine.PUT(acn);
  engine.GET(acn, 6);
  engine.DELETE(acn);
  engine.GET(acn, 8);
  engine.DELETE(acn);
  engine.CLEAR(acn);
  rec.ACCOUNT_NO = 9001;
  rec.ACCOUNT = "Added";
  engine.ADD(acn);  // into slot 8, the last one freed
  ASSERT_EQ(engine.POINTER(acn), 8);
  engine.LOGOUT("ZEPHTEMP");
  engine.GET(acn, 7);
  rec.ACCOUNT = "Undone";
  engine.PUT(acn);
  engine.ROLLBACK("ZEPHTEMP");
  ASSERT_EQ(engine.ERRORCODE(), 0);

  engine.SET(acn, 4);
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    engine.NEXT(acn);
    names.push_back(name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Account 4", "Changed", "Account 7", "Added", "Account 9"}));
}

}  // namespace
}  // namespace bramble
