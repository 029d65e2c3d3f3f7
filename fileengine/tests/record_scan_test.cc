// FindRecord: a search in record order, block by block.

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

}  // namespace
}  // namespace bramble
