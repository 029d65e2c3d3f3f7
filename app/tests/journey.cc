#include "app/tests/journey.h"

#include <deque>
#include <memory>

#include "app/program.h"
#include "app/program_ends.h"
#include "platform/clock.h"
#include "platform/fake_printer.h"
#include "platform/headless_display.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"

namespace bramble {
namespace {

constexpr Keycode kF2 = kF1 + 1;

JourneyStep K(Keycode k) { return {k, "", ""}; }
JourneyStep T(const char* text) { return {0, text, ""}; }
JourneyStep S(const char* shown) { return {0, "", shown}; }

// A transaction through the entry form that is open: W with the offered
// check number, or D (DEP and the payee named Deposit by themselves).
void Entry(std::vector<JourneyStep>& j, bool deposit, const char* date, const char* payee, const char* amount,
           const char* account) {
  if (deposit) j.push_back(T("D"));
  j.insert(j.end(), {K(kEnter), K(kEnter), T(date), K(kEnter), K(kEnter)});
  if (!deposit) j.push_back(T(payee));
  j.insert(j.end(), {K(kEnter), T(amount), K(kEnter), T(account), K(kCtrlEnter)});
}

std::vector<JourneyStep> MakeJourney() {
  std::vector<JourneyStep> j;
  auto add = [&j](std::initializer_list<JourneyStep> steps) { j.insert(j.end(), steps); };
  // The lookup files.
  add({S("Enter/Change Checks and Deposits"), T("M"), K(kEnter), S("Enter/Change Bank Accounts"), K(kEnter),
       S("Account No:"), T("1001"), K(kEnter), T("First National"), K(kEnter), T("101"), K(kEnter), T("1500"),
       K(kEnter), T("1"), K(kEnter), S("First National"), K(kIns), S("Record will be Added"), T("2002"), K(kEnter),
       T("City Savings"), K(kEnter), T("501"), K(kEnter), T("800"), K(kEnter), T("2"), K(kEnter), S("City Savings"),
       K(kEsc), K(kDown), K(kEnter), S("Payee:")});
  bool first = true;
  for (const char* payee : {"Deposit", "Landlord", "Corner Grocer", "Power Company"}) {
    if (!first) add({K(kIns), S("Record will be Added")});
    first = false;
    add({T(payee), K(kCtrlEnter)});
  }
  add({S("Power Company"), K(kEsc), K(kDown), K(kEnter), S("Account:")});
  first = true;
  for (const char* account : {"Salary", "Rent", "Groceries", "Utilities"}) {
    if (!first) add({K(kIns), S("Record will be Added")});
    first = false;
    add({T(account), K(kEnter)});
  }
  add({S("Utilities"), K(kEsc), K(kEsc), S("Enter/Change Checks and Deposits")});
  // The register of 1001: its first transaction is asked for at once.
  add({K(kHome), K(kEnter), S("Bank Account Number:"), T("1001"), K(kEnter), S("Record will be Added")});
  Entry(j, true, "120126", "", "2000", "Salary");
  add({S("3500.00"), K(kIns), S("Record will be Added")});
  Entry(j, false, "120226", "Landlord", "950", "Rent");
  add({K(kIns), S("Record will be Added")});
  Entry(j, false, "120326", "Corner Grocer", "84.20", "Groceries");
  add({K(kIns), S("Record will be Added")});
  Entry(j, false, "120526", "Power Company", "61.35", "Utilities");
  // A change: the grocer's check (the bar's row above the newest) to 94.20.
  add({K(kUp), K(kEnter), S("Record will be Changed"), K(kEnter), K(kEnter), K(kEnter), K(kEnter), K(kEnter),
       T("94.20"), K(kCtrlEnter), S("-94.20")});
  // A deletion: the newest check gives its number back.
  add({K(kCtrlPgDn), K(kDel), S("Press Enter to Delete"), K(kEnter), S("Balance as of")});
  // F2 prints the check under the bar.
  add({K(kF2), S("Balance as of"), K(kCtrlEsc), S("Enter/Change Checks and Deposits")});
  // One payee's transactions, and one more check added there.
  add({K(kHome), K(kDown), K(kEnter), S("Payee:"), K(kEnter), T("Corner Grocer"), K(kEnter), S("12/03/26"),
       K(kIns), S("Record will be Added")});
  Entry(j, false, "121026", "Corner Grocer", "45.10", "Groceries");
  add({S("-139.30"), K(kCtrlEsc), S("Enter/Change Checks and Deposits")});
  // All transactions of 1001 into a file.
  add({K(kHome), K(kDown), K(kDown), K(kDown), K(kEnter), S("Report Transactions"), K(kEnter),
       S("Account Number:"), T("1001"), K(kEnter), S("Output Report to:"), T("f"), K(kEnter), T("r1.txt"),
       K(kEnter), S("Ready to Print..."), T(" "), S("Press any key to continue."), T(" "),
       S("Report Transactions"), K(kEsc), S("Enter/Change Checks and Deposits")});
  // The statement's cleared transactions cancelled: the deposit and the rent.
  // (The report left the buffers clear: the account is typed.)
  add({T("C"), K(kEnter), S("Canceled Checks:"), T("1001"), K(kEnter), K(kEnter), S("12/02/26"), K(kEnter),
       S("Enter to Cancel; ESC to Abort."), K(kEnter), S("12/02/26"), K(kEnter), S("Enter to Cancel; ESC to Abort."),
       K(kEnter), K(kCtrlEsc), S("Enter/Change Checks and Deposits")});
  // The first two days of 1001 deleted: a prior balance in their place,
  // the landlord and the rent left without transactions.
  add({T("S"), K(kEnter), S("Delete Old Transactions"), T("D"), K(kEnter), S("Enter Bank Account Number"), T("1001"),
       K(kEnter), S("Enter Last Date to Delete"), T("120226"), K(kEnter), S("Enter to DELETE; Esc to Abort"),
       K(kEnter), S("Delete Old Transactions"), K(kEsc), S("Enter/Change Checks and Deposits"), K(kEsc)});
  return j;
}

// Plays the steps; at each key it is asked for, the screen is held to
// the expectations before it.
class JourneyKeys final : public Keyboard {
 public:
  JourneyKeys(const std::vector<JourneyStep>& steps, const HeadlessDisplay& display,
              const std::function<void(int64_t)>& before_key, JourneyRun& run)
      : display_(display), before_key_(before_key), run_(run) {
    for (const JourneyStep& s : steps) {
      if (!s.expect.empty()) {
        items_.push_back({0, s.expect});
      } else if (s.key != 0) {
        items_.push_back({s.key, ""});
      } else {
        for (char c : s.text) items_.push_back({static_cast<Keycode>(static_cast<uint8_t>(c)), ""});
      }
    }
  }

