// The deletion of old transactions as a run on the checkbook's files: the
// cases the run must get right, its refusals, a failure inside it, and
// its inactive records against the rule they follow.

#include "app/purge_run.h"

#include <random>
#include <set>

#include "app/talmore.h"
#include "app/tests/purge_fixture.h"

namespace bramble {
namespace {

class PurgeRunTest : public PurgeTest {
 protected:
  PurgeOutcome Purge(const std::string& account, int32_t cut_off, PurgeReport* report = nullptr) {
    return PurgeOldTransactions({engine(), cb().TRA_FILE, cb().PAY_FILE, cb().ACN_FILE, "ZEPHTEMP", &cb().STD_FILE},
                                account, cut_off, nullptr, report);
  }
  std::string Prior(int32_t date, int payee, const std::string& amount, int accnt, const char* as_of) {
    return std::to_string(date) + " D DEP Y " + std::to_string(payee) + " " + amount + " " + std::to_string(accnt) +
           " Beginning Balance as of " + as_of;
  }
};

TEST_F(PurgeRunTest, NothingOldStillAddsAZeroPriorBalanceAndRunsEveryPass) {
  AddBank("1001", "First National", 1);
  AddPayee(7, "Grocer");
  AddPayee(8, "Gym");  // only a standard transaction names it
  AddAccount(3, "Food");
  AddStandard("W", 8, 3, 25);
  AddEntry("1001", Day(1991, 2, 1), "W", 12.50, 7, 3);
  AddEntry("1001", Day(1991, 2, 2), "W", 99.00, 7, 3);
  engine().GET(cb().TRA_FILE, 2);
  engine().DELETE(cb().TRA_FILE);  // a deleted slot for the pack
  PurgeReport report;
  ASSERT_EQ(Purge("1001", Day(1990, 12, 31), &report), PurgeOutcome::kDone);
  EXPECT_EQ(report.deleted, 0);
  EXPECT_EQ(Register("1001"), (std::vector<std::string>{Prior(Day(1990, 12, 31), 9, "0", 4, "12/31/90"),
                                                        std::to_string(Day(1991, 2, 1)) + " W 1001 Y 7 12.5 3 entry"}));
  EXPECT_EQ(Payees(), (std::map<int32_t, std::string>{{7, "Grocer"}, {9, "Deposit"}}));
  EXPECT_EQ(Accounts(), (std::map<int32_t, std::string>{{3, "Food"}, {4, "Prior Balance"}}));
  EXPECT_EQ(cb().TRA_FILE.header.deleted_count, 0u);
  EXPECT_EQ(cb().TRA_FILE.header.record_count, 2u);
}

TEST_F(PurgeRunTest, ASecondRunWithTheSameDateCarriesTheSameTotalWithTheSameNames) {
  AddBank("1001", "First National", 1);
  AddPayee(1, "DEPOSIT");  // names compare without regard to letter case
  AddAccount(1, "Food");
  AddEntry("1001", Day(1990, 6, 1), "D", 1000.00, 1, 1);
  AddEntry("1001", Day(1990, 6, 2), "W", 1234.56, 1, 1, "N");  // outstanding: deleted all the same
  AddEntry("1001", Day(1991, 1, 2), "W", 5.00, 1, 1);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    PurgeReport report;
    ASSERT_EQ(Purge("1001", Day(1990, 12, 31), &report), PurgeOutcome::kDone);
    EXPECT_EQ(report.deleted, run == 1 ? 2 : 1);  // the second deletes the first's prior balance
    EXPECT_EQ(report.prior_cents, -23456);
    EXPECT_FALSE(report.payee_added);
    EXPECT_EQ(report.account_added, run == 1);
    EXPECT_EQ(Register("1001"), (std::vector<std::string>{Prior(Day(1990, 12, 31), 1, "-234.56", 2, "12/31/90"),
                                                          std::to_string(Day(1991, 1, 2)) + " W 1002 Y 1 5 1 entry"}));
    EXPECT_EQ(Payees(), (std::map<int32_t, std::string>{{1, "DEPOSIT"}}));
    EXPECT_EQ(Accounts(), (std::map<int32_t, std::string>{{1, "Food"}, {2, "Prior Balance"}}));
  }
}

// A standard transaction that still names a payee and a spending account
// deleted earlier: "Deposit" and "Prior Balance" are numbered above them,
// so that the standard transaction does not come to name the new ones.
TEST_F(PurgeRunTest, NewRecordsAreNumberedAboveWhatStandardTransactionsName) {
  AddBank("1001", "First National", 1);
  AddPayee(7, "Grocer");
  AddAccount(3, "Food");
  AddStandard("W", 12, 9, 25);  // payee 12 and spending account 9 were deleted
  AddEntry("1001", Day(1990, 3, 4), "W", 20.00, 7, 3);
  ASSERT_EQ(Purge("1001", Day(1990, 3, 4)), PurgeOutcome::kDone);
  EXPECT_EQ(Payees(), (std::map<int32_t, std::string>{{13, "Deposit"}}));
  EXPECT_EQ(Accounts(), (std::map<int32_t, std::string>{{10, "Prior Balance"}}));
}

TEST_F(PurgeRunTest, EmptyFilesNumberTheNewPayeeAndSpendingAccountOne) {
  AddBank("1001", "First National", 1);
  AddEntry("1001", Day(1990, 3, 4), "D", 20.00, 5, 6);
  ASSERT_EQ(Purge("1001", Day(1990, 3, 4)), PurgeOutcome::kDone);
  EXPECT_EQ(Register("1001"), (std::vector<std::string>{Prior(Day(1990, 3, 4), 1, "20", 1, " 3/04/90")}));
  EXPECT_EQ(Payees(), (std::map<int32_t, std::string>{{1, "Deposit"}}));
  EXPECT_EQ(Accounts(), (std::map<int32_t, std::string>{{1, "Prior Balance"}}));
}

// A cut-off that is no date, and a prior balance beyond what TRA:AMOUNT
// holds either way, are refused before anything is written; 99,999.99
// itself fits.
TEST_F(PurgeRunTest, RefusesWithoutWritingAnything) {
  AddBank("1001", "First National", 1);
  AddPayee(1, "Employer");
  AddAccount(1, "Salary");
  for (int i = 0; i < 9; ++i) AddEntry("1001", Day(1990, 1, 10 + i), "D", 10000.00, 1, 1);
  AddEntry("1001", Day(1990, 2, 1), "D", 9999.99, 1, 1);   // 99,999.99 up to 1 February
  AddEntry("1001", Day(1990, 2, 2), "D", 0.01, 1, 1);      // 100,000.00 up to 2 February
  AddEntry("2002", Day(1990, 1, 10), "W", 60000.00, 1, 1);
  AddEntry("2002", Day(1990, 1, 11), "W", 40000.00, 1, 1);  // -100,000.00
  const Disk disk = DiskNow();
  struct Case {
    const char* account;
    int32_t cut_off;
    PurgeOutcome outcome;
  } const cases[] = {
      {"1001", 0, PurgeOutcome::kNotADate},
      {"1001", -1, PurgeOutcome::kNotADate},
      {"1001", kLastDay + 1, PurgeOutcome::kNotADate},
      {"1001", Day(1990, 2, 2), PurgeOutcome::kPriorBalanceTooLarge},
      {"2002", Day(1990, 1, 31), PurgeOutcome::kPriorBalanceTooLarge},
      {"1001", Day(1990, 2, 1), PurgeOutcome::kDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account) + " up to day " + std::to_string(c.cut_off));
    PurgeReport report;
    EXPECT_EQ(Purge(c.account, c.cut_off, &report), c.outcome);
    if (c.outcome != PurgeOutcome::kDone) {
      EXPECT_TRUE(DiskNow() == disk);
      continue;
    }
    EXPECT_EQ(report.prior_cents, 9999999);
    EXPECT_EQ(Register("1001").front(), Prior(Day(1990, 2, 1), 2, "99999.99", 2, " 2/01/90"));
  }
}

