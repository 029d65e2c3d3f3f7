// Crash safety of the forms' saves (the lookup forms, the entry form
// from the register, the cancel of a check): the real list and form run on keys,
// the disk is taken as it stands before each write the save makes, and
// each of those disks is started on as the next start of the program
// does (roll-back included). Every file must then pass the integrity
// check, no journal may be left, and every data file must hold exactly
// its records from before the save or exactly those from after it.

#include <map>
#include <sstream>

#include "app/list_tra_can.h"
#include "app/list_trans.h"
#include "app/lookup_lists.h"
#include "app/talmore.h"
#include "app/tests/lookup_fixture.h"
#include "platform/keycodes.h"
#include "tools/db_check.h"
#include "tools/settings_file.h"

namespace bramble {
namespace {

using DiskImage = std::map<std::string, std::vector<uint8_t>>;
// Each data file's live records, in record order.
using Records = std::map<std::string, std::vector<std::vector<uint8_t>>>;

DiskImage Snapshot(FakeFileSystem& fs) {
  DiskImage image;
  for (const std::string& path : fs.AllFiles()) image[path] = fs.Contents(path);
  return image;
}

Records RecordsOf(Program& p) {
  Records out;
  for (DataFile* f : p.cb.files()) {
    p.engine.SET(*f);
    for (;;) {
      p.engine.NEXT(*f);
      if (p.engine.ERRORCODE() != 0) break;
      out[f->name()].emplace_back(f->record(), f->record() + f->record_length());
    }
  }
  return out;
}

class FormCrashTest : public LookupTest {
 protected:
  // The settings file as the installer writes it (the check reads it too).
  FormCrashTest() {
    program->engine.CLOSE(cb().DEF_FILE);
    fs.Delete("/data/ZEPHDEF.DAT");
    EXPECT_EQ(::bramble::WriteSettings(program->engine, "/data", "Family Checkbook", false), 0);
    EXPECT_EQ(program->engine.OPEN(cb().DEF_FILE), 0);
  }

  // The program started on a disk as a user would start it, ended at
  // once: what its files hold, and what the check says of them.
  struct Restart {
    Records records;
    std::string check;  // empty when every file passed
    bool log_left = false;
  };
  Restart StartOn(const DiskImage& disk) {
    FakeFileSystem fs2;
    for (const auto& [path, bytes] : disk) fs2.SetContents(path, bytes);
    ScriptedKeyboard no_keys;
    VideoBuffer video2;
    HeadlessDisplay display2(video2);
    Program p(Devices{fs2, clock, video2, display2, no_keys, speaker}, RunOptions());
    p.errors.set_halt_handler(&halt_);
    TALMORE(p);
    Restart r;
    r.records = RecordsOf(p);
    p.engine.CloseAll();
    std::ostringstream out;
    if (CheckDirectory(fs2, "/data", out) != 0) r.check = out.str();
    for (const std::string& f : fs2.AllFiles())
      if (f.find("ZEPHTEMP") != std::string::npos || f.find(".LOG") != std::string::npos) r.log_left = true;
    return r;
  }
  // A halt of a restarted program fails the test.
  struct FailingHalt final : ::bramble::HaltHandler {
    [[noreturn]] void Halt(int code, const std::string& context, const IoError&, const std::string&) override {
      ADD_FAILURE() << "halted with " << code << " (" << context << ")";
      throw code;
    }
  } halt_;

