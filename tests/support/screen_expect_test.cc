/*
 * Tests the screen assertions on small screens built by writing cells into a video buffer. Each
 * test first lets a matching expectation pass, then changes it and looks for parts of the failure
 * message.
 */
#include "tests/support/screen_expect.h"

#include <gtest/gtest.h>

namespace bramble::testing_support {
namespace {

std::vector<std::string> Blank() { return std::vector<std::string>(25, ""); }

TEST(ScreenExpectTest, ComparesGlyphsAndMarksTheCellsThatDiffer) {
  VideoBuffer video;
  HeadlessDisplay display(video);
  video.Clear(Cell{' ', 0x07});
  // Offsets run along the rows from 0, so with 80 columns offset 80 is the first cell of row 2,
  // which is want[1].
  video.Put(80, Cell{0xC9, 0x1F});  // row 2, column 1: a double corner
  video.Put(81, Cell{'A', 0x1F});
  std::vector<std::string> want = Blank();
  want[1] = "╔A";
  EXPECT_TRUE(ScreenShows(display, want));

  want[1] = "╔B";
  const ::testing::AssertionResult r = ScreenShows(display, want);
  ASSERT_FALSE(r);
  const std::string message = r.message();
  EXPECT_NE(message.find("1 cells differ"), std::string::npos) << message;
  EXPECT_NE(message.find(" 2|╔A"), std::string::npos) << message;
  EXPECT_NE(message.find("\n    ^\n"), std::string::npos) << message;  // under column 2
  EXPECT_FALSE(ScreenShows(display, std::vector<std::string>(24, "")));
}

TEST(ScreenExpectTest, ComparesOnlyTheColoursNamed) {
  VideoBuffer video;
  HeadlessDisplay display(video);
  video.Clear(Cell{' ', 0x07});
  video.Put(2, Cell{' ', 0x4F});
  std::vector<std::string> letters = Blank();
  letters[0] = "g.r";
  EXPECT_TRUE(ColoursShow(display, letters, {{'g', 0x07}, {'r', 0x4F}}));
  // The 'r' now stands over column 1, whose attribute is 0x07, so that cell differs. The actual
  // row still names every cell: g, g, then r for the 0x4F at offset 2.
  letters[0] = "r";
  const ::testing::AssertionResult r = ColoursShow(display, letters, {{'g', 0x07}, {'r', 0x4F}});
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find(" 1|ggr"), std::string::npos) << r.message();
}

}  // namespace
}  // namespace bramble::testing_support
