// Crash safety of the import: the real import runs with the disk taken as
// it stands before each of its writes, and the program is started on each
// of those disks as a user would start it (its start rolls back what an
// interrupted update left). Every file must then pass the integrity check,
// no journal may be left, and every data file must hold exactly its
// records from before the import or exactly those from after it.

#include <sstream>

#include "app/program.h"
#include "app/talmore.h"
#include "platform/headless_display.h"
#include "platform/scripted_keyboard.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"
#include "tools/db_check.h"
#include "tools/maintenance_commands.h"
#include "tools/settings_file.h"
#include "tools/statement_import.h"
#include "tools/tool_halt.h"
#include "tools/tests/exchange_fixture.h"

namespace bramble {
namespace {

// Each data file's live records, in record order.
using FileRecords = std::map<std::string, std::vector<std::vector<uint8_t>>>;

FileRecords RecordsOf(Checkbook& cb) {
  FileRecords out;
  for (DataFile* f : cb.files()) {
    if (!f->is_open() && cb.engine.OPEN(*f) != 0) continue;
    cb.engine.SET(*f);
    for (;;) {
      cb.engine.NEXT(*f);
      if (cb.engine.ERRORCODE() != 0) break;
      out[std::string(f->decl().short_name)].emplace_back(f->record(), f->record() + f->record_length());
    }
  }
  return out;
}

struct FailingHalt final : HaltHandler {
  [[noreturn]] void Halt(int code, const std::string& context, const IoError&, const std::string&) override {
    ADD_FAILURE() << "halted with " << code << " (" << context << ")";
    throw code;
  }
};

class ImportCrashTest : public ExchangeTest {
 protected:
  ImportCrashTest() { EXPECT_EQ(WriteSettings(engine, "/data/books", "Household", false), 0); }

  // The program started on the disk and ended at once: what its files
  // hold, what the check says of them, and whether a journal is left.
  struct Restart {
    FileRecords records;
    std::string check;  // empty when every file passed
    bool log_left = false;
  };
  Restart StartOn(const DiskImage& disk) {
    FakeFileSystem fs2("/data/books");
    for (const auto& [path, bytes] : disk) fs2.SetContents(path, bytes);
    ScriptedKeyboard no_keys;
    VideoBuffer video;
    HeadlessDisplay display(video);
    Speaker speaker(clock, nullptr);
    Program p(Devices{fs2, clock, video, display, no_keys, speaker}, RunOptions());
    FailingHalt failing;
    p.errors.set_halt_handler(&failing);
    TALMORE(p);
    Restart r;
    r.records = RecordsOf(p.cb);
    p.engine.CloseAll();
    std::ostringstream out;
    if (CheckDirectory(fs2, "/data/books", out) != 0) r.check = out.str();
    for (const std::string& f : fs2.AllFiles())
      if (f.find("ZEPHTEMP") != std::string::npos || f.find(".LOG") != std::string::npos) r.log_left = true;
    return r;
  }

  FileRecords Now() {
    Checkbook cb(engine, kDir);
    FileRecords r = RecordsOf(cb);
    engine.CloseAll();
    return r;
  }
};

TEST_F(ImportCrashTest, AStopAtAnyWriteLeavesTheImportWholeOrUndone) {
  const int32_t mar1 = DayNumber(2024, 3, 1);
  // New payees, an existing one, a check that moves the next number, a
  // deposit, and a line that is skipped.
  Statement statement{{{"line 2", mar1, -8437, "1003", "City Power & Light", "", ""},
                       {"line 3", mar1, -1250, "", "New Grocer", "", "card"},
                       {"line 4", mar1 + 1, 50000, "", "Acme Payroll", "", ""},
                       {"line 5", mar1 + 2, -999, "", "Bookshop", "", ""},
                       {"line 6", DayNumber(2024, 1, 9), -8437, "1001", "City Power & Light", "", ""}}};
  const FileRecords before = Now();
  std::vector<DiskImage> stops;
  fs.BeforeEachWrite([&] { stops.push_back(Disk()); });
  std::ostringstream said;
  ASSERT_EQ(ImportStatement(engine, kDir, ImportOptions{"1001-22", false}, statement, {}, said), 0) << said.str();
  fs.ClearFaults();
  const FileRecords after = Now();
  ASSERT_EQ(after.at("ZEPHTRAN").size(), before.at("ZEPHTRAN").size() + 4);
  ASSERT_EQ(after.at("ZEPHPAY").size(), before.at("ZEPHPAY").size() + 3);
  ASSERT_GE(stops.size(), 10u);
  int undone = 0;
  for (size_t k = 0; k < stops.size(); ++k) {
    SCOPED_TRACE("stopped before write " + std::to_string(k + 1) + " of " + std::to_string(stops.size()));
    const Restart r = StartOn(stops[k]);
    EXPECT_EQ(r.check, "");
    EXPECT_FALSE(r.log_left);
    EXPECT_TRUE(r.records == before || r.records == after) << "the records are neither as before nor as after";
    undone += r.records == before;
  }
  // Stops inside the update were undone; none saw it half done.
  EXPECT_GE(undone, 2);
  const Restart end = StartOn(Disk());
  EXPECT_TRUE(end.records == after);
  EXPECT_EQ(end.check, "");
}

// A write that fails on a full disk ends the tool with the reason; what
// the import had written is undone by a rollback, which leaves the
// records as they were.
TEST_F(ImportCrashTest, AFullDiskInTheMiddleIsToldAndUndone) {
  struct Exited {
    int code;
  };
  std::ostringstream err;
  ToolHalt tool_halt(engine, halt, err, [](int code) { throw Exited{code}; });
  errors.set_halt_handler(&tool_halt);
  Statement statement{{{"line 2", DayNumber(2024, 3, 1), -1250, "", "New Grocer", "", ""},
                       {"line 3", DayNumber(2024, 3, 2), 50000, "", "Acme Payroll", "", ""}}};
  const FileRecords before = Now();
  int failed = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    err.str("");
    fs.FailNthWrite(n, dos::kUnknownError, dos::kDiskFull);
    std::ostringstream said;
    int rc = 0;
    try {
      rc = ImportStatement(engine, kDir, ImportOptions{"1001-22", false}, statement, {}, said);
    } catch (const Exited& e) {
      rc = e.code;
    }
    fs.ClearFaults();
    if (rc == 0) break;
    ++failed;
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.str().find("the disk is full"), std::string::npos) << err.str();
    if (fs.HasFile("/data/books/ZEPHTEMP")) {
      EXPECT_NE(err.str().find("the update was cut short: `bramblestock-db rollback` or the program's next start "
                               "undoes what it had written\n"),
                std::string::npos)
          << err.str();
      std::ostringstream rolled;
      EXPECT_EQ(RollbackCommand(engine, kDir, rolled), 0) << rolled.str();
      engine.CloseAll();
    }
    EXPECT_TRUE(Now() == before) << said.str() << err.str();
  }
  EXPECT_GT(failed, 10);
  EXPECT_EQ(BankOnFile("1001-22").first, 154313 - 1250 + 50000);
}

}  // namespace
}  // namespace bramble
