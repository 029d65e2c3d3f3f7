#include "app/g_openfiles.h"

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

class RecordingLine final : public OpeningLine {
 public:
  void Show(const std::string& text, bool highlight) override {
    size_t b = text.find_first_not_of(' ');
    lines.push_back((highlight ? "!" : "") + text.substr(b, text.find_last_not_of(' ') - b + 1));
    EXPECT_EQ(text.size(), 80u);
  }
  void Clear() override { lines.push_back("<clear>"); }
  void ClearScreen() override { lines.push_back("<blank>"); }
  std::vector<std::string> lines;
};

struct Stopped {
  std::string reason;
};

// Records each stop; continues a given number of times, then quits.
class RecordingStop final : public StopHandler {
 public:
  void Stop(std::string_view reason) override {
    reasons.emplace_back(reason);
    if (continues-- <= 0) throw Stopped{std::string(reason)};
  }
  int continues = 0;
  std::vector<std::string> reasons;
};

class GOpenFilesTest : public EngineTest {
 protected:
  GOpenFilesTest() : cb(engine) { errors.set_stop_handler(&stop); }
  void WriteSettingsFile() {
    // A settings file as an installer leaves it: header and one record.
    std::vector<uint8_t> b(85 + 53, ' ');
    const uint8_t head[] = {0x43, 0x33, 0x20, 0x00, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 53, 0, 85, 0, 0, 0,
                            1,    0,    0,    0,    1,    0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), b.begin());
    b[85] = 0x01;
    fs.SetContents("ZEPHDEF.DAT", b);
  }
  Checkbook cb;
  RecordingLine line;
  RecordingStop stop;
};

TEST_F(GOpenFilesTest, FirstStartCreatesTheFiveFiles) {
  WriteSettingsFile();
  G_OPENFILES(cb, line);
  EXPECT_EQ(line.lines, (std::vector<std::string>{"OPENING FILE: ZEPHDEF", "OPENING FILE: ZEPHSYS",
                                                  "OPENING FILE: ZEPHTRAN", "OPENING FILE: ZEPHPAY",
                                                  "OPENING FILE: ZEPHACNT", "OPENING FILE: ZEPHSTDT", "<blank>"}));
  for (DataFile* f : cb.files()) EXPECT_TRUE(f->is_open()) << f->name();
  for (const char* name : {"ZEPHSYS.DAT", "ZEPHSYS.K02", "ZEPHTRAN.K03", "ZEPHPAY.K02", "ZEPHACNT.K02",
                           "ZEPHSTDT.DAT", "ZEPHSTDT.K01"})
    EXPECT_TRUE(fs.HasFile(name)) << name;
  EXPECT_TRUE(stop.reasons.empty());
}

TEST_F(GOpenFilesTest, MissingSettingsFileStopsAndCannotBeContinuedPast) {
  stop.continues = 2;
  std::string advice;
  try {
    G_OPENFILES(cb, line, &advice);
    FAIL() << "no stop";
  } catch (const Stopped& s) {
    EXPECT_EQ(s.reason, "'ZEPHDEF: FILE NOT FOUND'");
  }
  EXPECT_EQ(stop.reasons.size(), 3u);  // continuing raised the same stop again
  EXPECT_EQ(line.lines, std::vector<std::string>{"OPENING FILE: ZEPHDEF"});
  EXPECT_TRUE(fs.AllFiles().empty());
  // What to do about it, for after the terminal is back.
  EXPECT_NE(advice.find("bramblestock-db settings . --title"), std::string::npos) << advice;
}

TEST_F(GOpenFilesTest, MissingKeyFileIsRebuiltOnTheBottomLine) {
  WriteSettingsFile();
  G_OPENFILES(cb, line);
  cb.TRA.ACCOUNT_NO = "1001";
  cb.TRA.DATE = 70000;
  cb.TRA.CHECK_NO = "12";
  engine.ADD(cb.TRA_FILE);
  ASSERT_EQ(engine.ERRORCODE(), 0);
  engine.CloseAll();
  ASSERT_EQ(fs.Delete("ZEPHTRAN.K02"), 0);

  Checkbook again(engine);
  line.lines.clear();
  G_OPENFILES(again, line);
  EXPECT_EQ(line.lines[2], "OPENING FILE: ZEPHTRAN");
  EXPECT_EQ(line.lines[3], "!REBUILDING KEY FILES FOR ZEPHTRAN");
  EXPECT_EQ(line.lines[4], "<clear>");
  EXPECT_EQ(line.lines[5], "OPENING FILE: ZEPHPAY");
  EXPECT_TRUE(again.TRA_FILE.is_open());
  EXPECT_EQ(engine.RECORDS(again.TRA_CHECK_NO_KEY), 1);
}

