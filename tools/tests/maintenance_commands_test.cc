/*
 * Runs the rebuild, pack, rollback and create commands on a small checkbook in a fake file system
 * and checks their return value, their output and the files they leave. The fixture fills and
 * closes the files, and the commands then work on them through the same engine. A return value of
 * 0 means done, and 1 means refused or not fully done. Where a command must not change something,
 * the test copies the bytes first and compares them afterwards.
 */
#include "tools/maintenance_commands.h"

#include <functional>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "app/checkbook.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

class MaintenanceCommandsTest : public EngineTest {
 protected:
  // Leaves ZEPHTRAN with five slots, of which four are live. Paths given to the engine, such as
  // books, lie under /data in the fake file system. Checks use EXPECT because ASSERT cannot be
  // used in a constructor.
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
    // The deleted record keeps its slot. That is why rebuild counts 4 records and pack turns 5
    // slots into 4.
    engine.GET(cb.TRA_FILE, 2);
    engine.DELETE(cb.TRA_FILE);
    // The commands open the files for themselves, so the setup must not keep them open.
    engine.CloseAll();
  }
  // Gathers the output of successive commands. A test that compares the whole text after an
  // earlier command must empty it first with str("").
  std::ostringstream out;
};

TEST_F(MaintenanceCommandsTest, RebuildAndPack) {
  ASSERT_EQ(fs.Delete("/data/books/ZEPHTRAN.K02"), 0);
  // The name is accepted in lower case with its extension, and below in upper case without one.
  EXPECT_EQ(RebuildCommand(engine, "books", "zephtran.dat", out), 0) << out.str();
  EXPECT_NE(out.str().find("ZEPHTRAN: rebuilt 3 key files over 4 records"), std::string::npos) << out.str();
  EXPECT_TRUE(fs.HasFile("/data/books/ZEPHTRAN.K02"));
  EXPECT_EQ(PackCommand(engine, "books", "ZEPHTRAN", out), 0) << out.str();
  EXPECT_NE(out.str().find("packed 5 slots into 4"), std::string::npos) << out.str();
  EXPECT_EQ(PackCommand(engine, "books", "ZEPHFOO", out), 1);
}

// The files as the running program holds them: each open for itself.
std::vector<std::unique_ptr<File>> HoldAll(FakeFileSystem& fs) {
  std::vector<std::unique_ptr<File>> held;
  for (const char* name : {"ZEPHSYS", "ZEPHTRAN", "ZEPHPAY", "ZEPHACNT", "ZEPHSTDT"}) {
    held.emplace_back();
    EXPECT_EQ(fs.Open(std::string("/data/books/") + name + ".DAT", Access::kReadWrite, Share::kDenyWrite, &held.back()),
              0);
  }
  return held;
}

TEST_F(MaintenanceCommandsTest, RefusesWhileAnotherProgramHoldsTheFiles) {
  fs.SetContents("/data/books/ZEPHTEMP", {});  // the program in the middle of an update
  const auto held = HoldAll(fs);
  const auto before = fs.Contents("/data/books/ZEPHTRAN.K01");
  // A rebuild of the whole checkbook and a rollback stop at ZEPHSYS, a command for one file names
  // that file, and create names the directory.
  struct Case {
    const char* command;
    std::function<int(std::ostream&)> run;
    const char* said;  // names the file the command is about
  } const cases[] = {
      {"rebuild", [&](std::ostream& o) { return RebuildCommand(engine, "books", "", o); },
       "ZEPHSYS: the file is in use by another program; close it first\n"},
      {"rebuild one", [&](std::ostream& o) { return RebuildCommand(engine, "books", "ZEPHPAY", o); },
       "ZEPHPAY: the file is in use by another program; close it first\n"},
      {"pack", [&](std::ostream& o) { return PackCommand(engine, "books", "ZEPHTRAN", o); },
       "ZEPHTRAN: the file is in use by another program; close it first\n"},
      {"rollback", [&](std::ostream& o) { return RollbackCommand(engine, "books", o); },
       "ZEPHSYS: the file is in use by another program; close it first\n"},
      {"create", [&](std::ostream& o) { return CreateCommand(engine, "books", o); },
       "the data files in books are in use by another program; close it first\n"},
  };
  for (const Case& c : cases) {
    // A fresh stream for each command allows an exact comparison, which shows that nothing is
    // printed besides the refusal.
    std::ostringstream said;
    EXPECT_EQ(c.run(said), 1) << c.command;
    EXPECT_EQ(said.str(), c.said) << c.command;
  }
  EXPECT_EQ(fs.Contents("/data/books/ZEPHTRAN.K01"), before);
  // The log belongs to the update still in progress, so no refused command may remove it, rollback
  // included.
  EXPECT_TRUE(fs.HasFile("/data/books/ZEPHTEMP"));
}

