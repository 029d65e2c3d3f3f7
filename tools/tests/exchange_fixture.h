/*
 * Sets up the checkbook through the engine itself and gives tests ways to look at the result. The
 * constructor creates the files, adds the records and closes everything. The readers that follow
 * open the one file they need and close all files again, so they belong between operations, not
 * while a test has files open. Comparing two disk images shows whether an operation changed
 * anything.
 */
#ifndef BRAMBLE_TOOLS_TESTS_EXCHANGE_FIXTURE_H_
#define BRAMBLE_TOOLS_TESTS_EXCHANGE_FIXTURE_H_

// A small checkbook in /data/books of an in-memory file system, for the
// tests of the export and the import: two bank accounts, a few payees and
// spending accounts whose names need care (code page 437 letters, quotes,
// commas, ':' and ';', two blanks in a row) and five transactions.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/checkbook.h"
#include "data/date_time.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {

class ExchangeTest : public EngineTest {
 protected:
  static constexpr const char* kDir = "books";

  ExchangeTest() {
    fs.AddDirectory("/data/books");
    Checkbook cb(engine, kDir);
    for (DataFile* f : cb.files())
      if (f->decl().attributes & file_attr::kCreate) {
        EXPECT_EQ(engine.CREATE(*f), 0);
      }
    // The balances include an amount that no transaction explains: 1420.00 - 84.37 - 12.50 - 30.00
    // is 1293.13, which leaves 250.00 as the opening balance. For SAV:9 it is 500.00 - 100.00 =
    // 400.00.
    Bank(cb, "1001-22", "First Prairie Bank", 1543.13, 1003, 1);
    Bank(cb, "SAV:9", "Harbor Savings", 500.00, 1, 2);
    Payee(cb, 1, "Deposit");
    Payee(cb, 2, "City Power & Light");
    // The two escapes are code page 437 bytes for é and ö. Each is followed by a character that is
    // no hex digit, which ends the escape.
    Payee(cb, 3, "Caf\x82  R\x94sti; Bar");
    Payee(cb, 4, "Acme \"Tools\", Inc.");
    Account(cb, 1, "Salary");
    Account(cb, 2, "Utilities");
    Account(cb, 3, "Food: Dining");
    Transaction(cb, "1001-22", DayNumber(2024, 1, 5), "D", "DEP", "Y", 4, 1, 1420.00, "January, first half");
    Transaction(cb, "1001-22", DayNumber(2024, 1, 9), "W", "1001", "Y", 2, 2, 84.37, "Bill \"Jan\"");
    Transaction(cb, "1001-22", DayNumber(2024, 1, 12), "W", "AUTO", "N", 3, 3, 12.50, "");
    // Payee and spending account 0 match no record added above, which covers a transaction that
    // refers to neither.
    Transaction(cb, "1001-22", DayNumber(2024, 2, 2), "W", "1002", "N", 0, 0, 30.00, "no payee");
    Transaction(cb, "SAV:9", DayNumber(2024, 1, 20), "D", "DEP", "Y", 1, 1, 100.00, "");
    engine.CloseAll();
  }

