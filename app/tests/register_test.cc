// The register (LIST_TRANS) on the headless screen with scripted keys:
// its screen, the page it opens on, paging and scrolling, accounts kept
// apart, the page and the bar after adds, changes and deletions, the
// forced first entry, and the menu given back whole.

#include "app/list_trans.h"

#include "app/menus.h"
#include "app/talmore.h"
#include "app/tests/transaction_list_fixture.h"
#include "data/date_time.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

using testing_support::ColoursShow;
using testing_support::ScreenShows;

constexpr uint8_t kBar = 0x07;  // the grey rows' colour reversed

class RegisterTest : public TransactionListTest {
 protected:
  RegisterTest() : TransactionListTest({.first_row = 8, .rows = 15, .check_col = 20, .total_col = 64}) {
    AddPayee(1, "Acme Hardware");
    AddPayee(2, "Deposit");
    AddAccount(1, "Groceries");
    cb().WORK_DATE = DayNumber(2026, 12, 23);
  }

  // A transaction on file as it came from elsewhere (no balance kept).
  int32_t Tra(const std::string& account, int32_t date, const std::string& dep_with, const std::string& check,
              double amount, int payee = 1, const std::string& cancel = "N") {
    return AddTransaction({account, date, dep_with, check, cancel, payee, amount});
  }
  // Checks 1001 ... of the account, one a day from 1 November 2026.
  void Checks(const std::string& account, int n, int first = 1001) {
    for (int i = 0; i < n; ++i) Tra(account, DayNumber(2026, 11, 1) + i, "W", std::to_string(first + i), 1 + i);
  }
  // The register with the account number typed.
  void Open(const std::string& account, std::vector<Press> script) {
    OpenList(LIST_TRANS, account, 0, {kEnter}, std::move(script));
  }
  static std::vector<std::string> Numbers(int from, int to) {
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n) out.push_back(std::to_string(n));
    return out;
  }
};

TEST_F(RegisterTest, OpensOnTheLastPageWithTheBarOnTheNewest) {
  AddBank("100", "First National", 1, 1234.56, 1041);
  Checks("100", 40);
  Tra("100", DayNumber(2026, 12, 11), "D", "DEP", 500, 2);
  Open("100", {[&] {
                 EXPECT_TRUE(ScreenShows(display, {
                     "╔══════════════════════════════════════════════════════════════════════════════╗",
                     "║                          Bramblestock - Transactions                         ║",
                     "╠══════════════════════════════════════════════════════════════════════════════╣",
                     "║      Bank Account Number:  100              Bank:  First National            ║",
                     "╠══════════════════════════════════════════════════════════════════════════════╣",
                     "║         Date    Chk No Can               Payee                Amount         ║",
                     "║      ────────── ────── ─── ──────────────────────────────── ───────────      ║",
                     "║       11/27/26   1027   N   Acme Hardware                       -27.00       ║",
                     "║       11/28/26   1028   N   Acme Hardware                       -28.00       ║",
                     "║       11/29/26   1029   N   Acme Hardware                       -29.00       ║",
                     "║       11/30/26   1030   N   Acme Hardware                       -30.00       ║",
                     "║       12/01/26   1031   N   Acme Hardware                       -31.00       ║",
                     "║       12/02/26   1032   N   Acme Hardware                       -32.00       ║",
                     "║       12/03/26   1033   N   Acme Hardware                       -33.00       ║",
                     "║       12/04/26   1034   N   Acme Hardware                       -34.00       ║",
                     "║       12/05/26   1035   N   Acme Hardware                       -35.00       ║",
                     "║       12/06/26   1036   N   Acme Hardware                       -36.00       ║",
                     "║       12/07/26   1037   N   Acme Hardware                       -37.00       ║",
                     "║       12/08/26   1038   N   Acme Hardware                       -38.00       ║",
                     "║       12/09/26   1039   N   Acme Hardware                       -39.00       ║",
                     "║       12/10/26   1040   N   Acme Hardware                       -40.00       ║",
                     "║       12/11/26   DEP    N   Deposit                             500.00       ║",
                     "║                                                                              ║",
                     "║       [ F1 - Help ]                 Balance as of 12/23/26:    1234.56       ║",
                     "╚══════════════════════════════════════════════════════════════════════════════╝"}));
                 std::vector<std::string> colours(25);
                 colours[3] = std::string(80, 'r');
                 colours[5] = "rrrrrrrggggggggggrggggggrgggrggggggggggggggggggggggggggggggggrgggggggggggrrrrrrr";
                 colours[20] = "rrrrrrrggggggggggrggggggrgggrggggggggggggggggggggggggggggggggrgggggggggggrrrrrrr";
                 colours[21] = "rrrrrrrbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbrrrrrrr";
                 colours[23] = std::string(80, 'r');
                 EXPECT_TRUE(ColoursShow(display, colours, {{'r', 0x4F}, {'g', 0x70}, {'b', kBar}}));
               }});
}

