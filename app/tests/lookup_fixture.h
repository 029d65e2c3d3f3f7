#ifndef BRAMBLE_APP_TESTS_LOOKUP_FIXTURE_H_
#define BRAMBLE_APP_TESTS_LOOKUP_FIXTURE_H_

// The lookup lists and forms on the fakes: the data files created empty
// and open (as start-up leaves them), records added straight through the
// engine, and a procedure run with scripted keys while the test looks at
// the screen when the keys run out.

#include <deque>
#include <functional>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include "app/tests/program_fixture.h"
#include "tests/support/screen_expect.h"

namespace bramble {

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
    engine().CLEAR(cb().PAY_FILE);
    cb().PAY.PAYEE_NO = no;
    cb().PAY.PAYEE = name;
    cb().PAY.CITY = city;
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
  void AddTransaction(const std::string& account, int payee, int accnt, double amount) {
    engine().CLEAR(cb().TRA_FILE);
    cb().TRA.ACCOUNT_NO = account;
    cb().TRA.DATE = 80000;
    cb().TRA.DEP_WITH = "W";
    cb().TRA.CHECK_NO = "1001";
    cb().TRA.CANCEL = "N";
    cb().TRA.PAYEE_NO = payee;
    cb().TRA.ACCNT_NO = accnt;
    cb().TRA.AMOUNT = amount;
    engine().ADD(cb().TRA_FILE);
    ASSERT_EQ(engine().ERRORCODE(), 0);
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
