// The companion tool on a full disk: every command that makes or rebuilds
// files is failed at each of its writes in turn, as a full disk fails
// them, and must say so, end with exit code 1 and leave the directory as
// it found it (no half-made file), so that the same command runs once
// there is room. Also what is not the user's to put right: it still halts.

#include "tools/tool_halt.h"

#include <cerrno>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "app/checkbook.h"
#include "fileengine/tests/engine_fixture.h"
#include "tools/db_check.h"
#include "tools/demo_data.h"
#include "tools/maintenance_commands.h"
#include "tools/settings_file.h"

namespace bramble {
namespace {

struct Exited {
  int code;
};

using Files = std::map<std::string, std::vector<uint8_t>>;

class ToolHaltTest : public EngineTest {
 protected:
  ToolHaltTest() : tool_halt(engine, halt, err, [](int code) { throw Exited{code}; }) {
    fs.AddDirectory("/data/books");
    errors.set_halt_handler(&tool_halt);
  }

  // Names of the files that differ between two listings, for messages.
  static std::string Differing(const Files& a, const Files& b) {
    std::string names;
    for (const auto& [name, bytes] : a)
      if (!b.count(name) || b.at(name) != bytes) names += " " + name;
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) names += " " + name;
    return names;
  }

  Files Directory() {
    Files files;
    for (const std::string& path : fs.AllFiles())
      if (path.rfind("/data/books/", 0) == 0) files[path.substr(12)] = fs.Contents(path);
    return files;
  }

  // Runs the command through MakingFiles; returns its exit code, whether
  // it returned it or ended the tool.
  int Run(const std::function<int()>& command) {
    try {
      return tool_halt.MakingFiles("books", command);
    } catch (const Exited& e) {
      return e.code;
    }
  }

  // What a failed run must leave: the directory exactly as before, or
  // (rebuild, pack) no file that was not there before and none half-made:
  // every file is sound, key files may be missing (the program's start
  // rebuilds them) and those rebuilt before the failure are new.
  enum class Leaves { kAsBefore, kNothingHalfMade };

  // Runs the command with its write number n failing as on a full disk,
  // for n = 1, 2 ... until a run makes all its writes. Each failed run must
  // end with exit code 1, say the disk is full and leave the directory as
  // `leaves` says. Returns the number of failed runs.
  int FailEachWrite(const std::function<int()>& command, Leaves leaves = Leaves::kAsBefore) {
    const Files before = Directory();
    int n = 1;
    for (int failures = 0; failures == 0; ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + " fails");
      out.str("");
      err.str("");
      fs.FailNthWrite(n, dos::kUnknownError, dos::kDiskFull);
      const int64_t writes = fs.writes();
      const int rc = Run(command);
      const int64_t made = fs.writes() - writes;
      fs.ClearFaults();
      if (rc == 0) {
        EXPECT_LT(made, n) << "a failed write went unnoticed";
        break;
      }
      const std::string said = out.str() + err.str();
      const Files after = Directory();
      std::string wrong;
      if (rc != 1) wrong += " exit code " + std::to_string(rc) + ";";
      if (said.find("the disk is full (no space left on device)") == std::string::npos) wrong += " no word of the full disk;";
      if (leaves == Leaves::kAsBefore) {
        if (std::string d = Differing(before, after); !d.empty()) wrong += " changed:" + d + ";";
      } else {
        for (const auto& [name, bytes] : after)
          if (!before.count(name)) wrong += " left " + name + ";";
        std::ostringstream check;
        CheckDirectory(fs, "/data/books", check);
        std::istringstream lines(check.str());
        for (std::string line; std::getline(lines, line);)
          if (!line.ends_with(" ok") && !line.ends_with(": missing")) wrong += " " + line + ";";
      }
      if (!wrong.empty()) {
        ADD_FAILURE() << wrong << "\n" << said;
        ++failures;
      }
    }
    return n - 1;
  }

  std::ostringstream out, err;
  ToolHalt tool_halt;
};

TEST_F(ToolHaltTest, DemoOnAFullDiskLeavesNothingAndRunsWhenThereIsRoom) {
  EXPECT_GT(FailEachWrite([&] { return MakeDemoData(engine, "books", out); }), 100);
  engine.CloseAll();
  std::ostringstream check;
  EXPECT_EQ(CheckDirectory(fs, "/data/books", check), 0) << check.str();
}

