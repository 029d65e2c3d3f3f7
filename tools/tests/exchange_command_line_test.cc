// bramblestock-db export and import as a user runs them: the real tool on
// real files, the journal loaded by the real hledger, statements imported
// into a data directory and checked afterwards, and files that change no
// byte when the tool refuses them.

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/checkbook.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "errorstate/errors.h"
#include "errorstate/open_files.h"
#include "tools/tests/tool_run.h"

namespace bramble {
namespace {

namespace fs = std::filesystem;

Ran Tool(std::initializer_list<std::string> args) { return RunProgram(BRAMBLESTOCK_DB, args); }

std::string Source(const std::string& name) {
  // Without the variable the path starts at the current directory, so the test then has to run
  // from the top of the source tree.
  const char* root = std::getenv("BRAMBLE_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tools/tests/exchange/" + name;
}

// Binary mode keeps line ends as they are, which the byte comparisons need. A file that cannot be
// opened reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An engine over the real files, for setting up and reading back.
struct Files {
  PosixFileSystem fs;
  SystemClock clock;
  Errors errors;
  OpenFiles open_files;
  // Members are constructed in the order they are declared, so the engine has to come after the
  // four objects it is built from.
  FileEngine engine{fs, clock, errors, open_files};
};

class ExchangeCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = ::testing::TempDir() + "bramble-exchange-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    tmp_ = dir;
    books_ = (tmp_ / "books").string();
    // The settings command comes first because it also makes the books directory, which create
    // then fills with data files.
    ASSERT_EQ(Tool({"settings", books_, "--title", "Household"}).code, 0);
    ASSERT_EQ(Tool({"create", books_}).code, 0);
    // A bank account with its next check number, and one payee.
    Files f;
    Checkbook cb(f.engine, books_);
    ASSERT_EQ(f.engine.OPEN(cb.SYS_FILE), 0);
    ASSERT_EQ(f.engine.OPEN(cb.PAY_FILE), 0);
    cb.SYS.ACCOUNT_NO = "1001-22";
    cb.SYS.BANK = "First Prairie Bank";
    // The expected texts below start from this balance and check number: 2500.00 becomes 3703.63
    // after the March statement, whose first check is 1003.
    cb.SYS.BALANCE = Value::Decimal(2500.00);
    cb.SYS.NEXT_CHK_NO = 1003;
    cb.SYS.ORDER_LIST = 1;
    f.engine.ADD(cb.SYS_FILE);
    cb.PAY.PAYEE_NO = 1;
    cb.PAY.PAYEE = "Maple Street Apartments";
    f.engine.ADD(cb.PAY_FILE);
    // The files are closed before the tool, a separate program, opens them.
    f.engine.CloseAll();
  }
  void TearDown() override { fs::remove_all(tmp_); }

  // The bank account's balance (cents) and next check number.
  std::pair<int64_t, int32_t> Account(const std::string& number) {
    // A new engine for each call reads what the tool has left on disk, independent of what the
    // tool printed.
    Files f;
    Checkbook cb(f.engine, books_);
    EXPECT_EQ(f.engine.OPEN(cb.SYS_FILE), 0);
    cb.SYS.ACCOUNT_NO = number;
    f.engine.GET(cb.SYS_FILE, cb.SYS_ACCOUNT_KEY);
    EXPECT_EQ(f.engine.ERRORCODE(), 0);
    // Cents are rounded, not cut off, because a value such as 3703.63 times 100 can fall just
    // below 370363 in floating point.
    std::pair<int64_t, int32_t> r{std::llround(cb.SYS.BALANCE.Real() * 100), cb.SYS.NEXT_CHK_NO.Long()};
    f.engine.CloseAll();
    return r;
  }

  // Maps each file name to its contents. Two equal maps mean that no file was added, removed or
  // altered, whatever order the directory was listed in.
  std::map<std::string, std::string> Bytes(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = Read(e.path().string());
    return out;
  }

