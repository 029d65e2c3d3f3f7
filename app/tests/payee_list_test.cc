// One payee's transactions (LIST_TRA_PAY) on the headless screen with
// scripted keys: the sorted rows and their net total, the table after
// adds, changes and deletions through the entry form, the payee and
// account lookups, select mode, and a table past 65,535 entries.

#include "app/list_tra_pay.h"

#include "app/tests/transaction_list_fixture.h"
#include "data/date_time.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

using testing_support::ScreenShows;

class PayeeListTest : public TransactionListTest {
 protected:
  PayeeListTest() : TransactionListTest({.first_row = 10, .rows = 13, .check_col = 19, .total_col = 63}) {
    AddBank("100", "First National", 1, 0, 2001);
    AddPayee(1, "Acme Hardware");
    AddPayee(2, "Bell Telephone");
    AddAccount(1, "Groceries");
    cb().WORK_DATE = DayNumber(2026, 12, 23);
  }

  int32_t Tra(const std::string& account, int32_t date, const std::string& dep_with, const std::string& check,
              double amount, int payee = 1) {
    return AddTransaction({account, date, dep_with, check, "N", payee, amount});
  }
  // The list with the account and the payee typed.
  void Open(const std::string& account, const std::string& payee, std::vector<Press> script, int action = 0) {
    OpenList(LIST_TRA_PAY, account, action, {kEnter, payee.c_str(), kEnter}, std::move(script));
  }
};

TEST_F(PayeeListTest, APayeesTransactionsInDateOrderWithTheirNetTotal) {
  const int32_t d = DayNumber(2026, 12, 1);
  Tra("100", d + 5, "D", "DEP", 100);
  Tra("100", d + 2, "W", "1001", 30);
  Tra("100", d + 5, "D", "DEP", 40);  // the same date and check number: in the order added
  Tra("100", d + 1, "W", "1000", 99, 2);  // another payee
  Tra("200", d, "W", "1000", 99);         // another account
  Open("100", "Acme Hardware", {[&] {
    EXPECT_TRUE(ScreenShows(display, Lines({{
        "╔══════════════════════════════════════════════════════════════════════════════╗",
        "║                          Bramblestock - Transactions                         ║",
        "╠══════════════════════════════════════════════════════════════════════════════╣",
        "║     Bank Account Number:  100                 Bank:  First National          ║",
        "║                                                                              ║",
        "║     Payee:  Acme Hardware                                                    ║",
        "╠══════════════════════════════════════════════════════════════════════════════╣",
        "║        Date    Chk No Can              Payee                  Amount         ║",
        "║     ────────── ────── ─── ──────────────────────────────── ───────────       ║",
        "║      12/03/26   1001   N   Acme Hardware                       -30.00        ║",
        "║      12/06/26   DEP    N   Acme Hardware                       100.00        ║",
        "║      12/06/26   DEP    N   Acme Hardware                        40.00        ║"},
        BlankRows(11, 80),
        {"║      [ F1 - Help ]                 Balance as of 12/23/26:     110.00        ║",
         "╚══════════════════════════════════════════════════════════════════════════════╝"}})));
    EXPECT_EQ(Bar(), 1);
    EXPECT_EQ(Attr(13, 19), 0x70);  // the rows below on the grey blocks, blank
  }});
}