  static void Bank(Checkbook& cb, const char* number, const char* bank, double balance, int next, int order) {
    // The record buffer is shared by successive adds, so it is cleared first; otherwise a field
    // not set here could keep the value of the record before.
    cb.engine.CLEAR(cb.SYS_FILE);
    cb.SYS.ACCOUNT_NO = number;
    cb.SYS.BANK = bank;
    cb.SYS.BALANCE = Value::Decimal(balance);
    cb.SYS.NEXT_CHK_NO = next;
    cb.SYS.ORDER_LIST = order;
    cb.engine.ADD(cb.SYS_FILE);
    EXPECT_EQ(cb.engine.ERRORCODE(), 0);
  }
  static void Payee(Checkbook& cb, int number, const char* name) {
    cb.engine.CLEAR(cb.PAY_FILE);
    cb.PAY.PAYEE_NO = number;
    cb.PAY.PAYEE = name;
    cb.engine.ADD(cb.PAY_FILE);
    EXPECT_EQ(cb.engine.ERRORCODE(), 0);
  }
  static void Account(Checkbook& cb, int number, const char* name) {
    cb.engine.CLEAR(cb.ACN_FILE);
    cb.ACN.ACCOUNT_NO = number;
    cb.ACN.ACCOUNT = name;
    cb.engine.ADD(cb.ACN_FILE);
    EXPECT_EQ(cb.engine.ERRORCODE(), 0);
  }
  // The amount is passed without a sign; the type, "D" or "W", says whether it is a deposit or a
  // withdrawal.
  static void Transaction(Checkbook& cb, const char* account, int32_t date, const char* type, const char* check,
                          const char* cleared, int payee, int accnt, double amount, const char* comment) {
    cb.engine.CLEAR(cb.TRA_FILE);
    cb.TRA.ACCOUNT_NO = account;
    cb.TRA.DATE = date;
    cb.TRA.DEP_WITH = type;
    cb.TRA.CHECK_NO = check;
    cb.TRA.CANCEL = cleared;
    cb.TRA.PAYEE_NO = payee;
    cb.TRA.ACCNT_NO = accnt;
    cb.TRA.AMOUNT = Value::Decimal(amount);
    cb.TRA.COMMENT = comment;
    cb.engine.ADD(cb.TRA_FILE);
    EXPECT_EQ(cb.engine.ERRORCODE(), 0);
  }

  using DiskImage = std::map<std::string, std::vector<uint8_t>>;
  // Copies every file of the in-memory system, not only those in books, so a stray file elsewhere
  // also shows up in a comparison.
  DiskImage Disk() {
    DiskImage image;
    for (const std::string& path : fs.AllFiles()) image[path] = fs.Contents(path);
    return image;
  }

  // The bank account as it is on file: balance in cents and next check number.
  std::pair<int64_t, int32_t> BankOnFile(const char* number) {
    Checkbook cb(engine, kDir);
    EXPECT_EQ(engine.OPEN(cb.SYS_FILE), 0);
    cb.SYS.ACCOUNT_NO = number;
    engine.GET(cb.SYS_FILE, cb.SYS_ACCOUNT_KEY);
    EXPECT_EQ(engine.ERRORCODE(), 0) << number;
    // Rounded to whole cents, so tests can compare exactly: 1543.13 becomes 154313.
    const std::pair<int64_t, int32_t> r{std::llround(cb.SYS.BALANCE.Real() * 100), cb.SYS.NEXT_CHK_NO.Long()};
    engine.CloseAll();
    return r;
  }

  // The live records of a data file of the checkbook, in record order.
  std::vector<std::vector<uint8_t>> Records(DataFile& (*which)(Checkbook&)) {
    Checkbook cb(engine, kDir);
    // The caller passes a function and not a file, because the DataFile belongs to the Checkbook
    // made in this call.
    DataFile& f = which(cb);
    EXPECT_EQ(engine.OPEN(f), 0);
    std::vector<std::vector<uint8_t>> out;
    engine.SET(f);
    for (;;) {
      engine.NEXT(f);
      if (engine.ERRORCODE() != 0) break;
      // The bytes are copied out because the next read reuses the record buffer.
      out.emplace_back(f.record(), f.record() + f.record_length());
    }
    engine.CloseAll();
    return out;
  }
};

// A file of tools/tests/exchange.
inline std::string ExchangeFile(const std::string& name) {
  const char* root = std::getenv("BRAMBLE_SOURCE_DIR");
  const std::string path = std::string(root ? root : ".") + "/tools/tests/exchange/" + name;
  std::ifstream in(path, std::ios::binary);
  // A missing file marks the test as failed but does not stop it; the caller goes on with an empty
  // string.
  EXPECT_TRUE(in.good()) << "no file " << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_TESTS_EXCHANGE_FIXTURE_H_