  fs::path tmp_;
  std::string books_;
};

TEST_F(ExchangeCommandLineTest, StatementsImportedIntoADataDirectory) {
  // An OFX statement: two checks that move the next number on, two equal
  // lines the bank lists separately, a deposit.
  Ran r = Tool({"import", books_, "--account", "1001-22", Source("march.ofx")});
  ASSERT_EQ(r.code, 0) << r.said;
  // 2500.00 - 84.37 - 3.50 - 3.50 + 1420.00 - 125.00 is 3703.63. Checks 1003 and 1004 are used, so
  // 1005 comes next. Both coffee lines must be added: equal lines within one statement are not
  // duplicates of each other.
  EXPECT_EQ(r.said,
            "added transaction 1: 2024-03-05 1003 -84.37 City Power & Light\n"
            "added transaction 2: 2024-03-07 AUTO -3.50 Lakeside Coffee\n"
            "added transaction 3: 2024-03-07 AUTO -3.50 Lakeside Coffee\n"
            "added transaction 4: 2024-03-15 DEP 1420.00 Acme Tool Works Payroll\n"
            "added transaction 5: 2024-03-20 1004 -125.00 Maple Street Apartments\n"
            "5 lines: 5 added, 0 skipped; 3 new payees\n"
            "balance of 1001-22: 3703.63 (was 2500.00); next check number 1005\n");
  EXPECT_EQ(Account("1001-22"), std::make_pair(int64_t{370363}, int32_t{1005}));
  Ran check = Tool({"check", books_});
  EXPECT_EQ(check.code, 0) << check.said;

  // The same file again adds nothing and changes no byte.
  auto before = Bytes(books_);
  r = Tool({"import", books_, "--account", "1001-22", Source("march.ofx")});
  // An import that finds nothing new ends with 1, although the statement itself was readable.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.said.find("5 lines: 0 added, 5 skipped\nnothing was imported\n"), std::string::npos) << r.said;
  EXPECT_TRUE(Bytes(books_) == before);

  // A CSV statement that overlaps it adds only its new lines.
  r = Tool({"import", books_, "--account", "1001-22", Source("april.csv")});
  ASSERT_EQ(r.code, 0) << r.said;
  EXPECT_EQ(r.said,
            "skipped line 2: 2024-03-20 1004 -125.00 Maple Street Apartments: already on file\n"
            "added line 3: 2024-04-02 AUTO -1012.50 Corner Grocery, Elm St\n"
            "added line 4: 2024-04-05 1005 -80.10 City Power & Light\n"
            "3 lines: 2 added, 1 skipped; 1 new payee\n"
            "balance of 1001-22: 2611.03 (was 3703.63); next check number 1006\n");
  EXPECT_EQ(Account("1001-22"), std::make_pair(int64_t{261103}, int32_t{1006}));
  check = Tool({"check", books_});
  EXPECT_EQ(check.code, 0) << check.said;

  // A dry run says the same and writes nothing.
  before = Bytes(books_);
  r = Tool({"import", books_, "--account", "1001-22", Source("march.qfx"), "--dry-run"});
  EXPECT_EQ(r.code, 0) << r.said;
  EXPECT_NE(r.said.find("would add transaction 1: 2024-03-12 AUTO -12.00 Caf\xC3\xA9 R\xC3\xB6sti\n"),
            std::string::npos)
      << r.said;
  EXPECT_NE(r.said.find("dry run: nothing was written\n"), std::string::npos) << r.said;
  EXPECT_TRUE(Bytes(books_) == before);
}

TEST_F(ExchangeCommandLineTest, AMalformedStatementChangesNoByte) {
  const std::string bad_ofx = (tmp_ / "bad.ofx").string();
  const std::string march = Read(Source("march.ofx"));
  // Cutting before the deposit leaves the transaction list without its end tag. The search text
  // must occur in march.ofx, since otherwise substr would copy the whole, valid statement. The
  // temporary stream closes at the end of the statement, so the file is complete before the tool
  // reads it.
  std::ofstream(bad_ofx, std::ios::binary) << march.substr(0, march.find("<STMTTRN><TRNTYPE>CREDIT"));
  const std::string bad_csv = (tmp_ / "bad.csv").string();
  std::ofstream(bad_csv, std::ios::binary) << "Date,Description,Amount\n2024-03-01,Cafe,-3.00\n2024-03-02,Cafe,abc\n";
  const auto before = Bytes(books_);
  // The library's first error (how many follow depends on its version).
  Ran r = Tool({"import", books_, "--account", "1001-22", bad_ofx});
  EXPECT_EQ(r.code, 1);
  // Searching backwards from position 0 can match only at the start, so this tests how the message
  // begins.
  EXPECT_EQ(r.said.rfind(bad_ofx + ": the OFX library could not read it: OpenSP parser: otherError (misc parse error): "
                                   "end tag for \"BANKTRANLIST\" omitted",
                         0),
            0u)
      << r.said;
  EXPECT_TRUE(r.said.ends_with("; nothing was imported\n")) << r.said;
  r = Tool({"import", books_, "--account", "1001-22", bad_csv});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.said, bad_csv + ": line 3: the amount \"abc\" is not an amount; nothing was imported\n");
  EXPECT_TRUE(Bytes(books_) == before);
  // Arguments that are wrong.
  EXPECT_EQ(Tool({"import", books_, bad_csv}).code, 2);
  // Wrong arguments give 2, while the unreadable statements above gave 1. This format names no
  // year.
  EXPECT_EQ(Tool({"import", books_, "--account", "1001-22", bad_csv, "--date-format", "DD/MM"}).code, 2);
  EXPECT_EQ(Tool({"import", books_, "--account", "1001-22", bad_ofx, "--columns", "date=1"}).code, 2);
  EXPECT_TRUE(Bytes(books_) == before);
}