  // Runs the procedure on the keys with the disk taken before every
  // write, and checks a start on each of those disks.
  void EveryStopOf(void (*procedure)(Program&), std::vector<Press> script) {
    program->engine.CloseAll();
    Start();
    OpenFiles();
    const Records before = RecordsOf(*program);
    std::vector<DiskImage> stops;
    fs.BeforeEachWrite([&] { stops.push_back(Snapshot(fs)); });
    Play(procedure, std::move(script));
    fs.ClearFaults();
    const Records after = RecordsOf(*program);
    ASSERT_TRUE(before != after) << "the keys changed nothing";
    ASSERT_GE(stops.size(), 3u);
    int rolled_back = 0;
    for (size_t k = 0; k < stops.size(); ++k) {
      SCOPED_TRACE("stopped before write " + std::to_string(k + 1) + " of " + std::to_string(stops.size()));
      const Restart r = StartOn(stops[k]);
      EXPECT_EQ(r.check, "");
      EXPECT_FALSE(r.log_left);
      EXPECT_TRUE(r.records == before || r.records == after) << "the records are neither as before nor as after";
      if (r.records == before) ++rolled_back;
    }
    EXPECT_GE(rolled_back, 2);  // stops inside the save were undone
    program->engine.CloseAll();
    std::ostringstream out;
    EXPECT_EQ(CheckDirectory(fs, "/data", out), 0) << out.str();
  }
};

// Enough payees, bank accounts and spending accounts for key files of
// more than one level, so that a save splits and joins nodes.
class FormCrashCases : public FormCrashTest {
 protected:
  FormCrashCases() {
    for (int i = 1; i <= 300; ++i) AddPayee(i, "Payee " + std::to_string(1000 + i));
    for (int i = 1; i <= 120; ++i) AddBank(std::to_string(5000 + i), "Bank " + std::to_string(i), i);
    for (int i = 1; i <= 200; ++i) AddAccount(i, "Account " + std::to_string(1000 + i));
    AddStandard("W", 3, 4, 12.5);
    for (int i = 0; i < 40; ++i) AddTransaction(i % 2 ? "5001" : "5002", 1 + i % 7, 1 + i % 5, 10 + i);
  }
};

TEST_F(FormCrashCases, AddingAPayee) {
  EveryStopOf(LIST_PAYEES, {kIns, "Payee 1150 and more", kEnter, "1 Main Street", kCtrlEnter, kEsc});
}

TEST_F(FormCrashCases, RenamingAPayee) {
  EveryStopOf(LIST_PAYEES, {kPgDn, kEnter, kCtrlHome, "A new first name", kCtrlEnter, kEsc});
}

TEST_F(FormCrashCases, DeletingAPayee) {
  EveryStopOf(LIST_PAYEES, {kPgDn, kDown, kDel, kEnter, kEsc});
}

TEST_F(FormCrashCases, AddingABankAccount) {
  EveryStopOf(LIST_BACCNTS, {kIns, "5060A", kEnter, "Another Bank", kEnter, kEnter, kEnter, "500", kEnter, kEsc});
}

TEST_F(FormCrashCases, ChangingTheListOrder) {
  EveryStopOf(LIST_BACCNTS, {kDown, kEnter, kEnter, kEnter, kEnter, "999", kEnter, kEsc});
}

TEST_F(FormCrashCases, ChangingAStandardTransaction) {
  EveryStopOf(LIST_STDT, {kEnter, kEnter, kEnter, kEnter, "99", kCtrlEnter, kEsc});
}

TEST_F(FormCrashCases, AddingACheckInTheRegister) {
  EveryStopOf(LIST_TRANS, {"5001", kEnter, kIns, kEnter, kEnter, "120126", kEnter, kEnter, "Payee 1003", kEnter,
                           "12.34", kEnter, "Account 1002", kCtrlEnter, kEsc, kEsc});
}

TEST_F(FormCrashCases, ChangingACheckIntoADepositInTheRegister) {
  EveryStopOf(LIST_TRANS, {"5002", kEnter, kUp, kEnter, 'D', kEnter, kEnter, kEnter, kEnter, kEnter, "99", kCtrlEnter, kEsc,
                           kEsc});
}

TEST_F(FormCrashCases, DeletingACheckInTheRegister) {
  EveryStopOf(LIST_TRANS, {"5001", kEnter, kCtrlPgUp, kDel, kEnter, kEsc, kEsc});
}

// The cancel flag is part of TRA:CHECK_NO_KEY: the rewrite moves the
// transaction's entry in that key.
TEST_F(FormCrashCases, CancellingACheck) {
  EveryStopOf(LIST_TRA_CAN, {"5001", kEnter, kEnter, kDown, kDown, kEnter, kEnter, kEsc, kEsc, kEsc});
}

TEST_F(FormCrashCases, DeletingASpendingAccount) {
  EveryStopOf(LIST_ACCNTS, {kCtrlPgDn, kDel, kEnter, kEsc});
}

}  // namespace
}  // namespace bramble
