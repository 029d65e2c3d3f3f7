// The help compiler: what it writes reads back through the help file
// reader cell for cell; its errors name the line; and the program's own
// help source compiles into the topics the screens and the halt window ask
// for.

#include "tools/help_compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/fake_file_system.h"
#include "screen/help_file.h"

namespace bramble {
namespace {

// Compiles source into TALMORE.HLP of a fake file system.
class Compiled {
 public:
  // A failed compile is reported with its line and message, but construction goes on, as the
  // ASSERT macros cannot be used in a constructor.
  explicit Compiled(const std::string& source) {
    HelpCompileError error;
    ok_ = CompileHelp(source, &bytes_, &error);
    EXPECT_TRUE(ok_) << "line " << error.line << ": " << error.message;
    fs_.SetContents("TALMORE.HLP", std::vector<uint8_t>(bytes_.begin(), bytes_.end()));
    file_.SetName("TALMORE.HLP");
  }
  // Returns the topic even when the load failed, so later checks in the same test may fail as a
  // consequence.
  HelpTopic Load(const std::string& name) {
    HelpTopic t;
    EXPECT_EQ(file_.Load(name, &t), HelpOutcome::kShow) << name;
    return t;
  }
  HelpFile& file() { return file_; }
  const std::string& bytes() const { return bytes_; }

 private:
  bool ok_ = false;
  std::string bytes_;
  FakeFileSystem fs_;
  // Holds the address of fs_, so fs_ must stay declared before it, to be built first and destroyed
  // last.
  HelpFile file_{&fs_, ""};
};

// The characters of one row as UTF-8.
std::string Row(const HelpTopic& t, int row) {
  // Rows and columns count from 1. A frame character takes three bytes in UTF-8, so the length of
  // the string is not the width of the row.
  std::string out;
  for (int c = 1; c <= t.width; ++c) AppendUtf8(Cp437ToUnicode(t.at(row, c).ch), &out);
  return out;
}

// All the characters of a topic, rows joined by newlines.
std::string Text(const HelpTopic& t) {
  std::string out;
  for (int r = 1; r <= t.height; ++r) out += Row(t, r) + "\n";
  return out;
}

// The lines before the first topic are defaults that a topic may override, as HLP_B does with
// size, frame and colour. In the text of hlp_a, {=1Er:y} is a y with attribute 1E and reverse on,
// {Go>hlp_b/g} is a link with hot key g, and {{ is a plain brace. The link points forward to a
// topic not yet read, and in lower case.
const char kSource[] =
    "# defaults\n"
    "size 5 20\n"
    "colour 70\n"
    "frame single 71\n"
    "links 74 1F\n"
    "topic hlp_a\n"
    "place 3 7\n"
    "title \"Hi\"\n"
    "text\n"
    "  |x{=1Er:y}{Go>hlp_b/g}{{\n"
    "end\n"
    "topic HLP_B\n"
    "size 4 12\n"
    "frame none 70\n"
    "colour 1F\n"
    "next HLP_A\n"
    "text\n"
    "|ab\xC2\xA0\n"  // U+00A0 is the CP437 byte 0xFF
    "end\n"
    "topic BIG\n"
    "size 25 80\n"
    "frame none 70\n"
    "end\n";

TEST(HelpCompilerTest, RoundTripsThroughTheReader) {
  Compiled c(kSource);
  const HelpTopic a = c.Load("HLP_A");
  EXPECT_EQ(a.height, 5);
  EXPECT_EQ(a.width, 20);
  EXPECT_TRUE(a.fixed);
  EXPECT_EQ(a.row, 3);
  EXPECT_EQ(a.col, 7);
  // The title is centred in the top frame line, and the text starts at column 3, after the frame
  // and one blank.
  EXPECT_EQ(Text(a),
            "┌─────── Hi ───────┐\n"
            "│ xyGo{            │\n"
            "│                  │\n"
            "│                  │\n"
            "└──────────────────┘\n");
  for (int r = 1; r <= 5; ++r) {
    for (int col = 1; col <= 20; ++col) {
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(col));
      const bool frame = r == 1 || r == 5 || col == 1 || col == 20;
      // In row 2 the y is in column 4 and the link Go in columns 5 and 6. The title lies in row 1
      // and so has the attribute of the frame.
      const uint8_t want = frame ? 0x71 : r == 2 && col == 4 ? 0x1E : r == 2 && (col == 5 || col == 6) ? 0x74 : 0x70;
      EXPECT_EQ(a.at(r, col).attr, want);
      EXPECT_EQ(a.at(r, col).reverse, r == 2 && col == 4);
    }
  }
  ASSERT_EQ(a.links.size(), 1u);
  EXPECT_FALSE(a.placeless_link);
  EXPECT_EQ(a.links[0].row, 2);
  EXPECT_EQ(a.links[0].col, 5);
  EXPECT_EQ(a.links[0].length, 2);
  EXPECT_EQ(a.links[0].normal, 0x74);
  EXPECT_EQ(a.links[0].highlight, 0x1F);
  EXPECT_EQ(a.links[0].hot_key, 'G');
  // Link targets are stored in upper case and padded to eight characters.
  EXPECT_EQ(a.links[0].target, "HLP_B   ");

