// The save of a transaction: the balance and the next check number it
// keeps, the balances it refuses before writing anything, and what a
// write that fails inside the logged update leaves.

#include "app/transaction_save.h"

#include "app/tests/lookup_fixture.h"

namespace bramble {
namespace {

class SaveTest : public LookupTest {
 protected:
  // A transaction of bank account "100" into the buffer, the account into
  // its buffer.
  void Prepare(const std::string& dep_with, const std::string& check_no, double amount) {
    FillTransaction({.dep_with = dep_with, .check_no = check_no, .amount = amount});
    cb().SYS.ACCOUNT_NO = "100";
  }
  // Adds the prepared transaction; its record number.
  int32_t Added() {
    EXPECT_EQ(SaveTransaction(cb(), 1, 0), SaveResult::kSaved);
    return engine().POINTER(cb().TRA_FILE);
  }
};

TEST_F(SaveTest, AddsMoveTheBalanceAndOnlyTheNextCheckNumberTheyUse) {
  struct Case {
    const char* what;
    const char* dep_with;
    const char* check_no;
    int next_before, next_after;
    double balance_after;  // from 500.00, amount 25.00
  } const cases[] = {
      {"the offered number", "W", "1001", 1001, 1002, 475},
      {"an older number", "W", "0999", 1001, 1001, 475},
      {"a deposit", "D", "DEP", 1001, 1001, 525},
      {"DEP compared with next number 0", "D", "DEP", 0, 0, 525},
      {"AUTO compared with next number 0", "W", "AUTO", 0, 0, 475},
      {"a deposit that carries the next number", "D", "1001", 1001, 1001, 525},
      {"the last number a check can have", "W", "9999", 9999, 10000, 475},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine().CLEAR(cb().SYS_FILE);
    cb().SYS.ACCOUNT_NO = "100";
    engine().GET(cb().SYS_FILE, cb().SYS_ACCOUNT_KEY);
    if (engine().ERRORCODE() == 0) engine().DELETE(cb().SYS_FILE);
    AddBank("100", "First National", 1, 500, c.next_before);
    Prepare(c.dep_with, c.check_no, 25);
    Added();
    EXPECT_EQ(NextCheckNo(), c.next_after);
    EXPECT_DOUBLE_EQ(BankBalance(), c.balance_after);
    EXPECT_EQ(cb().WORK_DATE.Long(), 80000);
    EXPECT_FALSE(JournalLeft());
  }
}

TEST_F(SaveTest, ChangesUndoTheOldEffectAndDeletionsGiveTheNewestNumberBack) {
  AddBank("100", "First National", 1, 1000, 1001);
  Prepare("W", "1001", 50);
  const int32_t check_1001 = Added();
  Prepare("W", "1002", 20);
  const int32_t check_1002 = Added();
  Prepare("D", "DEP", 10);
  const int32_t deposit = Added();
  EXPECT_DOUBLE_EQ(BankBalance(), 940);
  EXPECT_EQ(NextCheckNo(), 1003);

  // The check of 50.00 made a deposit of 80.00: 130.00 more; the next
  // number stays.
  engine().GET(cb().TRA_FILE, check_1001);
  cb().TRA.DEP_WITH = "D";
  cb().TRA.AMOUNT = 80.0;
  EXPECT_EQ(SaveTransaction(cb(), 2, check_1001), SaveResult::kSaved);
  EXPECT_DOUBLE_EQ(BankBalance(), 1070);
  EXPECT_EQ(NextCheckNo(), 1003);

  // Deleting a deposit or an older check keeps the next number; deleting
  // the newest check gives its number back.
  engine().GET(cb().TRA_FILE, deposit);
  EXPECT_EQ(SaveTransaction(cb(), 3, deposit), SaveResult::kSaved);
  EXPECT_EQ(NextCheckNo(), 1003);
  EXPECT_DOUBLE_EQ(BankBalance(), 1060);
  engine().GET(cb().TRA_FILE, check_1002);
  EXPECT_EQ(SaveTransaction(cb(), 3, check_1002), SaveResult::kSaved);
  EXPECT_EQ(NextCheckNo(), 1002);
  EXPECT_DOUBLE_EQ(BankBalance(), 1080);
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 1);
  EXPECT_FALSE(JournalLeft());
}

TEST_F(SaveTest, ABalanceThatWouldNotFitIsRefusedBeforeAnythingIsWritten) {
  // Each case on an account of its own: its opening balance, a
  // transaction on file (written as it came from elsewhere: the balance
  // does not count it), and the save.
  struct Case {
    const char* what;
    double opening;
    const char* on_file;  // type of the transaction on file, nullptr none
    double on_file_amount;
    int32_t action;
    const char* dep_with;
    double amount;
    SaveResult result;
    double balance_after;
  } const cases[] = {
      {"a deposit to 100,000.00", 99950, nullptr, 0, 1, "D", 50, SaveResult::kBalanceOutOfRange, 99950},
      {"a deposit to 99,999.99", 99950, nullptr, 0, 1, "D", 49.99, SaveResult::kSaved, 99999.99},
      {"a check to -100,000.00", -99990, nullptr, 0, 1, "W", 10, SaveResult::kBalanceOutOfRange, -99990},
      {"a check changed into a deposit past it", 99960, "W", 10, 2, "D", 50, SaveResult::kBalanceOutOfRange, 99960},
      {"a deposit deleted below it", -99990, "D", 50, 3, "D", 50, SaveResult::kBalanceOutOfRange, -99990},
      // The old amount undone alone would pass 99,999.99; the end fits.
      {"a check changed by 10.00", 99990, "W", 100, 2, "W", 110, SaveResult::kSaved, 99980},
  };
  int order = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string account = "A" + std::to_string(order);
    AddBank(account, "First National", order++, c.opening, 1001);
    int32_t record = 0;
    if (c.on_file != nullptr) {
      Prepare(c.on_file, "AUTO", c.on_file_amount);
      cb().TRA.ACCOUNT_NO = account;
      engine().ADD(cb().TRA_FILE);
      ASSERT_EQ(engine().ERRORCODE(), 0);
      record = engine().POINTER(cb().TRA_FILE);
      cb().TRA.DEP_WITH = c.dep_with;
      cb().TRA.AMOUNT = c.amount;
    } else {
      Prepare(c.dep_with, "AUTO", c.amount);
      cb().TRA.ACCOUNT_NO = account;
    }
    cb().SYS.ACCOUNT_NO = account;
    const std::vector<uint8_t> buffer(cb().TRA_FILE.record(), cb().TRA_FILE.record() + 68);
    const std::vector<uint8_t> file = fs.Contents("ZEPHTRAN.DAT");
    const int32_t records = engine().RECORDS(cb().TRA_FILE);
    EXPECT_EQ(SaveTransaction(cb(), c.action, record), c.result);
    EXPECT_DOUBLE_EQ(BankBalance(account), c.balance_after);
    if (c.result != SaveResult::kSaved) {
      EXPECT_EQ(std::vector<uint8_t>(cb().TRA_FILE.record(), cb().TRA_FILE.record() + 68), buffer);
      EXPECT_EQ(fs.Contents("ZEPHTRAN.DAT"), file);
      EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), records);
    }
    EXPECT_FALSE(JournalLeft());
  }
  EXPECT_EQ(SaveRefusal(SaveResult::kBalanceOutOfRange), "BALANCE BEYOND 99,999.99");
}

