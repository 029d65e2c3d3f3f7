// The transaction entry form on the headless screen with scripted keys:
// its window, the defaults of a new transaction, the deposit rule, the
// check numbers, F2, the lookups, the date, the delete confirmation, and
// the transaction kept whole across the lists and forms it calls.

#include "app/transaction_form.h"

#include "app/tests/lookup_fixture.h"
#include "data/date_time.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

using testing_support::ColoursShow;
using testing_support::ScreenShows;

constexpr Keycode kF2 = FKey(2);

class TransactionFormTest : public LookupTest {
 protected:
  TransactionFormTest() {
    AddBank("100", "First National", 1, 500, 1001);
    AddPayee(1, "Acme Hardware");
    AddPayee(2, "Deposit");
    AddPayee(3, "Bell Telephone");
    AddAccount(1, "Groceries");
    AddAccount(2, "Income");
    cb().WORK_DATE = DayNumber(2026, 12, 23);
  }

  // The form for a new transaction, as the register opens it.
  void Add(std::vector<Press> script) {
    ReadBank();
    FreshScreen();
    engine().CLEAR(cb().TRA_FILE);
    cb().ACTION = 1;
    Play(ADD_TRANS, std::move(script));
  }
  // The form on transaction `record`, as the register opens it.
  void Change(int32_t record, int action, std::vector<Press> script) {
    ReadBank();
    engine().GET(cb().TRA_FILE, record);
    ASSERT_EQ(engine().ERRORCODE(), 0);
    FreshScreen();
    cb().ACTION = action;
    Play(ADD_TRANS, std::move(script));
  }
  // A transaction of account 100 on file, the balance left as it is.
  int32_t OnFile(const std::string& dep_with, const std::string& check_no, int payee, double amount,
                 int32_t date = 80000, const std::string& comment = "") {
    return AddTransaction({"100", date, dep_with, check_no, "N", payee, amount, 1, comment});
  }
  // The last transaction added to the file (the highest record number).
  void ReadLast() {
    engine().GET(cb().TRA_FILE, static_cast<int32_t>(cb().TRA_FILE.header.record_count));
    ASSERT_EQ(engine().ERRORCODE(), 0);
  }
  std::string Message() { return display.Text(7, 19, 30); }
  std::string Trim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }
};

