// bramblestock-db as a user runs it: the real program on real files, its
// exit codes and what it prints.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tools/tests/tool_run.h"

namespace bramble {
namespace {

namespace fs = std::filesystem;

Ran Tool(std::initializer_list<std::string> args) { return RunProgram(BRAMBLESTOCK_DB, args); }

class DbCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the six X characters, so it needs a writable buffer
    // that ends in them; dir holds the real name only after the call.
    std::string dir = ::testing::TempDir() + "bramble-db-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    tmp_ = dir;
  }
  void TearDown() override { fs::remove_all(tmp_); }
  std::string In(const std::string& name) const { return (tmp_ / name).string(); }

  fs::path tmp_;
};

TEST_F(DbCommandLineTest, HelpVersionAndBadArguments) {
  for (const char* help : {"-h", "--help"}) {
    const Ran r = Tool({help});
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_NE(r.said.find("usage: bramblestock-db create DIR"), std::string::npos) << r.said;
    EXPECT_NE(r.said.find("Exit status: 0 success; 1"), std::string::npos) << r.said;
  }
  EXPECT_EQ(Tool({"--version"}).said, "bramblestock-db 1.0\n");
  // Exit status 2 stands for a command line that cannot be run, with no command at all as with an
  // unknown one; a failed check further down gives 1.
  EXPECT_EQ(Tool({}).code, 2);
  EXPECT_EQ(Tool({"frobnicate"}).code, 2);
}

TEST_F(DbCommandLineTest, SettingsMakesTheDirectoryAndStoresTheCodePage) {
  // Neither money nor checkbook exists yet, so the command has to make both levels.
  const std::string dir = In("money/checkbook");
  const Ran r = Tool({"settings", dir, "--title", "Café"});
  ASSERT_EQ(r.code, 0) << r.said;
  EXPECT_EQ(r.said, "made the directory " + dir + "\nwrote " + dir + "/ZEPHDEF.DAT\n");
  std::ifstream in(dir + "/ZEPHDEF.DAT", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // The é arrives as UTF-8 and must be stored as the single byte 0x82 of code page 437; the blank
  // after it shows that the title is padded.
  EXPECT_NE(bytes.find("Caf\x82 "), std::string::npos);
  const Ran check = Tool({"check", dir});
  EXPECT_EQ(check.code, 0) << check.said;

  // The euro sign has no place in code page 437. The refusal must come before the directory is
  // made, which the last line of the test checks.
  const Ran refused = Tool({"settings", In("other"), "--title", "10 €"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.said,
            "bramblestock-db: the title cannot hold '€' (U+20AC): the settings file stores the characters of code "
            "page 437\n");
  EXPECT_FALSE(fs::exists(In("other")));
}

TEST_F(DbCommandLineTest, ADirectoryWithoutSettingsFailsTheCheck) {
  // Missing settings are only a notice when creating, with exit status 0, but the same directory
  // then fails the check with 1.
  const Ran created = Tool({"create", tmp_.string()});
  ASSERT_EQ(created.code, 0) << created.said;
  EXPECT_NE(created.said.find("ZEPHDEF.DAT is missing: the program cannot start without it"), std::string::npos)
      << created.said;
  const Ran check = Tool({"check", tmp_.string()});
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.said.find("ZEPHDEF.DAT is missing: the program cannot start here"), std::string::npos) << check.said;
}

}  // namespace
}  // namespace bramble
