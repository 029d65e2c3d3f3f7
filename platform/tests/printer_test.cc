/*
 * Checks how a setting string becomes a printer and how the two kinds of printer carry a job from
 * Write to EndJob. The device printer appends bytes to a file, while the queue printer holds them
 * back and runs lp when the job ends. The job tests work in a temporary directory of their own and
 * read the results back from its files. Both calls return 0 on success; after a failure the tests
 * look at LastError and LastMessage.
 */
#include "platform/printer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/device_printer.h"
#include "platform/queue_printer.h"

namespace bramble {
namespace {

class TempDir {
 public:
  TempDir() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/bramble-print-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that can't be opened reads as an empty string, so a match with non-empty text also shows
// that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// next one can already read the text.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int Send(Printer& p, const std::string& bytes) {
  size_t written = 0;
  return p.Write(bytes.data(), bytes.size(), &written);
}

TEST(PrinterSettingTest, ChoosesThePrinter) {
  struct Case {
    const char* setting;  // nullptr: unset
    const char* describe;  // "" : refused
  } const cases[] = {
      {nullptr, "the default print queue"},
      {"", "the default print queue"},
      {"queue:office", "print queue office"},
      {"raw:label", "print queue label (raw)"},
      {"/dev/usb/lp0", "/dev/usb/lp0"},
      {"./printer.txt", "./printer.txt"},
      {"queue:", ""},
      {"raw:", ""},
      {"queue:-oraw", ""},
      {"office", ""},  // a queue without "queue:", not a file here
  };
  for (const Case& c : cases) {
    PrinterChoice choice =
        PrinterFromSetting(c.setting ? std::optional<std::string_view>(c.setting) : std::nullopt);
    // A refused row needs a non-null setting, since the error must quote it.
    if (*c.describe == '\0') {
      EXPECT_EQ(choice.printer, nullptr) << c.setting;
      EXPECT_NE(choice.error.find(c.setting), std::string::npos) << choice.error;
    } else {
      ASSERT_NE(choice.printer, nullptr) << (c.setting ? c.setting : "unset") << ": " << choice.error;
      EXPECT_EQ(choice.printer->Describe(), c.describe);
    }
  }
}

TEST(DevicePrinterTest, AppendsEveryJob) {
  TempDir dir;
  WriteFile(dir / "out", "before\n");
  DevicePrinter p(dir / "out");
  ASSERT_EQ(Send(p, std::string("one\r\n\f", 6)), 0);
  EXPECT_TRUE(p.job_open());
  ASSERT_EQ(p.EndJob(), 0);
  EXPECT_FALSE(p.job_open());
  ASSERT_EQ(Send(p, std::string("two\0", 4)), 0);
  ASSERT_EQ(p.EndJob(), 0);
  // 7 + 6 + 4 = 17 bytes; without the length the string would end before the NUL.
  EXPECT_EQ(ReadFile(dir / "out"), std::string("before\none\r\n\ftwo\0", 17));
}

TEST(DevicePrinterTest, ReportsWhatFailed) {
  TempDir dir;
  DevicePrinter missing(dir / "no/such/dir");
  EXPECT_NE(Send(missing, "x"), 0);
  EXPECT_EQ(missing.LastError().sys_errno, ENOENT);
  EXPECT_FALSE(missing.job_open());
  EXPECT_NE(missing.LastMessage().find("No such file or directory"), std::string::npos) << missing.LastMessage();

  DevicePrinter full("/dev/full");  // a device whose writes fail as a printer out of paper does
  // Starts at 1 so that the 0 expected below must come from Write.
  size_t written = 1;
  EXPECT_NE(full.Write("abc", 3, &written), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(full.LastError().sys_errno, ENOSPC);
  EXPECT_TRUE(full.LastError().writing);
}

// The queue printer against a stand-in for lp on PATH that keeps its
// arguments (one per line) and its standard input, and refuses the job
// while a file "refuse" exists.
class QueuePrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script numbers a run by the args files already beside it: the first run writes args0 and
    // bytes0, the second args1 and bytes1. It saves both before it looks for "refuse", so a
    // refused run uses up a number too. A terminal on its stdin or stderr adds a "tty" line, which
    // breaks the exact comparison of the arguments.
    const std::string lp = dir / "lp";
    WriteFile(lp,
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n"
              "n=$(ls \"$d\" | grep -c '^args')\n"
              "printf '%s\\n' \"$@\" > \"$d/args$n\"\n"
              "cat > \"$d/bytes$n\"\n"
              "[ -t 0 ] || [ -t 2 ] && echo tty >> \"$d/args$n\"\n"
              "if [ -e \"$d/refuse\" ]; then\n"
              "  echo 'lp: Error - The printer or class does not exist.' >&2\n"
              "  exit 1\n"
              "fi\n");
    chmod(lp.c_str(), 0755);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    // In front, so that this lp is found before a real one; the old entries stay because the
    // script needs ls, grep and cat.
    setenv("PATH", (dir.path() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  TempDir dir;
  std::string old_path_;
};

TEST_F(QueuePrinterTest, HandsTheJobToLpWithItsArguments) {
  QueuePrinter p("office", true);
  // 25 bytes with a NUL and 0xFF among them, sent in two writes to show that the pieces are joined
  // unchanged.
  const std::string bytes("Transaction Report\n\r\x0C\r\r\0\xFF", 25);
  ASSERT_EQ(Send(p, bytes.substr(0, 10)), 0);
  ASSERT_EQ(Send(p, bytes.substr(10)), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "args0"));  // nothing before the job ends
  ASSERT_EQ(p.EndJob(), 0) << p.LastMessage();
  EXPECT_EQ(ReadFile(dir / "args0"), "-s\n-d\noffice\n-o\nraw\n-t\nBramblestock\n");
  EXPECT_EQ(ReadFile(dir / "bytes0"), bytes);

  // The default queue: no -d; a second job is a second lp.
  QueuePrinter d("", false);
  ASSERT_EQ(Send(d, "page"), 0);
  ASSERT_EQ(d.EndJob(), 0);
  EXPECT_EQ(ReadFile(dir / "args1"), "-s\n-t\nBramblestock\n");
  EXPECT_EQ(ReadFile(dir / "bytes1"), "page");
}

TEST_F(QueuePrinterTest, AQueueNameIsOneArgumentAndNeverAShellCommand) {
  QueuePrinter p("a b;touch pwned$(touch pwned2)", false);
  ASSERT_EQ(Send(p, "x"), 0);
  ASSERT_EQ(p.EndJob(), 0);
  EXPECT_EQ(ReadFile(dir / "args0"), "-s\n-d\na b;touch pwned$(touch pwned2)\n-t\nBramblestock\n");
  // A shell would have run the touch commands and left these files in the current directory.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned2"));
}

TEST_F(QueuePrinterTest, ARefusedJobStaysForARetry) {
  WriteFile(dir / "refuse", "");
  QueuePrinter p("nosuch", false);
  ASSERT_EQ(Send(p, "the report"), 0);
  EXPECT_NE(p.EndJob(), 0);
  EXPECT_EQ(p.LastError().sys_errno, EIO);
  EXPECT_EQ(p.LastMessage(), "lp: Error - The printer or class does not exist.");
  EXPECT_TRUE(p.job_open());

  std::filesystem::remove(dir / "refuse");
  ASSERT_EQ(p.EndJob(), 0);
  // The refused run took number 0, so the retry is number 1.
  EXPECT_EQ(ReadFile(dir / "bytes1"), "the report");  // the whole job again
  EXPECT_FALSE(p.job_open());
}

TEST_F(QueuePrinterTest, NoPrintSystem) {
  QueuePrinter p("", false, "bramblestock-no-such-lp");
  ASSERT_EQ(Send(p, "x"), 0);
  EXPECT_NE(p.EndJob(), 0);
  EXPECT_EQ(p.LastError().sys_errno, ENOENT);
  EXPECT_EQ(p.LastMessage(), "bramblestock-no-such-lp: No such file or directory");
  // Gives the job up without sending it; a failed EndJob alone leaves it open, as the refused job
  // above shows.
  p.DropJob();
  EXPECT_FALSE(p.job_open());
}

}  // namespace
}  // namespace bramble
