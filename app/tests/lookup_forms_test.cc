// The update forms on the headless screen with scripted keys: their
// windows, the rules of their fields, the messages, the delete checks and
// the lookups of the standard transaction form.

#include "app/lookup_forms.h"

#include "app/form_engine.h"
#include "app/lookup_lists.h"
#include "app/tests/lookup_fixture.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

using testing_support::ColoursShow;
using testing_support::ScreenShows;

// ACTION carries the request into a form and the outcome back. The tests set 1 to add, 2 to change
// or 3 to delete. Afterwards they read 0 when the form did its work, and the same number as before
// when it was left or could not write.
class FormTest : public LookupTest {
 protected:
  // The form started for an add, on a blank buffer.
  void Add(void (*form)(Program&), DataFile& file, std::vector<Press> script) {
    FreshScreen();
    // Clears what an earlier form or setup call left in the record buffer, so that the form does
    // not start with those values. A field that must be filled beforehand therefore has to be set
    // after this call, not before it.
    engine().CLEAR(file);
    cb().ACTION = 1;
    Play(form, std::move(script));
  }
  // The form started on the record read by key as its list does.
  void Change(void (*form)(Program&), DataFile& file, Key& key, int action, std::vector<Press> script) {
    // The lookup uses the key value already in the record buffer, so the caller sets it first, as
    // with ACCOUNT_NO = "1001".
    engine().GET(file, key);
    // A failed assertion here returns from Change only, not from the test: the form is not played,
    // and the test goes on to its own checks.
    ASSERT_EQ(engine().ERRORCODE(), 0);
    FreshScreen();
    cb().ACTION = action;
    Play(form, std::move(script));
  }
  // Row and column count from 1. The full 30 columns are returned with their blanks, so expected
  // texts must carry the same padding.
  std::string Message() { return display.Text(5, 6, 30); }  // the bank account form's message line
};