TEST_F(RegisterTest, PagesOfFortyTransactions) {
  AddBank("100", "First National", 1, 0, 1041);
  Checks("100", 40);
  Open("100", {[&] {
                 EXPECT_EQ(Rows(), Numbers(1026, 1040));
                 EXPECT_EQ(Bar(), 15);
               },
               kCtrlPgUp,
               [&] {
                 EXPECT_EQ(Rows(), Numbers(1001, 1015));
                 EXPECT_EQ(Bar(), 1);
               },
               kUp, [&] { EXPECT_EQ(Rows(), Numbers(1001, 1015)); },  // nothing before the first
               kPgDn,
               [&] {
                 EXPECT_EQ(Rows(), Numbers(1016, 1030));
                 EXPECT_EQ(Bar(), 1);
               },
               kPgDn,
               [&] { EXPECT_EQ(Rows(), Numbers(1026, 1040)); },  // the last page is a full page
               kPgDn, [&] { EXPECT_EQ(Bar(), 15); },             // and there the bar goes down
               kDown, [&] { EXPECT_EQ(Rows(), Numbers(1026, 1040)); },  // nothing after the newest
               kPgUp, [&] { EXPECT_EQ(Rows(), Numbers(1011, 1025)); },
               kPgUp,
               [&] {
                 EXPECT_EQ(Rows(), Numbers(1001, 1015));  // the first page, the bar on its first row
                 EXPECT_EQ(Bar(), 1);
               },
               kCtrlPgDn,
               [&] {
                 EXPECT_EQ(Rows(), Numbers(1026, 1040));
                 EXPECT_EQ(Bar(), 15);
               },
               kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp,
               [&] { EXPECT_EQ(Bar(), 1); }, kUp,  // on the first row: the list scrolls down one row
               [&] {
                 EXPECT_EQ(Rows(), Numbers(1025, 1039));
                 EXPECT_EQ(Bar(), 1);
               },
               kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown,
               kDown, [&] { EXPECT_EQ(Rows(), Numbers(1026, 1040)); }});
}

TEST_F(RegisterTest, AShortPageOnlyMovesTheBar) {
  AddBank("100", "First National", 1, 0, 1004);
  Checks("100", 3);
  Open("100", {[&] {
                 EXPECT_EQ(Rows(), Numbers(1001, 1003));
                 EXPECT_EQ(display.Text(11, 2, 78), std::string(78, ' '));  // rows 4 to 15 blank
                 EXPECT_EQ(display.Text(22, 2, 78), std::string(78, ' '));
                 EXPECT_EQ(Attr(11, 20), 0x70);  // on the grey blocks
                 EXPECT_EQ(Bar(), 3);
               },
               kUp, kUp, kUp, [&] { EXPECT_EQ(Bar(), 1); },
               kUp, [&] {  // Up on the first row of a short page: nothing
                 EXPECT_EQ(Rows(), Numbers(1001, 1003));
                 EXPECT_EQ(Bar(), 1);
               },
               kPgDn, [&] { EXPECT_EQ(Bar(), 3); }, kPgUp, [&] { EXPECT_EQ(Bar(), 1); },
               kCtrlPgDn, [&] { EXPECT_EQ(Bar(), 3); }, kDown, [&] {
                 EXPECT_EQ(Rows(), Numbers(1001, 1003));
                 EXPECT_EQ(Bar(), 3);
               }});
}

