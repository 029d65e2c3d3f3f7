/*
 * Checks the settings record from both ends: the conversion of a UTF-8 title into stored bytes,
 * and the command that writes the record into a directory. The two are separate steps, for the
 * command is given bytes already in code page 437, such as Caf\x82. The command tests run on the
 * fixture's file system and engine, and read the result back through a Checkbook or compare the
 * file's raw bytes.
 */
#include "tools/settings_file.h"

#include <sstream>

#include <gtest/gtest.h>

#include "app/checkbook.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

TEST(TitleToCp437Test, StoresTheCodePageAndRefusesWhatItCannotHold) {
  // The limit counts characters, not bytes: 45 times é is 90 bytes of UTF-8 but 45 stored bytes,
  // and fits.
  struct Case {
    std::string utf8;
    bool ok;
    std::string want;  // the stored bytes, or the problem
  } const cases[] = {
      {"Household account", true, "Household account"},
      {"Café ½ «Ñ» £", true, "Caf\x82 \xAB \xAE\xA5\xAF \x9C"},
      {std::string(45, 'a'), true, std::string(45, 'a')},
      {[] { std::string s; for (int i = 0; i < 45; ++i) s += "é"; return s; }(), true, std::string(45, '\x82')},
      {std::string(46, 'a'), false, "the title has 46 characters; at most 45 fit"},
      {"Caf\xE9", false, "the title is not UTF-8 text"},  // Latin-1, not UTF-8
      {"10 €", false, "the title cannot hold '€' (U+20AC): the settings file stores the characters of code page 437"},
      {"a\tb", false, "the title cannot hold (U+0009): the settings file stores the characters of code page 437"},
  };
  for (const Case& c : cases) {
    std::string stored, problem;
    EXPECT_EQ(TitleToCp437(c.utf8, &stored, &problem), c.ok) << c.utf8;
    EXPECT_EQ(c.ok ? stored : problem, c.want) << c.utf8;
  }
}

class SettingsCommandTest : public EngineTest {
 protected:
  SettingsCommandTest() { fs.AddDirectory("/data/books"); }
  std::ostringstream out;
};

TEST_F(SettingsCommandTest, WritesTheRecordAndRewritesIt) {
  ASSERT_EQ(SettingsCommand(engine, "books", "Caf\x82", false, out), 0) << out.str();
  // The second call must replace the record, not add one: the count below stays 1. With the flag
  // true, COLOR_MODE reads back as M.
  ASSERT_EQ(SettingsCommand(engine, "books", "Second", true, out), 0) << out.str();
  EXPECT_EQ(out.str(), "wrote books/ZEPHDEF.DAT\nwrote books/ZEPHDEF.DAT\n");
  Checkbook cb(engine, "books");
  ASSERT_EQ(engine.OPEN(cb.DEF_FILE), 0);
  EXPECT_EQ(engine.RECORDS(cb.DEF_FILE), 1);
  engine.GET(cb.DEF_FILE, 1);
  EXPECT_EQ(cb.DEF.TITLE.Text().substr(0, 6), "Second");
  EXPECT_EQ(cb.DEF.COLOR_MODE.Text(), "M");
}

TEST_F(SettingsCommandTest, AFileThatMayNotBeWrittenIsToldAsSuch) {
  ASSERT_EQ(SettingsCommand(engine, "books", "First", false, out), 0);
  fs.SetReadOnly("/data/books/ZEPHDEF.DAT", true);
  const auto before = fs.Contents("/data/books/ZEPHDEF.DAT");
  std::ostringstream refused;
  EXPECT_EQ(SettingsCommand(engine, "books", "Second", false, refused), 1);
  EXPECT_EQ(refused.str(), "books/ZEPHDEF.DAT: cannot be changed: permission denied\n");
  EXPECT_EQ(fs.Contents("/data/books/ZEPHDEF.DAT"), before);
}

TEST_F(SettingsCommandTest, RefusesOnceWhileTheProgramHoldsTheFiles) {
  ASSERT_EQ(SettingsCommand(engine, "books", "First", false, out), 0);
  Checkbook cb(engine, "books");
  // The other files are created so that the directory holds the full set; DEF_FILE is left out
  // because the command above has already made it.
  for (DataFile* f : cb.files())
    if (f != &cb.DEF_FILE) {
      ASSERT_EQ(engine.CREATE(*f), 0);
    }
  ASSERT_EQ(engine.OPEN(cb.DEF_FILE), 0);  // the program running on the directory
  const auto before = fs.Contents("/data/books/ZEPHDEF.DAT");
  std::ostringstream refused;
  // A second engine on the same file system plays the other program, while the first one keeps
  // DEF_FILE open.
  FileEngine other(fs, clock, errors, open_files);
  EXPECT_EQ(SettingsCommand(other, "books", "Second", false, refused), 1);
  EXPECT_EQ(refused.str(), "the data files in books are in use by another program; close it first\n");
  EXPECT_EQ(fs.Contents("/data/books/ZEPHDEF.DAT"), before);
}

}  // namespace
}  // namespace bramble
