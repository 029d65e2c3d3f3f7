// Bank statements in OFX and QFX, read with libofx: what a line carries,
// both forms of the format, and files refused with the library's error or
// because their lines cannot be taken.

#include "tools/ofx_statement.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "data/date_time.h"
#include "tools/statement_file.h"
#include "tools/tests/exchange_fixture.h"

namespace bramble {
namespace {

// Gives the path of a sample file in the source tree, for the reader tests that open a file by
// name. When BRAMBLE_SOURCE_DIR is unset the path is relative to the working directory, so the
// tests must then run from the source root.
std::string Source(const std::string& name) {
  // getenv gives null for an unset variable, and a std::string cannot be built from null; hence
  // the fallback below.
  const char* root = std::getenv("BRAMBLE_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tools/tests/exchange/" + name;
}

// The file written under a temporary name; removed with the object.
struct TempFile {
  explicit TempFile(const std::string& text, const char* ext = ".ofx") {
    // The process id keeps test processes running side by side apart, and the counter keeps apart
    // the files of one process.
    path = ::testing::TempDir() + "bramble-ofx-" + std::to_string(getpid()) + "-" + std::to_string(++count) + ext;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // reader finds the whole text. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << text;
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
  static inline int count = 0;
};

TEST(OfxStatement, ReadsTheLinesOfBothForms) {
  Statement s;
  std::string error;
  ASSERT_TRUE(ReadOfxStatement(Source("march.ofx"), &s, &error)) << error;
  ASSERT_EQ(s.lines.size(), 5u);
  const StatementLine& check = s.lines[0];
  EXPECT_EQ(check.where, "transaction 1");
  EXPECT_EQ(check.date, DayNumber(2024, 3, 5));
  EXPECT_EQ(check.amount_cents, -8437);
  EXPECT_EQ(check.check_no, "1003");  // without its leading zeros
  EXPECT_EQ(check.description, "City Power & Light");
  EXPECT_EQ(check.fitid, "M1");
  EXPECT_EQ(s.lines[1].memo, "card 1234");
  EXPECT_EQ(s.lines[1].check_no, "");
  EXPECT_EQ(s.lines[2].fitid, "M3");
  EXPECT_EQ(s.lines[3].amount_cents, 142000);

  // The same Statement is read into again; one line, not six, shows that a reading replaces the
  // lines of the one before.
  ASSERT_TRUE(ReadOfxStatement(Source("march.qfx"), &s, &error)) << error;
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0].description, "Caf\xC3\xA9 R\xC3\xB6sti");
  EXPECT_EQ(s.lines[0].amount_cents, -1200);
}

TEST(OfxStatement, FilesThatAreNotSoundAreRefusedWhole) {
  const std::string march = ExchangeFile("march.ofx");
  // Works on a copy of the sample and changes the first match only. The text to replace must occur
  // in it: otherwise find gives npos and replace throws.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = march;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    const char* what;
    std::string text;
    std::string error;  // the start of the message
  } cases[] = {
      {"cut short", march.substr(0, march.find("<STMTTRN><TRNTYPE>CREDIT")),
       "the OFX library could not read it: OpenSP parser:"},
      {"an element the format has not", edited("<MEMO>card", "<NOTE>card"), "the OFX library could not read it:"},
      {"a date that is none", edited("<DTPOSTED>20240315", "<DTPOSTED>2024x"),
       "the OFX library could not read it: ofxdate_to_time_t():  Unable to convert time, string 2024x"},
      {"three decimals", edited("<TRNAMT>-3.50<FITID>M3", "<TRNAMT>-3.505<FITID>M3"),
       "transaction 3: the amount has more than two decimals"},
      {"two accounts",
       edited("</STMTTRNRS></BANKMSGSRSV1>",
              "</STMTTRNRS><STMTTRNRS><TRNUID>2<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD"
              "<BANKACCTFROM><BANKID>121000248<ACCTID>200255<ACCTTYPE>SAVINGS</BANKACCTFROM><BANKTRANLIST>"
              "<DTSTART>20240301<DTEND>20240331<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240301<TRNAMT>5.00<FITID>S1"
              "<NAME>Interest</STMTTRN></BANKTRANLIST><LEDGERBAL><BALAMT>5.00<DTASOF>20240331</LEDGERBAL>"
              "</STMTRS></STMTTRNRS></BANKMSGSRSV1>"),
       "it holds the statements of 2 accounts (121000248  100122, 121000248  200255); import one account's "
       "statement at a time"},
      {"not OFX at all", "hello\n", "the OFX library could not read it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile f(c.text);
    Statement s;
    std::string error;
    EXPECT_FALSE(ReadOfxStatement(f.path, &s, &error));
    // Only the start is compared, since what the library adds after it is not fixed here; an error
    // shorter than expected still fails.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    // A user could do nothing with the name of a temporary file they never gave.
    EXPECT_EQ(error.find("libofxtmp"), std::string::npos) << error;
  }
}

TEST(StatementFile, OfxIsToldByItsNameOrItsStart) {
  EXPECT_TRUE(LooksLikeOfx("bank/March.QFX", "anything"));
  // The name tells nothing here, so the text decides: the byte order mark, line end and space
  // before OFXHEADER are passed over.
  EXPECT_TRUE(LooksLikeOfx("statement.txt", "\xEF\xBB\xBF\r\n OFXHEADER:100\n"));
  EXPECT_TRUE(LooksLikeOfx("statement", "<?xml version=\"1.0\"?>"));
  EXPECT_TRUE(LooksLikeOfx("statement", "<OFX>"));
  EXPECT_FALSE(LooksLikeOfx("statement.csv", "Date,Description,Amount\n"));

  // A CSV statement comes through the same door.
  const TempFile csv("Date,Description,Amount\n2024-03-01,Cafe,-3.00\n", ".csv");
  Statement s;
  // Starts as true so that the false below must come from the reader.
  bool ofx = true;
  std::string error;
  ASSERT_TRUE(ReadStatementFile(csv.path, CsvStatementOptions(), &s, &ofx, &error)) << error;
  EXPECT_FALSE(ofx);
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0].amount_cents, -300);
  EXPECT_FALSE(ReadStatementFile(csv.path + ".missing", CsvStatementOptions(), &s, &ofx, &error));
  EXPECT_EQ(error, "cannot be read: no such file or directory");
}

}  // namespace
}  // namespace bramble
