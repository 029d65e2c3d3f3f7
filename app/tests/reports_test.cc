// The four transaction reports on the fakes: their selection windows, the
// byte streams they write (compared with the hand-written files of
// app/tests/printed), the progress window, the screen output, the keys
// that pause and abort a report, and a printer that fails.

#include "app/reports.h"

#include <cerrno>

#include "app/menus.h"
#include "app/tests/report_fixture.h"
#include "data/date_time.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

using testing_support::ColoursShow;
using testing_support::ScreenShows;

int32_t Jan(int day) { return DayNumber(2026, 1, day); }
int32_t Feb(int day) { return DayNumber(2026, 2, day); }

class ReportsTest : public ReportTest {
 protected:
  ReportsTest() {
    // Added out of date order: the reports read them by date.
    Add({"1001", Jan(7), "W", "1002", "N", 1, 112.46, 1});
    Add({"1001", Jan(2), "D", "DEP", "N", 1, 1500.00, 1});
    Add({"2002", Jan(3), "W", "501", "N", 3, 250.00, 3});
    Add({"1001", Jan(5), "W", "1001", "Y", 2, 84.37, 2});
    Add({"1001", Jan(12), "W", "1003", "N", 9, 41.75, 3});   // payee 9 is not on file
    Add({"1001", Jan(15), "X", "1004", "N", 3, 65.00, 8});   // neither D nor W; account 8 not on file
    Add({"2002", Jan(20), "D", "DEP", "N", 1, 99.99, 1});
    Add({"1001", Feb(1), "W", "1005", "N", 1, 97.12, 1});
    Add({"1001", Feb(3), "D", "DEP", "N", 2, 20.00, 2});
  }