// A write that fails inside the logged update halts the program at once:
// nothing more is written, no amount is carried for what was not deleted,
// the journal stays, and the next start puts every file back as it was.
// (The DELETEs and ADDs of the run fail no other way on sound files: a
// payee or spending account is added under a number above every one in
// use, and the transaction file's keys allow repeated values.)
TEST_F(PurgeRunTest, AFailedWriteHaltsAndTheNextStartUndoesTheRun) {
  AddBank("1001", "First National", 1);
  AddPayee(1, "Grocer");
  AddAccount(1, "Food");
  for (int i = 1; i <= 40; ++i) AddEntry("1001", Day(1990, 5, i % 28 + 1), "W", 10.00, 1, 1);
  AddEntry("1001", Day(1991, 5, 2), "W", 10.00, 1, 1);
  engine().CloseAll();
  const Disk disk = DiskNow();
  for (int n : {1, 4, 9}) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    Restore(disk);
    fs.FailNthWrite(n);
    try {
      Purge("1001", Day(1990, 12, 31));
      ADD_FAILURE() << "the run went on";
    } catch (const TestHalt& h) {
      EXPECT_NE(h.code, 0);
    }
    fs.ClearFaults();
    engine().CloseAfterHalt();
    EXPECT_TRUE(fs.HasFile("ZEPHTEMP"));
    Start();  // the next start: no keys, so its main menu ends it at once
    TALMORE(*program);
    engine().CloseAll();
    EXPECT_TRUE(DiskNow() == disk);
  }
}

