// The program from start-up to the menus, on the headless screen with
// scripted keys.

#include "app/menus.h"

#include <string>
#include <tuple>
#include <utility>

#include "app/talmore.h"
#include "app/tests/program_fixture.h"
#include "data/date_time.h"
#include "platform/keycodes.h"
#include "runtime/run_windows.h"

namespace bramble {
namespace {

// MAIN's window opens at row 2, column 16 after the opening lines.
constexpr int kTop = 2, kLeft = 16;

class MenusTest : public ProgramTest {
 protected:
  MenusTest() { WriteSettings("Family Checkbook", "C"); }
  // Cell (r, c) of MAIN's window.
  uint8_t MainChar(int r, int c) const { return Char(kTop + r - 1, kLeft + c - 1); }
  uint8_t MainAttr(int r, int c) const { return Attr(kTop + r - 1, kLeft + c - 1); }
  std::string MainText(int r, int c, int n) const { return Bytes(kTop + r - 1, kLeft + c - 1, n); }
  // True while the screen shows MAIN and nothing over it.
  bool MainAlone() const { return MainText(4, 1, 50) == "\xCC" + std::string(48, '\xCD') + "\xB9"; }
  // Where a text shows on the screen (row, column), {0, 0} when nowhere.
  std::pair<int, int> FindText(const std::string& text) const {
    for (int r = 1; r <= 25; ++r) {
      const size_t at = Bytes(r, 1, 80).find(text);
      if (at != std::string::npos) return {r, static_cast<int>(at) + 1};
    }
    return {0, 0};
  }
  // Runs the program with the keys; returns true when it ended before
  // reading the last one (the sentinel 'Z').
  bool EndsBefore(std::initializer_list<Keycode> keys_before) {
    keys.Push(keys_before);
    keys.Push('Z');
    Start();
    TALMORE(*program);
    return !keys.empty();
  }
};

TEST_F(MenusTest, MainMenuShowsTheTitleTheDateAndItsLayout) {
  bool seen = false;
  AtEnd([&] {
    seen = true;
    // The title, centred in 45 characters at row 2, column 3.
    EXPECT_EQ(MainText(2, 3, 45), std::string(15, ' ') + "Family Checkbook" + std::string(14, ' '));
    EXPECT_EQ(MainText(3, 22, 8), "12/23/26");
    EXPECT_EQ(program->cb.WORK_DATE.Long(), DayNumber(2026, 12, 23));
    EXPECT_TRUE(MainAlone());
    EXPECT_EQ(MainText(1, 1, 50), "\xC9" + std::string(48, '\xCD') + "\xBB");
    EXPECT_EQ(MainText(23, 20, 13), "[ F1 - Help ]");
    EXPECT_EQ(MainText(7, 9, 34), " Enter/Change Checks and Deposits ");
    EXPECT_EQ(MainText(19, 23, 6), " Quit ");
    EXPECT_EQ(MainAttr(2, 10), 0x1F);
    EXPECT_EQ(MainAttr(9, 10), 0x70);  // items on the panel
    EXPECT_EQ(MainAttr(8, 45), 0x0F);  // shadow right of the panel
    EXPECT_EQ(MainAttr(21, 20), 0x0F); // shadow under it
    // The first item is highlighted: its colour reversed.
    EXPECT_EQ(MainAttr(7, 10), 0x07);
    // The opening lines are gone.
    EXPECT_EQ(Bytes(25, 1, 80), std::string(80, ' '));
  });
  Start();
  TALMORE(*program);
  EXPECT_TRUE(seen);
  for (DataFile* f : program->cb.files()) EXPECT_TRUE(f->is_open()) << f->name();
}

TEST_F(MenusTest, EscCtrlEscAndQuitEndTheProgram) {
  EXPECT_TRUE(EndsBefore({kEsc}));
  EXPECT_TRUE(EndsBefore({kDown, kCtrlEsc}));
  EXPECT_TRUE(EndsBefore({'Q', kEnter}));
  EXPECT_FALSE(EndsBefore({kDown, kUp}));
}

TEST_F(MenusTest, EscInASubMenuReturnsToTheMainMenu) {
  for (Keycode item : {'M', 'S', 'P'}) {  // lookup, utilities, reports
    bool main_again = false;
    AtEnd([&] { main_again = MainAlone(); });
    keys.Push({item, kEnter, kEsc});
    Start();
    TALMORE(*program);
    EXPECT_TRUE(main_again) << static_cast<char>(item);
  }
}

TEST_F(MenusTest, CtrlEnterRunsNothing) {
  bool main_alone = false;
  AtEnd([&] { main_alone = MainAlone(); });
  keys.Push({'S', kCtrlEnter});
  Start();
  TALMORE(*program);
  EXPECT_TRUE(main_alone);
}

TEST_F(MenusTest, CompletingTheMenuWithoutAChoiceRunsNoEarlierChoice) {
  // MAIN: the lookup menu once, back, then Tab past the last item.
  bool main_alone = false, seen = false;
  AtEnd([&] {
    if (!seen) main_alone = MainAlone();
    seen = true;
  });
  keys.Push({'M', kEnter, kEsc, kEnd, kTab});
  Start();
  TALMORE(*program);
  EXPECT_TRUE(main_alone);

  // The utilities: the colour choice once, left with Esc, then Down twice
  // (past the last item).
  bool colour_window = true;
  seen = false;
  AtEnd([&] {
    if (!seen) colour_window = FindText("<C>olor or <M>onochrome:").first != 0;
    seen = true;
  });
  keys.Push({'S', kEnter, 'C', kEnter, kEsc, kDown, kDown});
  Start();
  TALMORE(*program);
  EXPECT_FALSE(colour_window);
}

// The stop of a start without a settings file shows while the opening
// lines are painted through a light grey override; the window keeps the
// message colour all the same.
TEST_F(MenusTest, TheStopOfAStartWithoutSettingsIsInTheMessageColour) {
  struct Keys final : KeySource {
    Keycode WaitKey(const std::string&) override {
      attrs = display->Attrs(13, 16, 3);  // the frame and the reason's row
      return kEsc;
    }
    void Beep() override {}
    const HeadlessDisplay* display = nullptr;
    std::string attrs;
  } window_keys;
  window_keys.display = &display;
  struct Ended {};
  ASSERT_EQ(fs.Delete("ZEPHDEF.DAT"), 0);
  Start();
  StopWindow stop(program->screen, window_keys, true, [](int) { throw Ended{}; });
  program->errors.set_stop_handler(&stop);
  EXPECT_THROW(TALMORE(*program), Ended);
  EXPECT_EQ(window_keys.attrs, "4F4F4F");
  EXPECT_NE(program->exit_advice.find("bramblestock-db settings"), std::string::npos);
}

// The register, the payee list and the cancel list cover the whole screen;
// leaving each with Ctrl+Esc gives the main menu back whole.
TEST_F(MenusTest, TheFullScreenListsGiveTheMenuBackWhole) {
  bool main_alone = false;
  AtEnd([&] { main_alone = MainAlone(); });
  keys.Push({kEnter, kCtrlEsc, 'L', kEnter, kCtrlEsc, 'C', kEnter, kCtrlEsc});
  Start();
  TALMORE(*program);
  EXPECT_TRUE(main_alone);
}

TEST_F(MenusTest, ReportMenuStartsFromBlankBuffers) {
  bool checked = false;
  AtEnd([&] {
    checked = true;
    EXPECT_EQ(program->cb.SYS.ACCOUNT_NO.Text(), std::string(10, ' '));
    EXPECT_EQ(program->cb.PAY.PAYEE_NO.Long(), 0);
  });
  Start();
  program->cb.SYS.ACCOUNT_NO = "1001";
  program->cb.PAY.PAYEE_NO = 7;
  keys.Push({'P', kEnter, kEnter});  // an entry in the report menu
  TALMORE(*program);
  EXPECT_TRUE(checked);
}

TEST_F(MenusTest, MonochromeSettingMapsEveryColour) {
  WriteSettings("Family Checkbook", "M");
  bool seen = false;
  AtEnd([&] {
    seen = true;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        uint8_t a = Attr(r, c);
        ASSERT_TRUE(a == 0x00 || a == 0x07 || a == 0x70 || a == 0x77) << r << "," << c << ": " << int(a);
      }
    EXPECT_EQ(MainAttr(2, 10), 0x07);  // 0x1F: blue background black, white light grey
    EXPECT_EQ(MainAttr(9, 10), 0x70);
  });
  keys.Push({'S', kEnter});  // the utilities menu over it, too
  Start();
  TALMORE(*program);
  EXPECT_TRUE(seen);
}

TEST_F(MenusTest, AnInterruptedUpdateIsRolledBackBeforeTheMenuShows) {
  Start();
  TALMORE(*program);  // the first start creates the files
  const std::vector<uint8_t> tran = fs.Contents("ZEPHTRAN.DAT"), key = fs.Contents("ZEPHTRAN.K01");
  {
    // A save that stops half-way: the transaction is on disk, the bank
    // account not yet.
    Program& p = Start();
    for (DataFile* f : p.cb.files()) p.engine.OPEN(*f);
    p.engine.LOGOUT("ZEPHTEMP");
    p.cb.TRA.ACCOUNT_NO = "1001";
    p.cb.TRA.DATE = 70000;
    p.cb.TRA.AMOUNT = 12.5;
    p.engine.ADD(p.cb.TRA_FILE);
    p.engine.FLUSH(p.cb.TRA_FILE);
    p.engine.CloseAfterHalt();
  }
  ASSERT_NE(fs.Contents("ZEPHTRAN.DAT"), tran);
  bool checked = false;
  AtEnd([&] {
    checked = true;
    EXPECT_EQ(fs.Contents("ZEPHTRAN.DAT"), tran);
    EXPECT_EQ(fs.Contents("ZEPHTRAN.K01"), key);
    EXPECT_FALSE(fs.HasFile("ZEPHTEMP"));
    EXPECT_FALSE(fs.HasFile("ZEPHTRAN.LOG"));
    EXPECT_EQ(program->engine.RECORDS(program->cb.TRA_FILE), 0);
  });
  Start();
  TALMORE(*program);
  EXPECT_TRUE(checked);
}

TEST_F(MenusTest, TheColourChoiceIsWrittenAndReadBack) {
  auto choose = [&](Keycode mode) {
    keys.Push({'S', kEnter, 'C', kEnter});  // utilities, then the colour choice
    keys.Push({mode, kEnter, 'x', kEnter});  // a key other than Enter at the prompt beeps
    Start();
    TALMORE(*program);
    DataFile def(kZephDef);
    DefRecord rec(def.record());
    program->engine.CloseAll();
    EXPECT_EQ(program->engine.OPEN(def), 0);
    program->engine.GET(def, 1);
    EXPECT_EQ(rec.TITLE.Text().substr(0, 16), "Family Checkbook");  // kept as read
    std::string got = rec.COLOR_MODE.Text();
    program->engine.CLOSE(def);
    return got;
  };
  EXPECT_EQ(choose('M'), "M");
  EXPECT_GE(bells, 1);
  EXPECT_EQ(choose('C'), "C");

  // Esc in the menu, then Esc again, leaves without writing.
  const std::vector<uint8_t> before = fs.Contents("ZEPHDEF.DAT");
  keys.Push({'S', kEnter, 'C', kEnter, 'M', kEsc, kEsc});
  Start();
  TALMORE(*program);
  EXPECT_EQ(fs.Contents("ZEPHDEF.DAT"), before);
}

TEST_F(MenusTest, TheColourChoiceShowsOneHighlight) {
  // The settings hold C: C is highlighted when the window opens. After m
  // the bar is on M alone; at the prompt no highlight is left on C while
  // the field shows M.
  std::string after_m, at_prompt, value_at_prompt;
  int row = 0, col = 0;
  keys.Push({'S', kEnter, 'C', kEnter, 'm'});
  AtEnd([&] {
    if (!after_m.empty()) return;  // the first end: the window is up
    std::tie(row, col) = FindText("<C>olor or <M>onochrome:");
    ASSERT_NE(row, 0);
    after_m = display.Attrs(row, col + 29, 3);  // "C M" at window columns 35-37
  });
  Start();
  TALMORE(*program);
  EXPECT_EQ(after_m, "4F4F74");

  keys.Push({'S', kEnter, 'C', kEnter, 'm', kEnter});
  AtEnd([&] {
    if (!at_prompt.empty()) return;
    std::tie(row, col) = FindText("<C>olor or <M>onochrome:");
    ASSERT_NE(row, 0);
    at_prompt = display.Attrs(row, col + 29, 3);
    value_at_prompt = Bytes(row, col + 26, 1);  // the field at window column 32
  });
  Start();
  TALMORE(*program);
  EXPECT_EQ(at_prompt, "4F4F4F");
  EXPECT_EQ(value_at_prompt, "M");
}

TEST_F(MenusTest, CtrlEnterInTheColourMenuWritesTheValueItHolds) {
  keys.Push({'S', kEnter, 'C', kEnter, 'M', kCtrlEnter});  // M is highlighted, not chosen
  Start();
  TALMORE(*program);
  program->engine.CloseAll();
  DataFile def(kZephDef);
  DefRecord rec(def.record());
  ASSERT_EQ(program->engine.OPEN(def), 0);
  program->engine.GET(def, 1);
  EXPECT_EQ(rec.COLOR_MODE.Text(), "C");
}

}  // namespace
}  // namespace bramble