// The fields of this form are numbered 2 for the account number, 3 bank, 4 check number, 5 balance
// and 6 list order. The four Ups therefore lead from field 6 back to field 2, where the account
// number is changed to one already on file.
TEST_F(FormTest, BankAccountFormAndADuplicateAccountNumber) {
  AddBank("1001", "First National", 1);
  Add(ADD_BACCNTS, cb().SYS_FILE,
      {"2002", kEnter, "City Savings", kEnter, "101", kEnter, "250", kEnter, "2",
       [&] {
         EXPECT_TRUE(ScreenShows(display, {
             "╔═════════════════════════════════════╗",
             "║            Bank Accounts            ║",
             "╠═════════════════════════════════════╣",
             "║                                     ║",
             "║         Record will be Added        ║",
             "║                                     ║",
             "║  Account No:  2002                  ║",
             "║  Bank:        City Savings          ║",
             "║  Check No:          101             ║",
             "║  Balance:        250.00             ║",
             "║  List Order:          2             ║",
             "║                                     ║",
             "╚════════════[ F1 - Help ]════════════╝",
             "", "", "", "", "", "", "", "", "", "", "", ""}));
         // Indexes here start at 0 while display.Text counts rows from 1, so colours[4] describes
         // the row that Message() reads as row 5.
         std::vector<std::string> colours(25);
         colours[4] = "bbbbbyyyyyyyyyyyyyyyyyyyyyyyyyyyyyybbbb";  // the message line, 30 wide from column 6
         colours[6] = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
         EXPECT_TRUE(ColoursShow(display, colours, {{'b', 0x1F}, {'y', 0x1E}}));
       },
       // Up drops the list order typed and goes back field by field; the
       // others keep what was typed.
       kUp, kUp, kUp, kUp, kCtrlHome, "1001", kCtrlEnter,
       [&] {
         EXPECT_EQ(Message(), "     CREATES DUPLICATE KEY    ");
         EXPECT_EQ(display.Text(7, 17, 4), "1001");  // the typed values stay
         EXPECT_EQ(display.Text(8, 17, 12), "City Savings");
         EXPECT_EQ(display.Text(10, 17, 9), "   250.00");
         // Ctrl+Enter would otherwise complete the form; the duplicate holds the user on the field
         // that caused it.
         EXPECT_EQ(CurrentField(), 2);
         // Only a lower bound, because the count runs on through the whole test and is not reset
         // before this step.
         EXPECT_GE(bells, 1);
       },
       kCtrlHome, "3003", kCtrlEnter, [&] { EXPECT_EQ(CurrentField(), 6); },  // no list order yet
       "2", kEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  // Read in list order: 1001 has order 1 and the new account order 2. 2002 was typed first but
  // replaced before anything was saved, so it must not appear.
  EXPECT_EQ(Names(cb().SYS_FILE, cb().SYS_ORD_LIST_KEY, cb().SYS.ACCOUNT_NO),
            (std::vector<std::string>{"1001", "3003"}));
  // Only the length of the name is compared, as the field's text is longer than the name. The
  // buffer is expected to hold account 3003, the last one in list order.
  EXPECT_EQ(cb().SYS.BANK.Text().substr(0, 12), "City Savings");
  EXPECT_EQ(cb().SYS.NEXT_CHK_NO.Long(), 101);
  EXPECT_FALSE(JournalLeft());
}

// The duplicate check on the list order has to tell the record being changed from the others.
// Account 1001 saved with its own order 1 must pass, while order 2 belongs to 2002 and must not.
TEST_F(FormTest, ListOrderOfAnotherAccountIsRefusedItsOwnIsKept) {
  AddBank("1001", "First National", 1);
  AddBank("2002", "City Savings", 2);
  cb().SYS.ACCOUNT_NO = "1001";
  // Changing starts at the bank: the account number stays.
  Change(ADD_BACCNTS, cb().SYS_FILE, cb().SYS_ACCOUNT_KEY, 2,
         {[&] { EXPECT_EQ(CurrentField(), 3); }, kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  // Set again so that the next read does not depend on what the finished form left in the buffer.
  cb().SYS.ACCOUNT_NO = "1001";
  // The form opens on the bank, so three Enters pass the bank, check number and balance and reach
  // the list order.
  Change(ADD_BACCNTS, cb().SYS_FILE, cb().SYS_ACCOUNT_KEY, 2,
         {kEnter, kEnter, kEnter, "2", kEnter,
          [&] {
            EXPECT_EQ(Message(), "     CREATES DUPLICATE KEY    ");
            EXPECT_EQ(CurrentField(), 6);
          },
          "3", kEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  // 1001 moved from order 1 to 3 and 2002 kept 2, so the sequence of the two is now reversed.
  EXPECT_EQ(Names(cb().SYS_FILE, cb().SYS_ORD_LIST_KEY, cb().SYS.ACCOUNT_NO),
            (std::vector<std::string>{"2002", "1001"}));
}

TEST_F(FormTest, NumbersTooLargeForTheirFields) {
  // A next check number the 4-digit field shows as stars is kept as it is
  // unless the user types another; a list order above 32767 is refused.
  AddBank("1001", "First National", 1, 0, 12345);
  cb().SYS.ACCOUNT_NO = "1001";
  // 12345 has five digits and does not fit the four shown, hence the stars. The two Enters after
  // that check pass the check number and the balance untouched, and 40000 then exceeds the 32767
  // limit of the list order.
  Change(ADD_BACCNTS, cb().SYS_FILE, cb().SYS_ACCOUNT_KEY, 2,
         {kCtrlHome, "Second National", kEnter, [&] { EXPECT_EQ(display.Text(9, 22, 4), "****"); }, kEnter, kEnter,
          "40000", kEnter,
          [&] {
            EXPECT_EQ(Message(), "       NUMBER TOO LARGE       ");
            EXPECT_EQ(CurrentField(), 6);
          },
          kCtrlHome, "7", kEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  // Reads the record back from the file, so the checks below see what was saved and not merely
  // what the form left in the buffer. The account number still in the buffer serves as the key.
  engine().GET(cb().SYS_FILE, cb().SYS_ACCOUNT_KEY);
  EXPECT_EQ(cb().SYS.BANK.Text().substr(0, 15), "Second National");
  EXPECT_EQ(cb().SYS.NEXT_CHK_NO.Long(), 12345);
  EXPECT_EQ(cb().SYS.ORDER_LIST.Long(), 7);

  // Ctrl+Enter reads every field back from the screen: the stars too.
  Change(ADD_BACCNTS, cb().SYS_FILE, cb().SYS_ACCOUNT_KEY, 2, {kCtrlEnter});
  engine().GET(cb().SYS_FILE, cb().SYS_ACCOUNT_KEY);
  // Had the stars been read back as a number, the stored 12345 would be lost here although the
  // user changed nothing.
  EXPECT_EQ(cb().SYS.NEXT_CHK_NO.Long(), 12345);
  // A number typed replaces it.
  Change(ADD_BACCNTS, cb().SYS_FILE, cb().SYS_ACCOUNT_KEY, 2, {kEnter, "2000", kCtrlEnter});
  engine().GET(cb().SYS_FILE, cb().SYS_ACCOUNT_KEY);
  EXPECT_EQ(cb().SYS.NEXT_CHK_NO.Long(), 2000);
}

TEST_F(FormTest, ANegativeCountIsRefusedAndNothingElseIsSaved) {
  // '-' completes a number field with the value negative; the list order
  // and the next check number show no sign, so they refuse it.
  struct Case {
    const char* what;
    // The keys that lead from the check number, where the common start of the script ends, to the
    // field under test: two Enters for the list order, none for the check number itself.
    std::vector<Press> to_field;
    // 84371 is out of a SHORT's range with either sign, while -5 and -7 lie within it, so a range
    // check alone would let those two through.
    const char* typed;
    int field;
  } cases[] = {
      {"a list order beyond a SHORT", {kEnter, kEnter}, "84371-", 6},
      {"a small list order", {kEnter, kEnter}, "5-", 6},
      {"a next check number", {}, "7-", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Press> script = {"4004", kEnter, "Fourth Bank", kEnter};
    script.insert(script.end(), c.to_field.begin(), c.to_field.end());
    script.push_back(c.typed);
    // Capturing by reference is sound because the script is played by Add within the same turn of
    // the loop, while c still exists.
    script.push_back([&] { EXPECT_EQ(CurrentField(), c.field); });
    script.push_back(kEsc);
    script.push_back(kEsc);
    script.push_back(kEsc);
    // The bell count runs on from case to case, so each case compares with its own starting value.
    const int beeps = bells;
    Add(ADD_BACCNTS, cb().SYS_FILE, script);
    EXPECT_GT(bells, beeps);
    EXPECT_EQ(cb().ACTION.Long(), 1);
    // The account number and bank had already been accepted when the sign was refused, so this
    // shows that no partial record was written. It also lets the next case use 4004 again without
    // a duplicate.
    EXPECT_EQ(engine().RECORDS(cb().SYS_FILE), 0);
  }
}

TEST_F(FormTest, RequiredFieldsRefuseBlankAndZero) {
  struct Case {
    const char* what;
    // In the second case Ctrl+Enter is pressed on the bank and runs on through the remaining
    // fields. An empty check number and balance are accepted, and it stops at the list order
    // because that is still zero.
    std::vector<Press> script;
    int field;
  } cases[] = {
      {"blank bank", {"4004", kEnter, kEnter}, 3},
      {"order zero", {"4004", kEnter, "Bank", kCtrlEnter}, 6},
      {"blank account number", {kCtrlEnter}, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = bells;
    // Added behind the case's own keys, so it runs while the form is still open on the field that
    // refused the input.
    c.script.push_back([&] {
      EXPECT_EQ(CurrentField(), c.field);
      // Exactly one bell: the refusal must stop at the first bad field and not sound again for
      // those after it.
      EXPECT_EQ(bells, before + 1);
    });
    c.script.push_back(kCtrlEsc);
    Add(ADD_BACCNTS, cb().SYS_FILE, c.script);
    // ACTION still asks for an add, which tells the caller that no record was made.
    EXPECT_EQ(cb().ACTION.Long(), 1);
  }
  EXPECT_EQ(engine().RECORDS(cb().SYS_FILE), 0);
}

TEST_F(FormTest, TheMessagesCentredOnTheMessageLine) {
  AddBank("1001", "First National", 1);
  // This transaction is what makes account 1001 undeletable below; 2002 has none and so gets the
  // prompt to delete.
  AddTransaction("1001", 1, 1, 10);
  AddBank("2002", "City Savings", 2);
  struct Case {
    const char* message;
    // Null means the case is an add on a blank buffer; otherwise it names the account that is read
    // before the form starts.
    const char* account;
    int action;
    std::vector<Press> script;
  } cases[] = {
      {"     Record will be Added     ", nullptr, 1, {}},
      {"    Record will be Changed    ", "1001", 2, {}},
      {"     CREATES DUPLICATE KEY    ", nullptr, 1, {"1001", kEnter}},
      {" Cannot DELETE; Record in Use ", "1001", 3, {}},
      {"     Press Enter to Delete    ", "2002", 3, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The comparison includes the padding to 30 columns. "Record will be Added" has 20 characters
    // and gets 5 blanks on each side; "CREATES DUPLICATE KEY" has 21 and gets 5 before and 4
    // after, so the odd blank goes to the right.
    c.script.push_back([&] { EXPECT_EQ(Message(), c.message); });
    // Leaves the form without confirming, so the accounts are still on file for the cases that
    // follow, the deletions included.
    c.script.push_back(kCtrlEsc);
    if (c.account == nullptr) {
      Add(ADD_BACCNTS, cb().SYS_FILE, c.script);
    } else {
      cb().SYS.ACCOUNT_NO = c.account;
      Change(ADD_BACCNTS, cb().SYS_FILE, cb().SYS_ACCOUNT_KEY, c.action, c.script);
    }
  }
}

TEST_F(FormTest, DeletingABankAccount) {
  AddBank("CHK1", "First National", 1);
  AddBank("SAV1", "City Savings", 2);
  AddTransaction("chk1", 1, 1, 10);  // the same account in other letters
  cb().SYS.ACCOUNT_NO = "CHK1";
  // With the account in use, Enter only leaves the form; it does not confirm a deletion.
  Change(ADD_BACCNTS, cb().SYS_FILE, cb().SYS_ACCOUNT_KEY, 3, {kEnter});
  // The unchanged 3 tells the caller that the record is still there.
  EXPECT_EQ(cb().ACTION.Long(), 3);
  cb().SYS.ACCOUNT_NO = "SAV1";
  Change(ADD_BACCNTS, cb().SYS_FILE, cb().SYS_ACCOUNT_KEY, 3,
         {'x', [&] { EXPECT_GE(bells, 1); }, kEnter});  // only Enter confirms
  EXPECT_EQ(cb().ACTION.Long(), 0);
  EXPECT_EQ(Names(cb().SYS_FILE, cb().SYS_ORD_LIST_KEY, cb().SYS.ACCOUNT_NO), (std::vector<std::string>{"CHK1"}));
  EXPECT_FALSE(JournalLeft());
}

TEST_F(FormTest, PayeeFormAndCtrlEnterOnItsFirstField) {
  AddPayee(1, "Acme Hardware");
  Play(LIST_PAYEES, {kIns,
                     [&] {
                       // The form is drawn over the list with its corner at row 7, column 18, and
                       // the parts of the list it does not cover stay visible.
                       EXPECT_TRUE(ScreenShows(display, {
                           "╔════════════════════════════════════════╗",
                           "║                 Payees                 ║",
                           "╠════════════════════════════════════════╣",
                           "║  Find:                                 ║",
                           "║                                        ║",
                           "║     Acme Hardware                      ║",
                           "║                ╔════════════════════════════════════════════╗",
                           "║                ║                   Payees                   ║",
                           "║                ╠════════════════════════════════════════════╣",
                           "║                ║                                            ║",
                           "║                ║            Record will be Added            ║",
                           "║                ║                                            ║",
                           "║                ║    Payee:                                  ║",
                           "║                ║                                            ║",
                           "║                ║  Address:                                  ║",
                           "║                ║  Address:                                  ║",
                           "║                ║     City:                                  ║",
                           "╚══════════════[ ║    State:                                  ║",
                           "                 ║      Zip:                                  ║",
                           "                 ║                                            ║",
                           "                 ╚════════════════[ F1 - Help ]═══════════════╝",
                           "", "", "", ""}));
                     },
                     "Bell Telephone", kCtrlEnter, [&] { EXPECT_EQ(cb().PAY.PAYEE_NO.Long(), 0); },  // the list leaves its buffer blank
                     kEsc});
  // Ctrl+Enter on the payee's name was enough to save: the address, city, state and zip may stay
  // blank.
  EXPECT_EQ(Payees(), (std::vector<std::string>{"Acme Hardware", "Bell Telephone"}));
  cb().PAY.PAYEE = "Bell Telephone";
  // Finds the payee by the name just put in the buffer, to read the number it was given: 2, one
  // above Acme's 1.
  engine().GET(cb().PAY_FILE, cb().PAY_PAYEE_KEY);
  EXPECT_EQ(cb().PAY.PAYEE_NO.Long(), 2);
}

TEST_F(FormTest, ADuplicateNameDoesNotLoseThePreparedNumber) {
  AddPayee(1, "Acme Hardware");
  Play(LIST_PAYEES, {kIns, "acme hardware", kEnter,  // letter case does not make it another name
                     [&] { EXPECT_TRUE(Shows("CREATES DUPLICATE KEY")) << display.Dump(); },
                     kCtrlHome, "Bell Telephone", kCtrlEnter, kEsc});
  cb().PAY.PAYEE = "Bell Telephone";
  engine().GET(cb().PAY_FILE, cb().PAY_PAYEE_KEY);
  // Stops the test if the payee was not saved, since the number below would then not be that of a
  // record just read.
  ASSERT_EQ(engine().ERRORCODE(), 0);
  // The number is set before the form opens. If checking for the duplicate name left Acme's record
  // in the buffer, the new payee would carry 1 instead of 2.
  EXPECT_EQ(cb().PAY.PAYEE_NO.Long(), 2);
}

TEST_F(FormTest, PayeesInUseAndNotInUse) {
  AddPayee(1, "Acme Hardware");
  AddPayee(2, "Bell Telephone");
  AddPayee(3, "Cole Drugs");
  AddBank("1001", "First National", 1);
  AddBank("2002", "City Savings", 2);
  AddTransaction("2002", 1, 1, 10);  // Acme has a transaction
  AddStandard("W", 3, 1, 5);         // Cole only a standard transaction
  // Del acts on the payee under the bar, first Acme Hardware and, after End, Cole Drugs. A
  // standard transaction does not prevent a deletion; a bank account's transaction does.
  Play(LIST_PAYEES, {kDel,
                     [&] { EXPECT_TRUE(Shows("Cannot DELETE; Record in Use")) << display.Dump(); },
                     kEnter,  // leaves with the payee kept
                     kEnd, kDel, kEnter,  // Cole Drugs may go
                     kIns, "Dell Computers", kCtrlEnter, kEsc});
  EXPECT_EQ(Payees(), (std::vector<std::string>{"Acme Hardware", "Bell Telephone", "Dell Computers"}));
  // The new payee did not take number 3, which the standard transaction
  // still names.
  cb().PAY.PAYEE = "Dell Computers";
  engine().GET(cb().PAY_FILE, cb().PAY_PAYEE_KEY);
  // The payees left have numbers 1 and 2 and the standard transaction names 3, so the next free
  // number above all of them is 4.
  EXPECT_EQ(cb().PAY.PAYEE_NO.Long(), 4);
  EXPECT_TRUE(PayeeInUse(*program, 1));
  EXPECT_FALSE(PayeeInUse(*program, 2));
  EXPECT_FALSE(PayeeInUse(*program, 3));
}

TEST_F(FormTest, AFailedWriteIsUndoneAndReportedNotTakenForDone) {
  // The payee's number repeats another's (the form checks names only):
  // the ADD fails, the stop window says why, and when the user goes on
  // the form returns with nothing written and no log left.
  struct Continue final : StopHandler {
    // Notes the reason and returns, so the form carries on after the error and its clean-up can be
    // checked.
    void Stop(std::string_view reason) override { reasons.emplace_back(reason); }
    std::vector<std::string> reasons;
  } stop;
  program->errors.set_stop_handler(&stop);
  AddPayee(1, "Acme Hardware");
  FreshScreen();
  engine().CLEAR(cb().PAY_FILE);
  // The buffer is prepared by hand because Add would clear it and lose this number. The new name
  // passes the form's check, so the repeated number comes to light only when the record is
  // written.
  cb().PAY.PAYEE_NO = 1;
  cb().ACTION = 1;
  Play(ADD_PAYEES, {"Bell Telephone", kCtrlEnter});
  // One entry exactly: the failure is reported once, and undoing the write raises no further
  // error.
  EXPECT_EQ(stop.reasons, (std::vector<std::string>{"'CREATES DUPLICATE KEY'"}));
  EXPECT_EQ(cb().ACTION.Long(), 1);
  EXPECT_EQ(Payees(), (std::vector<std::string>{"Acme Hardware"}));
  EXPECT_FALSE(JournalLeft());
  // A transaction left open here would take in whatever the program writes next.
  EXPECT_FALSE(engine().transaction_active());
}

// No bank account record is added in this test, so the answers have to come from the transactions
// themselves.
TEST_F(FormTest, PayeeInUseReadsEveryBankAccountOfTheTransactions) {
  // Bank accounts on both sides of the payee's, and a transaction whose
  // bank account is on no bank-account record.
  for (const auto& [account, payee] : std::vector<std::pair<std::string, int>>{
           {"0100", 7}, {"0100", 9}, {"0200", -5}, {"0200", 32767}, {"0300", 2}, {"ORPHAN", 4}}) {
    AddTransaction(account, payee, 1, 10);
  }
  // The unused numbers sit beside used ones: 8 lies between 7 and 9 within account 0100, so
  // finding the nearest entry is not enough and the payee number itself must match. -5, 32767 and
  // -32768 cover negative numbers and the ends of the range.
  struct Case {
    int payee;
    bool used;
  } const cases[] = {{7, true}, {9, true}, {-5, true}, {32767, true}, {2, true}, {4, true},
                     {8, false}, {1, false}, {0, false}, {-32768, false}};
  for (const Case& c : cases) EXPECT_EQ(PayeeInUse(*program, c.payee), c.used) << c.payee;
}

TEST_F(FormTest, SpendingAccountsInUse) {
  AddAccount(1, "Groceries");
  AddAccount(2, "Utilities");
  // The third argument is the spending account, so number 2, Utilities, is in use and number 1 is
  // not.
  AddTransaction("1001", 1, 2, 10);
  EXPECT_TRUE(SpendingAccountInUse(*program, 2));
  EXPECT_FALSE(SpendingAccountInUse(*program, 1));
  // Once Groceries is deleted the bar stands on Utilities, so the second Del meets the account
  // that is in use.
  Play(LIST_ACCNTS, {kDel, kEnter,  // Groceries is not used
                     kDel, [&] { EXPECT_TRUE(Shows("Cannot DELETE; Record in Use")) << display.Dump(); },
                     kEnter, kEsc});
  EXPECT_EQ(Names(cb().ACN_FILE, cb().ACN_ACCOUNT_KEY, cb().ACN.ACCOUNT), (std::vector<std::string>{"Utilities"}));
}

TEST_F(FormTest, StandardTransactionLooksUpItsPayeeAndAccount) {
  AddPayee(1, "Acme Hardware");
  AddPayee(2, "Bell Telephone");
  AddAccount(1, "Groceries");
  AddAccount(2, "Telephone");
  Add(ADD_STDT, cb().STD_FILE,
      {[&] {
         EXPECT_TRUE(ScreenShows(display, {
             "╔═════════════════════════════════════════════════════╗",
             "║                Standard Transactions                ║",
             "╠═════════════════════════════════════════════════════╣",
             "║                                                     ║",
             "║                 Record will be Added                ║",
             "║                                                     ║",
             "║  (D)eposit/(W)ithdrawal:  W W D                     ║",
             "║  Payee:                                             ║",
             "║  Account:                                           ║",
             "║  Amount:       0.00                                 ║",
             "║  Comment:                                           ║",
             "║                                                     ║",
             "╚════════════════════[ F1 - Help ]════════════════════╝",
             "", "", "", "", "", "", "", "", "", "", "", ""}));
         std::vector<std::string> colours(25);
         colours[1] = "bbbbbbbbbbbbbbbbbcccccccccccccccccccccbbbbbbbbbbbbbbbbb";
         colours[6] = "bbbcbcccccccccbccccccccccc";  // the letters D and W in the window's colour
         colours[7] = "bbbcccccc";
         EXPECT_TRUE(ColoursShow(display, colours, {{'b', 0x1F}, {'c', 0x1B}}));
       },
       'W', kEnter, "Bell", kEnter,  // no payee of that name: the payee list opens at the nearest one
       [&] { EXPECT_TRUE(Shows("Find:")) << display.Dump(); },
       kEnter,  // and Enter chooses it
       [&] {
         EXPECT_EQ(display.Text(8, 12, 14), "Bell Telephone");
         EXPECT_EQ(cb().STD.PAYEE_NO.Long(), 2);
       },
       "Tel", kCtrlEnter,  // Ctrl+Enter at once: the account lookup opens, Esc cancels it
       kEsc,
       [&] {
         // Cancelling the lookup returns to the account field, as "Tel" matches no account exactly
         // and the form cannot go on without one.
         EXPECT_EQ(CurrentField(), 4);
         EXPECT_EQ(cb().STD.PAYEE_NO.Long(), 2);  // the record as it was
         EXPECT_EQ(cb().STD.DEP_WITH.Text(), "W");
         EXPECT_EQ(engine().RECORDS(cb().STD_FILE), 0);  // nothing saved
       },
       kCtrlHome, "telephone", kEnter, "42.5", kEnter, "Monthly", kEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  // SET on the key places the reading before its first entry and NEXT reads that entry, which is
  // the new record, the only one in the file.
  engine().SET(cb().STD_DEP_WITH_KEY);
  engine().NEXT(cb().STD_FILE);
  EXPECT_EQ(cb().STD.PAYEE_NO.Long(), 2);
  // The typed "telephone" matched Telephone in spite of its small letter, without the list, and
  // its number was stored.
  EXPECT_EQ(cb().STD.ACCNT_NO.Long(), 2);
  EXPECT_DOUBLE_EQ(cb().STD.AMOUNT.Real(), 42.5);
  EXPECT_EQ(cb().STD.COMMENT.Text().substr(0, 7), "Monthly");
}

TEST_F(FormTest, StandardTransactionChangedShowsTheNamesOfItsNumbers) {
  AddPayee(1, "Acme Hardware");
  AddPayee(2, "Bell Telephone");
  AddAccount(1, "Groceries");
  AddStandard("D", 1, 1, 12);
  // The record is read by position rather than by a key value, and it stays in the buffer for the
  // form, which is why Change is not used here.
  engine().SET(cb().STD_DEP_WITH_KEY);
  engine().NEXT(cb().STD_FILE);
  cb().ACTION = 2;
  Play(ADD_STDT, {[&] {
                    // The record holds only the numbers 1 and 1; the form has to look up both
                    // names when it opens.
                    EXPECT_EQ(display.Text(8, 12, 13), "Acme Hardware");
                    EXPECT_EQ(display.Text(9, 14, 9), "Groceries");
                    EXPECT_EQ(display.Text(7, 29, 1), "D");
                  },
                  kEnter, kCtrlHome, "Bell Telephone", kCtrlEnter});
  EXPECT_EQ(cb().ACTION.Long(), 0);
  // Still one record: the change rewrote the existing one and did not add a second.
  EXPECT_EQ(engine().RECORDS(cb().STD_FILE), 1);
  engine().SET(cb().STD_DEP_WITH_KEY);
  engine().NEXT(cb().STD_FILE);
  EXPECT_EQ(cb().STD.PAYEE_NO.Long(), 2);
  EXPECT_EQ(cb().STD.DEP_WITH.Text(), "D");
}

}  // namespace
}  // namespace bramble
