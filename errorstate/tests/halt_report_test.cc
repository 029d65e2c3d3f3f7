/*
 * Checks the error texts, the halt report and its help topics, the whole halt sequence and the
 * wording of critical errors. The report tests use hand-made facts; the sequence test goes from
 * Errors::Fatal through a HaltSequence over a fake file system and clock.
 */
#include "errorstate/halt_report.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/fake_file_system.h"
#include "errorstate/error_table.h"
#include "errorstate/errors.h"
#include "errorstate/halt_sequence.h"

namespace bramble {
namespace {

TEST(ErrorTableTest, Texts) {
  EXPECT_EQ(ErrorText(35), "RECORD NOT FOUND");
  // 70 lies past the table, whose last code is 67; 28 below lies inside it but has an empty text.
  EXPECT_EQ(ErrorText(70), "UNKNOWN ERROR");
  EXPECT_EQ(ErrorText(0), "");
  EXPECT_EQ(ErrorText(28), "");
  EXPECT_EQ(ErrorText(67), "FILE OPENED READ-ONLY");
  EXPECT_EQ(ErrorText(999, "Disk full"), "Disk full");
  EXPECT_EQ(HaltMessage(1008), "** INTERNAL ERROR **");
  EXPECT_EQ(HaltMessage(8), "INSUFFICIENT MEMORY");
  Errors e;
  e.SetStored("CUSTOM TEXT");
  EXPECT_EQ(e.ERRORCODE(), 999);
  EXPECT_EQ(e.ERROR(), "CUSTOM TEXT");
}

// The codes sit around the edges of the rules: 5 and 15 keep their own topic while 7 and 18 share
// "999", and 68 is the first to fall under "1000".
TEST(HaltReportTest, HelpTopicPerCode) {
  struct Case {
    int code;
    const char* topic;
  } const cases[] = {{2, "2       "},  {5, "5       "},  {7, "999     "},  {15, "15      "},
                     {18, "999     "}, {35, "35      "}, {999, "999     "}, {1008, "1000    "},
                     {68, "1000    "}};
  for (const auto& c : cases) EXPECT_EQ(HaltHelpTopic(c.code), c.topic) << c.code;
}

TEST(HaltReportTest, ReportLines) {
  // Year 2026 shows as 26 and hour 14 as 2, padded to two places, hence the double blank before
  // 2:05.
  HaltFacts f{2, "ZEPHSYS.DAT", IoError{2, 2, 0, false}, "", {2026, 12, 23, 14, 5, 0, 0}};
  EXPECT_EQ(HaltReportText(f),
            "Bramblestock Run Time 1.0 12/23/26  2:05 PM\r\n"
            "ZEPHSYS.DAT\r\n"
            "ERROR CODE:2 FILE NOT FOUND\r\n"
            "DOS ERROR :0 \r\n");  // the DOS error equals the code
  f.code = 36;
  // DOS error 5 with extended error 32 is reported as 32. Hour 0 below keeps minute 5 and so reads
  // 12:05 AM.
  f.dos = IoError{5, 32, 0, false};
  f.when.hour = 0;
  std::string r = HaltReportText(f);
  EXPECT_NE(r.find("12:05 AM"), std::string::npos);
  EXPECT_NE(r.find("ERROR CODE:36 INVALID DATA FILE"), std::string::npos);
  EXPECT_NE(r.find("DOS ERROR :32 SHARING VIOLATION"), std::string::npos);
  f.dos = IoError{21, 21, 0, false};
  EXPECT_NE(HaltReportText(f).find("DOS ERROR :21 UNKNOWN DOS ERROR"), std::string::npos);
  f.dos = IoError{3, 3, 0, false};
  EXPECT_NE(HaltReportText(f).find("DOS ERROR :3 PATH NOT FOUND"), std::string::npos);
}

TEST(HaltSequenceTest, AppendsToTheDumpFileAndExitsWith255) {
  FakeFileSystem fs;
  FakeClock clock;
  OpenFiles open_files;
  open_files.Add("/data/ZEPHTRAN.DAT", OpenFiles::Kind::kData);
  fs.SetContents(kDumpFileName, {'o', 'l', 'd', '\n'});
  HaltSequence halt(fs, clock, open_files);
  std::string shown;
  bool released = false;
  halt.set_presenter([&](const HaltFacts&, const std::string& report) { shown = report; });
  halt.set_release([&] { released = true; });
  struct Exited {
    int code;
  };
  // Halt must not return, so this exit throws to keep the test process alive; the exception passes
  // out through Fatal, whose Reset clears the halting flag.
  halt.set_exit([](int code) { throw Exited{code}; });
  Errors errors;
  errors.set_halt_handler(&halt);
  try {
    errors.Fatal(47, "ZEPHTRAN.DAT");
    FAIL();
  } catch (const Exited& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_TRUE(released);
  std::vector<uint8_t> dump = fs.Contents(kDumpFileName);
  std::string text(dump.begin(), dump.end());
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(text.rfind("old\n", 0), 0u);  // appended, never truncated
  EXPECT_NE(text.find(shown), std::string::npos);
  EXPECT_NE(text.find("ERROR CODE:47 INVALID RECORD DECLARATION"), std::string::npos);
  // The kind is padded to 16 places plus one blank, so eight blanks follow the nine characters of
  // "data file".
  EXPECT_NE(text.find("data file        /data/ZEPHTRAN.DAT"), std::string::npos);
}

}  // namespace
}  // namespace bramble

namespace bramble {
namespace {

TEST(CriticalErrorTest, TypesAndTexts) {
  CriticalError e;
  // ASSERT rather than EXPECT, because the lines after it read what the call put into e.
  ASSERT_TRUE(DiskCriticalError(IoError{14, 39, ENOSPC, true}, &e));
  EXPECT_EQ(CriticalFirstLines(e), std::vector<std::string>{"Error on disk C: during write"});
  EXPECT_EQ(CriticalSecondLine(e), "General failure");
  EXPECT_FALSE(CriticalOffersIgnore(e));
  ASSERT_TRUE(DiskCriticalError(IoError{5, 19, EROFS, true}, &e));
  EXPECT_EQ(CriticalSecondLine(e), "Write to write-protected disk");
  EXPECT_FALSE(DiskCriticalError(IoError{14, 29, EIO, true}, &e));   // not put right by the user
  EXPECT_FALSE(DiskCriticalError(IoError{14, 39, ENOSPC, false}, &e));  // a read

  CriticalError p = DeviceCriticalError(IoError{14, 21, ENXIO, true}, "PRN");
  // PRN is worded as the printer, while COM1 below keeps its own name.
  EXPECT_EQ(CriticalFirstLines(p), std::vector<std::string>{"Error on Printer "});
  EXPECT_EQ(CriticalSecondLine(p), "Printer off-line");
  EXPECT_TRUE(CriticalOffersIgnore(p));
  EXPECT_EQ(CriticalSecondLine(DeviceCriticalError(IoError{14, 0, ENOSPC, true}, "LPT1")), "Printer out of paper");
  EXPECT_EQ(CriticalSecondLine(DeviceCriticalError(IoError{14, 0, EIO, true}, "PRN")), "Printer off-line");
  EXPECT_EQ(CriticalFirstLines(DeviceCriticalError(IoError{}, "COM1"))[0], "Error on COM1");
}

}  // namespace
}  // namespace bramble
