#ifndef BRAMBLE_APP_TESTS_LOOKUP_FIXTURE_H_
#define BRAMBLE_APP_TESTS_LOOKUP_FIXTURE_H_

// The checkbook's procedures on the fakes: the data files created empty
// and open (as start-up leaves them), records added straight through the
// engine and read back, a procedure run with scripted keys while the test
// looks at the screen when the keys run out, and an update run with each
// of its writes failing in turn.

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include "app/tests/program_fixture.h"
#include "tests/support/screen_expect.h"

namespace bramble {

// Lines of a screen made of parts one after the other: lines as written,
// and runs of blank rows.
inline std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}
// `n` blank rows of a window between its side frames, `width` cells wide
// with them.
inline std::vector<std::string> BlankRows(int n, int width) {
  return std::vector<std::string>(n, "║" + std::string(width - 2, ' ') + "║");
}

class LookupTest : public ProgramTest {
 protected:
  LookupTest() {
    WriteSettings("Family Checkbook", "C");
    Start();
    OpenFiles();
  }

  void OpenFiles() {
    for (DataFile* f : program->cb.files()) {
      if (program->engine.OPEN(*f) != 0) {
        ASSERT_EQ(program->engine.CREATE(*f), 0) << f->name();
      }
    }
  }

  Checkbook& cb() { return program->cb; }
  FileEngine& engine() { return program->engine; }

  // Records added as the forms would add them.
  void AddPayee(int no, const std::string& name, const std::string& city = "") {
    AddFullPayee(no, name, "", "", city, "", "");
  }
  void AddFullPayee(int no, const std::string& name, const std::string& a1, const std::string& a2,
                    const std::string& city, const std::string& state, const std::string& zip) {
    engine().CLEAR(cb().PAY_FILE);
    cb().PAY.PAYEE_NO = no;
    cb().PAY.PAYEE = name;
    cb().PAY.ADDRESS1 = a1;
    cb().PAY.ADDRESS2 = a2;
    cb().PAY.CITY = city;
    cb().PAY.STATE = state;
    cb().PAY.ZIP = zip;
    engine().ADD(cb().PAY_FILE);
    ASSERT_EQ(engine().ERRORCODE(), 0) << name;
  }
  void AddAccount(int no, const std::string& name) {
    engine().CLEAR(cb().ACN_FILE);
    cb().ACN.ACCOUNT_NO = no;
    cb().ACN.ACCOUNT = name;
    engine().ADD(cb().ACN_FILE);
    ASSERT_EQ(engine().ERRORCODE(), 0) << name;
  }
  void AddBank(const std::string& account, const std::string& bank, int order, double balance = 0,
               int next_check = 1001) {
    engine().CLEAR(cb().SYS_FILE);
    cb().SYS.ACCOUNT_NO = account;
    cb().SYS.BANK = bank;
    cb().SYS.ORDER_LIST = order;
    cb().SYS.BALANCE = balance;
    cb().SYS.NEXT_CHK_NO = next_check;
    engine().ADD(cb().SYS_FILE);
    ASSERT_EQ(engine().ERRORCODE(), 0) << account;
  }
  void AddStandard(const std::string& dep_with, int payee, int account, double amount,
                   const std::string& comment = "") {
    engine().CLEAR(cb().STD_FILE);
    cb().STD.DEP_WITH = dep_with;
    cb().STD.PAYEE_NO = payee;
    cb().STD.ACCNT_NO = account;
    cb().STD.AMOUNT = amount;
    cb().STD.COMMENT = comment;
    engine().ADD(cb().STD_FILE);
    ASSERT_EQ(engine().ERRORCODE(), 0);
  }
  // A transaction as the engine stores it. What a test leaves out makes an
  // outstanding check 1001 of bank account "100", day 80000, to payee 1
  // and spending account 1.
  struct Transaction {
    std::string account = "100";
    int32_t date = 80000;
    std::string dep_with = "W";
    std::string check_no = "1001";
    std::string cancel = "N";
    int payee = 1;
    double amount = 0;
    int accnt = 1;
    std::string comment = "";
  };
  // The transaction into the record buffer, nothing written.
  void FillTransaction(const Transaction& t) {
    engine().CLEAR(cb().TRA_FILE);
    cb().TRA.ACCOUNT_NO = t.account;
    cb().TRA.DATE = t.date;
    cb().TRA.DEP_WITH = t.dep_with;
    cb().TRA.CHECK_NO = t.check_no;
    cb().TRA.CANCEL = t.cancel;
    cb().TRA.PAYEE_NO = t.payee;
    cb().TRA.AMOUNT = t.amount;
    cb().TRA.ACCNT_NO = t.accnt;
    cb().TRA.COMMENT = t.comment;
  }
  // The transaction added straight through the engine, as if it came from
  // elsewhere: no bank account's balance or next check number counts it.
  // Its record number.
  int32_t AddTransaction(const Transaction& t) {
    FillTransaction(t);
    engine().ADD(cb().TRA_FILE);
    EXPECT_EQ(engine().ERRORCODE(), 0) << t.account << " " << t.check_no;
    return engine().POINTER(cb().TRA_FILE);
  }
  void AddTransaction(const std::string& account, int payee, int accnt, double amount) {
    AddTransaction({.account = account, .payee = payee, .amount = amount, .accnt = accnt});
  }