TEST_F(ToolHaltTest, CreateAndSettingsOnAFullDiskLeaveNothing) {
  EXPECT_GT(FailEachWrite([&] { return SettingsCommand(engine, "books", "Household", false, out); }), 0);
  EXPECT_GT(FailEachWrite([&] { return CreateCommand(engine, "books", out); }), 5);
  engine.CloseAll();
  EXPECT_EQ(Directory().size(), 1u + 5 + 2 + 3 + 2 + 2 + 1);  // ZEPHDEF, five data files, their keys
}

TEST_F(ToolHaltTest, RebuildAndPackOnAFullDiskLeaveNothingHalfMade) {
  std::ostringstream made;
  ASSERT_EQ(MakeDemoData(engine, "books", made), 0) << made.str();
  Checkbook cb(engine, "books");
  ASSERT_EQ(engine.OPEN(cb.TRA_FILE), 0);
  for (int n : {3, 9, 27}) {
    engine.GET(cb.TRA_FILE, n);
    engine.DELETE(cb.TRA_FILE);
  }
  engine.CloseAll();
  ASSERT_EQ(fs.Delete("/data/books/ZEPHPAY.K02"), 0);  // one to rebuild
  EXPECT_GT(FailEachWrite([&] { return RebuildCommand(engine, "books", "", out); }, Leaves::kNothingHalfMade), 10);
  engine.CloseAll();
  // PACK writes the copy and each new key file in large runs: a few writes.
  EXPECT_GT(FailEachWrite([&] { return PackCommand(engine, "books", "ZEPHTRAN", out); }, Leaves::kNothingHalfMade),
            4);
  engine.CloseAll();
  std::ostringstream check;
  EXPECT_EQ(CheckDirectory(fs, "/data/books", check), 0) << check.str();
}

// The transaction log and its before-images are never the tool's, and
// while another program holds the directory nothing new is the tool's.
TEST_F(ToolHaltTest, RemovesOnlyWhatTheToolMakes) {
  NewFiles files(fs, "books");
  for (const char* name : {"ZEPHTEMP", "ZEPHTRAN.LOG", "ZEPHTRAN.N02", "ZEPHSYS.K01", "ZEPHSYS.DAT", "notes.txt"})
    fs.SetContents(std::string("/data/books/") + name, {1});
  EXPECT_EQ(files.RemoveNew(), 3);
  EXPECT_EQ(Differing({}, Directory()), " ZEPHTEMP ZEPHTRAN.LOG notes.txt");

  NewFiles again(fs, "books");
  fs.SetContents("/data/books/ZEPHPAY.DAT", {1});
  fs.SetContents("/data/books/ZEPHSYS.DAT", {1});
  std::unique_ptr<File> held;
  ASSERT_EQ(fs.Open("/data/books/ZEPHSYS.DAT", Access::kReadWrite, Share::kDenyWrite, &held), 0);
  EXPECT_EQ(again.RemoveNew(), 0);
  EXPECT_TRUE(fs.HasFile("/data/books/ZEPHPAY.DAT"));
}

// A failure that is no full disk, no read-only medium and no missing
// permission is a fault: the halt goes on to the report.
TEST_F(ToolHaltTest, OtherFailuresStillHalt) {
  std::ostringstream made;
  ASSERT_EQ(MakeDemoData(engine, "books", made), 0) << made.str();
  engine.CloseAll();
  ASSERT_EQ(fs.Delete("/data/books/ZEPHPAY.K02"), 0);
  fs.FailNthWrite(1, dos::kUnknownError, dos::kWriteFault);
  try {
    RebuildCommand(engine, "books", "ZEPHPAY", out);
    ADD_FAILURE() << "no halt";
  } catch (const Halted& h) {
    EXPECT_EQ(h.context, "books/ZEPHPAY.DAT");
  }
  EXPECT_EQ(err.str(), "");
}

TEST(FailureTextTest, SaysTheSystemsReason) {
  struct Case {
    int code;
    IoError e;
    const char* want;
  } const cases[] = {
      {dos::kUnknownError, {dos::kUnknownError, dos::kDiskFull, 0, true}, "the disk is full (no space left on device)"},
      {dos::kAccessDenied, {dos::kAccessDenied, dos::kAccessDenied, 0, true}, "ACCESS DENIED (permission denied)"},
      {dos::kFileNotFound, {dos::kFileNotFound, dos::kFileNotFound, 0, false},
       "FILE NOT FOUND (no such file or directory)"},
      {dos::kAccessDenied, {dos::kAccessDenied, dos::kWriteProtected, EROFS, true},
       "ACCESS DENIED (read-only file system)"},
      {err::kInvalidKeyFile, {dos::kAccessDenied, 0, 0, false}, "INVALID KEY FILE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FailureText(c.code, std::string(ErrorText(c.code)), c.e), c.want) << c.want;
}

}  // namespace
}  // namespace bramble