TEST_F(TransactionFormTest, ANewCheckIsOfferedWithTheNextNumberAndSaved) {
  Add({[&] {
         EXPECT_TRUE(ScreenShows(display, {
             "╔═════════════════════════════════════════════════════════════════╗",
             "║   Transaction Processing              Account No:  100          ║",
             "╟─────────────────────────────────────────────────────────────────╢",
             "║   (D)eposit/(W)ithdrawal:  W  W D          Canceled?:  N  N Y   ║",
             "║                                                                 ║",
             "║                                                                 ║",
             "║                      Record will be Added                       ║",
             "║                                                                 ║",
             "║                                               Date:   12/23/26  ║",
             "║  Check No:  1001                                                ║",
             "║     Payee:                                  Amount:       0.00  ║",
             "║   Account:                                                      ║",
             "║   Comment:                                                      ║",
             "║                                                                 ║",
             "╚══════════════════════════[ F1 - Help ]══════════════════════════╝",
             "", "", "", "", "", "", "", "", "", ""}));
         std::vector<std::string> colours(25);
         colours[1] = "bbbbccccccccccccccccccccccbbbbbbbbbbbbbcccccccccccc";  // title and " Account No:"
         colours[3] = "bbbbcbcccccccccbccccccccccc";                          // D and W in the window colour
         colours[6] = "bbbbbbbbbbbbbbbbbbyyyyyyyyyyyyyyyyyyyyyyyyyyyyyybbbb";  // the message line
         colours[9] = "bbbccccccccc";
         EXPECT_TRUE(ColoursShow(display, colours, {{'b', 0x1F}, {'c', 0x1B}, {'y', 0x1E}}));
       },
       kEnter, kEnter, kEnter, kEnter, "Acme Hardware", kEnter, "42.50", kEnter, "Groceries", kEnter, "Nails",
       kEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  ReadLast();
  EXPECT_EQ(cb().TRA.ACCOUNT_NO.Text().substr(0, 4), "100 ");
  EXPECT_EQ(cb().TRA.DEP_WITH.Text(), "W");
  EXPECT_EQ(cb().TRA.CANCEL.Text(), "N");
  EXPECT_EQ(cb().TRA.DATE.Long(), DayNumber(2026, 12, 23));
  EXPECT_EQ(cb().TRA.CHECK_NO.Text(), "1001");
  EXPECT_EQ(cb().TRA.PAYEE_NO.Long(), 1);
  EXPECT_EQ(cb().TRA.ACCNT_NO.Long(), 1);
  EXPECT_EQ(Trim(cb().TRA.COMMENT.Text()), "Nails");
  EXPECT_DOUBLE_EQ(BankBalance(), 457.50);
  EXPECT_EQ(NextCheckNo(), 1002);
}

TEST_F(TransactionFormTest, WhatTheTypedCheckNumberDoes) {
  struct Case {
    const char* what;
    std::vector<Press> check;  // keys on the check number field
    const char* stored;
    int next;
  } cases[] = {
      {"an older number", {kCtrlHome, "0999", kEnter}, "0999", 1001},
      {"a blank number becomes AUTO", {kCtrlHome, kEnter}, "AUTO", 1001},
      {"letters in upper case", {kCtrlHome, "auto", kEnter}, "AUTO", 1001},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Press> script = {kEnter, kEnter, kEnter};
    script.insert(script.end(), c.check.begin(), c.check.end());
    script.insert(script.end(), {"Acme Hardware", kEnter, "10", kEnter, "Groceries", kCtrlEnter});
    Add(script);
    EXPECT_EQ(cb().ACTION.Long(), 0);
    ReadLast();
    EXPECT_EQ(cb().TRA.CHECK_NO.Text(), c.stored);
    EXPECT_EQ(NextCheckNo(), c.next);
  }
}

TEST_F(TransactionFormTest, ADepositTakesDepAndThePayeeNamedDeposit) {
  Add({'D', kEnter,
       [&] {
         EXPECT_EQ(display.Text(10, 15, 4), "DEP ");
         EXPECT_EQ(display.Text(11, 15, 7), "Deposit");
       },
       kEnter, kEnter, kEnter, kEnter, "100", kEnter, "Income", kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  ReadLast();
  EXPECT_EQ(cb().TRA.DEP_WITH.Text(), "D");
  EXPECT_EQ(cb().TRA.CHECK_NO.Text(), "DEP ");
  EXPECT_EQ(cb().TRA.PAYEE_NO.Long(), 2);
  EXPECT_DOUBLE_EQ(BankBalance(), 600);
  EXPECT_EQ(NextCheckNo(), 1001);
}

TEST_F(TransactionFormTest, PassingOverTheTypeOfADepositKeepsItsPayee) {
  // A deposit from Acme (not from the payee named Deposit) changed: the
  // type stays D and the payee stays Acme.
  const int32_t deposit = OnFile("D", "DEP", 1, 30);
  Change(deposit, 2, {kEnter, kEnter, kEnter, kEnter, [&] { EXPECT_EQ(display.Text(11, 15, 13), "Acme Hardware"); },
                      kEnter, kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  engine().GET(cb().TRA_FILE, deposit);
  EXPECT_EQ(cb().TRA.PAYEE_NO.Long(), 1);
  // A check of 50.00 changed into a deposit of 80.00: the deposit rule
  // applies, and the balance rises by 130.00.
  const double before = BankBalance();
  const int32_t check = OnFile("W", "1000", 3, 50);
  Change(check, 2, {'D', kEnter, kEnter, kEnter, kEnter, kEnter, "80", kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  engine().GET(cb().TRA_FILE, check);
  EXPECT_EQ(cb().TRA.DEP_WITH.Text(), "D");
  EXPECT_EQ(cb().TRA.CHECK_NO.Text(), "DEP ");
  EXPECT_EQ(cb().TRA.PAYEE_NO.Long(), 2);
  EXPECT_DOUBLE_EQ(BankBalance(), before + 130);
}

TEST_F(TransactionFormTest, F2StartsFromAStandardTransaction) {
  AddStandard("W", 3, 1, 42.17, "Phone bill");
  AddStandard("D", 1, 2, 1000, "Pay");
  // Deposits first in the list: Down to the withdrawal, Enter.
  Add({kF2, [&] { EXPECT_TRUE(Shows("Standard Transactions")); }, kDown, kEnter,
       [&] {
         EXPECT_EQ(CurrentField(), 3);  // Canceled?
         EXPECT_EQ(display.Text(11, 15, 14), "Bell Telephone");
         EXPECT_EQ(display.Text(11, 56, 9), "    42.17");
         EXPECT_EQ(display.Text(13, 15, 10), "Phone bill");
         EXPECT_EQ(display.Text(10, 15, 4), "1001");
       },
       kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  ReadLast();
  EXPECT_EQ(cb().TRA.PAYEE_NO.Long(), 3);
  EXPECT_EQ(cb().TRA.ACCNT_NO.Long(), 1);
  EXPECT_EQ(cb().TRA.CHECK_NO.Text(), "1001");
  EXPECT_EQ(NextCheckNo(), 1002);
  // A deposit standard transaction: check number DEP, its own payee.
  Add({kF2, kEnter, kCtrlEnter});
  ReadLast();
  EXPECT_EQ(cb().TRA.DEP_WITH.Text(), "D");
  EXPECT_EQ(cb().TRA.CHECK_NO.Text(), "DEP ");
  EXPECT_EQ(cb().TRA.PAYEE_NO.Long(), 1);
  EXPECT_EQ(Trim(cb().TRA.COMMENT.Text()), "Pay");
  EXPECT_EQ(NextCheckNo(), 1002);
  // Esc in the list: nothing taken, the cursor where it was; F2 while
  // changing does nothing.
  Add({kEnter, kF2, kEsc, [&] { EXPECT_EQ(CurrentField(), 3); }, kCtrlEsc});
  EXPECT_EQ(cb().ACTION.Long(), 1);
  const int32_t record = static_cast<int32_t>(cb().TRA_FILE.header.record_count);
  Change(record, 2, {kEnter, kF2, [&] { EXPECT_EQ(CurrentField(), 3); }, kCtrlEsc});
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 2);
}

TEST_F(TransactionFormTest, CtrlEnterOnTheTypeOfACompleteNewTransactionAddsIt) {
  Add({kEnter, kEnter, kEnter, kEnter, "Acme Hardware", kEnter, "5", kEnter, "Groceries", kEnter, kUp, kUp, kUp, kUp,
       kUp, kUp, kUp, [&] { EXPECT_EQ(CurrentField(), 2); }, kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 1);
  EXPECT_DOUBLE_EQ(BankBalance(), 495);
}

TEST_F(TransactionFormTest, ANameNotChosenIsNeverSaved) {
  // A payee or spending account not on file opens its list; Esc there
  // ends with the cursor back in the field, and Ctrl+Enter saves nothing
  // until one is chosen.
  Add({kEnter, kEnter, kEnter, kEnter, "Nobody", kCtrlEnter,
       [&] { EXPECT_TRUE(Shows("Find:")); }, kEsc,
       [&] {
         EXPECT_EQ(CurrentField(), 6);
         EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 0);
       },
       kCtrlHome, "Bell", kEnter, kEnter,  // the list at the nearest name: Bell Telephone chosen
       "5", kEnter, "Nothing", kCtrlEnter, kEsc,
       [&] {
         EXPECT_EQ(CurrentField(), 8);
         EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 0);
       },
       kCtrlHome, "Gro", kEnter, kEnter,  // Groceries chosen the same way
       kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  ReadLast();
  EXPECT_EQ(cb().TRA.PAYEE_NO.Long(), 3);
  EXPECT_EQ(cb().TRA.ACCNT_NO.Long(), 1);
}

TEST_F(TransactionFormTest, OnlyAValidDateIsTaken) {
  // Typed: a day that does not exist reads as no date. On file: a day
  // number that is no date at all (it would sort before every other).
  Add({kEnter, kEnter, "023026", kEnter, [&] { EXPECT_EQ(CurrentField(), 4); }, kCtrlEsc});
  EXPECT_EQ(cb().ACTION.Long(), 1);
  const int before = bells;
  const int32_t bad = OnFile("W", "AUTO", 1, 5, -5);
  Change(bad, 2, {kCtrlEnter, [&] { EXPECT_EQ(CurrentField(), 4); }, "120126", kCtrlEnter});
  EXPECT_GE(bells, before + 1);
  EXPECT_EQ(cb().ACTION.Long(), 0);
  engine().GET(cb().TRA_FILE, bad);
  EXPECT_EQ(cb().TRA.DATE.Long(), DayNumber(2026, 12, 1));
}

TEST_F(TransactionFormTest, DeletingAsksForEnter) {
  const int32_t check = OnFile("W", "1000", 1, 20);
  Change(check, 3, {[&] { EXPECT_EQ(Message(), "     Press Enter to Delete    "); }, 'x', kEsc});
  EXPECT_EQ(cb().ACTION.Long(), 3);
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 1);
  EXPECT_GE(bells, 1);
  Change(check, 3, {kEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 0);
  EXPECT_DOUBLE_EQ(BankBalance(), 520);
  EXPECT_EQ(NextCheckNo(), 1000);  // the newest check gives its number back
}

TEST_F(TransactionFormTest, PastCheckNumber9999TheUserTypesOne) {
  ReadBank();
  cb().SYS.NEXT_CHK_NO = 10000;
  engine().PUT(cb().SYS_FILE);
  Add({[&] {
         EXPECT_EQ(Message(), "   CHECK NUMBERS END AT 9999  ");
         EXPECT_EQ(display.Text(10, 15, 4), "    ");
       },
       kEnter, [&] { EXPECT_EQ(Message(), "   CHECK NUMBERS END AT 9999  "); }, kEnter, kEnter, "0042", kEnter,
       [&] { EXPECT_EQ(Message(), "     Record will be Added     "); }, "Acme Hardware", kEnter, "1", kEnter,
       "Groceries", kCtrlEnter});
  ReadLast();
  EXPECT_EQ(cb().TRA.CHECK_NO.Text(), "0042");
  EXPECT_EQ(NextCheckNo(), 10000);
}

TEST_F(TransactionFormTest, ABalanceThatWouldNotFitKeepsTheFormOpen) {
  ReadBank();
  cb().SYS.BALANCE = 99999.00;
  engine().PUT(cb().SYS_FILE);
  Add({'D', kEnter, kEnter, kEnter, kEnter, kEnter, "5", kEnter, "Income", kEnter, kEnter,
       [&] {
         EXPECT_EQ(Message(), "   BALANCE BEYOND 99,999.99   ");
         EXPECT_EQ(CurrentField(), 7);
         EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 0);
       },
       "0.99", kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  EXPECT_DOUBLE_EQ(BankBalance(), 99999.99);
}

TEST_F(TransactionFormTest, TheTransactionComesBackWholeAfterTheListsItCalls) {
  // The payee list called from the form, and in it a payee's delete
  // check, which reads the transaction file: the form still saves its own
  // transaction, the one it was given, with what was typed.
  AddPayee(4, "Zeta Books");
  const int32_t other = OnFile("W", "0500", 4, 99, 79000, "other");
  const int32_t check = OnFile("W", "1000", 1, 20, 80000, "mine");
  Change(check, 2, {kEnter, kEnter, kEnter, kEnter, kCtrlHome, "Zz", kEnter,  // the payee list at its end
                    kDel, kEnter,                                            // Zeta Books is in use: kept
                    kEnter,                                                  // and chosen
                    kEnter, kEnter, kCtrlHome, "still mine", kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  engine().GET(cb().TRA_FILE, check);
  EXPECT_EQ(cb().TRA.PAYEE_NO.Long(), 4);
  EXPECT_EQ(cb().TRA.CHECK_NO.Text(), "1000");
  EXPECT_EQ(Trim(cb().TRA.COMMENT.Text()), "still mine");
  engine().GET(cb().TRA_FILE, other);
  EXPECT_EQ(Trim(cb().TRA.COMMENT.Text()), "other");
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 2);
}

}  // namespace
}  // namespace bramble
