// The import of a statement into a bank account: what each line becomes,
// the balance and next check number, the lines it skips and why, and the
// imports it refuses without writing a byte.

#include "tools/statement_import.h"

#include <sstream>

#include "tools/tests/exchange_fixture.h"

namespace bramble {
namespace {

// Builds a line with the seldom used fields last and optional. The order differs from that of
// StatementLine, where memo comes before fitid; both are strings, so swapping them would compile.
StatementLine Line(const char* where, int32_t date, int64_t cents, const char* check, const char* description,
                   const char* fitid = "", const char* memo = "") {
  return {where, date, cents, check, description, memo, fitid};
}

const int32_t kMar1 = DayNumber(2024, 3, 1);

class ImportTest : public ExchangeTest {
 protected:
  // The code starts as -1, which is neither the 0 of a finished import nor the 1 of a refusal.
  struct Imported {
    int code = -1;
    std::string said;
  };
  // Runs one import on the fixture's files and returns its code with all it printed. Unless told
  // otherwise it writes for real and into account 1001-22.
  Imported Import(const std::vector<StatementLine>& lines, bool dry_run = false,
                  const std::vector<ImportRule>& rules = {}, const char* account = "1001-22") {
    std::ostringstream said;
    Statement s{lines};
    Imported r;
    r.code = ImportStatement(engine, kDir, ImportOptions{account, dry_run}, s, rules, said);
    r.said = said.str();
    return r;
  }
  static DataFile& Tra(Checkbook& cb) { return cb.TRA_FILE; }
  static DataFile& Pay(Checkbook& cb) { return cb.PAY_FILE; }
};

TEST_F(ImportTest, EachLineBecomesATransactionOfTheAccount) {
  const std::vector<StatementLine> lines = {
      Line("line 2", kMar1, -8437, "1004", "City Power & Light"),
      Line("line 3", kMar1 + 1, -1250, "", "New  Grocer ", "", "card 1234"),
      Line("line 4", kMar1 + 2, 20000, "", "ACME \"TOOLS\", INC."),
      Line("line 5", kMar1 + 3, -1000, "1003", "new grocer"),
      Line("line 6", kMar1 + 4, -500, "123456", "Bank fee", "", "March"),
  };
  const Imported r = Import(lines, false, {{1, "grocer", "FOOD: DINING"}});
  EXPECT_EQ(r.code, 0);
  // The balance comes from 1543.13 - 84.37 - 12.50 + 200.00 - 10.00 - 5.00 = 1631.26.
  EXPECT_EQ(r.said,
            "added line 2: 2024-03-01 1004 -84.37 City Power & Light\n"
            "added line 3: 2024-03-02 AUTO -12.50 New Grocer\n"
            "added line 4: 2024-03-03 DEP 200.00 Acme \"Tools\", Inc.\n"
            "added line 5: 2024-03-04 1003 -10.00 New Grocer\n"
            "added line 6: 2024-03-05 AUTO -5.00 Bank fee\n"
            "5 lines: 5 added, 0 skipped; 2 new payees\n"
            "balance of 1001-22: 1631.26 (was 1543.13); next check number 1005\n");
  // 1003 and 1004 were both used: the next number moves past both,
  // whatever their order in the statement.
  EXPECT_EQ(BankOnFile("1001-22"), std::make_pair(int64_t{163126}, int32_t{1005}));
  EXPECT_EQ(BankOnFile("SAV:9"), std::make_pair(int64_t{50000}, int32_t{1}));

  Checkbook cb(engine, kDir);
  const auto tra = Records(Tra);
  // Five transactions were on file before; the new ones follow at index 5 to 9, in statement
  // order.
  ASSERT_EQ(tra.size(), 10u);
  // Amounts are stored without a sign; W or D in the type tells the direction, so -84.37 is W with
  // 84.37.
  struct Want {
    const char* type;
    const char* check;
    int payee, accnt;
    double amount;
    const char* comment;
  } const wanted[] = {{"W", "1004", 2, 0, 84.37, ""},       {"W", "AUTO", 5, 3, 12.50, "card 1234"},
                      {"D", "DEP", 4, 0, 200.00, ""},       {"W", "1003", 5, 3, 10.00, ""},
                      {"W", "AUTO", 6, 0, 5.00, "check 123456 March"}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Copying the raw bytes into the file's record buffer lets the fields of cb.TRA read them.
    std::copy(tra[5 + i].begin(), tra[5 + i].end(), cb.TRA_FILE.record());
    EXPECT_EQ(cb.TRA.ACCOUNT_NO.Text(), "1001-22   ");
    EXPECT_EQ(cb.TRA.DATE.Long(), kMar1 + static_cast<int32_t>(i));
    EXPECT_EQ(cb.TRA.DEP_WITH.Text(), wanted[i].type);
    EXPECT_EQ(cb.TRA.CHECK_NO.Text(), (std::string(wanted[i].check) + "    ").substr(0, 4));
    EXPECT_EQ(cb.TRA.CANCEL.Text(), "Y");  // the bank has it: cleared
    EXPECT_EQ(cb.TRA.PAYEE_NO.Long(), wanted[i].payee);
    EXPECT_EQ(cb.TRA.ACCNT_NO.Long(), wanted[i].accnt);
    EXPECT_DOUBLE_EQ(cb.TRA.AMOUNT.Real(), wanted[i].amount);
    EXPECT_EQ(cb.TRA.COMMENT.Text().substr(0, std::string(wanted[i].comment).size()), wanted[i].comment);
  }
  const auto pay = Records(Pay);
  ASSERT_EQ(pay.size(), 6u);
  std::copy(pay[4].begin(), pay[4].end(), cb.PAY_FILE.record());
  EXPECT_EQ(cb.PAY.PAYEE_NO.Long(), 5);
  EXPECT_EQ(cb.PAY.PAYEE.Text().substr(0, 11), "New Grocer ");
}

// Which lines a statement takes and which it skips, each statement tried
// on the checkbook as it is (a dry run writes nothing).
TEST_F(ImportTest, LinesAlreadyOnFileOrTwiceInTheStatementAreSkipped) {
  const int32_t jan5 = DayNumber(2024, 1, 5), jan9 = DayNumber(2024, 1, 9);
  // A line uses up the transaction on file that it matches. With two lines equal to check 1001 but
  // bank ids B1 and B2, the first is skipped and the second added, for the file holds just one
  // such check.
  struct Case {
    const char* what;
    std::vector<StatementLine> lines;
    std::vector<std::string> verdicts;  // what follows "line N: ..." up to the payee, then the reason
  } const cases[] = {
      {"the same check number, date and amount as a check on file, whatever the description",
       {Line("line 2", jan9, -8437, "1001", "CITY POWER")},
       {"would skip line 2: 2024-01-09 1001 -84.37 CITY POWER: already on file"}},
      {"without a check number: the same date, amount and payee (letter case aside)",
       {Line("line 2", jan5, 142000, "", "acme \"tools\", inc.")},
       {"would skip line 2: 2024-01-05 DEP 1420.00 Acme \"Tools\", Inc.: already on file"}},
      {"another payee, another amount or another check number is new",
       {Line("line 2", jan5, 142000, "", "Someone Else"), Line("line 3", jan9, -8438, "1001", "City Power & Light"),
        Line("line 4", jan9, -8437, "1009", "City Power & Light")},
       {"would add line 2: 2024-01-05 DEP 1420.00 Someone Else", "would add line 3: 2024-01-09 1001 -84.38 City Power & Light",
        "would add line 4: 2024-01-09 1009 -84.37 City Power & Light"}},
      {"a line twice without bank ids is the same line",
       {Line("line 2", kMar1, -300, "", "Cafe"), Line("line 3", kMar1, -300, "", "CAFE")},
       {"would add line 2: 2024-03-01 AUTO -3.00 Cafe", "would skip line 3: 2024-03-01 AUTO -3.00 Cafe: the same as line 2"}},
      {"two equal lines with their own bank ids are two transactions",
       {Line("transaction 1", kMar1, -300, "", "Cafe", "B1"), Line("transaction 2", kMar1, -300, "", "Cafe", "B2")},
       {"would add transaction 1: 2024-03-01 AUTO -3.00 Cafe", "would add transaction 2: 2024-03-01 AUTO -3.00 Cafe"}},
      {"a bank id twice is the same line sent twice",
       {Line("transaction 1", kMar1, -300, "", "Cafe", "B1"), Line("transaction 2", kMar1, -300, "", "Cafe", "B1")},
       {"would add transaction 1: 2024-03-01 AUTO -3.00 Cafe",
        "would skip transaction 2: 2024-03-01 AUTO -3.00 Cafe: the same line as transaction 1 (bank id B1)"}},
      {"one transaction on file stands for one line only",
       {Line("transaction 1", jan9, -8437, "1001", "x", "B1"), Line("transaction 2", jan9, -8437, "1001", "x", "B2")},
       {"would skip transaction 1: 2024-01-09 1001 -84.37 x: already on file",
        "would add transaction 2: 2024-01-09 1001 -84.37 x"}},
      {"an amount of 0.00", {Line("line 2", kMar1, 0, "", "Interest")},
       {"would skip line 2: 2024-03-01 DEP 0.00 Interest: the amount is 0.00"}},
  };
  // One snapshot serves all cases: as dry runs write nothing, no case can affect the next.
  const DiskImage before = Disk();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported r = Import(c.lines, true);
    std::istringstream said(r.said);
    std::vector<std::string> verdicts;
    // Takes the leading lines that begin with "would " and stops at the first other one, where the
    // summary starts.
    for (std::string line; std::getline(said, line) && line.rfind("would ", 0) == 0;) verdicts.push_back(line);
    EXPECT_EQ(verdicts, c.verdicts) << r.said;
    // One line to add is enough for code 0; when every line is skipped, even a dry run gives 1 and
    // says that nothing was imported.
    const bool adds = r.said.find("would add") != std::string::npos;
    EXPECT_EQ(r.code, adds ? 0 : 1);
    EXPECT_NE(r.said.find(adds ? "dry run: nothing was written\n" : "nothing was imported\n"), std::string::npos);
  }
  EXPECT_TRUE(Disk() == before) << "a dry run wrote";
}

// The same statement twice adds nothing the second time, not even when it
// lists two equal lines as separate ones; a statement that overlaps it
// adds only its new lines.
TEST_F(ImportTest, StatementsImportedAgainOrOverlappingAddOnlyWhatIsNew) {
  const std::vector<StatementLine> first = {
      Line("transaction 1", kMar1, -300, "", "Cafe", "B1"), Line("transaction 2", kMar1, -300, "", "Cafe", "B2"),
      Line("transaction 3", kMar1 + 1, -2000, "1003", "Landlord", "B3")};
  ASSERT_EQ(Import(first).code, 0);
  const auto account = BankOnFile("1001-22");
  // 3.00 + 3.00 + 20.00 takes 26.00 off the balance; check 1003 moves the next number to 1004.
  EXPECT_EQ(account, std::make_pair(int64_t{154313 - 2600}, int32_t{1004}));
  const DiskImage once = Disk();
  // Two equal Cafe transactions are now on file, one for each of the equal lines, so both are
  // skipped.
  const Imported again = Import(first);
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.said.rfind("skipped transaction 1", 0), 0u) << again.said;
  EXPECT_NE(again.said.find("3 lines: 0 added, 3 skipped\nnothing was imported\n"), std::string::npos) << again.said;
  EXPECT_TRUE(Disk() == once) << "an import that added nothing wrote";

