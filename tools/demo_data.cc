/*
 * Fills a directory with a consistent checkbook by adding records through the file engine.
 * MakeDemoData refuses a directory that already holds one of the checkbook's files, writes the
 * settings, creates the files and then drives DemoWriter. The writer's steps share running
 * balances and next check numbers: Banks resets them and books the opening deposits, Months moves
 * them with each transaction, and SaveBanks stores the result, so they must run in that order.
 * Payees and accounts are numbered by their place in the tables here, and the transaction rows
 * refer to them by those numbers.
 */
#include "tools/demo_data.h"

#include <cstdio>

#include "app/checkbook.h"
#include "data/date_time.h"
#include "tools/settings_file.h"
#include "tools/tool_halt.h"

namespace bramble {
namespace {

struct PayeeRow {
  const char* name;
  const char* address1;
  const char* address2;
  const char* city;
  const char* state;
  const char* zip;
};

// Payee 1 is "Deposit": deposits are booked to it.
const PayeeRow kPayees[] = {
    {"Deposit", "", "", "", "", ""},
    {"Corner Grocery", "418 Elm Street", "", "Millbrook", "OH", "44210"},
    {"City Power & Light", "PO Box 2200", "Customer Service", "Millbrook", "OH", "44211"},
    {"Northside Water District", "75 Reservoir Road", "", "Millbrook", "OH", "44210"},
    {"Maple Street Apartments", "12 Maple Street", "Office 1", "Millbrook", "OH", "44212"},
    {"Lakeview Fuel Stop", "9 Lakeview Drive", "", "Harlan Falls", "OH", "44230"},
    {"Dr. Helen Ortiz", "301 Clinic Way", "Suite 4", "Millbrook", "OH", "44210"},
    {"Riverside Pharmacy", "88 River Road", "", "Millbrook", "OH", "44213"},
    {"Telco Mobile Service", "PO Box 7711", "", "Columbus", "OH", "43215"},
    {"Pinecrest Mutual Insurance", "500 Pinecrest Plaza", "Billing", "Dayton", "OH", "45402"},
    {"Bookworm Books", "27 Main Street", "", "Millbrook", "OH", "44210"},
    {"Acme Tool Works Payroll", "1 Industrial Park", "", "Harlan Falls", "OH", "44231"},
};

// An account's number is its position here counted from 1, so "Rent" is 4 and "Savings" is 12.
// Inserting a name in the middle would shift the numbers used in kMonth, Standards and Banks.
const char* const kAccounts[] = {"Salary",    "Groceries", "Utilities", "Rent",  "Auto",   "Medical",
                                 "Insurance", "Phone",     "Books",     "Dining", "Household", "Savings"};

struct BankRow {
  const char* account_no;
  const char* bank;
  int first_check;
  double opening;
};

// Two rows, matching the two-element balance_ and next_check_ arrays and the loops in Banks and
// SaveBanks; a third bank needs those widened too.
const BankRow kBanks[] = {
    {"1001-22", "First Prairie Bank", 1001, 1250.00},
    {"2002-55", "Harbor Savings Bank", 501, 4800.00},
};

// A transaction of the generated months: day of the month, kind, payee,
// spending account, amount, comment; check marks a withdrawal by check.
struct Monthly {
  int bank;  // index into kBanks
  int day;
  bool deposit;
  bool check;
  // Counted from 1, unlike bank: payee 5 is "Maple Street Apartments" and account 4 is "Rent".
  int payee;
  int account;
  double amount;
  const char* comment;
};

// Rows of one bank stand in day order, so check numbers rise with the date. The last day used is
// 27, which exists in any month.
const Monthly kMonth[] = {
    {0, 1, true, false, 12, 1, 1420.00, "Salary, first half"},
    {0, 2, false, true, 5, 4, 925.00, "Rent"},
    {0, 5, false, true, 3, 3, 84.37, "Electric bill"},
    {0, 7, false, false, 2, 2, 112.46, "Weekly shopping"},
    {0, 10, false, true, 4, 3, 36.20, "Water and sewer"},
    {0, 12, false, false, 6, 5, 41.75, "Fuel"},
    {0, 14, false, false, 2, 2, 97.12, "Weekly shopping"},
    {0, 15, true, false, 12, 1, 1420.00, "Salary, second half"},
    {0, 18, false, true, 9, 8, 58.99, "Phone plan"},
    {0, 21, false, false, 2, 2, 104.03, "Weekly shopping"},
    {0, 24, false, true, 10, 7, 131.50, "Car and home policy"},
    {0, 27, false, false, 6, 5, 38.60, "Fuel"},
    {1, 16, true, false, 1, 12, 250.00, "Monthly savings"},
    {1, 20, false, true, 7, 6, 65.00, "Check-up"},
};

class DemoWriter {
 public:
  DemoWriter(FileEngine& engine, Checkbook& cb, std::ostream& out) : engine_(engine), cb_(cb), out_(out) {}

