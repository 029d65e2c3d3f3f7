// The outstanding checks (LIST_TRA_CAN) and the cancel window (CANCEL_CKS)
// on the headless screen with scripted keys: one status of one account
// in date and check-number order with its signed total, the cancel and
// what it writes (the cancel flag only), Enter in the cancelled list, the
// refused Del, Ins through the entry form, the empty list, the bar's
// transaction after a reload and after alerted keys, and a write of the
// cancel that fails.

#include "app/list_tra_can.h"

#include "app/cancel_checks.h"

#include "app/tests/transaction_list_fixture.h"
#include "data/date_time.h"
#include "data/string_functions.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

using testing_support::ScreenShows;

const int32_t kDec1 = DayNumber(2026, 12, 1);

// The list's whole screen on account 100 of First National, the status N
// chosen: its rows from the first (the blank ones at the end left out)
// and the amount on its balance line.
std::vector<std::string> ListScreen(std::vector<std::string> rows, const std::string& balance) {
  rows.resize(13, "║" + std::string(78, ' ') + "║");
  std::vector<std::string> lines = {
      "╔══════════════════════════════════════════════════════════════════════════════╗",
      "║                          Bramblestock - Transactions                         ║",
      "╠══════════════════════════════════════════════════════════════════════════════╣",
      "║     Bank Account Number:  100                 Bank:  First National          ║",
      "║                                                                              ║",
      "║     Canceled Checks:  N  N Y                                                 ║",
      "║                                                                              ║",
      "║        Date    Chk No Can              Payee                  Amount         ║",
      "║     ────────── ────── ─── ──────────────────────────────── ───────────       ║",
  };
  lines.insert(lines.end(), rows.begin(), rows.end());
  lines.push_back("╠══════════════════════════════════════════════════════════════════════════════╣");
  lines.push_back("║      [ F1 - Help ]                 Balance as of 12/23/26:  " + balance + "        ║");
  lines.push_back("╚══════════════════════════════════════════════════════════════════════════════╝");
  return lines;
}

class CancelListTest : public TransactionListTest {
 protected:
  CancelListTest() : TransactionListTest({.first_row = 10, .rows = 13, .check_col = 19, .total_col = 63}) {
    AddBank("100", "First National", 1, 500, 2001);
    AddPayee(1, "Acme Hardware");
    AddPayee(2, "Bell Telephone");
    AddAccount(1, "Groceries");
    cb().WORK_DATE = DayNumber(2026, 12, 23);
  }

  int32_t Tra(const std::string& account, int32_t date, const std::string& dep_with, const std::string& check,
              double amount, const std::string& cancel = "N", int payee = 1) {
    return AddTransaction({account, date, dep_with, check, cancel, payee, amount});
  }
  // The list of the account, its status chosen by the keys that start
  // the script ("N": Enter on the first item; "Y": Right, Enter).
  void Open(const std::string& account, const std::string& status, std::vector<Press> script) {
    std::vector<Press> fields = {kEnter};
    if (status == "Y") fields.push_back(kRight);
    fields.push_back(kEnter);
    OpenList(LIST_TRA_CAN, account, 0, std::move(fields), std::move(script));
  }
  bool WindowShows() { return Shows("Cancel Transactions"); }

  // Transaction `record` as it is on file.
  std::vector<uint8_t> Stored(int32_t record) {
    engine().GET(cb().TRA_FILE, record);
    EXPECT_EQ(engine().ERRORCODE(), 0) << record;
    return {cb().TRA_FILE.record(), cb().TRA_FILE.record() + cb().TRA_FILE.record_length()};
  }
  std::string CancelOf(int32_t record) {
    Stored(record);
    return cb().TRA.CANCEL.Text();
  }
  // The records of the account with that cancel flag in TRA:CHECK_NO_KEY.
  std::vector<int32_t> Keyed(const std::string& account, const std::string& cancel) {
    engine().CLEAR(cb().TRA_FILE);
    cb().TRA.ACCOUNT_NO = account;
    cb().TRA.CANCEL = cancel;
    engine().SET(cb().TRA_CHECK_NO_KEY, cb().TRA_CHECK_NO_KEY);
    std::vector<int32_t> out;
    for (;;) {
      engine().NEXT(cb().TRA_FILE);
      if (engine().ERRORCODE() != 0 || CLIP(cb().TRA.ACCOUNT_NO.Text()) != account ||
          cb().TRA.CANCEL.Text() != cancel) break;
      out.push_back(engine().POINTER(cb().TRA_FILE));
    }
    return out;
  }
};

