// The lookup lists on the headless screen with scripted keys: their
// windows, paging, scrolling, the locator, select mode, and the page and
// bar after adds, changes and deletions.

#include "app/lookup_lists.h"

#include "app/menus.h"
#include "app/talmore.h"
#include "app/tests/lookup_fixture.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

using testing_support::ColoursShow;
using testing_support::ScreenShows;

constexpr uint8_t kPayeeBar = 0x74;  // the payee list's 0x4F reversed

// The payee list's window at the top left of an empty screen: the text
// typed into the locator, and the names of rows 1 to 12.
std::vector<std::string> PayeeWindow(const std::string& find, std::vector<std::string> rows) {
  auto inside = [](std::string text) {
    text.resize(40, ' ');
    return "║" + text + "║";
  };
  rows.resize(12);
  std::vector<std::string> lines = {
      "╔════════════════════════════════════════╗",
      "║                 Payees                 ║",
      "╠════════════════════════════════════════╣",
      inside("  Find:  " + find),
      inside(""),
  };
  for (const std::string& r : rows) lines.push_back(inside(r.empty() ? "" : "     " + r));
  lines.push_back("╚══════════════[ F1 - Help ]═════════════╝");
  lines.resize(25);
  return lines;
}

// The names "Payee A" ... that AddPayees gives, from one letter to another.
std::vector<std::string> Lettered(char from, char to) {
  std::vector<std::string> names;
  for (char c = from; c <= to; ++c) names.push_back(std::string("Payee ") + c);
  return names;
}

class ListTest : public LookupTest {
 protected:
  // Payees "Payee A" ... numbered 1, 2 ...
  void AddPayees(int n) {
    for (int i = 0; i < n; ++i) AddPayee(i + 1, std::string("Payee ") + static_cast<char>('A' + i));
  }
  // The list row (1..12) the payee list's bar is on, 0 when none.
  int PayeeBar() const {
    for (int r = 1; r <= 12; ++r)
      if (Attr(5 + r, 7) == kPayeeBar) return r;
    return 0;
  }
};

TEST_F(ListTest, PayeeListShowsEveryPayeeOfAShortFileWithTheRowsBelowBlank) {
  AddPayee(1, "Smith Grocery");
  AddPayee(2, "Acme Hardware");
  AddPayee(3, "Bell Telephone");
  Play(LIST_PAYEES, {[&] {
    EXPECT_TRUE(ScreenShows(display, PayeeWindow("", {"Acme Hardware", "Bell Telephone", "Smith Grocery"})));
    std::vector<std::string> colours(25);
    colours[0] = std::string(42, 'w');
    colours[5] = "ww" + std::string(3, 'w') + "bb" + std::string(30, 'b') + "wwwww";  // the bar, columns 6-37
    colours[6] = std::string(42, 'w');
    EXPECT_TRUE(ColoursShow(display, colours, {{'w', 0x4F}, {'b', kPayeeBar}}));
  }});
}