// Files the user may not write are no files in use: the tool says what is
// wrong and changes nothing.
TEST_F(MaintenanceCommandsTest, FilesThatMayNotBeWrittenAreToldAsSuch) {
  fs.SetContents("/data/books/ZEPHTEMP", {});
  fs.SetReadOnly("/data/books/ZEPHTRAN.DAT", true);
  const auto before = fs.Contents("/data/books/ZEPHTRAN.K01");
  // A log is present too, but the denied permission is what gets reported. ZEPHSYS may be written,
  // yet the output has no line for it, so rebuild finds the obstacle at ZEPHTRAN before it reports
  // work on any file.
  const std::string said = "ZEPHTRAN: cannot be changed: permission denied\n";
  std::ostringstream rebuild, pack, rollback;
  EXPECT_EQ(RebuildCommand(engine, "books", "", rebuild), 1);
  EXPECT_EQ(rebuild.str(), said);
  EXPECT_EQ(PackCommand(engine, "books", "ZEPHTRAN", pack), 1);
  EXPECT_EQ(pack.str(), said);
  EXPECT_EQ(RollbackCommand(engine, "books", rollback), 1);
  EXPECT_EQ(rollback.str(), said);
  EXPECT_EQ(fs.Contents("/data/books/ZEPHTRAN.K01"), before);
}

// A directory without data files and one whose data file has no key files get different messages.
// Both return 1, since nothing was rebuilt.
TEST_F(MaintenanceCommandsTest, RebuildWithNoDataFilesHasNothingToDo) {
  fs.AddDirectory("/data/empty");
  EXPECT_EQ(RebuildCommand(engine, "empty", "", out), 1);
  EXPECT_EQ(out.str(), "nothing to rebuild: empty holds no data files\n");
  fs.SetContents("/data/empty/ZEPHDEF.DAT", {});  // the one data file without keys
  out.str("");
  EXPECT_EQ(RebuildCommand(engine, "empty", "", out), 1);
  EXPECT_EQ(out.str(), "nothing to rebuild: empty holds no data files with key files\n");
}

// create on a full checkbook changes no byte; on one with files missing it
// makes only those, and says what it did with each.
TEST_F(MaintenanceCommandsTest, CreateMakesOnlyTheMissingFiles) {
  fs.SetContents("/data/books/ZEPHDEF.DAT", {1, 2, 3});  // create never reads it
  std::map<std::string, std::vector<uint8_t>> before;
  for (const std::string& path : fs.AllFiles()) before[path] = fs.Contents(path);
  EXPECT_EQ(CreateCommand(engine, "books", out), 0);
  EXPECT_EQ(out.str(),
            "left books/ZEPHSYS.DAT as it is\n"
            "left books/ZEPHTRAN.DAT as it is\n"
            "left books/ZEPHPAY.DAT as it is\n"
            "left books/ZEPHACNT.DAT as it is\n"
            "left books/ZEPHSTDT.DAT as it is\n");
  for (const auto& [path, bytes] : before) EXPECT_EQ(fs.Contents(path), bytes) << path;
  // The loop looks at the files that were there before; the count also catches a file that was
  // added.
  EXPECT_EQ(fs.AllFiles().size(), before.size());

  // Three kinds of gap. ZEPHPAY loses its data file and its key files and is created anew.
  // ZEPHTRAN loses one key file, which is reported but not made. ZEPHDEF is reported together with
  // the command that makes it. The return value stays 0 in spite of the two files still missing.
  for (const char* gone : {"ZEPHPAY.DAT", "ZEPHPAY.K01", "ZEPHPAY.K02", "ZEPHTRAN.K02", "ZEPHDEF.DAT"})
    ASSERT_EQ(fs.Delete(std::string("/data/books/") + gone), 0);
  out.str("");
  EXPECT_EQ(CreateCommand(engine, "books", out), 0);
  EXPECT_EQ(out.str(),
            "left books/ZEPHSYS.DAT as it is\n"
            "left books/ZEPHTRAN.DAT as it is\n"
            "  books/ZEPHTRAN.K02 is missing: the program's start rebuilds it\n"
            "created books/ZEPHPAY.DAT\n"
            "left books/ZEPHACNT.DAT as it is\n"
            "left books/ZEPHSTDT.DAT as it is\n"
            "books/ZEPHDEF.DAT is missing: the program cannot start without it; make it with\n"
            "  bramblestock-db settings books --title TEXT\n");
  for (const auto& [path, bytes] : before) {
    // Leaves out what was deleted above: ZEPHPAY has been made anew, and the other two are still
    // gone.
    if (path.find("ZEPHPAY") == std::string::npos && path.find("ZEPHTRAN.K02") == std::string::npos &&
        path.find("ZEPHDEF") == std::string::npos) {
      EXPECT_EQ(fs.Contents(path), bytes) << path;
    }
  }
  EXPECT_TRUE(fs.HasFile("/data/books/ZEPHPAY.K02"));
  EXPECT_FALSE(fs.HasFile("/data/books/ZEPHTRAN.K02"));
}

