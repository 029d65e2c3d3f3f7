// The deletion of old transactions as the user runs it: the window and its
// dialogue on the headless screen with scripted keys, the message of every
// phase in its order, the confirmation that alone starts the run, and the
// refusals.

#include "app/util_delete.h"

#include "app/menus.h"
#include "app/tests/purge_fixture.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

using testing_support::ColoursShow;
using testing_support::ScreenShows;

// The window at the top left of an empty screen, with what the message
// line, the account field and the date field show.
std::vector<std::string> DeleteWindow(const std::string& message, const std::string& account,
                                      const std::string& date) {
  std::string line = message;
  const size_t lead = (30 - line.size() + 1) / 2;
  line = std::string(lead, ' ') + line + std::string(30 - lead - line.size(), ' ');
  std::string acct = account;
  acct.resize(10, ' ');
  std::vector<std::string> lines = {
      "╔══════════════════════════════════════╗",
      "║           File Maintenance           ║",
      "╠══════════════════════════════════════╣",
      "║                                      ║",
      "║    " + line + "    ║",
      "║                                      ║",
      "║      Account Number:  " + acct + "     ║",
      "║                                      ║",
      "║         Last Date:  " + date + "         ║",
      "║                                      ║",
      "╚══════════════════════════════════════╝",
  };
  lines.resize(25);
  return lines;
}

class UtilDeleteTest : public PurgeTest {
 protected:
  // The run's phases show without a key wait: what reaches the terminal
  // is what the message line holds at each refresh, so the program gets a
  // display that notes it then (the window opens at the top left). The
  // scripted keys come without a refresh: a script notes the line at its
  // key waits with Note().
  struct MessageLine final : Display {
    explicit MessageLine(const HeadlessDisplay& d) : screen(d) {}
    void Refresh() override {
      const std::string text = Trimmed(screen.Text(5, 6, 30));
      if (shown.empty() || shown.back() != text) shown.push_back(text);
    }
    void Invalidate() override {}
    bool monochrome() const override { return false; }
    const HeadlessDisplay& screen;
    std::vector<std::string> shown;
  };
  struct HaltThrows final : ::bramble::HaltHandler {
    [[noreturn]] void Halt(int code, const std::string& context, const IoError&, const std::string&) override {
      throw TestHalt{code, context};
    }
  };

  Press Note() {
    return [this] { messages.Refresh(); };
  }

  UtilDeleteTest() : messages(display) {
    program.reset();
    program = std::make_unique<Program>(Devices{fs, clock, video, messages, keys, speaker}, RunOptions());
    program->errors.set_halt_handler(&halt);
    OpenFiles();
    FreshScreen();
  }

  // A checkbook with old transactions of 1001 up to 31 December 1990: a
  // deposit of 500.00 and checks of 120.25 (cancelled) and 79.75 (still
  // outstanding); a later check of 1001 and one of 2002 on the same dates.
  // Payee 3 and spending account 2 are named only by old transactions,
  // payee 4 only by a standard transaction.
  void Checkbook1990() {
    AddBank("1001", "First National", 1, 290);
    AddBank("2002", "City Savings", 2, -40);
    AddPayee(1, "Grocer");
    AddPayee(2, "Employer");
    AddPayee(3, "Old Friend");
    AddPayee(4, "Gym");
    AddAccount(1, "Food");
    AddAccount(2, "Gifts");
    AddStandard("W", 4, 1, 30);
    AddEntry("1001", kDec1, "D", 500.00, 2, 1);
    AddEntry("1001", kDec15, "W", 120.25, 1, 1);
    AddEntry("1001", kCutOff, "W", 79.75, 3, 2, "N");
    AddEntry("1001", kJan5, "W", 10.00, 1, 1);
    AddEntry("2002", kDec15, "W", 40.00, 2, 1);
  }

  const int32_t kDec1 = DayNumber(1990, 12, 1), kDec15 = DayNumber(1990, 12, 15), kCutOff = DayNumber(1990, 12, 31),
                kJan5 = DayNumber(1991, 1, 5);
  const std::vector<std::string> kMessages = {
      "Enter Bank Account Number",    "Enter Last Date to Delete",   "Enter to DELETE; Esc to Abort",
      "Deleting Old Transactions...", "Packing Transactions File...", "Deleting Inactive Payees...",
      "Packing Payees File...",       "Deleting Inactive Accounts...", "Packing Accounts File...",
  };
  MessageLine messages;
  HaltThrows halt;
};

