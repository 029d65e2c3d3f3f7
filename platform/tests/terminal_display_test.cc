/*
 * Compares the escape bytes a display writes with the changes made to a video buffer. A test puts
 * cells or moves the cursor in the buffer, calls Refresh and takes the collected bytes from a fake
 * output, which empties it for the next step. Buffer positions count from 0 as row * 80 + column,
 * while rows and columns in the escape sequences count from 1. The last tests cover the settings
 * read from environment variables and the headless display, which gives back the buffer's contents
 * as text.
 */
#include "platform/terminal_display.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/headless_display.h"
#include "platform/video_buffer.h"

namespace bramble {
namespace {

// Collects what the display writes; the size is set by the test.
class FakeOutput final : public TerminalOutput {
 public:
  // Keeps the calls apart, so that a test can check that a refresh goes out as a single write.
  void Write(std::string_view bytes) override { writes.emplace_back(bytes); }
  bool Size(int* r, int* c) override {
    *r = rows;
    *c = cols;
    return true;
  }
  // Empties the list as well, so the next expectation sees just the bytes written after this call.
  std::string Take() {
    std::string all;
    for (auto& w : writes) all += w;
    writes.clear();
    return all;
  }
  std::vector<std::string> writes;
  // Exactly the size of the grid; one row less brings up the request to enlarge.
  int rows = 25, cols = 80;
};

// Escape bytes made readable in failure messages.
std::string Visible(const std::string& s) {
  std::string out;
  // The range check below casts to unsigned because char may be signed: the bytes of a UTF-8 glyph
  // would then be negative and count as control bytes.
  for (char c : s) {
    if (c == '\x1b') {
      out += "\\e";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

DisplaySettings Colour() { return {}; }
DisplaySettings Mono() {
  DisplaySettings s;
  s.colour = false;
  return s;
}

TEST(TerminalDisplayTest, FirstRefreshPaintsEverythingThenOnlyChanges) {
  VideoBuffer video;
  FakeOutput out;
  TerminalDisplay display(video, out, Colour());
  // A hidden cursor keeps the sequences that place and show it out of the expected bytes.
  video.SetCursorVisible(false);
  display.Refresh();
  ASSERT_EQ(out.writes.size(), 1u);
  const std::string first = out.Take();
  // Attributes reset, ASCII character set chosen, cursor home, screen cleared: a full repaint
  // starts from this known state.
  EXPECT_EQ(first.rfind("\x1b[0m\x1b(B\x1b[H\x1b[2J", 0), 0u) << Visible(first.substr(0, 40));

  display.Refresh();  // nothing changed
  EXPECT_TRUE(out.writes.empty());

  // Row 3, column 10 from 0, hence 4;11 in the sequence. Attribute 0x1F is foreground 15 (97) on
  // background 1 (44).
  video.Put(3 * 80 + 10, Cell{'A', 0x1F});
  display.Refresh();
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(Visible(out.Take()), Visible("\x1b[4;11H\x1b[0;97;44mA"));

  // Two cells in a row: one move, one colour, two glyphs.
  video.Put(24 * 80 + 78, Cell{'x', 0x1F});
  video.Put(24 * 80 + 79, Cell{'y', 0x1F});
  display.Refresh();
  // No colour sequence, since 0x1F is still in force from the refresh before.
  EXPECT_EQ(Visible(out.Take()), Visible("\x1b[25;79Hxy"));
  // Eight bytes for the move and two for the glyphs.
  EXPECT_EQ(display.last_write_size(), 10u);
}

TEST(TerminalDisplayTest, NeverReliesOnLineWrap) {
  VideoBuffer video;
  FakeOutput out;
  TerminalDisplay display(video, out, Colour());
  video.SetCursorVisible(false);
  display.Refresh();
  out.Take();
  // Cells 79 and 80 are neighbours in the buffer but lie at the end of row 1 and the start of row
  // 2. The second needs a move of its own, because terminals differ in where the cursor stands
  // after a glyph in the last column.
  video.Put(79, Cell{'a', 0x07});
  video.Put(80, Cell{'b', 0x07});
  display.Refresh();
  EXPECT_EQ(Visible(out.Take()), Visible("\x1b[1;80Ha\x1b[2;1Hb"));
}

struct SgrCase {
  uint8_t attr;
  bool colour;
  bool blink_as_bright;
  const char* sgr;
};

TEST(TerminalDisplayTest, AttributesAsSgr) {
  // The low four bits are the foreground, bits 4 to 6 the background and bit 7 blink. Red and blue
  // swap places between the two colour orders: 0x61 is foreground 1, sent as 34, on background 6,
  // sent as 43. With blink_as_bright, bit 7 lifts the background from 44 to 104 instead of adding
  // 5.
  const SgrCase cases[] = {
      {0x07, true, false, "\x1b[0;37;40m"},    // light grey on black
      {0x1F, true, false, "\x1b[0;97;44m"},    // bright white on blue
      {0x4F, true, false, "\x1b[0;97;41m"},    // message colour: white on red
      {0x1E, true, false, "\x1b[0;93;44m"},    // yellow on blue
      {0x61, true, false, "\x1b[0;34;43m"},    // blue on brown
      {0x08, true, false, "\x1b[0;90;40m"},    // dark grey
      {0x30, true, false, "\x1b[0;30;46m"},    // black on cyan
      {0x75, true, false, "\x1b[0;35;47m"},    // magenta on grey
      {0x9A, true, false, "\x1b[0;92;44;5m"},  // blinking bright green on blue
      {0x9A, true, true, "\x1b[0;92;104m"},    // ... as bright background
      {0x07, false, false, ""},                // monochrome normal: as cleared
      {0x0F, false, false, "\x1b[0;1m"},       // bright
      {0x70, false, false, "\x1b[0;7m"},       // reverse
      {0x78, false, false, "\x1b[0;1;7m"},     // bright reverse
      {0x01, false, false, "\x1b[0;4m"},       // underline
      {0x87, false, false, "\x1b[0;5m"},       // blink
  };
  for (const SgrCase& c : cases) {
    VideoBuffer video;
    FakeOutput out;
    DisplaySettings s;
    s.colour = c.colour;
    s.blink_as_bright = c.blink_as_bright;
    TerminalDisplay display(video, out, s);
    video.SetCursorVisible(false);
    video.Put(0, Cell{'Z', c.attr});
    display.Refresh();  // a full repaint starts without a known colour
    // The cell at position 0 comes straight after the clear and the hiding of the cursor, so no
    // move stands before its colour.
    const std::string want = std::string("\x1b[0m\x1b(B\x1b[H\x1b[2J\x1b[?25l") + c.sgr + "Z";
    // Cut to the expected length, because the rest of the screen may follow.
    EXPECT_EQ(Visible(out.Take().substr(0, want.size())), Visible(want))
        << "attr " << int(c.attr) << " colour " << c.colour;
  }
}

TEST(TerminalDisplayTest, MonochromeBlackOnBlackIsABlank) {
  VideoBuffer video;
  FakeOutput out;
  TerminalDisplay display(video, out, Mono());
  video.SetCursorVisible(false);
  display.Refresh();
  out.Take();
  // In monochrome 0x00 must hide its character, so a space goes out in place of the S. Neither
  // cell brings an attribute sequence, as both look like cleared text.
  video.Put(0, Cell{'S', 0x00});
  video.Put(1, Cell{'T', 0x07});
  display.Refresh();
  EXPECT_EQ(Visible(out.Take()), Visible(" T")) << "the cursor stands at the top left already";
}

TEST(TerminalDisplayTest, GlyphsInUtf8AndWithoutIt) {
  const std::string frame = "\xC9\xCD\xBB\xB3\xDB\x82\x41";  // ╔═╗│█éA
  VideoBuffer video;
  for (size_t i = 0; i < frame.size(); ++i) video.Put(static_cast<int>(i), Cell{uint8_t(frame[i]), 0x07});
  video.SetCursorVisible(false);

  FakeOutput out;
  TerminalDisplay utf8(video, out, Colour());
  utf8.Refresh();
  EXPECT_NE(out.Take().find("\x1b[0;37;40m╔═╗│█éA"), std::string::npos);

  DisplaySettings ascii;
  ascii.utf8 = false;
  // A second display on the same buffer still paints everything on its first refresh, since what
  // was already drawn is remembered per display and not in the buffer.
  TerminalDisplay dec(video, out, ascii);
  dec.Refresh();
  const std::string bytes = out.Take();
  // ESC ( 0 selects the line-drawing set, where l, q, k, x and a stand for corners, lines and a
  // shaded block; double lines become single ones. ESC ( B must come back before the A, or a
  // letter could show as a line. The é has no ASCII form and becomes a question mark.
  EXPECT_NE(bytes.find("\x1b(0lqkxa\x1b(B?A"), std::string::npos) << Visible(bytes.substr(0, 60));
}

TEST(TerminalDisplayTest, CursorPlaceVisibilityAndShape) {
  VideoBuffer video;
  FakeOutput out;
  TerminalDisplay display(video, out, Colour());
  video.SetCursor(9, 19);
  display.Refresh();
  std::string bytes = out.Take();
  // Shape, then place, then show. Position 9, 19 becomes 10;20, and 3 is the blinking underline.
  EXPECT_NE(bytes.find("\x1b[3 q\x1b[10;20H\x1b[?25h"), std::string::npos) << Visible(bytes.substr(bytes.size() - 30));

  video.SetCursorShape(CursorShape::kLowerHalf);
  display.Refresh();
  // The shape alone, since place and visibility have not changed; 5 is a blinking bar, and 1 below
  // a blinking block.
  EXPECT_EQ(Visible(out.Take()), Visible("\x1b[5 q"));
  video.SetCursorShape(CursorShape::kNearFullBlock);
  video.SetCursor(0, 0);
  display.Refresh();
  EXPECT_EQ(Visible(out.Take()), Visible("\x1b[1 q\x1b[1;1H"));

  // Drawing hides the cursor first and shows it again at its place.
  video.Put(5, Cell{'q', 0x07});
  display.Refresh();
  EXPECT_EQ(Visible(out.Take()), Visible("\x1b[?25l\x1b[1;6Hq\x1b[1;1H\x1b[?25h"));

  video.SetCursorVisible(false);
  display.Refresh();
  EXPECT_EQ(Visible(out.Take()), Visible("\x1b[?25l"));
}

TEST(TerminalDisplayTest, SmallTerminalAsksToEnlargeAndResumes) {
  VideoBuffer video;
  video.Put(0, Cell{'H', 0x1F});
  video.SetCursorVisible(false);
  FakeOutput out;
  TerminalDisplay display(video, out, Colour());
  // One row short of 25; the spare columns don't make up for it.
  out.rows = 24;
  out.cols = 100;
  display.Refresh();
  std::string bytes = out.Take();
  EXPECT_NE(bytes.find(TerminalDisplay::EnlargeMessage(24, 100)), std::string::npos);
  // This is the colour of the H put at position 0, so finding it would mean that the grid was
  // drawn.
  EXPECT_EQ(bytes.find("\x1b[0;97;44m"), std::string::npos) << "no cell drawn";
  EXPECT_TRUE(display.screen_hidden());
  display.Refresh();
  EXPECT_TRUE(out.writes.empty()) << "the request is drawn once";

  // A new size draws the request again even though the terminal is still too small.
  out.cols = 30;  // the line is cut to the width
  display.Refresh();
  bytes = out.Take();
  EXPECT_NE(bytes.find(TerminalDisplay::EnlargeMessage(24, 30).substr(0, 30)), std::string::npos);
  // The first 30 characters are there but the whole message is not, which also shows that it is
  // longer than the line.
  EXPECT_EQ(bytes.find(TerminalDisplay::EnlargeMessage(24, 30)), std::string::npos);

  out.rows = 30;
  out.cols = 120;  // larger than needed: the grid in the top-left corner
  display.Refresh();
  bytes = out.Take();
  // The request has overwritten the screen, so the grid comes back through a full repaint and not
  // as a list of changes.
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b(B\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(bytes.find("\x1b[0;97;44mH"), std::string::npos);
  EXPECT_FALSE(display.screen_hidden());
}

// After the terminal was given back and taken again (a stop of the
// process), everything is drawn again: the cells, the cursor's shape and
// visibility, or the request to enlarge.
TEST(TerminalDisplayTest, InvalidateDrawsEverythingAgain) {
  VideoBuffer video;
  video.Put(0, Cell{'H', 0x1F});
  video.SetCursor(2, 3);
  video.SetCursorShape(CursorShape::kLowerHalf);
  FakeOutput out;
  TerminalDisplay display(video, out, Colour());
  display.Refresh();
  out.Take();
  // The buffer has not changed, so without this call the next refresh would write nothing.
  display.Invalidate();
  display.Refresh();
  std::string bytes = out.Take();
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b(B\x1b[H\x1b[2J", 0), 0u) << Visible(bytes.substr(0, 40));
  EXPECT_NE(bytes.find("\x1b[0;97;44mH"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[5 q\x1b[3;4H\x1b[?25h"), std::string::npos) << Visible(bytes.substr(bytes.size() - 30));

  out.rows = 20;
  display.Refresh();
  out.Take();
  // The request is normally drawn once per size; invalidating must bring it back as well.
  display.Invalidate();
  display.Refresh();
  EXPECT_NE(out.Take().find(TerminalDisplay::EnlargeMessage(20, 80)), std::string::npos);
}

TEST(TerminalDisplayTest, BlankedVideoShowsAnEmptyScreenUntilEnabled) {
  VideoBuffer video;
  FakeOutput out;
  TerminalDisplay display(video, out, Colour());
  display.Refresh();
  out.Take();
  video.SetVideoEnabled(false);
  // Put while the video is off: the X must stay out of the output now, yet appear once the video
  // is on again.
  video.Put(0, Cell{'X', 0x07});
  display.Refresh();
  const std::string bytes = out.Take();
  EXPECT_NE(bytes.find("\x1b[?25l\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_EQ(bytes.find('X'), std::string::npos);
  video.SetVideoEnabled(true);
  display.Refresh();
  EXPECT_NE(out.Take().find("X"), std::string::npos);
}

TEST(DisplayDetectionTest, FromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    bool utf8, colour, bright, snow;
  };
  // LC_ALL outranks LANG, so "C" turns UTF-8 off in the second row. NO_COLOR counts only when it
  // is not empty, and COLORTERM gives colour to a vt220, which has none by itself. An ORBVID of
  // "yes" switches snow avoidance off, while "N" or no value leaves it on.
  const Case cases[] = {
      {{{"LANG", "en_US.UTF-8"}, {"TERM", "xterm-256color"}}, true, true, false, true},
      {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}, {"TERM", "xterm"}}, false, true, false, true},
      {{{"LC_CTYPE", "de_DE.utf8"}, {"TERM", "screen"}}, true, true, false, true},
      {{{"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"NO_COLOR", "1"}}, true, false, false, true},
      {{{"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"NO_COLOR", ""}}, true, true, false, true},
      {{{"TERM", "vt220"}}, false, false, false, true},
      {{{"TERM", "vt220"}, {"COLORTERM", "truecolor"}}, false, true, false, true},
      {{{"TERM", "dumb"}}, false, false, false, true},
      {{}, false, false, false, true},
      {{{"TERM", "tmux"}, {"BRAMBLE_BLINK", "Bright"}, {"ORBVID", "yes"}}, false, true, true, false},
      {{{"TERM", "tmux"}, {"ORBVID", "N"}}, false, true, false, true},
  };
  for (const Case& c : cases) {
    // Stands in for getenv: nullptr means unset, which differs from a variable set to "". The
    // pointers lead into c.env, which outlives the call.
    const DisplaySettings s = DetectDisplay([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    std::string env;
    for (auto& [k, v] : c.env) env += k + "=" + v + " ";
    EXPECT_EQ(s.utf8, c.utf8) << env;
    EXPECT_EQ(s.colour, c.colour) << env;
    EXPECT_EQ(s.blink_as_bright, c.bright) << env;
    EXPECT_EQ(s.snow_avoidance, c.snow) << env;
  }
}

TEST(HeadlessDisplayTest, ReadsGlyphsAndAttributes) {
  VideoBuffer video;
  HeadlessDisplay display(video);
  video.Put(0, Cell{0xC9, 0x1F});
  video.Put(1, Cell{0xCD, 0x1F});
  video.Put(79, Cell{'Z', 0x70});
  // Rows and columns count from 1 here, unlike the positions given to Put. The third cell was
  // never written and reads as a space with attribute 07.
  EXPECT_EQ(display.Text(1, 1, 3), "╔═ ");
  // Ten cells are asked for, but the row ends after columns 79 and 80, so two come back and
  // nothing is taken from the next row.
  EXPECT_EQ(display.Text(1, 79, 10), " Z");
  // The raw bytes of the cells, where Text gives the same cells as UTF-8.
  EXPECT_EQ(display.Bytes(1, 1, 2), "\xC9\xCD");
  EXPECT_EQ(display.Attrs(1, 1, 3), "1F1F07");
  EXPECT_EQ(display.Attr(1, 80), 0x70);
  EXPECT_EQ(display.Lines().size(), 25u);
  display.Refresh();
  EXPECT_EQ(display.refresh_count(), 1);
}

}  // namespace
}  // namespace bramble