TEST_F(MaintenanceCommandsTest, RollbackReportsWhatItRestored) {
  EXPECT_EQ(RollbackCommand(engine, "books", out), 0);
  EXPECT_EQ(out.str(), "no interrupted update to roll back\n");
  // Taken before both interrupted updates, so the comparison at the end shows that the added
  // records are gone to the last byte.
  auto before = fs.Contents("/data/books/ZEPHTRAN.DAT");
  // Leaves an update that was begun with LOGOUT and not completed. Without the FLUSH the added
  // record has not reached the files, so rollback finds nothing to restore; with it the data file
  // and key files have changed and must be put back from their before-images.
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
  // Rebuild refuses while the log is there, and the rollback that follows still finds all it
  // needs.
  EXPECT_EQ(RebuildCommand(engine, "books", "", out), 1);  // roll back first
  out.str("");
  EXPECT_EQ(RollbackCommand(engine, "books", out), 0);
  EXPECT_NE(out.str().find("ZEPHTRAN.DAT: restored"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("ZEPHTRAN.K01: restored"), std::string::npos) << out.str();
  EXPECT_EQ(fs.Contents("/data/books/ZEPHTRAN.DAT"), before);
  // The log goes once its work is done, otherwise it would go on blocking commands such as
  // rebuild.
  EXPECT_FALSE(fs.HasFile("/data/books/ZEPHTEMP"));
}

}  // namespace
}  // namespace bramble