// The inactive payees and spending accounts are found from one reading of
// the transactions; what goes is exactly what the rule says: every record
// whose number no transaction names once the old ones are gone and the
// prior balance is in, judged here by reading every transaction for every
// record, over random checkbooks with numbers of every sign.
TEST_F(PurgeRunTest, InactiveRecordsAreThoseNoTransactionNames) {
  const Disk empty = DiskNow();
  auto numbers = [](const std::map<int32_t, std::string>& records) {
    std::set<int32_t> out;
    for (const auto& [n, name] : records) out.insert(n);
    return out;
  };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Restore(empty);
    std::mt19937 random(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int n = -20; n <= 60; n += pick(1, 3)) AddPayee(n, "Payee " + std::to_string(n));
    for (int n = -10; n <= 30; n += pick(1, 3)) AddAccount(n, "Account " + std::to_string(n));
    for (int i = 0; i < 250; ++i)
      AddEntry(pick(0, 2) == 0 ? "2002" : "1001", Day(1990, pick(1, 12), pick(1, 28)), pick(0, 3) ? "W" : "D",
               pick(1, 5000) / 100.0, pick(-25, 65), pick(-12, 34));
    std::set<int32_t> payees = numbers(Payees()), accounts = numbers(Accounts());
    ASSERT_EQ(Purge("1001", Day(1990, pick(1, 12), 15)), PurgeOutcome::kDone);
    for (int32_t n : numbers(Payees())) payees.insert(n);  // "Deposit" ...
    for (int32_t n : numbers(Accounts())) accounts.insert(n);  // ... and "Prior Balance" added

    // The rule, record by record: a record stays when a transaction names it.
    std::set<int32_t> named_payees, named_accounts;
    for (int32_t n : payees) {
      if (engine().FindRecord(cb().TRA_FILE, [&] { return cb().TRA.PAYEE_NO.Long() == n; })) named_payees.insert(n);
    }
    for (int32_t n : accounts) {
      if (engine().FindRecord(cb().TRA_FILE, [&] { return cb().TRA.ACCNT_NO.Long() == n; })) named_accounts.insert(n);
    }
    EXPECT_EQ(numbers(Payees()), named_payees);
    EXPECT_EQ(numbers(Accounts()), named_accounts);
    EXPECT_LT(named_payees.size(), payees.size());  // some went
  }
}

}  // namespace
}  // namespace bramble