TEST_F(RegisterTest, EachAccountShowsOnlyItsOwnTransactions) {
  // 100 and 200 on file, and between them in key order an account number
  // no bank account has, and a transaction of 200 whose date is no day
  // number at all (it sorts before every date).
  AddBank("100", "First National", 1, 0, 1001);
  AddBank("200", "City Savings", 2, 0, 2001);
  Checks("100", 20, 1001);
  Checks("150", 2, 5001);
  Checks("200", 5, 2001);
  Tra("200", -7, "W", "9999", 1);
  Open("100", {[&] { EXPECT_EQ(Rows(), Numbers(1006, 1020)); }, kDown, kDown,
               [&] { EXPECT_EQ(Rows(), Numbers(1006, 1020)); }, kCtrlPgDn, kPgDn,
               [&] { EXPECT_EQ(Rows(), Numbers(1006, 1020)); }});
  Open("200", {[&] {
                 std::vector<std::string> rows = {"9999"};
                 for (const std::string& n : Numbers(2001, 2005)) rows.push_back(n);
                 EXPECT_EQ(Rows(), rows);
               },
               kCtrlPgUp, kUp, [&] { EXPECT_EQ(Rows()[0], "9999"); }});
}

TEST_F(RegisterTest, AnAccountNumberTypedInOtherLettersShowsItsTransactions) {
  AddBank("CHK1", "First National", 1, 100, 1002);
  Checks("CHK1", 1);
  Open("chk1", {[&] {
                  EXPECT_EQ(Rows(), Numbers(1001, 1001));
                  EXPECT_EQ(display.Text(4, 30, 4), "CHK1");  // the number as stored
                },
                kIns, kEnter, kEnter, kEnter, kEnter, "Acme", kEnter, kEnter, "10", kEnter, "Groceries", kCtrlEnter,
                [&] { EXPECT_EQ(Rows(), Numbers(1001, 1002)); }});
  engine().GET(cb().TRA_FILE, 2);
  EXPECT_EQ(cb().TRA.ACCOUNT_NO.Text().substr(0, 4), "CHK1");
}

TEST_F(RegisterTest, AddsChangesAndDeletionsRefillThePageAroundTheTransaction) {
  AddBank("100", "First National", 1, 1000, 1031);
  Checks("100", 30);
  Open("100", {kCtrlPgUp, kDown, kDown,  // the bar on check 1003
               kEnter, kEnter, kEnter, "100126", kCtrlEnter,  // dated 10/01/26: now the oldest
               [&] {
                 EXPECT_EQ(Rows()[0], "1003");
                 EXPECT_EQ(Bar(), 1);
               },
               kCtrlPgDn, kIns, kEnter, kEnter, kEnter, kEnter, "Acme", kEnter, kEnter, "12.34", kEnter, "Groceries",
               kCtrlEnter,
               [&] {
                 EXPECT_EQ(Rows().back(), "1031");  // the newest, on the last page
                 EXPECT_EQ(Bar(), 15);
                 EXPECT_EQ(Total(), "   987.66");
               },
               kUp, kDel, kEnter,  // check 1030 deleted: the page from where it stood, the bar on 1031
               [&] {
                 std::vector<std::string> rows = Numbers(1016, 1029);
                 rows.push_back("1031");
                 EXPECT_EQ(Rows(), rows);
                 EXPECT_EQ(Bar(), 15);
                 EXPECT_EQ(Total(), "  1017.66");
               },
               kCtrlPgUp, kEnter, kCtrlEsc,  // a look at 1003 and back: the page starts with it
               [&] { EXPECT_EQ(Rows()[0], "1003"); }});
  EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 30);
}