TEST_F(UtilDeleteTest, CarriesTheOldAmountsForwardAsOneCancelledDeposit) {
  Checkbook1990();
  const std::vector<std::string> later_2002 = Register("2002");
  Play(UTIL_DELETE, {
                        [&] {
                          // The account field shows what the bank-account buffer holds.
                          EXPECT_TRUE(
                              ScreenShows(display, DeleteWindow("Enter Bank Account Number", "2002", "  /  /  ")));
                          std::vector<std::string> colours(25);
                          colours[6] = "wwwwwwwLLLLLLLLLLLLLLLw";
                          colours[8] = "wwwwwwwwwwLLLLLLLLLLw";
                          EXPECT_TRUE(ColoursShow(display, colours, {{'w', 0x4F}, {'L', 0x47}}));
                        },
                        Note(), "1001", kEnter, Note(), "123190", kEnter, Note(),
                        [&] {
                          EXPECT_TRUE(ScreenShows(display, DeleteWindow("Enter to DELETE; Esc to Abort", "1001",
                                                                        "12/31/90")));
                        },
                        kEnter,
                    });
  EXPECT_EQ(messages.shown, kMessages);
  EXPECT_EQ(cb().ACTION.Long(), 0);
  // The prior balance: 500.00 - 120.25 - 79.75, a cancelled deposit on the
  // cut-off date with the new payee "Deposit" and spending account "Prior
  // Balance", each one above the highest number.
  EXPECT_EQ(Register("1001"), (std::vector<std::string>{
                                  std::to_string(kCutOff) + " D DEP Y 5 300 3 Beginning Balance as of 12/31/90",
                                  std::to_string(kJan5) + " W 1003 Y 1 10 1 entry",
                              }));
  EXPECT_EQ(Register("2002"), later_2002);
  // Payees and spending accounts no transaction names are gone, also one
  // that only a standard transaction names.
  EXPECT_EQ(Payees(), (std::map<int32_t, std::string>{{1, "Grocer"}, {2, "Employer"}, {5, "Deposit"}}));
  EXPECT_EQ(Accounts(), (std::map<int32_t, std::string>{{1, "Food"}, {3, "Prior Balance"}}));
  // The balances stay; the files hold no deleted records.
  cb().SYS.ACCOUNT_NO = "1001";
  engine().GET(cb().SYS_FILE, cb().SYS_ACCOUNT_KEY);
  EXPECT_EQ(cb().SYS.BALANCE.Real(), 290);
  for (DataFile* f : {&cb().TRA_FILE, &cb().PAY_FILE, &cb().ACN_FILE}) EXPECT_EQ(f->header.deleted_count, 0u);
}

// Only Enter or Ctrl+Enter answering "Enter to DELETE; Esc to Abort"
// starts the run; Ctrl+Enter earlier checks the fields and brings the
// cursor there.
TEST_F(UtilDeleteTest, OnlyTheAnsweredConfirmationDeletes) {
  Checkbook1990();
  const size_t before = Register("1001").size();
  auto waiting = [&] {
    EXPECT_EQ(Register("1001").size(), before);
    EXPECT_TRUE(ScreenShows(display, DeleteWindow("Enter to DELETE; Esc to Abort", "1001", "12/31/90")));
  };
  struct Case {
    const char* name;
    std::vector<Press> keys;
    bool deletes;
    int beeps;
  };
  const Case cases[] = {
      {"Ctrl+Enter in the account field, then Enter", {"1001", kCtrlEnter, waiting, kEnter}, true, 0},
      {"Ctrl+Enter in the account field, then Ctrl+Enter", {"1001", kCtrlEnter, waiting, kCtrlEnter}, true, 0},
      {"Ctrl+Enter in the date field, then Enter", {"1001", kEnter, kCtrlEnter, waiting, kEnter}, true, 0},
      {"other keys at the confirmation", {"1001", kEnter, kEnter, 'y', kDown, waiting, kEnter}, true, 2},
      {"Esc at the confirmation, then Esc out", {"1001", kEnter, kEnter, waiting, kEsc, kEsc, kEsc}, false, 0},
      {"Ctrl+Esc at the confirmation", {"1001", kCtrlEnter, waiting, kCtrlEsc}, false, 0},
  };
  const Disk disk = DiskNow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(disk);
    cb().END_DATE = kCutOff;  // as a report's selection may leave it
    bells = 0;
    Play(UTIL_DELETE, c.keys);
    EXPECT_EQ(Register("1001").size(), c.deletes ? 2u : before);
    EXPECT_EQ(bells, c.beeps);
  }
}

