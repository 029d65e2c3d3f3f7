#ifndef BRAMBLE_TESTS_SUPPORT_SCREEN_EXPECT_H_
#define BRAMBLE_TESTS_SUPPORT_SCREEN_EXPECT_H_

// Whole-screen assertions for tests. A test states the screen it expects
// as 25 lines of text in UTF-8, the CP437 glyphs as a terminal shows them
// (so that a frame reads as a frame); a line may stop before column 80
// and is then taken as padded with blanks. Where colours matter it states
// them too, as 25 lines of one letter per cell and a legend of what each
// letter stands for. On failure the message shows both screens with their
// rows numbered and the differing cells marked:
//
//   EXPECT_TRUE(ScreenShows(display, {
//       "╔═══════════╗",
//       "║  Payees   ║",
//       ...                      // 25 lines in all
//   }));
//   EXPECT_TRUE(ColoursShow(display, {"wwwww", ...}, {{'w', 0x4F}, {'b', 0x74}}));

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless_display.h"

namespace bramble::testing_support {

// The display shows exactly these 25 lines (each padded to 80 cells).
::testing::AssertionResult ScreenShows(const HeadlessDisplay& display, const std::vector<std::string>& lines);
// The same for a screen taken earlier as its 25 rows of UTF-8 text
// (HeadlessDisplay::Lines()).
::testing::AssertionResult ScreenShows(const std::vector<std::string>& rows, const std::vector<std::string>& lines);

// The lines given and blank lines after them, 25 in all: for screens of
// which only the top is written (a console that has not scrolled yet).
std::vector<std::string> BlankBelow(std::vector<std::string> lines);

// The cells whose letter is in the legend have that attribute; a blank,
// '.' or a cell beyond the end of its line is not compared. 25 lines.
::testing::AssertionResult ColoursShow(const HeadlessDisplay& display, const std::vector<std::string>& letters,
                                       const std::map<char, uint8_t>& legend);

// The display as 25 numbered lines, for messages of other assertions.
std::string ScreenDump(const HeadlessDisplay& display);

// The UTF-8 text split into its characters (one string per cell).
std::vector<std::string> Cells(const std::string& utf8);

}  // namespace bramble::testing_support

#endif  // BRAMBLE_TESTS_SUPPORT_SCREEN_EXPECT_H_