TEST_F(SaveTest, AFailedWriteHaltsAndTheNextStartUndoesTheSave) {
  // A write of the save fails, at each write in turn: the program halts
  // (nothing is committed, the journal stays), and a start afterwards
  // finds the transaction file and the account as before the save.
  AddBank("100", "First National", 1, 500, 1001);
  const int halts = FailEachWrite(
      [&] {
        Prepare("W", "1001", 25);
        SaveTransaction(cb(), 1, 0);
      },
      [&] {
        EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 0);
        EXPECT_DOUBLE_EQ(BankBalance(), 500);
        EXPECT_EQ(NextCheckNo(), 1001);
        EXPECT_FALSE(JournalLeft());
      });
  EXPECT_GE(halts, 4);
}

TEST_F(SaveTest, TheProgramsEndInsideASaveCommitsNothing) {
  // The end comes while the save writes (a signal while a device-error
  // window waits): the files are let go of with the journal kept, and the
  // next start rolls the save back. At the end of a run without an update
  // under way, the files are closed as usual.
  AddBank("100", "First National", 1, 500, 1001);
  Prepare("W", "1001", 25);
  struct Ended {};
  fs.SetWriteBudget(3, [] { throw Ended{}; });
  EXPECT_THROW(SaveTransaction(cb(), 1, 0), Ended);
  fs.ClearFaults();
  ASSERT_TRUE(engine().transaction_active());
  CloseFilesAtEnd(program->engine);
  EXPECT_TRUE(JournalLeft());
  Restart();
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 0);
  EXPECT_DOUBLE_EQ(BankBalance(), 500);
  CloseFilesAtEnd(program->engine);
  EXPECT_FALSE(JournalLeft());
  EXPECT_TRUE(fs.HasFile("ZEPHTRAN.DAT"));
}

TEST(CheckNumbers, ValuesAndOffers) {
  struct Case {
    const char* text;
    bool number;
    int32_t value;
  } const cases[] = {{"1001", true, 1001}, {"0999", true, 999}, {" 42 ", true, 42}, {"DEP", false, 0},
                     {"AUTO", false, 0},   {"    ", false, 0},  {"10A1", false, 0}, {"1 01", false, 0}};
  for (const Case& c : cases) {
    int32_t v = -1;
    EXPECT_EQ(CheckNumberValue(c.text, &v), c.number) << c.text;
    if (c.number) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(OfferedCheckNumber(1001), "1001");
  EXPECT_EQ(OfferedCheckNumber(9999), "9999");
  EXPECT_EQ(OfferedCheckNumber(10000), "");  // never "1000" again
  EXPECT_EQ(OfferedCheckNumber(0), "0");
}

}  // namespace
}  // namespace bramble
