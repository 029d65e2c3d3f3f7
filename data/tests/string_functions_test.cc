/*
 * Pins the padding, cutting and position rules of the string functions by comparing literal inputs
 * with exact results.
 */
#include "data/string_functions.h"

#include <gtest/gtest.h>

namespace bramble {
namespace {

TEST(StringFunctionsTest, CenterLeftUpperClip) {
  // The 30 places leave 25 blanks to share out, and the odd one goes to the left.
  EXPECT_EQ(CENTER("HELLO", 30), std::string(13, ' ') + "HELLO" + std::string(12, ' '));
  EXPECT_EQ(CENTER("  AB  ", 7), "   AB  ");
  EXPECT_EQ(CENTER("    ", 6), "      ");
  EXPECT_EQ(CENTER("ABCDEFGH", 4), "ABCD");
  EXPECT_EQ(CENTER("  X"), " X ");  // default width: its own length
  EXPECT_EQ(LEFT("   ab", 4), "ab  ");
  EXPECT_EQ(LEFT("   ab"), "ab   ");
  EXPECT_EQ(UPPER("Main St. 5a", 12), "MAIN ST. 5A ");
  EXPECT_EQ(CLIP("ab  "), "ab");
  EXPECT_EQ(CLIP("   "), "");
  EXPECT_EQ(CENTER("x", 300).size(), 255u);
}

TEST(StringFunctionsTest, Sub) {
  // A negative start counts back from the end, so -3 begins at H; 0 and -15 both begin at A. A
  // length that runs past the end is filled with blanks, as in 9 and 4.
  struct Case {
    int start, length;
    const char* result;
  } const cases[] = {
      {-3, 3, "HIJ"}, {1, -1, "A"}, {2, 3, "BCD"}, {0, 2, "AB"}, {-15, 2, "AB"},
      {11, 2, "  "},  {11, -1, ""}, {9, 4, "IJ  "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SUB("ABCDEFGHIJ", c.start, c.length), c.result) << c.start << "," << c.length;
}

TEST(StringFunctionsTest, InstringAndChr) {
  EXPECT_EQ(INSTRING("C", "ABCD", 1), 3);
  EXPECT_EQ(INSTRING("CD", "ABCD"), 2);   // step 2: positions 0, 2
  EXPECT_EQ(INSTRING("BC", "ABCD"), 0);   // position 1 is never tried
  EXPECT_EQ(INSTRING("BC", "ABCD", 0), 2);  // step 0 counts as 1
  EXPECT_EQ(INSTRING("X", "ABCD", 1), 0);
  EXPECT_EQ(CHR(65), "A");
  EXPECT_EQ(CHR(0xC9), "\xC9");
}

}  // namespace
}  // namespace bramble