namespace bramble {
namespace {

// A damaged data file is reported with what to do, changes nothing, and
// does not keep rebuild from the other files; no halt is raised.
TEST_F(MaintenanceCommandsTest, DamagedFilesAreRefusedAndTheOthersRebuilt) {
  std::vector<uint8_t> tran = fs.Contents("/data/books/ZEPHTRAN.DAT");
  // The count is 5 and becomes 1. Five slots make 451 + 5 x 73 = 816 bytes, the size of the file,
  // while one makes 451 + 73 = 524, so count and size contradict each other.
  tran[5] ^= 0x04;  // one bit of the record count
  fs.SetContents("/data/books/ZEPHTRAN.DAT", tran);
  ASSERT_EQ(fs.Delete("/data/books/ZEPHPAY.K01"), 0);
  const std::vector<std::string> files = fs.AllFiles();
  // Collects just the ZEPHTRAN files, because the rebuild is meant to change those of ZEPHPAY.
  auto contents = [&] {
    std::vector<std::vector<uint8_t>> all;
    for (const std::string& f : files)
      if (f.find("ZEPHTRAN") != std::string::npos) all.push_back(fs.Contents(f));
    return all;
  };
  const auto before = contents();

  // One refused file is enough for a return value of 1, even though ZEPHPAY is rebuilt in the same
  // run.
  EXPECT_EQ(RebuildCommand(engine, "books", "", out), 1);
  EXPECT_NE(out.str().find("ZEPHTRAN: not rebuilt: file size 816, but data offset 451 + 1 records x 73 bytes make "
                           "524; nothing was changed."),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("restore ZEPHTRAN.DAT from a backup"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("ZEPHPAY: rebuilt 2 key files"), std::string::npos) << out.str();
  EXPECT_TRUE(fs.HasFile("/data/books/ZEPHPAY.K01"));
  EXPECT_EQ(PackCommand(engine, "books", "ZEPHTRAN", out), 1);
  EXPECT_NE(out.str().find("ZEPHTRAN: not packed: file size 816"), std::string::npos) << out.str();
  EXPECT_EQ(contents(), before);
  EXPECT_FALSE(fs.HasFile("/data/books/BRAMBLE.DMP"));
}

TEST_F(MaintenanceCommandsTest, LeftOversOfAnInterruptedPackOrRebuildAreRemoved) {
  // Their content does not matter, the names alone mark them as left over. Removing them is part
  // of an ordinary rebuild, which still returns 0 and reports each one by name.
  for (const char* name : {"ZEPHTRAN.T00", "ZEPHTRAN.N02", "ZEPHTRAN.KTP"})
    fs.SetContents(std::string("/data/books/") + name, {1, 2, 3});
  EXPECT_EQ(RebuildCommand(engine, "books", "ZEPHTRAN", out), 0) << out.str();
  for (const char* name : {"ZEPHTRAN.T00", "ZEPHTRAN.N02", "ZEPHTRAN.KTP"}) {
    EXPECT_FALSE(fs.HasFile(std::string("/data/books/") + name)) << name;
    EXPECT_NE(out.str().find(std::string(name) + ": removed, left over from an interrupted pack or rebuild"),
              std::string::npos)
        << out.str();
  }
}

TEST_F(MaintenanceCommandsTest, RollbackRefusesADamagedLogAndKeepsEveryFile) {
  {
    // The block destroys the Checkbook before the log is edited. The FLUSH is needed so that
    // ZEPHTRAN.LOG holds before-images to damage.
    Checkbook cb(engine, "books");
    engine.LOGOUT("books/ZEPHTEMP");
    cb.TRA.ACCOUNT_NO = "1002";
    engine.ADD(cb.TRA_FILE);
    engine.FLUSH(cb.TRA_FILE);
    engine.CloseAfterHalt();
  }
  std::vector<uint8_t> bi = fs.Contents("/data/books/ZEPHTRAN.LOG");
  bi[bi.size() - 2] = 99;  // the newest record names an entry the log does not hold
  fs.SetContents("/data/books/ZEPHTRAN.LOG", bi);
  // Taken after the damage, so the damaged log too must stay exactly as it is.
  std::map<std::string, std::vector<uint8_t>> before;
  for (const std::string& f : fs.AllFiles()) before[f] = fs.Contents(f);

  EXPECT_EQ(RollbackCommand(engine, "books", out), 1);
  // The newest record ends where the file ends, so the offset in the message is the size of the
  // log. The text is compared whole, so no file may be reported as restored.
  EXPECT_EQ(out.str(),
            "ZEPHTEMP: UNABLE TO ROLLBACK TRANSACTION: ZEPHTRAN.LOG: the record ending at offset " +
                std::to_string(bi.size()) +
                " names entry 99, which the log ZEPHTEMP does not hold (the log is cut or damaged); nothing was "
                "restored and every log file was kept\n");
  for (const auto& [f, bytes] : before) EXPECT_EQ(fs.Contents(f), bytes) << f;

  // Without its log, the before-image is still kept and reported.
  ASSERT_EQ(fs.Delete("/data/books/ZEPHTEMP"), 0);
  out.str("");
  EXPECT_EQ(RollbackCommand(engine, "books", out), 1);
  EXPECT_NE(out.str().find("ZEPHTRAN.LOG: holds before-images of an interrupted update, but its log ZEPHTEMP is "
                           "missing"),
            std::string::npos)
      << out.str();
  EXPECT_TRUE(fs.HasFile("/data/books/ZEPHTRAN.LOG"));
  // Pack also goes by the before-images: ZEPHTEMP is gone, but ZEPHTRAN.LOG alone is enough to
  // refuse.
  EXPECT_EQ(PackCommand(engine, "books", "ZEPHTRAN", out), 1);
  EXPECT_NE(out.str().find("an interrupted update was left in ZEPHTRAN.LOG"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace bramble