  // The bank account as it is on file, into its buffer.
  void ReadBank(const std::string& account = "100") {
    engine().CLEAR(cb().SYS_FILE);
    cb().SYS.ACCOUNT_NO = account;
    engine().GET(cb().SYS_FILE, cb().SYS_ACCOUNT_KEY);
    ASSERT_EQ(engine().ERRORCODE(), 0) << account;
  }
  double BankBalance(const std::string& account = "100") {
    ReadBank(account);
    return cb().SYS.BALANCE.Real();
  }
  int32_t NextCheckNo(const std::string& account = "100") {
    ReadBank(account);
    return cb().SYS.NEXT_CHK_NO.Long();
  }

  // The field of the top screen the next key goes to.
  int CurrentField() { return program->screen.top()->current_field; }
  bool Shows(const std::string& text) { return display.Dump().find(text) != std::string::npos; }

  // A journal of an update is still on disk.
  bool JournalLeft() {
    for (const std::string& f : fs.AllFiles())
      if (f.find("ZEPHTEMP") != std::string::npos || f.find(".LOG") != std::string::npos) return true;
    return false;
  }

  // Every file's bytes.
  using Disk = std::map<std::string, std::vector<uint8_t>>;
  Disk DiskNow() {
    Disk disk;
    for (const std::string& f : fs.AllFiles()) disk[f] = fs.Contents(f);
    return disk;
  }

  // The start after a stop: the program again, its files open, and what a
  // journal left behind rolled back.
  void Restart() {
    Start();
    OpenFiles();
    engine().ROLLBACK("ZEPHTEMP");
  }

  // Runs `update` on the files as they are now, each run on a fresh start
  // with one more of its writes failing (the first, the second ...), until
  // a run in which no write fails; that run's files stay open for the test
  // to look at. Every failing run must halt with the journal kept;
  // `after_restart` then looks at the files as the next start leaves them.
  // The number of runs that halted.
  int FailEachWrite(const std::function<void()>& update, const std::function<void()>& after_restart) {
    program->engine.CloseAll();
    const Disk before = DiskNow();
    int halts = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + " fails");
      for (const auto& [path, bytes] : before) fs.SetContents(path, bytes);
      Start();
      OpenFiles();
      fs.FailNthWrite(n, dos::kUnknownError, dos::kWriteFault);
      bool halted = false;
      try {
        update();
      } catch (const TestHalt&) {
        halted = true;
        program->engine.CloseAfterHalt();  // what the halt's release does
      }
      fs.ClearFaults();
      if (!halted) return halts;
      ++halts;
      EXPECT_TRUE(JournalLeft());
      Restart();
      after_restart();
      program->engine.CloseAll();
    }
  }

  // The names in a file in the order of a key, and the numbers.
  std::vector<std::string> Names(DataFile& file, Key& key, const Field& name) {
    std::vector<std::string> names;
    engine().SET(key);
    for (;;) {
      engine().NEXT(file);
      if (engine().ERRORCODE() != 0) break;
      std::string n = name.Text();
      while (!n.empty() && n.back() == ' ') n.pop_back();
      names.push_back(n);
    }
    return names;
  }
  std::vector<std::string> Payees() { return Names(cb().PAY_FILE, cb().PAY_PAYEE_KEY, cb().PAY.PAYEE); }

  // A blank screen, and no last position: a window without a place of
  // its own opens at the top left.
  void FreshScreen() {
    video.Clear(Cell{});
    program->screen.set_last_position({});
  }

  // One step of a script: a key to press, a text to type (a key per
  // character), or a look at the screen (and anything else) at that
  // point, made when the program asks for the next key.
  struct Press {
    Press(int code) : key(static_cast<Keycode>(code)) {}  // NOLINT: keys and characters as they are
    Press(const char* typed) : text(typed) {}            // NOLINT
    template <typename F, typename = std::enable_if_t<std::is_invocable_v<F>>>
    Press(F f) : check(std::move(f)) {}  // NOLINT
    Keycode key = 0;
    std::string text;
    std::function<void()> check;
  };

  // Runs the procedure on the script; every look must have been made by
  // the time it returns (the keyboard ends after the last step).
  void Play(void (*procedure)(Program&), std::vector<Press> script) {
    std::deque<Press> left;
    for (Press& step : script) {
      if (step.text.empty()) {
        left.push_back(std::move(step));
      } else {
        for (char c : step.text) left.push_back(Press(static_cast<uint8_t>(c)));
      }
    }
    program->fields.keys().key_supply = [&left]() -> std::optional<Keycode> {
      while (!left.empty() && left.front().check) {
        const std::function<void()> look = std::move(left.front().check);
        left.pop_front();
        look();
      }
      if (left.empty()) return std::nullopt;
      const Keycode key = left.front().key;
      left.pop_front();
      return key;
    };
    procedure(*program);
    program->fields.keys().key_supply = nullptr;
    EXPECT_TRUE(left.empty()) << left.size() << " steps of the script were left when the procedure returned";
  }
};

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_LOOKUP_FIXTURE_H_
