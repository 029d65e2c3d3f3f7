/*
 * Runs report lines and raw control characters through a ConsoleScreen on a simulated display,
 * then compares the text and colour of the screen. The fixture fills the screen with dots and
 * opens a window first, so a blanked screen and a restored one can be told apart. A console is
 * opened before output is sent to it, a pause comes while the report is still open, and closing
 * the console comes last because it brings back the earlier picture.
 */
#include "runtime/console_output.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/tests/report_fixture.h"
#include "tests/support/screen_expect.h"
#include "runtime/tests/scripted_keys.h"
#include "screen/rle.h"

namespace bramble {
namespace {
using testing_support::BlankBelow;
using testing_support::ScreenShows;


// The field covers the two underscores: offset 5, just after "line ", length 2.
const DetailDecl kLine{"line __\n\r", 1, {{5, 2}}};
const DetailDecl kFooter{"\n\r\f\r\r", 1, {}};
const ReportDecl kReport{0, nullptr, &kFooter};

class ConsoleOutputTest : public ReportFixture {
 protected:
  ConsoleOutputTest() {
    // Lets the scripted keys keep a copy of the screen as it is when a key is asked for, which the
    // pause check reads later.
    keys.display = &display;
    video.Clear(Cell{'.', 0x07});
    ScreenBuilder b(5, 20, 0x1F);
    b.At(3, 10);
    b.RleText(1, 1, BoxImage(5, 20, BoxStyle::kDouble));
    b.Text(3, 4, "the caller");
    caller = b.Build();
    screen.OPEN_SCREEN(caller);
  }
  // Joins the attributes of all 25 rows, two hex digits a cell, so one comparison covers every
  // colour.
  std::string Attrs() {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += display.Attrs(r, 1, 80);
    return all;
  }
  ScreenDef caller;
  ScriptedKeys keys;
};

TEST_F(ConsoleOutputTest, AReportScrollsOnTheBlankScreenAndTheCallerComesBack) {
  const std::vector<std::string> before = display.Lines();
  const std::string before_attrs = Attrs();

  ConsoleScreen con(screen);
  con.Open();
  EXPECT_TRUE(ScreenShows(display, BlankBelow({})));
  EXPECT_EQ(display.Attrs(1, 1, 3), "0F0F0F");
  EXPECT_EQ(display.Attrs(25, 78, 3), "0F0F0F");
  EXPECT_FALSE(video.cursor_visible());

  REPORT_DEVICE = "CON";
  Report report(kReport, vars);
  ReportDetail line(kLine, &report);
  out.RPT_OPEN(report);
  for (int i = 1; i <= 30; ++i) {
    line.field(0) = (i < 10 ? "0" : "") + std::to_string(i);
    out.RPT_PRINT(line);
  }
  std::vector<std::string> scrolled;
  // Each line ends in LF, so 30 lines need 31 rows with the empty one at the bottom. Six scroll
  // off, leaving 07 to 30 on rows 1 to 24.
  for (int i = 7; i <= 30; ++i) scrolled.push_back("line " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  EXPECT_TRUE(ScreenShows(display, BlankBelow(scrolled)));
  EXPECT_EQ(display.Attrs(25, 1, 2), "0F0F");  // the lines scrolled in keep the screen's colour

  keys.keys = {'x'};
  con.Pause(keys);
  std::vector<std::string> paused = scrolled;
  // The message has 26 characters, so 27 blanks before it centre it in 80 columns.
  paused.push_back(std::string(27, ' ') + "Press any key to continue.");
  ASSERT_EQ(keys.screens.size(), 1u);
  EXPECT_TRUE(ScreenShows(keys.screens[0], BlankBelow(paused)));
  EXPECT_TRUE(ScreenShows(display, BlankBelow(scrolled)));  // the bottom line is gone again

  out.RPT_CLOSE(report);  // the footer's LF scrolls one line up, its form feed shows
  std::vector<std::string> ended(scrolled.begin() + 1, scrolled.end());
  ended.push_back("");
  ended.push_back("\u2640");
  EXPECT_TRUE(ScreenShows(display, BlankBelow(ended)));

  con.Close();
  EXPECT_EQ(display.Lines(), before);
  EXPECT_EQ(Attrs(), before_attrs);
}

TEST_F(ConsoleOutputTest, ControlCharacters) {
  ConsoleScreen con(screen);
  con.Open();
  int beeps = 0;
  console.set_beep([&] { ++beeps; });
  // The explicit length 5 keeps the NUL, which would otherwise end the string.
  const std::string text = "abc\bX\a\rZ\n" + std::string(82, 'w') + std::string("\x0C\x09\x00!\x01", 5);
  console.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(ScreenShows(display, BlankBelow({"ZbX",  // BS went back over the c, CR to column 1
                                 " " + std::string(79, 'w'),  // LF kept the column
                                 "www\u2640\u25CB !\u263A"})));  // after column 80 on the next row
  // Row and column count from 0: eight cells were written on the third row.
  EXPECT_EQ(video.cursor_row(), 2);
  EXPECT_EQ(video.cursor_col(), 8);
}

}  // namespace
}  // namespace bramble