  // Reports the outcome of the engine call just made, so it has to follow each ADD directly,
  // before another call can change the error state.
  bool Ok(const char* what) {
    if (engine_.ERRORCODE() == 0) return true;
    out_ << what << ": " << engine_.ERROR() << "\n";
    return false;
  }

  bool Payees() {
    int n = 1;
    for (const PayeeRow& p : kPayees) {
      engine_.CLEAR(cb_.PAY_FILE);
      cb_.PAY.PAYEE_NO = n++;
      cb_.PAY.PAYEE = p.name;
      cb_.PAY.ADDRESS1 = p.address1;
      cb_.PAY.ADDRESS2 = p.address2;
      cb_.PAY.CITY = p.city;
      cb_.PAY.STATE = p.state;
      cb_.PAY.ZIP = p.zip;
      engine_.ADD(cb_.PAY_FILE);
      if (!Ok("ZEPHPAY")) return false;
    }
    return true;
  }

  bool Accounts() {
    int n = 1;
    for (const char* a : kAccounts) {
      engine_.CLEAR(cb_.ACN_FILE);
      cb_.ACN.ACCOUNT_NO = n++;
      cb_.ACN.ACCOUNT = a;
      engine_.ADD(cb_.ACN_FILE);
      if (!Ok("ZEPHACNT")) return false;
    }
    return true;
  }

  bool Standards() {
    struct Row {
      const char* kind;
      int payee, account;
      double amount;
      const char* comment;
    } const rows[] = {{"W", 5, 4, 925.00, "Rent"},
                      {"D", 12, 1, 1420.00, "Salary"},
                      {"W", 9, 8, 58.99, "Phone plan"},
                      {"W", 10, 7, 131.50, "Car and home policy"}};
    for (const Row& r : rows) {
      engine_.CLEAR(cb_.STD_FILE);
      cb_.STD.DEP_WITH = r.kind;
      cb_.STD.PAYEE_NO = r.payee;
      cb_.STD.AMOUNT = r.amount;
      cb_.STD.ACCNT_NO = r.account;
      cb_.STD.COMMENT = r.comment;
      engine_.ADD(cb_.STD_FILE);
      if (!Ok("ZEPHSTDT")) return false;
    }
    return true;
  }

  // Adds one transaction to a bank account and keeps the account's
  // balance and next check number, as the entry form does.
  bool Transaction(int bank, int32_t date, bool deposit, bool check, int payee, int account, double amount,
                   const char* comment, bool cleared) {
    engine_.CLEAR(cb_.TRA_FILE);
    cb_.TRA.ACCOUNT_NO = kBanks[bank].account_no;
    cb_.TRA.DATE = date;
    cb_.TRA.DEP_WITH = deposit ? "D" : "W";
    cb_.TRA.CANCEL = cleared ? "Y" : "N";
    cb_.TRA.PAYEE_NO = payee;
    cb_.TRA.AMOUNT = amount;
    cb_.TRA.ACCNT_NO = account;
    cb_.TRA.COMMENT = comment;
    if (deposit) {
      cb_.TRA.CHECK_NO = "DEP";
      balance_[bank] += amount;
    } else {
      balance_[bank] -= amount;
      // Uses the current number and leaves the next unused one for SaveBanks. Bank 0 starts at
      // 1001: the rent on day 2 gets 1001, the electric bill on day 5 gets 1002.
      if (check) cb_.TRA.CHECK_NO = next_check_[bank]++;
      else cb_.TRA.CHECK_NO = "AUTO";
    }
    engine_.ADD(cb_.TRA_FILE);
    return Ok("ZEPHTRAN");
  }

  // The opening balance is booked as an ordinary, already cleared deposit on top of a zero
  // balance, so an account's transactions add up to its stored balance without a special case.
  bool Banks(int32_t first_day) {
    for (int b = 0; b < 2; ++b) {
      balance_[b] = 0;
      next_check_[b] = kBanks[b].first_check;
      if (!Transaction(b, first_day, true, false, 1, 12, kBanks[b].opening, "Opening balance", true)) return false;
    }
    return true;
  }