// The exported journal read by hledger: each bank account's balance is its
// stored balance, and the journal passes hledger's checks.
TEST_F(ExchangeCommandLineTest, TheJournalLoadsInHledger) {
  // The opening 2500.00 was stored without a transaction, so the journal has to account for it as
  // well if the sums are to match the stored balance.
  ASSERT_EQ(Tool({"import", books_, "--account", "1001-22", Source("march.ofx")}).code, 0);
  ASSERT_EQ(Tool({"import", books_, "--account", "1001-22", Source("april.csv")}).code, 0);
  const std::string demo = (tmp_ / "demo").string();
  fs::create_directory(demo);
  ASSERT_EQ(Tool({"demo", demo}).code, 0);

  // Looked up only after the imports and the demo have succeeded, so those steps are tested on
  // machines without hledger too.
  if (Shell("hledger --version").code != 0) GTEST_SKIP() << "hledger is not installed (scripts/deps installs it)";
  for (const std::string& dir : {books_, demo}) {
    SCOPED_TRACE(dir);
    // The journal lies beside the data directory, not in it, and goes away with tmp_.
    const std::string journal = dir + ".journal";
    const Ran exported = Tool({"export", dir, "--format", "journal", "-o", journal});
    ASSERT_EQ(exported.code, 0) << exported.said;
    EXPECT_EQ(exported.said, "");
    for (const char* strict : {"", " --strict"}) {
      const Ran check = Shell("hledger -f " + Quoted(journal) + " check" + strict);
      EXPECT_EQ(check.code, 0) << check.said;
    }
    // Each bank account's balance as hledger sums it, against the file.
    const Ran balance = Shell("hledger -f " + Quoted(journal) + " balance assets:bank --flat --no-total -O csv");
    ASSERT_EQ(balance.code, 0) << balance.said;
    std::istringstream rows(balance.said);
    std::string row;
    // The first row is the CSV heading; after it comes one row for each bank account.
    std::getline(rows, row);
    EXPECT_EQ(row, "\"account\",\"balance\"");
    int accounts = 0;
    Files f;
    Checkbook cb(f.engine, dir);
    ASSERT_EQ(f.engine.OPEN(cb.SYS_FILE), 0);
    // Reading in account key order lets each record be compared with the next hledger row, without
    // a lookup by name.
    f.engine.SET(cb.SYS_ACCOUNT_KEY);
    for (;;) {
      f.engine.NEXT(cb.SYS_FILE);
      if (f.engine.ERRORCODE() != 0) break;
      ++accounts;
      std::string number = cb.SYS.ACCOUNT_NO.Text();
      // Drops the blanks that pad the field. For a field of blanks alone the search gives npos,
      // npos + 1 is 0, and the string becomes empty.
      number.erase(number.find_last_not_of(' ') + 1);
      char want[64];
      std::snprintf(want, sizeof want, "\"assets:bank:%s\",\"%.2f\"", number.c_str(), cb.SYS.BALANCE.Real());
      ASSERT_TRUE(std::getline(rows, row));
      EXPECT_EQ(row, want);
    }
    f.engine.CloseAll();
    // Without this an empty account file would pass, as the loop would compare nothing.
    EXPECT_GE(accounts, 1);
    // A row left over would be a bank account that hledger knows and the file does not.
    EXPECT_FALSE(std::getline(rows, row)) << row;
  }
}

