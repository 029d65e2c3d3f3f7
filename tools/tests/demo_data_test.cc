/*
 * Fills an empty engine with the demo data and recomputes from the transactions what the bank
 * accounts store. One pass over the transactions collects a sum and the highest check number for
 * each account; a second pass over the accounts compares them with the stored balance and next
 * check number.
 */
#include "tools/demo_data.h"

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "app/checkbook.h"
#include "fileengine/tests/engine_fixture.h"
#include "tools/db_check.h"

namespace bramble {
namespace {

using DemoDataTest = EngineTest;

TEST_F(DemoDataTest, BalancesAgreeWithTheTransactions) {
  std::ostringstream out;
  ASSERT_EQ(MakeDemoData(engine, "", out), 0) << out.str();
  std::ostringstream check;
  EXPECT_EQ(CheckDirectory(fs, "/data", check), 0) << check.str();

  Checkbook cb(engine);
  EXPECT_EQ(engine.RECORDS(cb.SYS_FILE), 2);
  EXPECT_EQ(engine.RECORDS(cb.PAY_FILE), 12);
  EXPECT_EQ(engine.RECORDS(cb.ACN_FILE), 12);
  EXPECT_GE(engine.RECORDS(cb.STD_FILE), 3);
  EXPECT_GE(engine.RECORDS(cb.TRA_FILE), 40);

  std::map<std::string, double> sums;
  std::map<std::string, int> last_check;
  engine.SET(cb.TRA_DATE_KEY);
  // NEXT reports the end through ERRORCODE, which is why the loop reads once before its first
  // test.
  for (engine.NEXT(cb.TRA_FILE); engine.ERRORCODE() == 0; engine.NEXT(cb.TRA_FILE)) {
    std::string account = cb.TRA.ACCOUNT_NO.Text();
    double amount = cb.TRA.AMOUNT.Real();
    sums[account] += cb.TRA.DEP_WITH.Text() == "D" ? amount : -amount;
    int check_no = cb.TRA.CHECK_NO.Long();
    // Only check numbers with a positive numeric value count towards the highest one.
    if (check_no > 0) last_check[account] = std::max(last_check[account], check_no);
    EXPECT_GT(amount, 0);
  }
  engine.SET(cb.SYS_FILE);
  for (engine.NEXT(cb.SYS_FILE); engine.ERRORCODE() == 0; engine.NEXT(cb.SYS_FILE)) {
    std::string account = cb.SYS.ACCOUNT_NO.Text();
    EXPECT_NEAR(cb.SYS.BALANCE.Real(), sums[account], 0.001) << account;
    // An account without numbered checks gets 0 from the map, so its next number must be 1.
    EXPECT_EQ(cb.SYS.NEXT_CHK_NO.Long(), last_check[account] + 1) << account;
  }
  // Payee 1 is the one deposits are booked to.
  cb.PAY.PAYEE = "DEPOSIT";
  engine.GET(cb.PAY_FILE, cb.PAY_PAYEE_KEY);
  EXPECT_EQ(cb.PAY.PAYEE_NO.Long(), 1);

  EXPECT_EQ(MakeDemoData(engine, "", out), 1);  // never over existing data
}

}  // namespace
}  // namespace bramble
