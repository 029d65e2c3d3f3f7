// Check printing on its own: the TRA buffer as the register leaves it, the
// printer's jobs compared with the hand-written files of app/tests/printed.

#include "app/print_checks.h"

#include "app/tests/report_fixture.h"
#include "data/date_time.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

class PrintChecksTest : public ReportTest {
 protected:
  PrintChecksTest() {
    const int32_t jan5 = DayNumber(1991, 1, 5), dec31 = DayNumber(2026, 12, 31);
    Add({"1001", jan5, "W", "1001", "N", 3, 1234.56, 3, "Check-up and tests"});
    Add({"1001", jan5, "W", "1001", "Y", 1, 99.00, 1, "cancelled: another key"});
    Add({"1001", jan5 + 1, "W", "1001", "N", 1, 98.00, 1, "another day"});
    Add({"2002", jan5, "W", "1001", "N", 1, 97.00, 1, "another account"});
    Add({"1001", jan5, "W", "1001", "N", 4, 0.50, 1, "Books"});
    Add({"1001", dec31, "W", "1002", "N", 1, 15000.00, 1});
    Add({"1001", dec31, "W", "1003", "N", 9, 0, 1, "Nobody"});
  }
  // The register's highlighted transaction: read by its record number.
  void Highlight(int32_t record) {
    engine().GET(cb().TRA_FILE, record);
    ASSERT_EQ(engine().ERRORCODE(), 0);
  }
};

TEST_F(PrintChecksTest, EveryTransactionOfTheKeyPrintsItsOwnForm) {
  struct Case {
    int32_t record;
    const char* printed;
  } const cases[] = {
      {1, "checks_two.prn"},  // with record 5: same account, cancel flag, date and number
      {5, "checks_two.prn"},  // the other of the two: the same run, from the first in key order
      {6, "checks_no_address.prn"},
      {7, "checks_unknown_payee.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    printer.jobs.clear();
    Highlight(c.record);
    Run(PRINT_CHECKS, {});
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_TRUE(PrintedAs(printer.jobs[0], c.printed));
  }
  EXPECT_FALSE(printer.job_open());
}

TEST_F(PrintChecksTest, CtrlEscStopsAfterTheCheckBeingPrintedOtherKeysAreDropped) {
  Highlight(1);
  keys.Push({'x', kEsc});
  Run(PRINT_CHECKS, {});
  ASSERT_EQ(printer.jobs.size(), 1u);
  EXPECT_TRUE(PrintedAs(printer.jobs[0], "checks_two.prn"));

  printer.jobs.clear();
  Highlight(1);
  keys.Push(kCtrlEsc);
  Run(PRINT_CHECKS, {});
  ASSERT_EQ(printer.jobs.size(), 1u);  // handed over at once, not left for the next report
  EXPECT_TRUE(PrintedAs(printer.jobs[0], "checks_stopped.prn"));
  EXPECT_FALSE(printer.job_open());
}

}  // namespace
}  // namespace bramble