// F2 prints the checks of the bar's transaction (all of its account, date,
// check number and cancel flag) as one job; the register then fills its
// page from that transaction on (the last page here), the bar on it.
TEST_F(RegisterTest, F2PrintsTheBarsChecksAndFillsThePageFromIt) {
  AddBank("100", "First National", 1, 1000, 1031);
  Checks("100", 20);
  Tra("100", DayNumber(2026, 11, 1) + 9, "W", "1010", 99);  // a second check 1010 of the same day
  Open("100", {kCtrlPgUp, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown,  // the bar on 1010
               [&] { EXPECT_EQ(display.Text(8 + 9, 20, 4), "1010"); },
               FKey(2),
               [&] {
                 EXPECT_EQ(Rows()[0], "1007");
                 EXPECT_EQ(Bar(), 4);
               },
               kCtrlEsc});
  ASSERT_EQ(printer.jobs.size(), 1u);
  const std::string& job = printer.jobs[0];
  // Two check forms of 21 lines, one per check 1010, each with its amount
  // in words.
  EXPECT_NE(job.find("Ten and 00/100"), std::string::npos);
  EXPECT_NE(job.find("Ninety-Nine and 00/100"), std::string::npos);
  EXPECT_EQ(job.find("Eleven and 00/100"), std::string::npos);  // check 1011 is not printed
}

TEST_F(RegisterTest, AnAccountWithoutTransactionsAsksForItsFirst) {
  AddBank("100", "First National", 1, 0, 1001);
  AddBank("300", "Credit Union", 3, 50, 301);
  Checks("100", 1);
  Open("300", {[&] { EXPECT_TRUE(Shows("Record will be Added")); },
               kEsc,  // no first transaction: back to the account number
               [&] {
                 EXPECT_FALSE(Shows("Record will be Added"));
                 EXPECT_EQ(CurrentField(), 2);
               },
               kCtrlHome, "100", kEnter, [&] { EXPECT_EQ(Rows(), Numbers(1001, 1001)); },
               kDel, kEnter,  // its only transaction deleted: the form for a first one at once
               [&] {
                 EXPECT_TRUE(Shows("Record will be Added"));
                 EXPECT_EQ(engine().RECORDS(cb().TRA_FILE), 0);
               },
               kEnter, kEnter, kEnter, kEnter, "Acme", kEnter, kEnter, "5", kEnter, "Groceries", kCtrlEnter,
               [&] {
                 EXPECT_EQ(Rows(), Numbers(1001, 1001));
                 EXPECT_EQ(Bar(), 1);
               }});
}

TEST_F(RegisterTest, TheMenuShowsAgainWholeWhenTheListsReturn) {
  AddBank("100", "First National", 1, 0, 1001);
  Checks("100", 2);
  std::string menu;
  Play(MAIN, {[&] { menu = display.Dump(); }, kEnter, kEnter, [&] { EXPECT_EQ(Rows(), Numbers(1001, 1002)); },
              kCtrlEsc, [&] { EXPECT_EQ(display.Dump(), menu); },  // the register's window is gone
              kDown, kEnter, kEnter, "Acme", kEnter, kEsc, kEsc, kEsc,
              [&] {
                EXPECT_FALSE(Shows("Balance as of"));
              },
              kUp, [&] { EXPECT_EQ(display.Dump(), menu); }, kEsc});
  EXPECT_TRUE(program->screen.top() == nullptr);  // MAIN left, its screen closed
}

}  // namespace
}  // namespace bramble

namespace bramble {
namespace {

TEST_F(RegisterTest, RanksBeyondSixteenBits) {
  // 70,000 transactions: the register of the account after them starts
  // at a rank beyond 65,535.
  AddBank("200", "City Savings", 2, 0, 1);
  AddBank("300", "Credit Union", 3, 0, 1);
  engine().STREAM(cb().TRA_FILE);
  for (int i = 0; i < 69997; ++i) Tra("200", DayNumber(2000, 1, 1) + i / 10, "W", "AUTO", 1);
  engine().FLUSH(cb().TRA_FILE);
  Checks("300", 3);
  EXPECT_EQ(engine().RECORDS(cb().TRA_DATE_KEY), 70000);
  Open("300", {[&] { EXPECT_EQ(Rows(), Numbers(1001, 1003)); }, kUp, kCtrlPgUp, kPgUp,
               [&] { EXPECT_EQ(Rows(), Numbers(1001, 1003)); }});
}

}  // namespace
}  // namespace bramble