TEST_F(CancelListTest, OneStatusOfOneAccountInDateAndCheckOrderWithItsSignedTotal) {
  Tra("100", kDec1 + 5, "D", "DEP", 100);
  Tra("100", kDec1 + 2, "W", "1001", 30.10);
  Tra("100", kDec1 + 3, "W", "1002", 10, "N", 2);  // the same date and check number: in the order added
  Tra("100", kDec1 + 3, "W", "1002", 5);
  Tra("100", kDec1 + 1, "W", "1000", 99, "Y");  // cleared
  Tra("100", kDec1 + 3, "D", "DEP", 7, "Y");
  Tra("200", kDec1, "W", "0999", 99);  // another account
  Open("100", "N",
       {[&] {
          EXPECT_TRUE(ScreenShows(display, ListScreen({
              "║      12/03/26   1001   N   Acme Hardware                       -30.10        ║",
              "║      12/04/26   1002   N   Bell Telephone                      -10.00        ║",
              "║      12/04/26   1002   N   Acme Hardware                        -5.00        ║",
              "║      12/06/26   DEP    N   Acme Hardware                       100.00        ║"},
              "    54.90")));
          EXPECT_EQ(Bar(), 1);
        },
        // Esc from the list back to the status, Y chosen: the cleared ones.
        kEsc, kRight, kEnter,
        [&] {
          EXPECT_EQ(display.Text(10, 8, 64), "12/02/26   1000   Y   Acme Hardware                       -99.00");
          EXPECT_EQ(display.Text(11, 8, 64), "12/04/26   DEP    Y   Acme Hardware                         7.00");
          EXPECT_EQ(Rows(), (std::vector<std::string>{"1000", "DEP"}));
          EXPECT_EQ(Total(), "   -92.00");
        },
        kEsc, kEsc, kEsc});
}

TEST_F(CancelListTest, CancellingACheckWritesItsFlagOnlyAndTheListShowsFromTheTop) {
  std::vector<int32_t> records;
  for (int i = 0; i < 13; ++i) records.push_back(Tra("100", kDec1 + i, "W", std::to_string(1001 + i), 10));
  const int32_t last = Tra("100", kDec1 + 20, "W", "1014", 25);
  std::vector<uint8_t> expected = Stored(last);
  expected[19] = 'Y';  // TRA:CANCEL
  Open("100", "N",
       {[&] { EXPECT_EQ(Total(), "  -155.00"); },
        // Esc in the window writes nothing; other keys beep.
        kCtrlPgDn, kEnter, 'x', kEsc,
        [&] {
          EXPECT_FALSE(WindowShows());
          EXPECT_EQ(bells, 1);
          EXPECT_EQ(Total(), "  -155.00");
          EXPECT_EQ(Bar(), 13);
        },
        kEnter,
        [&] {
          EXPECT_TRUE(ScreenShows(display, ListScreen({
              "║      12/02/26   1002   N   Acme Hardware                       -10.00        ║",
              "║      12/03/26   1003   N   Acme Hardware                       -10.00        ║",
              "║      12/04/26   1004   N   Acme Hardware                       -10.00        ║",
              "║      12/05/26   1005   N   Acme Hardware                       -10.00        ║",
              "║      12/06/26   1006   N   Acme Hardware                       -10.00        ║",
              "║      12/07/26   1007╔══════════════════════════════════╗       -10.00        ║",
              "║      12/08/26   1008║        Cancel Transactions       ║       -10.00        ║",
              "║      12/09/26   1009╠══════════════════════════════════╣       -10.00        ║",
              "║      12/10/26   1010║                                  ║       -10.00        ║",
              "║      12/11/26   1011║  Enter to Cancel; ESC to Abort.  ║       -10.00        ║",
              "║      12/12/26   1012║                                  ║       -10.00        ║",
              "║      12/13/26   1013╚══════════════════════════════════╝       -10.00        ║",
              "║      12/21/26   1014   N   Acme Hardware                       -25.00        ║"},
              "  -155.00")));
        },
        kEnter,
        [&] {
          EXPECT_FALSE(WindowShows());
          EXPECT_EQ(Rows().size(), 13u);
          EXPECT_EQ(Rows().front(), "1001");
          EXPECT_EQ(Rows().back(), "1013");
          EXPECT_EQ(Bar(), 1);
          EXPECT_EQ(Total(), "  -130.00");  // 25.00 more
        },
        kEsc, kEsc, kEsc});
  EXPECT_EQ(Stored(last), expected);
  EXPECT_EQ(Keyed("100", "Y"), std::vector<int32_t>{last});
  EXPECT_EQ(Keyed("100", "N"), records);
  EXPECT_DOUBLE_EQ(BankBalance(), 500);
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 14);
}

