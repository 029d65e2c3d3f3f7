/*
 * Drives the halt, stop and critical error windows with keys scripted in advance and checks what
 * they show, which keys they accept and that the screen is put back. Each wait for a key records
 * the help topic and a picture of the screen, so the tests look at a window through these
 * snapshots after it has closed. Ending the program is replaced by a throw that carries the exit
 * code. The keys must be queued before a window is shown, because a wait with none left throws.
 */
#include "runtime/run_windows.h"

#include <cerrno>
#include <deque>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/headless_display.h"
#include "platform/video_buffer.h"
#include "runtime/tests/scripted_keys.h"

namespace bramble {
namespace {


// Thrown in place of ending the program, so that control leaves the window as it would at a real
// exit and the test can read the code.
struct Ended {
  int code;
};

class RunWindowsTest : public ::testing::Test {
 protected:
  RunWindowsTest() : screen(video, errors, clock, false), display(video) {
    // Without the display the key source takes no snapshots, and the tests that index them would
    // have nothing to read.
    keys.display = &display;
    // A background of dots lets a test tell a restored row from one that was merely blanked.
    video.Clear(Cell{'.', 0x07});
  }
  std::string Row(int r) { return display.Text(r); }
  VideoBuffer video;
  Errors errors;
  FakeClock clock;
  ScreenEngine screen;
  HeadlessDisplay display;
  ScriptedKeys keys;
  EndProgram end = [](int code) { throw Ended{code}; };
};

TEST_F(RunWindowsTest, HaltWindowShowsTheReportAndRestoresTheScreen) {
  HaltWindow w(screen, keys, true);
  HaltFacts f{35, "ZEPHTRAN.DAT", IoError{}, "", {2026, 12, 23, 9, 5, 0, 0}};
  // One key is enough: this report fits in one piece, so the window waits only at its end.
  keys.keys = {'x'};
  w.Present(f, HaltReportText(f));
  ASSERT_EQ(keys.topics.size(), 1u);
  // The help topic is the error code padded with blanks to 8 characters.
  EXPECT_EQ(keys.topics[0], "35      ");
  const std::string& shown = keys.snapshots[0];
  EXPECT_NE(shown.find("Program Halt"), std::string::npos) << shown;
  EXPECT_NE(shown.find("ERROR CODE:35 RECORD NOT FOUND"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Press any key to continue"), std::string::npos);
  EXPECT_EQ(Row(10), std::string(80, '.'));  // put back
}

TEST_F(RunWindowsTest, HaltWindowPausesAfterEveryEightLines) {
  HaltWindow w(screen, keys, true);
  HaltFacts f{8, "", IoError{}, "", {}};
  std::string report;
  for (int i = 1; i <= 10; ++i) report += "line " + std::to_string(i) + "\r\n";
  keys.keys = {'a', 'b'};
  w.Present(f, report);
  EXPECT_EQ(keys.topics.size(), 2u);  // after line 8, and before the end
  EXPECT_NE(keys.snapshots[0].find("line 8"), std::string::npos);
  EXPECT_EQ(keys.snapshots[0].find("line 9"), std::string::npos);
  // The last argument turns the pause off. With one key queued, a second wait would throw.
  HaltWindow quiet(screen, keys, false);
  keys.topics.clear();
  keys.keys = {'c'};
  quiet.Present(f, report);
  EXPECT_EQ(keys.topics.size(), 1u);  // without the pause: only the last key
}

TEST_F(RunWindowsTest, StopWindowQuitsOrContinues) {
  StopWindow w(screen, keys, true, end);
  // The 'x' is refused with a beep and the window goes on waiting; Enter then closes it and lets
  // the program continue.
  keys.keys = {'x', kEnter};
  w.Stop("Ctrl-Break");
  EXPECT_EQ(keys.beeps, 1);
  const std::string& shown = keys.snapshots[0];
  EXPECT_NE(shown.find("Program Stop  1.0"), std::string::npos) << shown;
  EXPECT_EQ(Row(13), std::string(80, '.'));  // continued: screen back
  EXPECT_NE(shown.find("Ctrl-Break"), std::string::npos);
  EXPECT_NE(shown.find("Press Esc to quit program, Enter to continue"), std::string::npos);

  // All four keys quit with exit code 0. If Stop() returned instead of throwing, FAIL() would
  // report the key.
  for (Keycode k : {kEsc, kCtrlEsc, CtrlKey('Q'), kBreakRequested}) {
    keys.keys = {k};
    try {
      w.Stop("'Disk full'");
      FAIL() << k;
    } catch (const Ended& e) {
      EXPECT_EQ(e.code, 0);
    }
  }
  StopWindow off(screen, keys, false, end);
  // With no keys queued, a window that waited after all would throw here.
  keys.keys.clear();
  off.Stop("ignored");  // returns at once
}

// Start-up paints through a colour override (light grey on black); the
// windows shown meanwhile keep the message colour, and the override is
// there again after them.
TEST_F(RunWindowsTest, WindowsKeepTheMessageColourUnderAColourOverride) {
  HaltWindow halt(screen, keys, true);
  StopWindow stop(screen, keys, true, end);
  CriticalWindow critical(screen, keys, end);
  CriticalError disk;
  // Fills in disk as well as testing the result, so the critical window's case below depends on
  // it.
  ASSERT_TRUE(DiskCriticalError(IoError{14, 39, ENOSPC, true}, &disk));
  const HaltFacts facts{36, "ZEPHTRAN.DAT", IoError{}, "", {}};
  struct Case {
    const char* name;
    std::function<void()> show;
    int row, col;  // the window's top left corner
    int text_row, text_col;
  } const cases[] = {
      {"halt", [&] { halt.Present(facts, HaltReportText(facts)); }, 8, 10, 17, 12},
      {"stop", [&] { stop.Stop("'ZEPHDEF: FILE NOT FOUND'"); }, 10, 16, 13, 25},
      {"critical error", [&] { critical.Ask(disk); }, 8, 12, 10, 14},
  };
  screen.SETCOLOR(7, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No attribute is negative, so a window that never waits fails the comparisons below.
    int corner = -1, text = -1;
    // The colours have to be read during the wait, since the window is gone once show() returns.
    // The hook is set anew for each case because it refers to this round's variables.
    keys.on_wait = [&] {
      corner = display.Attr(c.row, c.col);
      text = display.Attr(c.text_row, c.text_col);
    };
    // One list serves all three windows: Enter continues from the stop window and 'r' answers the
    // critical one. Setting it for each case drops any key left over.
    keys.keys = {kEnter, 'r'};
    c.show();
    EXPECT_EQ(corner, kMessageColor);
    EXPECT_EQ(text, kMessageColor);
    EXPECT_TRUE(screen.colors().override_on());
    EXPECT_EQ(screen.colors().override_attr(), 0x07);
  }
}

TEST_F(RunWindowsTest, StopTextsOfTheStatement) {
  struct Recorder final : StopHandler {
    // Keeps a copy, because the view need not stay valid after the call.
    void Stop(std::string_view r) override { reason = r; }
    std::string reason;
  } rec;
  errors.set_stop_handler(&rec);
  errors.STOP();
  EXPECT_EQ(rec.reason, "NO REASON GIVEN");
  errors.STOP("  Disk full");
  EXPECT_EQ(rec.reason, "'Disk full'");
  // The limit of 46 applies to the text as the handler receives it.
  errors.STOP(std::string(60, 'x'));
  EXPECT_EQ(rec.reason.size(), 46u);
}

TEST_F(RunWindowsTest, CriticalWindowForThePrinterOffersAllThreeChoices) {
  CriticalWindow w(screen, keys, end);
  // The 'z' is no choice and only beeps; 'i' is then taken as Ignore.
  keys.keys = {'z', 'i'};
  EXPECT_EQ(w.Ask(DeviceCriticalError(IoError{14, 21, ENXIO, true}, "PRN")), CriticalAnswer::kIgnore);
  EXPECT_EQ(keys.beeps, 1);
  const std::string& shown = keys.snapshots[0];
  EXPECT_NE(shown.find("Error on Printer"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Printer off-line"), std::string::npos);
  EXPECT_NE(shown.find("Action:"), std::string::npos);
  EXPECT_NE(shown.find("(R)etry  - After Correcting Error"), std::string::npos);
  EXPECT_NE(shown.find("(A)bort  - End This Program!"), std::string::npos);
  EXPECT_NE(shown.find("(I)gnore - Error is not Important"), std::string::npos);
  EXPECT_EQ(Row(12), std::string(80, '.'));

  CriticalError disk;
  ASSERT_TRUE(DiskCriticalError(IoError{14, 39, ENOSPC, true}, &disk));
  // Cleared so that index 0 below is the disk window and not the printer's.
  keys.snapshots.clear();
  keys.keys = {'i', 'r'};  // no Ignore for a disk
  EXPECT_EQ(w.Ask(disk), CriticalAnswer::kRetry);
  EXPECT_EQ(keys.snapshots[0].find("(I)gnore"), std::string::npos);
  EXPECT_NE(keys.snapshots[0].find("Error on disk C: during write"), std::string::npos);
  // Capitals are accepted too. Abort ends the program with code 2, where quitting from the stop
  // window gives 0.
  keys.keys = {'A'};
  try {
    w.Ask(disk);
    FAIL();
  } catch (const Ended& e) {
    EXPECT_EQ(e.code, 2);
  }
}

}  // namespace
}  // namespace bramble
