/*
 * Checks how a report's output name is taken apart, which file names belong to the program, and
 * what CheckReportFile answers for names on a real file system. The first two tests are plain
 * tables that touch no files. The fixture for the others builds a temporary directory tree and
 * makes its data directory the current one, so relative names resolve there. Its checks share one
 * list of open files, so an entry added to it changes the answers that follow.
 */
#include "runtime/report_file_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/posix_file_system.h"

namespace bramble {
namespace {

using Device = OutputName::Device;
using Kind = ReportFileStatus::Kind;

// A leading '*' turns the final footer off and a '+' asks for appending; both are stripped from
// the file name along with the blanks around it. Device names match in either case, but only as
// the whole name: CONTROL.TXT and dir/LPT1 are files. With nothing left after the prefix, as in
// "*", the printer is taken.
TEST(OutputNameTest, Parsing) {
  struct Case {
    const char* name;
    Device device;
    bool final_footer, append;
    const char* file;
  } const cases[] = {
      {"", Device::kPrinter, true, false, ""},
      {"     ", Device::kPrinter, true, false, ""},
      {"LPT1", Device::kPrinter, true, false, ""},
      {"prn:", Device::kPrinter, true, false, ""},
      {"CON", Device::kConsole, true, false, ""},
      {"con   ", Device::kConsole, true, false, ""},
      {"*CON", Device::kConsole, false, false, ""},
      {"REPORT.TXT  ", Device::kFile, true, false, "REPORT.TXT"},
      {"+ REPORT.TXT", Device::kFile, true, true, "REPORT.TXT"},
      {"* +REPORT.TXT", Device::kFile, false, true, "REPORT.TXT"},
      {"*", Device::kPrinter, false, false, ""},
      {"CONTROL.TXT", Device::kFile, true, false, "CONTROL.TXT"},
      {"dir/LPT1", Device::kFile, true, false, "dir/LPT1"},
  };
  for (const Case& c : cases) {
    const OutputName n = ParseOutputName(c.name);
    EXPECT_EQ(n.device, c.device) << '"' << c.name << '"';
    EXPECT_EQ(n.final_footer, c.final_footer) << c.name;
    EXPECT_EQ(n.append, c.append) << c.name;
    EXPECT_EQ(n.file, c.file) << c.name;
  }
}

// Stem and extension must both fit, in either case: ZEPHTRAN.TXT and TRAN.DAT are free to use, and
// so is ZEPHTRAN.K1, whose extension is one character short. ZEPHTEMP counts only without an
// extension.
TEST(OutputNameTest, TheProgramsFileNames) {
  for (const char* name : {"ZEPHTRAN.DAT", "zephsys.dat", "ZephPay.K01", "ZEPHTRAN.K03", "ZEPHTRAN.K0Z",
                           "ZEPHACNT.N02", "ZEPHTRAN.LOG", "ZEPHTRAN.T00", "ZEPHTRAN.KTP", "ZEPHTEMP", "zephtemp",
                           "TALMORE.HLP", "talmore.hlp", "BRAMBLE.DMP", "ZEPHNEW.DAT"}) {
    EXPECT_TRUE(IsProgramFileName(name)) << name;
  }
  for (const char* name : {"REPORT.TXT", "ZEPHTRAN.TXT", "ZEPHTRAN", "ZEPHTEMP.TXT", "TRAN.DAT", "ZEPHTRAN.K1",
                           "ZEPHTRAN.DAT.OLD", "TALMORE.TXT", "DATES", "A.B.DAT"}) {
    EXPECT_FALSE(IsProgramFileName(name)) << name;
  }
}

// On the real file system: a data directory with the program's files, and
// names that lead into it by every road.
class ReportFileCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/bramble-rpt-XXXXXX";
    root_ = mkdtemp(tmpl);
    data_ = root_ + "/books";
    std::filesystem::create_directories(data_ + "/sub");
    std::filesystem::create_directories(root_ + "/other");
    for (const char* f : {"ZEPHTRAN.DAT", "ZEPHTRAN.K01", "TALMORE.HLP"}) std::ofstream(data_ + "/" + f) << "x";
    std::ofstream(root_ + "/other/OLD.TXT") << "old";
    std::filesystem::create_directory_symlink(data_, root_ + "/link");
    // The target does not exist, so creating a file through this link would put ZEPHTEMP into the
    // data directory.
    std::filesystem::create_symlink(data_ + "/ZEPHTEMP", root_ + "/other/dangling.txt");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(data_);  // the program runs in its data directory
  }
  // The current directory belongs to the whole process, so it is put back before the tree it
  // points into is deleted.
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(root_);
  }
  ReportFileStatus Check(const std::string& name) { return CheckReportFile(fs_, open_files_, name, ""); }

  PosixFileSystem fs_;
  OpenFiles open_files_;
  std::string root_, data_;
  std::filesystem::path old_cwd_;
};

