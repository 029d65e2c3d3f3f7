#ifndef BRAMBLE_APP_TESTS_PURGE_FIXTURE_H_
#define BRAMBLE_APP_TESTS_PURGE_FIXTURE_H_

// The deletion of old transactions on the fakes: the lookup files' fixture
// with transactions added as the entry form adds them, and views of what
// the files hold afterwards.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/tests/lookup_fixture.h"
#include "data/date_time.h"

namespace bramble {

class PurgeTest : public LookupTest {
 protected:
  static std::string Trimmed(std::string s) {
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

  // A transaction; deposits get the check number DEP, checks the next of
  // a running count from 1001.
  void AddEntry(const std::string& account, int32_t date, const char* dep_with, double amount, int payee, int accnt,
                const char* cancel = "Y") {
    const std::string check_no = std::string(dep_with) == "D" ? "DEP" : std::to_string(1000 + next_check_++);
    AddTransaction({account, date, dep_with, check_no, cancel, payee, amount, accnt, "entry"});
  }

  // The transactions of an account, sorted: date, D/W, check number,
  // cancelled, payee, amount, spending account, comment.
  std::vector<std::string> Register(const std::string& account) {
    std::vector<std::string> rows;
    TraRecord& t = cb().TRA;
    engine().FindRecord(cb().TRA_FILE, [&] {
      if (Trimmed(t.ACCOUNT_NO.Text()) == account)
        rows.push_back(std::to_string(t.DATE.Long()) + " " + t.DEP_WITH.Text() + " " + Trimmed(t.CHECK_NO.Text()) +
                       " " + t.CANCEL.Text() + " " + std::to_string(t.PAYEE_NO.Long()) + " " +
                       RealText(t.AMOUNT.Real()) + " " + std::to_string(t.ACCNT_NO.Long()) + " " +
                       Trimmed(t.COMMENT.Text()));
      return false;
    });
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The records of a file as number -> name.
  std::map<int32_t, std::string> Named(DataFile& file, const Field& number, const Field& name) {
    std::map<int32_t, std::string> out;
    engine().FindRecord(file, [&] {
      out[number.Long()] = Trimmed(name.Text());
      return false;
    });
    return out;
  }
  std::map<int32_t, std::string> Payees() { return Named(cb().PAY_FILE, cb().PAY.PAYEE_NO, cb().PAY.PAYEE); }
  std::map<int32_t, std::string> Accounts() { return Named(cb().ACN_FILE, cb().ACN.ACCOUNT_NO, cb().ACN.ACCOUNT); }

  // The files as they were, opened again, on a blank screen.
  void Restore(const Disk& disk) {
    engine().CloseAll();
    for (const std::string& f : fs.AllFiles()) fs.Delete(f);
    for (const auto& [path, bytes] : disk) fs.SetContents(path, bytes);
    OpenFiles();
    FreshScreen();
  }

  static int32_t Day(int year, int month, int day) { return DayNumber(year, month, day); }

 private:
  int next_check_ = 1;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_PURGE_FIXTURE_H_