  KeyEvent ReadKey(int timeout_ms) override {
    if (timeout_ms == 0) return {KeyStatus::kTimeout, 0};
    if (used_ == 0) run_.screen = Screen();
    if (before_key_) before_key_(used_);
    while (!items_.empty() && items_.front().code == 0) {
      if (run_.failure.empty() && !Shows(items_.front().expect))
        run_.failure = "after key " + std::to_string(used_) + " the screen does not show \"" + items_.front().expect +
                       "\":\n" + Screen();
      items_.pop_front();
    }
    if (items_.empty() || !run_.failure.empty()) return {KeyStatus::kEnded, 0};
    const Keycode code = items_.front().code;
    items_.pop_front();
    ++used_;
    return {KeyStatus::kKey, code};
  }
  Keycode PeekKey() override { return 0; }

 private:
  struct Item {
    Keycode code;
    std::string expect;
  };
  bool Shows(const std::string& text) const {
    for (const std::string& line : display_.Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Screen() const {
    std::string out;
    for (const std::string& line : display_.Lines()) out += line + "\n";
    return out;
  }

  const HeadlessDisplay& display_;
  const std::function<void(int64_t)>& before_key_;
  JourneyRun& run_;
  std::deque<Item> items_;
  int64_t used_ = 0;
};

struct Unwind {
  int code;
};

}  // namespace

const std::vector<JourneyStep>& Journey() {
  static const std::vector<JourneyStep> journey = MakeJourney();
  return journey;
}

JourneyRun RunJourney(FileSystem& fs, const std::vector<JourneyStep>& steps,
                      const std::function<void(int64_t)>& before_key, const std::function<void(int)>& exit) {
  JourneyRun run;
  FakeClock clock;
  VideoBuffer video;
  HeadlessDisplay display(video);
  Speaker speaker(clock, nullptr);
  FakePrinter printer;
  JourneyKeys keys(steps, display, before_key, run);
  Program p(Devices{fs, clock, video, display, keys, speaker, "", "", &printer}, RunOptions());
  ProgramEnds ends(p, {nullptr, [&exit](int code) {
                         if (exit) exit(code);
                         throw Unwind{code};
                       }});
  try {
    run.exit_code = ends.Run();
  } catch (const Unwind& u) {
    run.exit_code = u.code;
  }
  return run;
}

}  // namespace bramble