  bool Months(int year, int month, int months, int32_t today) {
    for (int m = 0; m < months; ++m) {
      for (const Monthly& t : kMonth) {
        int32_t date = DayNumber(year, month, t.day);
        // Rows still in the future are skipped before Transaction, so they use up no check number
        // and leave the balance alone. With today the 10th, the current month ends with the water
        // bill.
        if (date > today) continue;
        // Checks older than three weeks have cleared the bank.
        bool cleared = !t.check || today - date > 21;
        // Amounts of shopping and fuel vary a little from month to month.
        double amount = t.amount;
        // The shift lies between -5 and 5.75 and depends only on the month index and the day, so
        // it is repeatable. For m = 1 and day 7 it is (3 + 7) % 11 - 5 + 0.25 = 5.25, and 112.46
        // becomes 117.71.
        if (t.account == 2 || t.account == 5) amount += (m * 3 + t.day) % 11 - 5 + (m % 4) * 0.25;
        if (!Transaction(t.bank, date, t.deposit, t.check, t.payee, t.account, amount, t.comment, cleared))
          return false;
      }
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    return true;
  }

  bool SaveBanks() {
    for (int b = 0; b < 2; ++b) {
      engine_.CLEAR(cb_.SYS_FILE);
      cb_.SYS.ACCOUNT_NO = kBanks[b].account_no;
      cb_.SYS.BANK = kBanks[b].bank;
      cb_.SYS.BALANCE = balance_[b];
      cb_.SYS.NEXT_CHK_NO = next_check_[b];
      cb_.SYS.ORDER_LIST = b + 1;
      engine_.ADD(cb_.SYS_FILE);
      if (!Ok("ZEPHSYS")) return false;
    }
    return true;
  }

  double balance(int b) const { return balance_[b]; }

 private:
  FileEngine& engine_;
  Checkbook& cb_;
  std::ostream& out_;
  double balance_[2] = {0, 0};
  int next_check_[2] = {0, 0};
};

}  // namespace

int MakeDemoData(FileEngine& engine, const std::string& dir, std::ostream& out) {
  FileSystem& fs = engine.fs();
  Checkbook cb(engine, dir);
  // All names are checked before anything is written below, so one existing file is enough to
  // refuse the whole run.
  for (DataFile* f : cb.files()) {
    if (fs.Exists(f->name())) {
      out << f->name() << " exists already: the demo data goes into a directory without data files\n";
      return 1;
    }
  }
  if (int rc = WriteSettings(engine, dir, "Bramblestock Demo Checkbook", false); rc != 0) {
    out << "ZEPHDEF: " << FailureText(rc, std::string(ErrorText(rc)), fs.LastError()) << "\n";
    return 1;
  }
  for (DataFile* f : cb.files()) {
    if (!(f->decl().attributes & file_attr::kCreate)) continue;
    if (engine.CREATE(*f) != 0) {
      out << f->decl().short_name << ": " << FailureText(engine.ERRORCODE(), engine.ERROR(), fs.LastError()) << "\n";
      return 1;
    }
  }
  // Four months up to today, starting on the first of the month.
  DateTime now = engine.clock().Now();
  const int32_t today = DayNumber(now.year, now.month, now.day);
  // Three months back plus the current one makes four. In February 2 - 3 gives -1, which becomes
  // 11, November of the year before.
  int year = now.year, month = now.month - 3;
  if (month < 1) {
    month += 12;
    --year;
  }
  DemoWriter w(engine, cb, out);
  // The chain stops at the first step that fails, so SaveBanks does not store balances of a
  // half-written history.
  bool ok = w.Payees() && w.Accounts() && w.Standards() && w.Banks(DayNumber(year, month, 1)) &&
            w.Months(year, month, 4, today) && w.SaveBanks();
  // Counted before CloseAll, while the file is still open. CloseAll runs on failure too, ahead of
  // the early return.
  const int32_t records = engine.RECORDS(cb.TRA_FILE);
  engine.CloseAll();
  if (!ok) return 1;
  char line[160];
  std::snprintf(line, sizeof line, "demo data: 2 bank accounts (balances %.2f and %.2f), %d transactions\n",
                w.balance(0), w.balance(1), records);
  out << line;
  return 0;
}

}  // namespace bramble