TEST_F(CancelListTest, CancellingTheOnlyOutstandingCheckLeavesTheListEmpty) {
  const int32_t check = Tra("100", kDec1, "W", "2001", 25);
  Tra("100", kDec1 + 1, "D", "DEP", 40, "Y");
  Open("100", "N",
       {[&] { EXPECT_EQ(Total(), "   -25.00"); }, kEnter, kEnter,
        // The list has nothing left to point at: it says so at once.
        [&] {
          EXPECT_TRUE(ScreenShows(display, ListScreen({
              "║                                                                              ║",
              "║                     ╔══════════════════════════════════╗                     ║",
              "║                     ║        Cancel Transactions       ║                     ║",
              "║                     ╠══════════════════════════════════╣                     ║",
              "║                     ║                                  ║                     ║",
              "║                     ║    No Transactions; Press ESC.   ║                     ║",
              "║                     ║                                  ║                     ║",
              "║                     ╚══════════════════════════════════╝                     ║"},
              "     0.00")));
        },
        kEsc,
        [&] {
          EXPECT_FALSE(WindowShows());
          EXPECT_EQ(CurrentField(), 3);  // the status
        },
        kRight, kEnter,
        [&] {
          EXPECT_EQ(Rows(), (std::vector<std::string>{"2001", "DEP"}));
          EXPECT_EQ(display.Text(10, 26, 1), "Y");
          EXPECT_EQ(Total(), "    15.00");
        },
        kEsc, kEsc, kEsc});
  EXPECT_EQ(CancelOf(check), "Y");
  EXPECT_DOUBLE_EQ(BankBalance(), 500);
}

TEST_F(CancelListTest, EnterInTheCancelledListRewritesTheTransactionUnchanged) {
  const int32_t first = Tra("100", kDec1, "W", "2001", 25, "Y");
  const int32_t second = Tra("100", kDec1 + 1, "D", "DEP", 40, "Y");
  const std::vector<uint8_t> before = Stored(second);
  Open("100", "Y",
       {kDown, kEnter, [&] { EXPECT_TRUE(WindowShows()); }, kEnter,
        [&] {
          EXPECT_FALSE(WindowShows());
          EXPECT_EQ(Rows(), (std::vector<std::string>{"2001", "DEP"}));
          EXPECT_EQ(Bar(), 1);
          EXPECT_EQ(Total(), "    15.00");
        },
        kEsc, kEsc, kEsc});
  EXPECT_EQ(Stored(second), before);
  EXPECT_EQ(Keyed("100", "Y"), (std::vector<int32_t>{first, second}));
  EXPECT_DOUBLE_EQ(BankBalance(), 500);
}

TEST_F(CancelListTest, DelIsRefusedAndDeletesNothing) {
  Tra("100", kDec1, "W", "2001", 25);
  Tra("100", kDec1 + 1, "W", "2002", 5);
  Open("100", "N",
       {kDown, kDel,
        // The window opens below the bar's row, which stays in view.
        [&] {
          EXPECT_EQ(display.Text(11, 8, 64), "12/02/26   2002   N   Acme Hardware                        -5.00");
          EXPECT_EQ(display.Text(13, 23, 36), "║        Cancel Transactions       ║");
          EXPECT_EQ(display.Text(16, 23, 36), "║     Cannot Delete; Press ESC.    ║");
        },
        // Every key but Esc and Ctrl+Esc beeps, the window staying.
        kEnter, 'y', kDown, kCtrlEnter, kDel,
        [&] {
          EXPECT_EQ(bells, 5);
          EXPECT_TRUE(WindowShows());
        },
        kEsc, [&] { EXPECT_FALSE(WindowShows()); }, kDel, kCtrlEsc,
        [&] {
          EXPECT_FALSE(WindowShows());
          EXPECT_EQ(Rows(), (std::vector<std::string>{"2001", "2002"}));
          EXPECT_EQ(Bar(), 2);
          EXPECT_EQ(Total(), "   -30.00");
        },
        kEsc, kEsc, kEsc});
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 2);
  EXPECT_EQ(Keyed("100", "N").size(), 2u);
}

TEST_F(CancelListTest, InsAddsATransactionThatJoinsOnlyWhenItHasTheAccountAndTheStatusShown) {
  Tra("100", kDec1 + 10, "W", "1001", 30);
  Open("100", "N",
       {// A check dated before the other: first, the bar on it, counted.
        kIns, kEnter, kEnter, "120526", kEnter, kEnter, "Acme Hardware", kEnter, "12.50", kEnter, "Groceries",
        kCtrlEnter,
        [&] {
          EXPECT_EQ(Rows(), (std::vector<std::string>{"2001", "1001"}));
          EXPECT_EQ(Bar(), 1);
          EXPECT_EQ(Total(), "   -42.50");
          EXPECT_DOUBLE_EQ(BankBalance(), 487.50);
        },
        // One entered as cancelled: stored, not listed.
        kDown, kIns, kEnter, 'Y', kEnter, "120726", kEnter, kEnter, "Bell Telephone", kEnter, "7", kEnter,
        "Groceries", kCtrlEnter,
        [&] {
          EXPECT_EQ(Rows(), (std::vector<std::string>{"2001", "1001"}));
          EXPECT_EQ(Bar(), 2);
          EXPECT_EQ(Total(), "   -42.50");
          EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 3);
        },
        kEsc, kRight, kEnter,
        [&] {
          EXPECT_EQ(Rows(), std::vector<std::string>{"2002"});
          EXPECT_EQ(Total(), "    -7.00");
        },
        kEsc, kEsc, kEsc});
}