TEST_F(UtilDeleteTest, EscAndCtrlEscLeaveWithoutDeleting) {
  Checkbook1990();
  const Disk disk = DiskNow();
  for (const std::vector<Press>& script : std::vector<std::vector<Press>>{
           {"1001", kEnter, "123190", kEnter, kEsc, kEsc, kEsc},
           {"1001", kEnter, "123190", kEnter, kCtrlEsc},
           {"1001", kCtrlEsc},
       }) {
    Restore(disk);
    Play(UTIL_DELETE, script);
    EXPECT_TRUE(DiskNow() == disk);
  }
}

// A date that is no date beeps and keeps the cursor in the date field; a
// prior balance beyond what an amount holds writes nothing and sends the
// cursor back to the date, where an earlier one can be typed.
TEST_F(UtilDeleteTest, RefusesANonDateAndAPriorBalanceThatDoesNotFit) {
  Checkbook1990();
  AddEntry("1001", DayNumber(1990, 11, 20), "D", 60000.00, 2, 1);
  AddEntry("1001", DayNumber(1990, 12, 20), "D", 50000.00, 2, 1);
  const Disk disk = DiskNow();
  Play(UTIL_DELETE, {
                        "1001", kEnter, kEnter,  // no date
                        [&] { EXPECT_EQ(bells, 1); }, "023090", kEnter,  // 30 February
                        Note(),
                        [&] {
                          EXPECT_EQ(bells, 2);
                          EXPECT_EQ(messages.shown.back(), "Enter Last Date to Delete");
                        },
                        kHome, "123190", kEnter, kEnter,  // 110,300.00
                        Note(),
                        [&] {
                          EXPECT_EQ(bells, 3);
                          EXPECT_EQ(messages.shown.back(), "PRIOR BALANCE TOO LARGE");
                          EXPECT_TRUE(DiskNow() == disk);
                        },
                        kHome, "113090", kEnter, kEnter,  // 60,000.00 up to 30 November
                    });
  EXPECT_EQ(Register("1001").size(), 6u);
  EXPECT_EQ(Register("1001").front(), std::to_string(DayNumber(1990, 11, 30)) +
                                          " D DEP Y 5 60000 3 Beginning Balance as of 11/30/90");
}

TEST_F(UtilDeleteTest, AnAccountNotOnFileIsChosenFromTheList) {
  Checkbook1990();
  Play(UTIL_DELETE, {
                        "9999", kEnter,
                        [&] { EXPECT_NE(display.Text(2), DeleteWindow("", "", "")[1]); },  // the list over it
                        kEsc,
                        [&] {
                          EXPECT_TRUE(ScreenShows(display, DeleteWindow("Enter Bank Account Number", "9999",
                                                                        "  /  /  ")));
                        },
                        kEnter, kDown, kEnter,  // the list again: the second account
                        [&] {
                          // The date field being edited shows its zeros.
                          EXPECT_TRUE(ScreenShows(display, DeleteWindow("Enter Last Date to Delete", "2002",
                                                                        "00/00/00")));
                        },
                        "123190", kEnter, kEnter,
                    });
  EXPECT_EQ(Register("2002"), (std::vector<std::string>{std::to_string(kCutOff) +
                                                        " D DEP Y 5 -40 3 Beginning Balance as of 12/31/90"}));
  EXPECT_EQ(Register("1001").size(), 4u);
}

// The bank account key ignores letter case, the transactions' account
// numbers are compared as stored: the field shows the account as stored
// once it is found, so that Ctrl+Enter, which reads the screen back, still
// names it.
TEST_F(UtilDeleteTest, AnAccountTypedInOtherLetterCaseIsTheStoredOne) {
  AddBank("Chk-A", "First National", 1, -25);
  AddPayee(1, "Grocer");
  AddAccount(1, "Food");
  AddEntry("Chk-A", kDec1, "W", 25.00, 1, 1);
  Play(UTIL_DELETE, {"chk-a", kEnter, "123190", kCtrlEnter, kEnter});
  EXPECT_EQ(Register("Chk-A"), (std::vector<std::string>{std::to_string(kCutOff) +
                                                         " D DEP Y 2 -25 2 Beginning Balance as of 12/31/90"}));
  EXPECT_EQ(Register("chk-a"), std::vector<std::string>{});
}

TEST_F(UtilDeleteTest, IsTheSecondItemOfTheUtilityMenu) {
  Checkbook1990();
  bool seen = false;
  Play(UTIL_MENU, {'D', kEnter, [&] {
                     for (int r = 1; r <= 25; ++r)
                       seen = seen || display.Text(r).find("File Maintenance") != std::string::npos;
                   },
                   kEsc, kEsc});
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace bramble