TEST_F(ExchangeCommandLineTest, ExportToAFileOrStandardOutput) {
  ASSERT_EQ(Tool({"import", books_, "--account", "1001-22", Source("april.csv")}).code, 0);
  // Here April is imported without March, so the line of 2024-03-20 is on file too; the start date
  // keeps it out of the export.
  const Ran out = Tool({"export", books_, "--account", "1001-22", "--from", "2024-04-01"});
  ASSERT_EQ(out.code, 0) << out.said;
  // Rows end in CR and LF, and only the payee that contains a comma is quoted. Withdrawals carry a
  // minus sign.
  EXPECT_EQ(out.said,
            "Bank account,Date,Check no,Type,Payee,Spending account,Amount,Cleared,Comment\r\n"
            "1001-22,2024-04-02,AUTO,W,\"Corner Grocery, Elm St\",,-1012.50,Y,groceries\r\n"
            "1001-22,2024-04-05,1005,W,City Power & Light,,-80.10,Y,\r\n");
  const std::string file = (tmp_ / "april.csv").string();
  // Leaving out --account must give the same bytes, because SetUp made only one bank account.
  EXPECT_EQ(Tool({"export", books_, "--from", "2024-04-01", "-o", file}).code, 0);
  EXPECT_EQ(Read(file), out.said);

  // The program's own files are never written; bad arguments change nothing.
  const auto before = Bytes(books_);
  // The name is given in lower case, so the refusal must not depend on the case of the letters.
  const Ran own = Tool({"export", books_, "-o", books_ + "/zephtran.dat"});
  EXPECT_EQ(own.code, 2);
  EXPECT_NE(own.said.find("-o: zephtran.dat is a file of the program"), std::string::npos) << own.said;
  EXPECT_EQ(Tool({"export", books_, "--from", "2024-02-30"}).code, 2);
  EXPECT_EQ(Tool({"export", books_, "--format", "xml"}).code, 2);
  EXPECT_EQ(Tool({"export", books_, "--from", "2024-05-01", "--to", "2024-04-01"}).code, 2);
  const Ran unknown = Tool({"export", books_, "--account", "777"});
  // An account that is not on file gives 1, not 2: the command line is well formed but the data
  // cannot answer it.
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.said, "bank account 777 is not on file\n");
  EXPECT_TRUE(Bytes(books_) == before);
}

}  // namespace
}  // namespace bramble
