/*
 * Checks how an attribute byte gets from what a program asks for to what a cell holds. The
 * single-byte functions come first, then ColorState with its map, override and border, and last
 * CellWriter, which puts text into a VideoBuffer through a ColorState. An attribute has the
 * foreground in its low four bits, the background in bits 4-6 and blink in bit 7. Rows and columns
 * given to Write start at 1, while the buffer's own indexes start at 0.
 */
#include "screen/colors.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video_buffer.h"
#include "screen/cell_writer.h"

namespace bramble {
namespace {

// Blink and intensity survive, while the colours collapse to plain, reverse or underline: 0x9E
// gives 0x8F, black on cyan 0x30 gives reverse 0x70, and 0x01 stays as it is. Equal foreground and
// background, as in 0x11, give 0x00, so hidden text stays hidden.
TEST(ColorsTest, MonochromeMapping) {
  struct Case {
    uint8_t in, out;
  } cases[] = {
      {0x1F, 0x0F}, {0x70, 0x70}, {0x11, 0x00}, {0x01, 0x01},  // the examples
      {0x07, 0x07}, {0x4F, 0x0F}, {0x71, 0x70}, {0x7F, 0x78},
      {0x30, 0x70}, {0x9E, 0x8F}, {0x00, 0x00}, {0x17, 0x07},
  };
  for (const Case& c : cases) EXPECT_EQ(MonochromeMap(c.in), c.out) << std::hex << int(c.in);
}

// Traced for 0x9F: blink 0x80 stays, foreground 0xF loses its intensity and becomes background 7,
// and background 1 becomes the foreground, which gives 0xF1.
TEST(ColorsTest, SwapKeepsBlinkAndDropsIntensity) {
  EXPECT_EQ(SwapColours(0x1E), 0x61);
  EXPECT_EQ(SwapColours(0x70), 0x07);
  EXPECT_EQ(SwapColours(0x9F), 0xF1);
}

TEST(ColorsTest, ColourMapRemapsForegroundBlinkingForegroundAndBackground) {
  ColorState c;
  EXPECT_EQ(c.Map(0x1F), 0x1F) << "identity at start";
  // The program's monochrome map: entries 0-6 black, 7-31 light grey.
  std::string mono(32, '\x07');
  for (int i = 0; i < 7; ++i) mono[i] = 0;
  c.SetMap(mono);
  EXPECT_EQ(c.Map(0x1F), 0x07);
  EXPECT_EQ(c.Map(0x71), 0x70);
  EXPECT_EQ(c.Map(0x4F), 0x07);
  std::string blink_map(32, 0);
  for (int i = 0; i < 32; ++i) blink_map[i] = static_cast<char>(i);
  blink_map[16 + 0x0E] = 0x1A;  // blinking yellow -> blinking bright green
  blink_map[1] = 3;             // blue background -> cyan
  c.SetMap(blink_map);
  // Blink adds 16 to the foreground index, so 0x9E reads entry 30 (0x1A) and background entry 1
  // (3). With blink kept, 0x80 + 0x30 + 0x0A makes 0xBA.
  EXPECT_EQ(c.Map(0x9E), 0xBA);
  EXPECT_EQ(c.Map(0x1E), 0x3E);
  EXPECT_EQ(c.MapBorder(0x21), 0x03) << "index & 0x1F";
  c.SetMap(std::nullopt);
  EXPECT_EQ(c.Map(0x9E), 0x9E);
  c.SetMap(std::string(40, '\x02'));  // only 32 entries are taken
  EXPECT_EQ(c.map()[31], 2);
}

TEST(ColorsTest, SetColorOverrideAndBorder) {
  ColorState c;
  EXPECT_EQ(c.SetColor(14, 1, std::nullopt), std::nullopt);
  EXPECT_TRUE(c.override_on());
  EXPECT_EQ(c.Override(0x70), 0x1E);
  EXPECT_EQ(c.OverrideHighlight(0x07), 0x61);
  EXPECT_EQ(c.SetColor(std::nullopt, std::nullopt, 0x13), 0x03) << "border only";
  EXPECT_EQ(c.override_attr(), 0x1E) << "border only leaves the colours alone";
  EXPECT_TRUE(c.border_owned());
  c.SetColor(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(c.override_on());
  EXPECT_FALSE(c.border_owned());
  EXPECT_EQ(c.Override(0x70), 0x70);
  // 28 is 16 + 12: the 16 moves to the blink bit 0x80, and the absent background counts as 0.
  c.SetColor(0x1C, std::nullopt, std::nullopt);  // fore 28: blinking light red on black
  EXPECT_EQ(c.override_attr(), 0x8C);
  c.SetColor(std::nullopt, 3, std::nullopt);  // fore defaults to 7
  EXPECT_EQ(c.override_attr(), 0x37);
}

TEST(CellWriterTest, Flags) {
  struct Case {
    const char* what;
    // A std::string with an explicit length where needed, since a zero byte is data here and a
    // plain literal would end at it.
    std::string source;
    uint8_t attr;
    uint16_t flags;
    std::string chars;  // the 4 cells after the write (starting "abcd"/0x1F)
    std::string attrs;  // their attributes, one hex pair each
  } cases[] = {
      {"chars only", "WX", 0x4E, 0, "WXcd", "1F1F1F1F"},
      {"with attribute", "WX", 0x4E, cell_flag::kAttr, "WXcd", "4E4E1F1F"},
      {"zero keeps the char", std::string("W\0X", 3), 0x4E, cell_flag::kAttr, "WbXd", "4E4E4E1F"},
      {"zero skips the cell", std::string("W\0X", 3), 0x4E, cell_flag::kAttr | cell_flag::kSkipZero,
       "WbXd", "4E1F4E1F"},
      {"zero as blank", std::string("W\0X", 3), 0x4E, cell_flag::kZeroBlank, "W Xd", "1F1F1F1F"},
      {"zero repeats", std::string("W\0\0", 3), 0x4E, cell_flag::kZeroRepeat, "WWWd", "1F1F1F1F"},
      {"swap", "W", 0x4E, cell_flag::kAttr | cell_flag::kSwap, "Wbcd", "641F1F1F"},
      {"intensity and blink", "W", 0x41, cell_flag::kAttr | cell_flag::kIntensity | cell_flag::kBlink,
       "Wbcd", "C91F1F1F"},
      {"combine background", "W", 0x4E, cell_flag::kAttr | cell_flag::kCombineBackground, "Wbcd",
       "1E1F1F1F"},
      {"pairs", std::string("P\x70\0\x4EQ\x02", 6), 0, cell_flag::kPairs, "PbQd", "704E021F"},
      {"pairs, zero skipped", std::string("P\x70\0\x4E", 4), 0, cell_flag::kPairs | cell_flag::kSkipZero,
       "Pbcd", "701F1F1F"},
  };
  for (const Case& c : cases) {
    VideoBuffer video;
    ColorState colors;
    CellWriter w(video, colors);
    w.Write(1, 1, "abcd", 0x1F, cell_flag::kAttr);
    // The write under test, over known cells. Combining the background, for example, takes
    // foreground 0xE from 0x4E and keeps background 1 from the cell's 0x1F, giving 0x1E.
    w.Write(1, 1, c.source, c.attr, c.flags);
    std::string chars, attrs;
    char hex[3];
    for (int i = 0; i < 4; ++i) {
      chars += static_cast<char>(video.at(i).ch);
      snprintf(hex, sizeof hex, "%02X", video.at(i).attr);
      attrs += hex;
    }
    EXPECT_EQ(chars, c.chars) << c.what;
    EXPECT_EQ(attrs, c.attrs) << c.what;
  }
}

TEST(CellWriterTest, RunsWrapToTheNextRowAndStopAtTheEndOfTheScreen) {
  VideoBuffer video;
  ColorState colors;
  CellWriter w(video, colors);
  w.Write(1, 79, "abc", 0, 0);
  EXPECT_EQ(video.at(0, 79).ch, 'b');
  EXPECT_EQ(video.at(1, 0).ch, 'c');
  // x and y take columns 79 and 80 of the last row, and z has no cell left.
  w.Write(25, 79, "xyz", 0, 0);
  EXPECT_EQ(video.at(24, 79).ch, 'y');
  EXPECT_EQ(video.at(0, 0).ch, ' ') << "cut, not wrapped round";
  w.Write(30, 90, "q", 0, 0);  // cut to row 25, column 80
  EXPECT_EQ(video.at(24, 79).ch, 'q');
}

TEST(CellWriterTest, ColourMapThenMonochromeOnEveryWrite) {
  VideoBuffer video;
  ColorState colors(/*monochrome=*/true);
  CellWriter w(video, colors);
  w.Write(1, 1, "a", 0x1F, cell_flag::kAttr);
  EXPECT_EQ(video.at(0).attr, 0x0F);
  std::string map(32, 0);
  for (int i = 0; i < 32; ++i) map[i] = static_cast<char>(i);
  map[0x0F] = 0x01;  // bright white -> blue, shown as underline
  // The writer already exists, so it has to consult the map at the time of each write. Entry 15
  // turns 0x0F into 0x01, which the monochrome mapping leaves alone.
  colors.SetMap(map);
  w.Write(1, 1, "a", 0x0F, cell_flag::kAttr);
  EXPECT_EQ(video.at(0).attr, 0x01);
}

}  // namespace
}  // namespace bramble