// A start after a save that stopped half-way, with a key file of the
// saved file missing: the update is rolled back before the key files are
// rebuilt, so that they are rebuilt from the restored data file and no
// before-image of an old key file lands in a new one. MAIN's own rollback
// then finds nothing left to do.
TEST_F(GOpenFilesTest, AKeyFileMissingAfterAStopIsRebuiltFromTheRestoredFile) {
  WriteSettingsFile();
  G_OPENFILES(cb, line);
  auto add = [&](Checkbook& book, int i) {
    engine.CLEAR(book.TRA_FILE);
    book.TRA.ACCOUNT_NO = "1001";
    book.TRA.DATE = 70000 + i;
    book.TRA.CHECK_NO = std::to_string(500 - i);  // the check-number key fills from its left
    engine.ADD(book.TRA_FILE);
    ASSERT_EQ(engine.ERRORCODE(), 0);
  };
  for (int i = 0; i < 120; ++i) add(cb, i);
  engine.CloseAll();
  std::map<std::string, std::vector<uint8_t>> before;
  for (const std::string& f : fs.AllFiles()) before[f] = fs.Contents(f);

  {
    Checkbook stopped(engine);
    G_OPENFILES(stopped, line);
    engine.LOGOUT("ZEPHTEMP");
    for (int i = 120; i < 150; ++i) add(stopped, i);
    engine.FLUSH(stopped.TRA_FILE);
    engine.CloseAfterHalt();
  }
  ASSERT_TRUE(fs.HasFile("ZEPHTRAN.LOG"));
  ASSERT_EQ(fs.Delete("ZEPHTRAN.K02"), 0);

  // The keys that BUILD makes from the data file as it was.
  std::map<std::string, std::vector<uint8_t>> rebuilt;
  {
    FakeFileSystem other;
    for (const auto& [f, bytes] : before) other.SetContents(f, bytes);
    ASSERT_EQ(other.Delete("ZEPHTRAN.K02"), 0);
    Errors errors2;
    OpenFiles open2;
    FileEngine engine2(other, clock, errors2, open2);
    Checkbook fresh(engine2);
    G_OPENFILES(fresh, line);
    engine2.CloseAll();
    for (const char* k : {"ZEPHTRAN.K01", "ZEPHTRAN.K02", "ZEPHTRAN.K03"}) rebuilt[k] = other.Contents(k);
  }

  Checkbook again(engine);
  line.lines.clear();
  const Halted h = HaltOf([&] {
    G_OPENFILES(again, line);
    engine.ROLLBACK("ZEPHTEMP");
  });
  ASSERT_EQ(h.code, -1) << h.context;
  EXPECT_EQ(line.lines[3], "!REBUILDING KEY FILES FOR ZEPHTRAN");
  EXPECT_EQ(engine.ERRORCODE(), 0);
  EXPECT_TRUE(engine.rolled_back().empty());
  EXPECT_EQ(engine.RECORDS(again.TRA_FILE), 120);
  EXPECT_EQ(engine.RECORDS(again.TRA_CHECK_NO_KEY), 120);
  engine.CloseAll();
  EXPECT_EQ(fs.Contents("ZEPHTRAN.DAT"), before.at("/data/ZEPHTRAN.DAT"));
  for (const auto& [k, bytes] : rebuilt) EXPECT_EQ(fs.Contents(k), bytes) << k;
  for (const char* gone : {"ZEPHTEMP", "ZEPHTRAN.LOG"}) EXPECT_FALSE(fs.HasFile(gone)) << gone;
}

TEST_F(GOpenFilesTest, AFileHeldByAnotherCopyStopsWithItsError) {
  WriteSettingsFile();
  G_OPENFILES(cb, line);
  Errors errors2;
  OpenFiles open2;
  FileEngine second(fs, clock, errors2, open2);
  errors2.set_stop_handler(&stop);
  Checkbook cb2(second);
  std::string advice;
  EXPECT_THROW(G_OPENFILES(cb2, line, &advice), Stopped);
  EXPECT_EQ(stop.reasons.back(), "'ZEPHDEF: ACCESS DENIED'");
  EXPECT_NE(advice.find("the data files are in use by another program"), std::string::npos) << advice;
}

// Advice only where there is something to do beyond the stop's message:
// a settings file that is missing (not another one), files held by
// another program (not files the user may not open).
TEST(OpenFailureAdviceTest, OnlyForAMissingSettingsFileOrFilesInUse) {
  const IoError sharing{dos::kAccessDenied, dos::kSharingViolation, EWOULDBLOCK, false};
  const IoError denied{dos::kAccessDenied, dos::kAccessDenied, EACCES, false};
  EXPECT_NE(OpenFailureAdvice(1, err::kFileNotFound, {}), "");
  EXPECT_EQ(OpenFailureAdvice(2, err::kFileNotFound, {}), "");
  EXPECT_NE(OpenFailureAdvice(3, err::kAccessDenied, sharing), "");
  EXPECT_EQ(OpenFailureAdvice(1, err::kAccessDenied, denied), "");
  EXPECT_EQ(OpenFailureAdvice(1, err::kInvalidDataFile, {}), "");
}

}  // namespace
}  // namespace bramble