  // The landlord's line is now first instead of third and must still be known. The two Cafe lines
  // fall on a later day than those on file, so they are new.
  const std::vector<StatementLine> overlapping = {
      Line("transaction 1", kMar1 + 1, -2000, "1003", "Landlord", "B3"),
      Line("transaction 2", kMar1 + 2, -300, "", "Cafe", "B4"),
      Line("transaction 3", kMar1 + 2, -300, "", "Cafe", "B5")};
  const Imported later = Import(overlapping);
  EXPECT_EQ(later.code, 0);
  EXPECT_NE(later.said.find("3 lines: 2 added, 1 skipped\n"), std::string::npos) << later.said;
  // Two times 3.00 leaves the account; the lines go in without a check number, so 1004 stays next.
  EXPECT_EQ(BankOnFile("1001-22"), std::make_pair(account.first - 600, int32_t{1004}));
  EXPECT_EQ(Records(Tra).size(), 5u + 5u);
}

TEST_F(ImportTest, RefusedImportsWriteNothing) {
  const std::vector<StatementLine> one = {Line("line 2", kMar1, -300, "", "Cafe")};
  // The limits are tried past their edge: 10000000 cents is 100000.00, one cent too much for an
  // amount. 9999999 fits as an amount, but 1543.13 + 99999.99 = 101543.12 does not fit as a
  // balance. A good line ahead of a bad one is not imported either.
  struct Case {
    const char* what;
    // What a case arranges stays for those after it, so the order matters. ZEPHPAY is still
    // read-only when ZEPHTEMP appears, and the expected message shows that the interrupted update
    // is reported first.
    std::function<void()> arrange;
    std::vector<StatementLine> lines;
    std::vector<ImportRule> rules;
    const char* account;
    const char* said;
  } const cases[] = {
      {"an account not on file", [] {}, one, {}, "777", "bank account 777 is not on file; nothing was imported\n"},
      {"an amount the register cannot hold", [] {}, {one[0], Line("line 3", kMar1, 10000000, "", "Lottery")}, {},
       "1001-22", "line 3: the amount 100000.00 is beyond 99,999.99; nothing was imported\n"},
      {"a balance beyond 99,999.99", [] {}, {Line("line 2", kMar1, 9999999, "", "Lottery")}, {}, "1001-22",
       "the balance of 1001-22 would go beyond 99,999.99; nothing was imported\n"},
      {"a rule with a spending account not on file", [] {}, one, {{4, "cafe", "Coffee"}}, "1001-22",
       "rules line 4: no spending account is named Coffee; nothing was imported\n"},
      {"no payee number left",
       [&] {
         Checkbook cb(engine, kDir);
         ASSERT_EQ(engine.OPEN(cb.STD_FILE), 0);
         engine.CLEAR(cb.STD_FILE);
         cb.STD.DEP_WITH = "W";
         cb.STD.PAYEE_NO = 32767;  // a standard transaction keeps its number taken
         engine.ADD(cb.STD_FILE);
         engine.CloseAll();
       },
       one, {}, "1001-22", "the new payees would need numbers beyond 32767; nothing was imported\n"},
      {"a file that may not be written", [&] { fs.SetReadOnly("/data/books/ZEPHPAY.DAT", true); }, one, {}, "1001-22",
       "ZEPHPAY: cannot be changed: permission denied\n"},
      {"an interrupted update", [&] { fs.SetContents("/data/books/ZEPHTEMP", {}); }, one, {}, "1001-22",
       "an interrupted update was left in ZEPHTEMP; run `bramblestock-db rollback books` first\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // Taken after arrange, so that what the case itself changed is not put down to the import.
    const DiskImage before = Disk();
    std::ostringstream said;
    Statement s{c.lines};
    EXPECT_EQ(ImportStatement(engine, kDir, ImportOptions{c.account, false}, s, c.rules, said), 1);
    EXPECT_EQ(said.str(), c.said);
    EXPECT_TRUE(Disk() == before) << "a refused import wrote";
  }
  // While the program holds the files.
  fs.Delete("/data/books/ZEPHTEMP");
  // ZEPHTEMP is gone, so the refusal below is not for the interrupted update. The handle stays
  // open to the end of the test, and holding a single file is enough to refuse the whole import.
  std::unique_ptr<File> held;
  ASSERT_EQ(fs.Open("/data/books/ZEPHSYS.DAT", Access::kReadWrite, Share::kDenyWrite, &held), 0);
  const Imported r = Import(one);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.said, "the data files in books are in use by another program; close it first\n");
}

}  // namespace
}  // namespace bramble