  // As the report menu calls a report: the four buffers blank, the
  // window opening at the top left; no report file from an earlier run
  // (the device choice would ask to replace it).
  void Report(void (*report)(Program&), std::vector<Stroke> script) {
    if (fs.HasFile("REPORT.TXT")) {
      ASSERT_EQ(fs.Delete("REPORT.TXT"), 0);
    }
    for (DataFile* f : {&cb().SYS_FILE, &cb().TRA_FILE, &cb().PAY_FILE, &cb().ACN_FILE}) engine().CLEAR(*f);
    FreshScreen();
    Run(report, std::move(script));
  }
  // The keys of SELDEV that name a file.
  static std::vector<Stroke> ToFile(const char* name) { return {'F', kEnter, name, kEnter}; }
  static std::vector<Stroke> Join(std::vector<std::vector<Stroke>> parts) {
    std::vector<Stroke> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
};

TEST_F(ReportsTest, EachReportWritesItsLinesTotalAndFooter) {
  struct Case {
    void (*report)(Program&);
    std::vector<Stroke> selection;
    const char* printed;
  };
  const std::vector<Case> cases = {
      {RPT_TRANS, {"1001", kEnter}, "rpt_trans.prn"},
      {RPT_TRA_PAY, {"1001", kEnter, "acme grocery", kEnter, "1/1/26", kEnter, "1/31/26", kEnter}, "rpt_tra_pay.prn"},
      {RPT_TRA_ACN, {"1001", kEnter, "utilities", kEnter, "1/1/26", kEnter, "2/28/26", kEnter}, "rpt_tra_acn.prn"},
      {RPT_TRA_DATE, {"1001", kEnter, "1/5/26", kEnter, "1/15/26", kEnter}, "rpt_tra_date.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    cb().BEGIN_DATE = 0;
    cb().END_DATE = 0;
    Report(c.report, Join({c.selection, ToFile("report.txt"), {'x' /* Ready to Print */, 'x' /* the end */}}));
    EXPECT_TRUE(PrintedAs(File("REPORT.TXT"), c.printed));
    EXPECT_EQ(cb().TRA.ACCOUNT_NO.Text(), std::string(10, ' '));  // the buffer is blank again
  }
  EXPECT_TRUE(printer.jobs.empty());
  EXPECT_FALSE(program->open_files.Contains("/data/REPORT.TXT"));
}

TEST_F(ReportsTest, OnThePrinterOneJobHoldsTheReport) {
  Report(RPT_TRANS, {"1001", kEnter, kEnter /* Printer */, 'x', 'x'});
  ASSERT_EQ(printer.jobs.size(), 1u);
  // The carriage returns written ahead of the report lead its job.
  EXPECT_EQ(printer.jobs[0].substr(0, 2), "\r\r");
  EXPECT_TRUE(PrintedAs(printer.jobs[0].substr(2), "rpt_trans.prn"));
}

TEST_F(ReportsTest, AFileNameWithPlusAddsToTheFileOneWithStarHasNoLastFooter) {
  const std::string report = Printed("rpt_trans.prn");
  // '+': the carriage returns written ahead, then the report, after what
  // the file held.
  Report(RPT_TRANS, Join({{"1001", kEnter}, {'F', kEnter, "+kept.txt", kEnter}, {'x', 'x'}}));
  EXPECT_EQ(File("KEPT.TXT"), "\r\r" + report);
  SetFile("KEPT.TXT", "earlier\n");
  Report(RPT_TRANS, Join({{"1001", kEnter}, {'F', kEnter, "+kept.txt", kEnter}, {'x', 'x'}}));
  EXPECT_EQ(File("KEPT.TXT"), "earlier\n\r\r" + report);
  // '*': the page is neither filled nor ended (the 42 feeds and the
  // footer of the last page are not written).
  Report(RPT_TRANS, Join({{"1001", kEnter}, {'F', kEnter, "*report.txt", kEnter}, {'x', 'x'}}));
  const std::string footer = "\r" + std::string(42, '\n') + "\n\r\f\r\r";
  ASSERT_EQ(report.substr(report.size() - footer.size()), footer);
  EXPECT_EQ(File("REPORT.TXT"), report.substr(0, report.size() - footer.size()));
}

TEST_F(ReportsTest, AFileThatCannotBeWrittenAfterAllIsToldNotPrintedElsewhere) {
  // Between the device choice and the printing the file became read-only.
  Report(RPT_TRANS, Join({{"1001", kEnter}, ToFile("report.txt"),
                          {[&] {
                             SetFile("REPORT.TXT", "kept");
                             fs.SetReadOnly("REPORT.TXT", true);
                           },
                           'x',
                           [&] {
                             EXPECT_TRUE(Shows("The report cannot be written:"));
                             EXPECT_TRUE(Shows("ACCESS DENIED")) << testing_support::ScreenDump(display);
                           },
                           'x'}}));
  EXPECT_EQ(File("REPORT.TXT"), "kept");
  EXPECT_TRUE(printer.jobs.empty());
  EXPECT_EQ(printer.job, "");
}

TEST_F(ReportsTest, TheProgressWindowCountsTheRecords) {
  Report(RPT_TRANS, Join({{"1001", kEnter}, ToFile("report.txt"),
                          {'x', [&] {
                             EXPECT_TRUE(ScreenShows(display, {
                                 "", "", "", "", "", "", "", "",
                                 "                    ╔══════════════════════════════════════╗",
                                 "                    ║        Printing in Progress...       ║",
                                 "                    ╠══════════════════════════════════════╣",
                                 "                    ║   Total Records on File :        9   ║",
                                 "                    ║   Total Records Reviewed:        8   ║",
                                 "                    ║   Total Records Printed :        7   ║",
                                 "                    ║                                      ║",
                                 "                    ║        <ESC> to Abort Report.        ║",
                                 "                    ╚══════════════════════════════════════╝",
                                 "", "", "", "", "", "", "",
                                 "                           Press any key to continue."}));
                             std::vector<std::string> colours(25);
                             colours[9] = "                    .bbbbbbbbyyyyyyyyyyyyyyyyyyyyyyybbbbbbbb";
                             colours[11] = "                    .bbbcccccccccccccccccccccccbbbbbbbbbbbbb";
                             colours[24] = std::string(80, 'w');
                             EXPECT_TRUE(ColoursShow(display, colours,
                                                     {{'b', 0x1F}, {'y', 0x1E}, {'c', 0x1B}, {'w', 0x70}}));
                           },
                           'x'}}));
}

TEST_F(ReportsTest, OnTheScreenTheReportScrollsAndTheCallersScreenComesBack) {
  Report(RPT_TRANS, {"1001", kEnter, 's', kEnter, 'x',
                     [&] {
                       EXPECT_TRUE(ScreenShows(display, {
                           "                              Transaction Report",
                           "            Account No:  1001           Bank:  First National",
                           "                                  12/23/26",
                           "",
                           "Date      Chk #  Payee                           Amount     Cn  Account",
                           "--------  -----  ------------------------------  ---------  --  ---------------",
                           "",
                           " 1/02/26  DEP    Acme Grocery                      1500.00  N   Food",
                           " 1/05/26  1001   City Power & Light                 -84.37  Y   Utilities",
                           " 1/07/26  1002   Acme Grocery                      -112.46  N   Food",
                           " 1/12/26  1003                                      -41.75  N   Medical",
                           " 1/15/26  1004   Dr. Helen Ortiz                    -65.00  N",
                           " 2/01/26  1005   Acme Grocery                       -97.12  N   Food",
                           " 2/03/26  DEP    City Power & Light                  20.00  N   Utilities",
                           "",
                           "                                         Total:    1119.30",
                           "", "", "", "", "", "", "", "",
                           "                           Press any key to continue."}));
                       std::vector<std::string> colours(25, std::string(80, 'k'));
                       colours[24] = std::string(80, 'w');
                       EXPECT_TRUE(ColoursShow(display, colours, {{'k', 0x0F}, {'w', 0x70}}));
                       EXPECT_FALSE(video.cursor_visible());
                     },
                     'x'});
  program->display.Refresh();
  EXPECT_TRUE(ScreenShows(display, std::vector<std::string>(25))) << "the blank screen under the report is back";
  EXPECT_TRUE(printer.jobs.empty());
}

TEST_F(ReportsTest, AKeyPausesTheReportAndEscAbortsIt) {
  // Any key: "Press any key to continue." until a further key, then the
  // report goes on to its end.
  Report(RPT_TRANS, Join({{"1001", kEnter}, ToFile("report.txt"),
                          {'x', Ahead{{'p'}},
                           [&] {
                             EXPECT_EQ(Bytes(25, 28, 26), "Press any key to continue.");
                             EXPECT_EQ(Bytes(14, 50, 7), "      1");  // one line printed so far
                           },
                           'x', [&] { EXPECT_EQ(Bytes(14, 50, 7), "      7"); }, 'x'}}));
  EXPECT_TRUE(PrintedAs(File("REPORT.TXT"), "rpt_trans.prn"));

  // Esc or Ctrl+Esc: "Aborted; press any key." centred in the bottom
  // line's field; no total, but the page ends with its form feed.
  for (Keycode abort : {kEsc, kCtrlEsc}) {
    SCOPED_TRACE(abort);
    Report(RPT_TRANS, Join({{"1001", kEnter}, ToFile("report.txt"),
                            {'x', Ahead{{abort}},
                             [&] { EXPECT_EQ(Bytes(25, 28, 26), "  Aborted; press any key. "); }, 'x'}}));
    EXPECT_TRUE(PrintedAs(File("REPORT.TXT"), "rpt_trans_aborted.prn"));
    EXPECT_FALSE(Shows("Printing in Progress..."));
  }
}

TEST_F(ReportsTest, EscAtReadyToPrintPrintsNothingEscInTheSelectionDoesNotCancel) {
  Report(RPT_TRANS, Join({{"1001", kEnter}, ToFile("report.txt"),
                          {[&] {
                             EXPECT_EQ(Bytes(11, 33, 17), "Ready to Print...");
                             EXPECT_EQ(Bytes(13, 31, 21), "Press <ESC> to Abort,");
                             EXPECT_EQ(Bytes(14, 30, 23), "or any key to continue.");
                           },
                           kEsc}}));
  EXPECT_FALSE(fs.HasFile("REPORT.TXT"));

  // Esc in the selection window: the report runs on the blank account
  // (the first transaction of 1001 is reviewed and ends it).
  Report(RPT_TRANS, Join({{kEsc}, ToFile("report.txt"),
                          {'x', [&] { EXPECT_EQ(Bytes(13, 50, 7), "      1"); }, 'x'}}));
  const std::string text = File("REPORT.TXT");
  EXPECT_NE(text.find("Account No:             "), std::string::npos);
  EXPECT_NE(text.find("Total:       0.00"), std::string::npos);
}

TEST_F(ReportsTest, AnAccountWithoutTransactionsAndFiftyTwoLines) {
  AddBank("3003", "Savings Club", 3);
  AddBank("4004", "Paging Trust", 4);
  for (int n = 1; n <= 52; ++n) Add({"4004", Jan(1) + n - 1, "W", std::to_string(1000 + n), "N", 1, n * 1.0, 1});
  // 3003 comes before 4004's transactions: the first of them is reviewed.
  Report(RPT_TRANS, Join({{"3003", kEnter}, ToFile("report.txt"),
                          {'x', [&] { EXPECT_EQ(Bytes(13, 50, 7), "      1"); }, 'x'}}));
  EXPECT_TRUE(PrintedAs(File("REPORT.TXT"), "rpt_trans_empty.prn"));
  Report(RPT_TRANS, Join({{"4004", kEnter}, ToFile("report.txt"), {'x', 'x'}}));
  EXPECT_TRUE(PrintedAs(File("REPORT.TXT"), "rpt_trans_52.prn"));
  // The last account in key order: nothing is reviewed.
  AddBank("5005", "Last Bank", 5);
  Report(RPT_TRANS, Join({{"5005", kEnter}, ToFile("report.txt"),
                          {'x', [&] { EXPECT_EQ(Bytes(13, 50, 7), "      0"); }, 'x'}}));
}

TEST_F(ReportsTest, TheTotalIsTheSumOfItsLinesPastWhatTheAmountPictureHolds) {
  // 60,000 + 50,000 is more than the nine places show: a total kept in
  // its picture would read back as 0 and print -30,000.00.
  AddBank("3003", "Savings Club", 3);
  Add({"3003", Jan(1), "D", "DEP", "N", 1, 60000.00, 1});
  Add({"3003", Jan(2), "D", "DEP", "N", 1, 50000.00, 1});
  Add({"3003", Jan(3), "W", "2001", "N", 1, 30000.00, 1});
  Add({"3003", Jan(4), "W", "2002", "N", 1, 0.10, 1});
  Add({"3003", Jan(5), "W", "2003", "N", 1, 0.20, 1});
  Report(RPT_TRANS, Join({{"3003", kEnter}, ToFile("report.txt"), {'x', 'x'}}));
  EXPECT_NE(File("REPORT.TXT").find("Total:   79999.70"), std::string::npos) << Notation(File("REPORT.TXT"));
}

TEST_F(ReportsTest, FiltersOfTheSelections) {
  struct Case {
    const char* what;
    void (*report)(Program&);
    std::vector<Stroke> selection;
    int printed;
  };
  const std::vector<Case> cases = {
      {"a payee report whose beginning is after its end", RPT_TRA_PAY,
       {"1001", kEnter, "Acme Grocery", kEnter, "2/1/26", kEnter, "1/1/26", kEnter}, 0},
      {"the days of the range are included", RPT_TRA_DATE, {"1001", kEnter, "1/2/26", kEnter, "2/3/26", kEnter}, 7},
      {"another bank account's payee lines are not printed", RPT_TRA_PAY,
       {"2002", kEnter, "Dr. Helen Ortiz", kEnter, "1/1/26", kEnter, "12/31/26", kEnter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cb().BEGIN_DATE = 0;
    cb().END_DATE = 0;
    Report(c.report, Join({c.selection, ToFile("report.txt"),
                           {'x', [&] { EXPECT_EQ(Bytes(14, 50, 7), "      " + std::to_string(c.printed)); }, 'x'}}));
  }
}

TEST_F(ReportsTest, SelectionWindowsAndTheirLookups) {
  // SEL_PAYEE: a zero date is asked again with a beep; a payee not on
  // file opens the payee list; a delete check there reads transactions,
  // and the account number typed stays.
  Report(RPT_TRA_PAY,
         Join({{[&] {
                  EXPECT_TRUE(ScreenShows(display, {
                      "╔════════════════════════════════════════════╗",
                      "║             Transactions Report            ║",
                      "╠════════════════════════════════════════════╣",
                      "║                                            ║",
                      "║   Account Number:                          ║",
                      "║                                            ║",
                      "║   Payee:                                   ║",
                      "║                                            ║",
                      "║   Beginning Date:    /  /                  ║",
                      "║                                            ║",
                      "║      Ending Date:    /  /                  ║",
                      "║                                            ║",
                      "╚════════════════════════════════════════════╝",
                      "", "", "", "", "", "", "", "", "", "", "", ""}));
                },
                "2002", kEnter, "Zz", kEnter, [&] { EXPECT_TRUE(Shows("Payees")); },
                kDel /* the bar on the last payee, Dr. Helen Ortiz: in use by account 1001 */,
                [&] { EXPECT_TRUE(Shows("Cannot DELETE; Record in Use")); }, kEsc, kEnter,
                [&] {
                  EXPECT_EQ(cb().SEL_PAYEE_NO.Long(), 3);
                  EXPECT_EQ(CLIP(cb().TRA.ACCOUNT_NO.Text()), "2002");
                  bells = 0;
                },
                kEnter /* no date */, [&] { EXPECT_EQ(bells, 1); }, "1/1/26", kEnter, "12/31/26", kEnter},
               ToFile("report.txt"), {'x', 'x'}}));
  const std::string text = File("REPORT.TXT");
  EXPECT_NE(text.find("Account No:  2002"), std::string::npos);
  EXPECT_NE(text.find("Total:    -250.00"), std::string::npos) << Notation(text);

  // SEL_ACCNT: an account number not on file opens the bank accounts; Esc
  // there leaves the cursor on the number; Ctrl+Enter completes the rest.
  Report(RPT_TRA_ACN,
         Join({{"9999", kEnter, [&] { EXPECT_TRUE(Shows("Bank Accounts")); }, kEsc,
                [&] {
                  EXPECT_FALSE(Shows("Bank Accounts"));
                  EXPECT_EQ(CurrentField(), 2);
                },
                kCtrlHome, "2002", kEnter, "food", kEnter, "1/1/26", kEnter, "12/31/26", kCtrlEnter},
               ToFile("report.txt"), {'x', 'x'}}));
  EXPECT_EQ(cb().SEL_ACCNT_NO.Long(), 1);
  EXPECT_NE(File("REPORT.TXT").find("Total:      99.99"), std::string::npos);
}

TEST_F(ReportsTest, APrinterThatFailsAsksRetryIgnoreOrAbort) {
  struct Case {
    Keycode answer;
    size_t jobs;
    int dropped;
    bool ended;
  } const cases[] = {{'r', 1, 0, false}, {'i', 0, 1, false}, {'a', 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.answer));
    printer.jobs.clear();
    printer.dropped = 0;
    printer.FailWrites(1, ENOSPC);
    bool ended = false;
    try {
      Report(RPT_TRANS, {"1001", kEnter, kEnter, 'x', 'x',
                         [&] {
                           EXPECT_TRUE(Shows("Printer out of paper")) << testing_support::ScreenDump(display);
                           EXPECT_TRUE(Shows("(I)gnore"));
                         },
                         c.answer});
    } catch (const ProgramEnded& e) {
      EXPECT_EQ(e.code, 2);
      ended = true;
      program->fields.keys().key_supply = nullptr;
    }
    EXPECT_EQ(ended, c.ended);
    ASSERT_EQ(printer.jobs.size(), c.jobs);
    if (c.jobs == 1) {
      EXPECT_TRUE(PrintedAs(printer.jobs[0].substr(2), "rpt_trans.prn"));
    }
    EXPECT_EQ(printer.dropped, c.dropped);
  }
}

TEST_F(ReportsTest, TheReportMenuCallsTheFourReports) {
  struct Case {
    int downs;
    const char* shows;
  } const cases[] = {{0, "Transaction Report"},
                     {1, "Payee:"},
                     {2, "Transaction Account:"},
                     {3, "Beginning Date:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    std::vector<Stroke> script(static_cast<size_t>(c.downs), Stroke(kDown));
    script.insert(script.end(), {kEnter, [&] { EXPECT_TRUE(Shows(c.shows)) << testing_support::ScreenDump(display); },
                             kEsc, 's', kEnter, kEsc /* Ready to Print */,
                             [&] { EXPECT_TRUE(Shows("Report Transactions")); }, kEsc});
    FreshScreen();
    Run(RPT_MENU, script);
  }
}

}  // namespace
}  // namespace bramble
