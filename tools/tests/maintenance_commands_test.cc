#include "tools/maintenance_commands.h"

#include <sstream>

#include <gtest/gtest.h>

#include "app/checkbook.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

class MaintenanceCommandsTest : public EngineTest {
 protected:
  MaintenanceCommandsTest() {
    fs.AddDirectory("/data/books");
    Checkbook cb(engine, "books");
    for (DataFile* f : cb.files())
      if (f->decl().attributes & file_attr::kCreate) {
        EXPECT_EQ(engine.CREATE(*f), 0);
      }
    for (int i = 1; i <= 5; ++i) {
      cb.TRA.ACCOUNT_NO = "1001";
      cb.TRA.DATE = 70000 + i;
      engine.ADD(cb.TRA_FILE);
    }
    engine.GET(cb.TRA_FILE, 2);
    engine.DELETE(cb.TRA_FILE);
    engine.CloseAll();
  }
  std::ostringstream out;
};

TEST_F(MaintenanceCommandsTest, RebuildAndPack) {
  ASSERT_EQ(fs.Delete("/data/books/ZEPHTRAN.K02"), 0);
  EXPECT_EQ(RebuildCommand(engine, "books", "zephtran.dat", out), 0) << out.str();
  EXPECT_NE(out.str().find("ZEPHTRAN: rebuilt 3 key files over 4 records"), std::string::npos) << out.str();
  EXPECT_TRUE(fs.HasFile("/data/books/ZEPHTRAN.K02"));
  EXPECT_EQ(PackCommand(engine, "books", "ZEPHTRAN", out), 0) << out.str();
  EXPECT_NE(out.str().find("packed 5 slots into 4"), std::string::npos) << out.str();
  EXPECT_EQ(PackCommand(engine, "books", "ZEPHFOO", out), 1);
}

TEST_F(MaintenanceCommandsTest, RefusesWhileAnotherProgramHoldsTheFiles) {
  std::unique_ptr<File> held;
  ASSERT_EQ(fs.Open("/data/books/ZEPHSYS.DAT", Access::kReadWrite, Share::kDenyWrite, &held), 0);
  auto before = fs.Contents("/data/books/ZEPHTRAN.K01");
  EXPECT_EQ(RebuildCommand(engine, "books", "", out), 1);
  EXPECT_EQ(PackCommand(engine, "books", "ZEPHTRAN", out), 1);
  EXPECT_EQ(RollbackCommand(engine, "books", out), 1);
  EXPECT_NE(out.str().find("ZEPHSYS: the file is in use by another program"), std::string::npos);
  EXPECT_EQ(fs.Contents("/data/books/ZEPHTRAN.K01"), before);
}

TEST_F(MaintenanceCommandsTest, RollbackReportsWhatItRestored) {
  EXPECT_EQ(RollbackCommand(engine, "books", out), 0);
  EXPECT_EQ(out.str(), "no interrupted update to roll back\n");
  auto before = fs.Contents("/data/books/ZEPHTRAN.DAT");
  auto interrupted = [&](bool written) {
    Checkbook cb(engine, "books");
    engine.LOGOUT("books/ZEPHTEMP");
    cb.TRA.ACCOUNT_NO = "1002";
    engine.ADD(cb.TRA_FILE);
    if (written) engine.FLUSH(cb.TRA_FILE);  // the writes reach the files
    engine.CloseAfterHalt();                 // as a stop in the middle leaves it
  };
  interrupted(false);
  EXPECT_EQ(RollbackCommand(engine, "books", out), 0);
  EXPECT_NE(out.str().find("the interrupted update had written nothing"), std::string::npos) << out.str();
  interrupted(true);
  EXPECT_EQ(RebuildCommand(engine, "books", "", out), 1);  // roll back first
  out.str("");
  EXPECT_EQ(RollbackCommand(engine, "books", out), 0);
  EXPECT_NE(out.str().find("ZEPHTRAN.DAT: restored"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("ZEPHTRAN.K01: restored"), std::string::npos) << out.str();
  EXPECT_EQ(fs.Contents("/data/books/ZEPHTRAN.DAT"), before);
  EXPECT_FALSE(fs.HasFile("/data/books/ZEPHTEMP"));
}

}  // namespace
}  // namespace bramble