TEST_F(ReportFileCheckTest, EveryRoadToTheDataFilesIsRefused) {
  // The same few files reached by plain name, "." and "..", other case, absolute path, a linked
  // directory, a dangling link, and behind the '+' and '*' prefixes. ZEPHTEMP, ZEPHPAY.K02 and
  // BRAMBLE.DMP do not exist here, so a name is refused even when there is no file to lose.
  const std::string names[] = {"ZEPHTRAN.K01", "./ZEPHTRAN.DAT", "zephtran.dat", "sub/../ZEPHTRAN.DAT",
                               "ZEPHTEMP", data_ + "/ZEPHPAY.K02", root_ + "/link/ZEPHTRAN.DAT",
                               "../books/talmore.hlp", root_ + "/other/dangling.txt", "+ZEPHTRAN.DAT",
                               "*BRAMBLE.DMP"};
  for (const std::string& name : names) {
    const ReportFileStatus st = Check(name);
    EXPECT_EQ(st.kind, Kind::kProgramFile) << name << " -> " << st.path;
    EXPECT_NE(st.reason.find("is a file of the program"), std::string::npos) << st.reason;
  }
  // Refusing the dangling link must not have created its target on the way.
  EXPECT_FALSE(std::filesystem::exists(data_ + "/ZEPHTEMP"));
}

TEST_F(ReportFileCheckTest, OtherNames) {
  struct Case {
    std::string name;
    Kind kind;
    const char* reason;
  } const cases[] = {
      {"REPORT.TXT", Kind::kNew, ""},
      {root_ + "/other/OLD.TXT", Kind::kExists, ""},
      {root_ + "/other/ZEPHTRAN.DAT", Kind::kNew, ""},  // only a name outside the data directory
      {"LPT1", Kind::kDevice, ""},
      {"CON", Kind::kDevice, ""},
      {"NODIR/REPORT.TXT", Kind::kCannotCreate, "No such file or directory"},
      {"sub", Kind::kCannotCreate, "Is a directory"},
  };
  for (const Case& c : cases) {
    const ReportFileStatus st = Check(c.name);
    EXPECT_EQ(st.kind, c.kind) << c.name;
    EXPECT_EQ(st.reason, c.reason) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(data_ + "/REPORT.TXT"));  // the test file is gone again
  // Still the three bytes of "old": checking an existing file neither empties nor extends it.
  EXPECT_EQ(std::filesystem::file_size(root_ + "/other/OLD.TXT"), 3u);

  // The same path answered kExists above; once it is listed as open, kOpenFile takes precedence.
  open_files_.Add(root_ + "/other/OLD.TXT", OpenFiles::Kind::kData);
  EXPECT_EQ(Check(root_ + "/other/OLD.TXT").kind, Kind::kOpenFile);

  if (geteuid() != 0) {  // permissions do not hold the superuser back
    chmod((root_ + "/other").c_str(), 0555);
    const ReportFileStatus st = Check(root_ + "/other/NEW.TXT");
    // These are EXPECTs so that a failure still reaches the chmod below. Without write permission
    // on the directory, TearDown could not remove OLD.TXT from it.
    EXPECT_EQ(st.kind, Kind::kCannotCreate);
    EXPECT_EQ(st.reason, "Permission denied");
    EXPECT_EQ(st.dos, dos::kAccessDenied);
    chmod((root_ + "/other").c_str(), 0755);
  }
}

}  // namespace
}  // namespace bramble