TEST_F(CancelListTest, AfterTheEmptyListIsToldAnyKeyOutOfTheAccountLeaves) {
  Tra("100", kDec1, "W", "2001", 25);
  Open("100", "N",
       {// A usable list: Up out of the account field comes back to it.
        kEsc, kUp, kUp, [&] { EXPECT_EQ(CurrentField(), 2); },
        // No cleared transactions: told, the Esc that closes the window
        // not taken by the list, the cursor back on the status.
        kEnter, kRight, kEnter, [&] { EXPECT_TRUE(WindowShows()); }, kEsc,
        [&] {
          EXPECT_FALSE(WindowShows());
          EXPECT_EQ(CurrentField(), 3);
          EXPECT_EQ(Rows(), std::vector<std::string>{});
          EXPECT_EQ(Total(), "     0.00");
        },
        kUp, kUp});
  EXPECT_FALSE(program->fields.keys().ended());  // it left by itself, not for want of keys
}

TEST_F(CancelListTest, ABlankStatusBeepsAndKeepsTheCursorOnIt) {
  Tra("100", kDec1, "W", "2001", 25);
  engine().CLEAR(cb().TRA_FILE);
  cb().TRA.ACCOUNT_NO = "100";  // and no status yet
  Play(LIST_TRA_CAN, {kCtrlEnter,  // from the account field: every field up to the status
                      [&] {
                        EXPECT_EQ(bells, 1);
                        EXPECT_EQ(CurrentField(), 3);
                        EXPECT_EQ(Rows(), std::vector<std::string>{});
                      },
                      kEnter, [&] { EXPECT_EQ(Rows(), std::vector<std::string>{"2001"}); }, kEsc, kEsc, kEsc});
}

TEST_F(CancelListTest, TheBarsTransactionIsCancelledAfterAReloadAndAfterAlertedKeys) {
  const int32_t a = Tra("100", kDec1, "W", "1001", 1);
  const int32_t b = Tra("100", kDec1 + 1, "W", "1002", 2);
  const int32_t c = Tra("100", kDec1 + 2, "W", "1003", 3);
  const int32_t d = Tra("100", kDec1 + 3, "W", "1004", 4);
  Open("100", "N",
       {kDown,
        [&] {
          // The bar's transaction goes away behind the list.
          engine().GET(cb().TRA_FILE, b);
          engine().DELETE(cb().TRA_FILE);
        },
        kEnter,
        [&] {
          EXPECT_FALSE(WindowShows());  // the list loaded again instead
          EXPECT_EQ(Rows(), (std::vector<std::string>{"1001", "1003", "1004"}));
          EXPECT_EQ(Bar(), 2);
          EXPECT_EQ(Total(), "    -8.00");
        },
        kDown, kCtrlEnter, [&] { EXPECT_TRUE(WindowShows()); }, kCtrlEnter,
        [&] {
          EXPECT_EQ(Rows(), (std::vector<std::string>{"1001", "1003"}));
          EXPECT_EQ(Total(), "    -4.00");
        },
        kEsc, kEsc, kEsc});
  EXPECT_EQ(CancelOf(a), "N");
  EXPECT_EQ(CancelOf(c), "N");
  EXPECT_EQ(CancelOf(d), "Y");
}

TEST_F(CancelListTest, AFailedWriteOfTheCancelHaltsAndTheNextStartUndoesIt) {
  // Each write of the cancel fails in turn: the program halts with the
  // journal kept, and the start after it finds the check outstanding
  // again, in its place in TRA:CHECK_NO_KEY.
  Tra("100", kDec1, "W", "2001", 10);
  const int32_t check = Tra("100", kDec1 + 1, "W", "2002", 25);
  const int halts = FailEachWrite([&] { EXPECT_TRUE(CancelTransaction(cb(), check)); },
                                  [&] {
                                    EXPECT_EQ(CancelOf(check), "N");
                                    EXPECT_EQ(Keyed("100", "N").size(), 2u);
                                    EXPECT_TRUE(Keyed("100", "Y").empty());
                                  });
  EXPECT_GE(halts, 3);
  EXPECT_EQ(CancelOf(check), "Y");  // the run that no write failed
  EXPECT_EQ(Keyed("100", "Y"), std::vector<int32_t>{check});
}

}  // namespace
}  // namespace bramble