TEST_F(ListTest, ListWindowsAsDeclared) {
  AddBank("1001", "First National", 2);
  AddBank("2002", "City Savings", 1);
  AddPayee(1, "Acme Hardware");
  AddAccount(1, "Groceries");
  AddStandard("W", 1, 1, 12.5);
  AddStandard("D", 9, 1, 100);  // a payee that is not on file shows blank
  {
    SCOPED_TRACE("bank accounts, in list order");
    Play(LIST_BACCNTS, {[&] {
      EXPECT_TRUE(ScreenShows(display, {
          "╔═══════════════════════════════════════╗",
          "║             Bank Accounts             ║",
          "╠═══════════════════════════════════════╣",
          "║   City Savings           2002         ║",
          "║   First National         1001         ║",
          "║                                       ║",
          "║                                       ║",
          "║                                       ║",
          "║                                       ║",
          "╚═════════════[ F1 - Help ]═════════════╝",
          "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}));
    }});
  }
  {
    SCOPED_TRACE("spending accounts");
    FreshScreen();
    Play(LIST_ACCNTS, {[&] {
      EXPECT_TRUE(ScreenShows(display, {
          "╔═════════════════════════╗",
          "║         Accounts        ║",
          "╠═════════════════════════╣",
          "║  Find:                  ║",
          "║                         ║",
          "║     Groceries           ║",
          "║                         ║", "║                         ║", "║                         ║",
          "║                         ║", "║                         ║", "║                         ║",
          "║                         ║", "║                         ║", "║                         ║",
          "╚══════[ F1 - Help ]══════╝",
          "", "", "", "", "", "", "", "", ""}));
    }});
  }
  {
    SCOPED_TRACE("standard transactions, deposits first, with the names of their numbers");
    FreshScreen();
    Play(LIST_STDT, {[&] {
      EXPECT_TRUE(ScreenShows(display, Lines({{
          "╔════════════════════════════════════════════════════════════════════╗",
          "║                        Standard Transactions                       ║",
          "╠════════════════════════════════════════════════════════════════════╣",
          "║ D/W              Payee                    Account         Amount   ║",
          "║ ───  ──────────────────────────────   ───────────────   ─────────  ║",
          "║  D                                    Groceries            100.00  ║",
          "║  W   Acme Hardware                    Groceries             12.50  ║"},
          BlankRows(8, 70),
          {"╚════════════════════════════[ F1 - Help ]═══════════════════════════╝",
           "", "", "", "", "", "", "", "", ""}})));
    }});
  }
}

TEST_F(ListTest, EmptyPayeeFileOpensTheFormForPayeeOneAndEscLeavesToTheMenu) {
  // From the main menu: Maintain Lookup Files, then Enter/Change Payees.
  Play(MAIN, {'M', kEnter, kDown, kEnter,
              [&] {
                EXPECT_EQ(cb().ACTION.Long(), 1);
                EXPECT_EQ(cb().PAY.PAYEE_NO.Long(), 1);
                EXPECT_TRUE(Shows("Payee:")) << display.Dump();
              },
              kEsc,
              [&] {
                // Straight back to the lookup menu: no list over it.
                EXPECT_TRUE(Shows("Enter/Change Payees")) << display.Dump();
                EXPECT_FALSE(Shows("Find:")) << display.Dump();
              },
              kEsc, kEsc});
  EXPECT_EQ(engine().RECORDS(cb().PAY_FILE), 0);
}

TEST_F(ListTest, DelOnTheFirstRowDeletesThatPayee) {
  // The bar's record is read by stepping back from the last row: a step
  // past the first entry must leave the sequence before it, not on it.
  AddPayee(1, "Acme Hardware");
  AddPayee(2, "Bell Telephone");
  AddPayee(3, "Smith Grocery");
  Play(LIST_PAYEES, {kDel,
                     [&] { EXPECT_TRUE(Shows("Payee:  Acme Hardware")) << display.Dump(); },
                     kEnter,
                     [&] {
                       EXPECT_TRUE(ScreenShows(display, PayeeWindow("", {"Bell Telephone", "Smith Grocery"})));
                       EXPECT_EQ(PayeeBar(), 1);
                     },
                     kEsc});
  EXPECT_EQ(Payees(), (std::vector<std::string>{"Bell Telephone", "Smith Grocery"}));
}

TEST_F(ListTest, PagingAndScrolling) {
  AddPayees(13);  // Payee A ... Payee M: one more than a page
  const std::vector<std::string> first = Lettered('A', 'L');
  const std::vector<std::string> last = Lettered('B', 'M');
  std::vector<Press> script;
  for (int i = 0; i < 11; ++i) script.push_back(kDown);  // the bar to the last row
  script.push_back([&] {
    EXPECT_TRUE(ScreenShows(display, PayeeWindow("", first)));
    EXPECT_EQ(PayeeBar(), 12);
  });
  script.push_back(kDown);  // scrolls by one row
  script.push_back([&] {
    EXPECT_TRUE(ScreenShows(display, PayeeWindow("", last)));
    EXPECT_EQ(PayeeBar(), 12);
  });
  script.push_back(kDown);  // at the end: nothing
  script.push_back([&] { EXPECT_TRUE(ScreenShows(display, PayeeWindow("", last))); });
  for (int i = 0; i < 11; ++i) script.push_back(kUp);  // the bar to the first row
  script.push_back(kUp);  // scrolls back by one row
  script.push_back([&] {
    EXPECT_TRUE(ScreenShows(display, PayeeWindow("", first)));
    EXPECT_EQ(PayeeBar(), 1);
  });
  script.push_back(kUp);  // at the beginning: nothing
  script.push_back([&] { EXPECT_TRUE(ScreenShows(display, PayeeWindow("", first))); });
  script.push_back(kCtrlPgDn);  // the last page, the bar on its last row
  script.push_back([&] {
    EXPECT_TRUE(ScreenShows(display, PayeeWindow("", last)));
    EXPECT_EQ(PayeeBar(), 12);
  });
  script.push_back(kPgUp);  // fewer than a page before: the first page
  script.push_back([&] { EXPECT_TRUE(ScreenShows(display, PayeeWindow("", first))); });
  script.push_back(kPgDn);  // from the first page: the last page
  script.push_back([&] { EXPECT_TRUE(ScreenShows(display, PayeeWindow("", last))); });
  script.push_back(kCtrlPgUp);
  script.push_back([&] {
    EXPECT_TRUE(ScreenShows(display, PayeeWindow("", first)));
    EXPECT_EQ(PayeeBar(), 1);
  });
  script.push_back(kEsc);
  Play(LIST_PAYEES, script);
}

TEST_F(ListTest, FewerRecordsThanAPage) {
  AddPayees(3);
  for (Keycode key : {kPgDn, kCtrlPgDn}) {
    SCOPED_TRACE(KeyName(key));
    FreshScreen();
    Play(LIST_PAYEES, {key,
                       [&] {
                         EXPECT_TRUE(ScreenShows(display, PayeeWindow("", Lettered('A', 'C'))));
                         EXPECT_EQ(PayeeBar(), 3);
                       },
                       kPgUp, [&] { EXPECT_EQ(PayeeBar(), 1); }, kEsc});
  }
}

TEST_F(ListTest, LocatorFindsTheFirstNameFromTheLettersTyped) {
  for (const char* name : {"Acme Hardware", "Safeway", "Sears", "Smith Grocery", "Smyth Books", "Texaco"})
    AddPayee(static_cast<int>(engine().RECORDS(cb().PAY_FILE)) + 1, name);
  const std::vector<std::string> all = {"Acme Hardware", "Safeway", "Sears", "Smith Grocery", "Smyth Books",
                                        "Texaco"};
  auto bar_on = [&](const char* name) {
    const int row = PayeeBar();
    ASSERT_NE(row, 0) << display.Dump();
    EXPECT_EQ(display.Text(5 + row, 7, static_cast<int>(std::string(name).size())), name) << display.Dump();
  };
  Play(LIST_PAYEES, {'s', [&] {
                       EXPECT_TRUE(ScreenShows(display, PayeeWindow("s", all)));
                       bar_on("Safeway");
                     },
                     'M', [&] {
                       EXPECT_TRUE(ScreenShows(display, PayeeWindow("sM", all)));
                       bar_on("Smith Grocery");
                     },
                     'Y', [&] { bar_on("Smyth Books"); },
                     kBackspace, kBackspace, [&] {
                       EXPECT_TRUE(ScreenShows(display, PayeeWindow("s", all)));
                       bar_on("Safeway");
                     },
                     kPgDn,  // a key that moves the bar clears the letters typed
                     [&] {
                       EXPECT_TRUE(ScreenShows(display, PayeeWindow("", all)));
                       bar_on("Texaco");
                     },
                     'Z', [&] { bar_on("Texaco"); },  // past every name: the last payee
                     kEsc});
}

TEST_F(ListTest, TypedAheadLettersAreSearchedOnce) {
  for (const char* name : {"Acme Hardware", "Safeway", "Smith Grocery"})
    AddPayee(static_cast<int>(engine().RECORDS(cb().PAY_FILE)) + 1, name);
  keys.Push({'S', 'M'});  // both waiting before the list reads the first
  bool seen = false;
  AtEnd([&] {
    seen = true;
    EXPECT_EQ(display.Text(4, 11, 2), "SM");
    EXPECT_EQ(PayeeBar(), 3) << display.Dump();
  });
  LIST_PAYEES(*program);
  EXPECT_TRUE(seen);
}

TEST_F(ListTest, UpOnTheFirstRowOfALocatorListGoesOnReadingKeys) {
  AddPayee(1, "Acme Hardware");
  AddPayee(2, "Bell Telephone");
  AddPayee(3, "Cole Drugs");
  Play(LIST_PAYEES, {kUp, kUp, 'C', [&] { EXPECT_EQ(PayeeBar(), 3); }, kEsc});
}

TEST_F(ListTest, SelectModeOpensAtTheNearestRecordAndEnterChoosesIt) {
  AddPayees(13);
  struct Case {
    const char* wanted;
    std::vector<std::string> rows;
    int bar;
    const char* chosen;
  } const cases[] = {
      {"Payee CC", Lettered('B', 'M'), 3, "Payee D"},  // the next name, on the last page
      {"Payee A", Lettered('A', 'L'), 1, "Payee A"},
      {"Zebra", Lettered('B', 'M'), 12, "Payee M"},  // past every name: the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    FreshScreen();
    engine().CLEAR(cb().PAY_FILE);
    cb().PAY.PAYEE = c.wanted;
    cb().ACTION = 4;
    Play(LIST_PAYEES, {[&] {
                         EXPECT_TRUE(ScreenShows(display, PayeeWindow("", c.rows)));
                         EXPECT_EQ(PayeeBar(), c.bar);
                       },
                       kEnter});
    EXPECT_EQ(cb().ACTION.Long(), 0);
    EXPECT_EQ(cb().PAY.PAYEE.Text().substr(0, 7), std::string(c.chosen).substr(0, 7));
    EXPECT_EQ(cb().PAY.PAYEE.Text().substr(0, 8), (std::string(c.chosen) + " ").substr(0, 8));
  }
  cb().ACTION = 4;
  Play(LIST_PAYEES, {kEsc});
  EXPECT_EQ(cb().ACTION.Long(), 4);
}

TEST_F(ListTest, AnAddedRecordStartsThePageWithTheBarOnIt) {
  AddPayees(13);
  Play(LIST_PAYEES, {kIns, "Payee CC", kCtrlEnter,
                     [&] {
                       // Fewer than a page from the new payee on: the last page.
                       EXPECT_TRUE(ScreenShows(display,
                                               PayeeWindow("", Lines({{"Payee C", "Payee CC"}, Lettered('D', 'M')}))));
                       EXPECT_EQ(PayeeBar(), 2);
                     },
                     kCtrlPgUp, kIns, "Payee BB", kCtrlEnter,
                     [&] {
                       EXPECT_TRUE(ScreenShows(
                           display, PayeeWindow("", Lines({{"Payee BB", "Payee C", "Payee CC"}, Lettered('D', 'L')}))));
                       EXPECT_EQ(PayeeBar(), 1);
                     },
                     kIns, "Abbott", kCtrlEnter,
                     [&] {
                       // Sorting first, the new payee starts the first page.
                       EXPECT_EQ(display.Text(6, 7, 6), "Abbott");
                       EXPECT_EQ(PayeeBar(), 1);
                     },
                     kEsc});
  EXPECT_EQ(Payees().size(), 16u);
}

// A payee that was deleted while a standard transaction still names it
// keeps its number: Ins numbers the new payee above it, and above the
// payees on file, so the standard transaction never names the new one.
TEST_F(ListTest, InsNumbersANewPayeeAboveEveryNumberAStandardTransactionNames) {
  AddPayees(3);
  AddStandard("W", 9, 1, 10);
  AddStandard("D", 2, 1, 20);
  Play(LIST_PAYEES, {kIns, [&] { EXPECT_EQ(cb().PAY.PAYEE_NO.Long(), 10); }, "Payee Z", kCtrlEnter, kEsc});
  cb().PAY.PAYEE = "Payee Z";
  engine().GET(cb().PAY_FILE, cb().PAY_PAYEE_KEY);
  ASSERT_EQ(engine().ERRORCODE(), 0);
  EXPECT_EQ(cb().PAY.PAYEE_NO.Long(), 10);
}

TEST_F(ListTest, DeletingTheLastRecordRefillsTheLastPage) {
  AddPayees(13);
  Play(LIST_PAYEES, {kCtrlPgDn, kDel, kEnter,
                     [&] {
                       // Twelve are left: the page shows them all, from the first.
                       EXPECT_TRUE(ScreenShows(display, PayeeWindow("", Lettered('A', 'L'))));
                       EXPECT_EQ(PayeeBar(), 12);
                     },
                     kDel, kEnter,
                     [&] {
                       EXPECT_EQ(display.Text(17, 7, 7), "       ");
                       EXPECT_EQ(PayeeBar(), 11);  // still on a payee
                     },
                     kEsc});
}

TEST_F(ListTest, DeletingTheOnlyRecordOpensTheFormForANewOne) {
  AddPayee(7, "Acme Hardware");
  Play(LIST_PAYEES, {kDel, kEnter,
                     [&] {
                       // The list is empty: the form for a new payee, numbered 1 again.
                       EXPECT_EQ(engine().RECORDS(cb().PAY_FILE), 0);
                       EXPECT_EQ(cb().ACTION.Long(), 1);
                       EXPECT_EQ(cb().PAY.PAYEE_NO.Long(), 1);
                     },
                     kEsc});  // cancelled: the list ends
  EXPECT_EQ(engine().RECORDS(cb().PAY_FILE), 0);
}

TEST_F(ListTest, ACancelledAddPutsTheBarBackWhereItWas) {
  AddPayees(5);
  Play(LIST_PAYEES, {kDown, kDown, kIns, kEsc, [&] {
                       EXPECT_TRUE(ScreenShows(display, PayeeWindow("", Lettered('A', 'E'))));
                       EXPECT_EQ(PayeeBar(), 3);
                     },
                     // The Esc that closed the form leaves the list open.
                     kEnter, kEsc, [&] { EXPECT_EQ(PayeeBar(), 3); }, kEsc});
}

TEST_F(ListTest, ChangedStandardTransactionKeepsTheBarOnItAmongEqualKeys) {
  AddPayee(1, "Acme Hardware");
  AddAccount(1, "Groceries");
  for (double amount : {10.0, 20.0, 30.0}) AddStandard("W", 1, 1, amount);
  auto bar_row = [&] {
    for (int r = 1; r <= 10; ++r)
      if (Attr(5 + r, 4) == 0xF3 || Attr(5 + r, 4) == 0x73) return r;
    return 0;
  };
  Play(LIST_STDT, {kDown, kEnter, kCtrlEnter,  // saved unchanged
                   [&] { EXPECT_EQ(bar_row(), 2) << display.Dump(); },
                   kIns, 'W', kEnter, "Acme Hardware", kEnter, "Groceries", kEnter, "40", kCtrlEnter,
                   [&] {
                     EXPECT_EQ(display.Text(9, 60, 8), "   40.00") << display.Dump();
                     EXPECT_EQ(bar_row(), 4);  // the new one is the last of the W entries
                   },
                   kEsc});
}

}  // namespace
}  // namespace bramble