  const HelpTopic b = c.Load("hlp_b");
  EXPECT_FALSE(b.fixed);
  EXPECT_EQ(Row(b, 1), "ab\xC2\xA0         ");
  // 0xFF also marks a run in the cell encoding, so this cell shows that the character itself comes
  // through.
  EXPECT_EQ(b.at(1, 3).ch, 0xFF);
  for (const HelpCell& cell : b.cells) EXPECT_EQ(cell.attr, 0x1F);
  // The next directive makes a link that has no place in the text. Its normal attribute still
  // comes from the links default, not from the colour of the topic.
  EXPECT_TRUE(b.placeless_link);
  ASSERT_EQ(b.links.size(), 1u);
  EXPECT_EQ(b.links[0].hot_key, 'H');
  EXPECT_EQ(b.links[0].normal, 0x74);
  EXPECT_EQ(b.links[0].target, "HLP_A   ");

  // 2000 equal cells: runs of at most 255.
  const HelpTopic big = c.Load("BIG");
  ASSERT_EQ(big.cells.size(), 2000u);
  for (const HelpCell& cell : big.cells) {
    EXPECT_EQ(cell.ch, ' ');
    EXPECT_EQ(cell.attr, 0x70);
  }
  EXPECT_LT(c.bytes().size(), 400u);  // 6000 bytes without runs
}

// A cell is two bytes here. A run is FF, the cell and a count, four bytes in all, so two equal
// cells stay as they are and three become a run. A cell that begins with FF is written as a run
// even when it is single, or it would read as a marker. 600 bytes are 300 cells: runs of 255 and
// 45 (2D). The FF escape before aA is a literal of its own, because the letters would otherwise be
// read as more hex digits.
TEST(HelpCompilerTest, CellEncoding) {
  struct Case {
    std::string units, encoded;
  } cases[] = {
      {"aAbB", "aAbB"},
      {"aAaA", "aAaA"},
      {"aAaAaA", "\xFF" "aA\x03"},
      {"\xFF\x07", "\xFF\xFF\x07\x01"},
      {std::string(600, 'z'), "\xFF" "zz\xFF" "\xFF" "zz\x2D"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeHelpCells(c.units), c.encoded) << c.units.size();
}

TEST(HelpCompilerTest, ErrorsNameTheLine) {
  const std::string head = "topic A\nsize 4 12\nframe none 70\n";
  struct Case {
    std::string source;
    int line;
    const char* message;
  } cases[] = {
      {"", 0, "no topic"},
      {head + "bogus 1\nend\n", 4, "unknown directive 'bogus'"},
      {head + "text\n|123456789012X\nend\n", 5, "wider than the window"},
      {head + "text\n|1\n|2\n|3\n|4\n|5\nend\n", 9, "more rows"},
      {head + "text\n|{Go>NOWHERE}\nend\n", 5, "NOWHERE, which does not exist"},
      {head + "next NOWHERE\nend\n", 4, "does not exist"},
      {head + "next A\ntext\n|{Go>A}\nend\n", 4, "has no other links"},
      {head + "place 23 1\nend\n", 1, "does not fit"},
      {head + "end\ntopic a\nsize 3 10\nend\n", 5, "given twice"},
      {head + "text\n|no end\n", 1, "has no 'end'"},
      {head + "text\n|\xE2\x82\xAC\nend\n", 5, "code page 437"},
      {head + "colour 7G\nend\n", 4, "two hex digits"},
      {head + "title \"open\nend\n", 4, "closing quote"},
      {head + "size 26 10\nend\n", 4, "outside 3-25"},
      {head + "text\n|{Go>A\nend\n", 5, "without its '}'"},
      {head + "text\n|{=1X:a}\nend\n", 5, "two hex digits"},
      {head + "text\n|{Go>A/XY}\nend\n", 5, "one letter"},
      {"topic A\nend\n", 1, "has no size"},
      {"text\n", 1, "outside a topic"},
      {"topic NINECHARS\n", 1, "1-8 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string out;
    HelpCompileError error;
    ASSERT_FALSE(CompileHelp(c.source, &out, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
}

// Looks in the directory named by BRAMBLE_SOURCE_DIR, or in the working directory when that is not
// set. A file that cannot be opened gives an empty string, which the caller has to check.
std::string ReadSource() {
  const char* dir = std::getenv("BRAMBLE_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/help/TALMORE.hlps", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProgramHelpTest, TopicsForEveryScreenAndHaltCode) {
  const std::string source = ReadSource();
  ASSERT_FALSE(source.empty()) << "help/TALMORE.hlps not found";
  Compiled c(source);
  const std::vector<std::string> screens = {"HLP_MENU", "HLP_LIS1", "HLP_LIS2", "HLP_LIST", "HLP_FORM", "HLP_FOR1"};
  const HelpTopic keys = c.Load("HLP_KEYS");
  for (const std::string& name : screens) {
    SCOPED_TRACE(name);
    const HelpTopic t = c.Load(name);
    const std::string text = Text(t);
    // The links must go both ways, from the screen's topic to the keys topic and back.
    bool to_keys = false, from_keys = false;
    for (const HelpLink& l : t.links) to_keys |= l.target == "HLP_KEYS";
    for (const HelpLink& l : keys.links) from_keys |= l.target == HelpTopicName(name);
    EXPECT_TRUE(to_keys);
    EXPECT_TRUE(from_keys);
    EXPECT_NE(text.find("Ctrl+Q"), std::string::npos);
    const bool list = name == "HLP_LIS1" || name == "HLP_LIS2" || name == "HLP_LIST";
    if (list) {
      EXPECT_NE(text.find("Alt+PgUp"), std::string::npos);
      EXPECT_NE(text.find("Alt+PgDn"), std::string::npos);
    }
    if (name == "HLP_FORM" || name == "HLP_FOR1" || name == "HLP_LIS1") {
      EXPECT_NE(text.find("F10"), std::string::npos);
      EXPECT_NE(text.find("Ctrl+J"), std::string::npos);
    }
  }
  for (const char* alternate : {"F10", "Ctrl+J", "Ctrl+Q", "Alt+PgUp", "Alt+PgDn", "Shift+F1"}) {
    EXPECT_NE(Text(keys).find(alternate), std::string::npos) << alternate;
  }

  std::vector<std::string> all = screens;
  all.push_back("HLP_KEYS");
  // A halt topic is named by its code in decimal, so code 26 is looked up as the topic "26".
  for (int code : {2, 3, 4, 5, 8, 26, 27, 33, 35, 36, 37, 38, 40, 42, 45, 46, 47, 49, 51, 54, 56, 58, 59, 63,
                   64, 65, 66, 67, 999, 1000}) {
    all.push_back(std::to_string(code));
  }
  for (const std::string& name : all) {
    SCOPED_TRACE(name);
    const HelpTopic t = c.Load(name);
    // The window fits on the screen, and its last row inside the frame
    // names the keys.
    EXPECT_LE(t.height, 25);
    EXPECT_LE(t.width, 80);
    // Only a fixed topic has a position to check. One of 5 rows placed at row 3 ends at row 3 + 5
    // - 1 = 7.
    if (t.fixed) {
      EXPECT_GE(t.row, 1);
      EXPECT_GE(t.col, 1);
      EXPECT_LE(t.row + t.height - 1, 25);
      EXPECT_LE(t.col + t.width - 1, 80);
    }
    const std::string footer = Row(t, t.height - 1);
    EXPECT_NE(footer.find("Esc Close"), std::string::npos) << footer;
    EXPECT_NE(footer.find("PgUp Back"), std::string::npos) << footer;
    EXPECT_NE(footer.find("F1 First"), std::string::npos) << footer;
    if (!t.links.empty()) {
      EXPECT_NE(footer.find("Enter"), std::string::npos) << footer;
      // Follows each link one step, passing the target just as the link stores it, so a link that
      // leads nowhere is caught here.
      for (const HelpLink& l : t.links) {
        HelpTopic target;
        EXPECT_EQ(c.file().Load(l.target, &target), HelpOutcome::kShow) << l.target;
      }
    }
    if (t.links.size() > 1) {
      EXPECT_NE(footer.find("Tab/Arrows"), std::string::npos) << footer;
    }
  }
}

}  // namespace
}  // namespace bramble