TEST_F(PayeeListTest, TheTableAndTheTotalFollowTheForm) {
  const int32_t d = DayNumber(2026, 12, 1);
  Tra("100", d, "W", "1001", 30);
  Tra("100", d + 1, "W", "1002", 20);
  Open("100", "Acme Hardware",
       {[&] { EXPECT_EQ(Total(), "   -50.00"); },
        // A transaction for another payee: stored, not listed.
        kIns, kEnter, kEnter, kEnter, kEnter, "Bell Telephone", kEnter, "7", kEnter, "Groceries", kCtrlEnter,
        [&] {
          EXPECT_EQ(Rows(), (std::vector<std::string>{"1001", "1002"}));
          EXPECT_EQ(Total(), "   -50.00");
          EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 3);
        },
        // One for the payee, dated before the others: first, the bar on it.
        kIns, kEnter, kEnter, "113026", kEnter, kEnter, "Acme Hardware", kEnter, "5", kEnter, "Groceries",
        kCtrlEnter,
        [&] {
          EXPECT_EQ(Rows(), (std::vector<std::string>{"2002", "1001", "1002"}));
          EXPECT_EQ(Bar(), 1);
          EXPECT_EQ(Total(), "   -55.00");
        },
        // Check 1001 of 30.00 changed to 32.50.
        kDown, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, "32.50", kCtrlEnter,
        [&] {
          EXPECT_EQ(Total(), "   -57.50");
          EXPECT_EQ(Bar(), 2);
        },
        // Check 1002 given to another payee: it leaves the list.
        kDown, kEnter, kEnter, kEnter, kEnter, kEnter, kCtrlHome, "Bell Telephone", kCtrlEnter,
        [&] {
          EXPECT_EQ(Rows(), (std::vector<std::string>{"2002", "1001"}));
          EXPECT_EQ(Total(), "   -37.50");
        },
        // Check 2002 deleted.
        kCtrlPgUp, kDel, kEnter,
        [&] {
          EXPECT_EQ(Rows(), (std::vector<std::string>{"1001"}));
          EXPECT_EQ(Total(), "   -32.50");
          EXPECT_EQ(Bar(), 1);
        }});
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 3);
}

TEST_F(PayeeListTest, NamesNotOnFileOpenTheirListsAndAnEmptyListGoesBackToThePayee) {
  AddBank("CHK1", "City Savings", 2, 0, 1);
  Tra("CHK1", DayNumber(2026, 12, 1), "W", "0042", 5);
  // The account in other letters, a payee by the nearest name.
  Open("chk1", "Acm",
       {kEnter,  // the payee list at Acme Hardware: chosen
        [&] {
          EXPECT_EQ(Rows(), (std::vector<std::string>{"0042"}));
          EXPECT_EQ(display.Text(4, 29, 4), "CHK1");
          EXPECT_EQ(display.Text(6, 15, 13), "Acme Hardware");
        },
        kEsc, kCtrlHome, "Nobody", kEnter, kEsc,  // no choice: back in the payee field
        [&] {
          EXPECT_EQ(CurrentField(), 3);
          EXPECT_EQ(Rows(), (std::vector<std::string>{"0042"}));
        },
        kCtrlHome, "Bell Telephone", kEnter,  // no transactions: back to the payee
        [&] {
          EXPECT_EQ(Rows(), std::vector<std::string>{});
          EXPECT_EQ(CurrentField(), 3);
          EXPECT_EQ(Total(), "     0.00");
        },
        kEsc, kEsc});
}

TEST_F(PayeeListTest, InSelectModeEnterReturnsTheTransaction) {
  Tra("100", DayNumber(2026, 12, 1), "W", "1001", 5);
  const int32_t second = Tra("100", DayNumber(2026, 12, 2), "W", "1002", 6);
  Open("100", "Acme Hardware", {kDown, kEnter}, 4);
  EXPECT_EQ(cb().ACTION.Long(), 0);
  EXPECT_EQ(engine().POINTER(cb().TRA_FILE), second);
  EXPECT_EQ(cb().TRA.CHECK_NO.Text(), "1002");
}

TEST_F(PayeeListTest, ATableBeyondSixteenBits) {
  engine().STREAM(cb().TRA_FILE);
  for (int i = 0; i < 66000; ++i) Tra("100", DayNumber(2000, 1, 1) + i / 10, "W", i < 65990 ? "AUTO" : "9999", 1);
  engine().FLUSH(cb().TRA_FILE);
  Open("100", "Acme Hardware", {kCtrlPgDn, [&] {
                                  const std::vector<std::string> rows = Rows();
                                  ASSERT_EQ(rows.size(), 13u);
                                  EXPECT_EQ(rows[2], "AUTO");
                                  EXPECT_EQ(rows[3], "9999");
                                  EXPECT_EQ(rows[12], "9999");
                                  EXPECT_EQ(Bar(), 13);
                                  EXPECT_EQ(Total(), "-66000.00");
                                }});
}

}  // namespace
}  // namespace bramble
