/*
 * Drives a screen engine that paints into an in-memory video buffer, and reads characters and
 * attributes back through a headless display. Most tests build a screen definition with a builder,
 * open it on the engine's stack, then check the painted cells and the top screen record. Colour
 * override, colour map and last position belong to the engine and outlive a single screen, so
 * tests set or reset them between steps. Screen rows and columns count from 1, and a window cell
 * lies at the window's top or left plus its own coordinate minus 1.
 */
#include "screen/screen_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "data/date_time.h"
#include "platform/clock.h"
#include "platform/headless_display.h"
#include "errorstate/error_table.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"

namespace bramble {
namespace {

// Halts in tests end the statement with an exception the test catches.
struct Halted : std::runtime_error {
  explicit Halted(int c) : std::runtime_error("halt"), code(c) {}
  int code;
};
class ThrowingHalt final : public HaltHandler {
 public:
  // A halt must not return to the engine, so the exception carries the code out to the test.
  [[noreturn]] void Halt(int code, const std::string&, const IoError&, const std::string&) override {
    throw Halted(code);
  }
};

// The engine is declared last: the buffer, error state and clock it is given are built before it
// and destroyed after it.
class ScreenEngineTest : public ::testing::Test {
 protected:
  explicit ScreenEngineTest(bool monochrome = false)
      : display_(video_), engine_(video_, errors_, clock_, monochrome) {
    errors_.set_halt_handler(&halt_);
  }
  // A page of text to see what windows keep and restore.
  void FillBackground() {
    for (int row = 1; row <= 25; ++row) {
      // Row 1 is filled with a, row 2 with b, down to y in row 25, so a misplaced or unrestored
      // line shows by its letter.
      engine_.writer().Fill(row, 1, 80, static_cast<uint8_t>('a' + row - 1), 0x07, cell_flag::kAttr);
    }
  }
  // Needs an open screen, as it dereferences the top of the stack.
  ScreenRecord& Top() { return *engine_.top(); }

  VideoBuffer video_;
  HeadlessDisplay display_;
  Errors errors_;
  ThrowingHalt halt_;
  FakeClock clock_;
  ScreenEngine engine_;
};

// The system-utilities menu as the menu procedures declare it.
ScreenDef UtilMenu(uint8_t* choice) {
  ScreenBuilder s(12, 44, 0x71);
  s.Help("HLP_MENU");
  // One corner, 42 bars and one corner fill the window width of 44.
  s.RleText(1, 1, "\xC9" + RleRun('\xCD', 42) + "\xBB");
  s.Text(2, 16, "Maintain System").Color(0x70);
  s.Block(5, 7, 5, 32, 0x1F);
  s.Block(5, 39, 1, 1, 0x7F);
  s.Block(6, 39, 5, 2, 0x0F);
  s.Marker(12, 30);
  // The longer item text has 25 characters, the size of the choice buffer.
  s.Menu(12, 30, VarRef::String(choice, 25));
  s.Item(6, 12, " Change Default Colors ");
  s.Item(8, 11, " Delete Old Transactions ");
  return s.Build();
}

// A last position is row, column, height and width. Without operands a window goes below it, else
// above, else centred: after row 20 just five rows are left for ten, so the top becomes 20 - 10 =
// 10. Sideways it starts at column plus width, 10 + 5 = 15; failing that, its right edge meets the
// column, 70 - 41 + 1 = 30; failing that, it is centred at (80 - 41) / 2 + 1 = 20.
TEST_F(ScreenEngineTest, WindowPlacement) {
  struct Case {
    int h, w;
    Operand row, col;
    LastPosition last;
    int top, left;
  } cases[] = {
      {25, 80, {}, {}, {0, 0, 0, 0}, 1, 1},
      {25, 80, {}, {}, {10, 10, 5, 1}, 1, 1},
      {10, 41, {}, {}, {20, 70, 1, 5}, 10, 30},  // above and to the left
      {10, 41, {}, {}, {3, 10, 1, 5}, 4, 15},    // below, right of the last field
      {10, 41, {}, {}, {8, 60, 1, 0}, 9, 20},    // does not fit right: left of it
      {10, 41, {}, {}, {8, 30, 1, 20}, 9, 20},   // not right, not left: centred
      {20, 20, {}, {}, {10, 1, 1, 0}, 3, 1},     // not below, not above: centred
      {10, 41, 5, 10, {20, 70, 1, 5}, 5, 10},    // its own row and column
      {10, 41, 22, {}, {3, 10, 1, 5}, 11, 10},   // own row that does not fit below
      {10, 41, 99, -5, {}, 14, 1},               // operands cut to the screen
  };
  for (const Case& c : cases) {
    ScreenBuilder s(c.h, c.w, 0x1F);
    s.At(c.row, c.col);
    const ScreenDef def = s.Build();
    // Placement without operands is computed from this, so each case sets it before opening.
    engine_.set_last_position(c.last);
    engine_.OPEN_SCREEN(def);
    EXPECT_EQ(Top().top, c.top) << c.h << "x" << c.w << " last " << c.last.row << "," << c.last.col;
    EXPECT_EQ(Top().left, c.left) << c.h << "x" << c.w << " last " << c.last.row << "," << c.last.col;
    engine_.CLOSE_SCREEN(def);
  }
}

TEST_F(ScreenEngineTest, WindowIsClearedInItsColourAndClosingRestoresWhatWasUnder) {
  FillBackground();
  ScreenBuilder s(3, 10, 0x4F);
  s.At(5, 20);
  s.Text(2, 2, "Hi").Color(0x4E);
  const ScreenDef def = s.Build();
  const std::vector<std::string> before = display_.Lines();
  engine_.OPEN_SCREEN(def);
  // The window covers columns 20 to 29; the letters at 19 and 30 prove that nothing beside it was
  // cleared.
  EXPECT_EQ(display_.Text(5, 19, 12), "e          e");
  EXPECT_EQ(display_.Text(6, 19, 12), "f Hi       f");
  // Each cell gives two hex digits. The text has its own colour in columns 21 and 22, with window
  // colour on both sides.
  EXPECT_EQ(display_.Attrs(6, 20, 4), "4F4E4E4F");
  EXPECT_EQ(engine_.colors().screen_color(), 0x4F);
  engine_.CLOSE_SCREEN(def);
  EXPECT_EQ(display_.Lines(), before);
  EXPECT_EQ(display_.Attr(6, 21), 0x07);
  EXPECT_EQ(engine_.depth(), 0);
}

TEST_F(ScreenEngineTest, BoxImageOfFrameAndZerosKeepsTheInside) {
  FillBackground();
  ScreenBuilder s(4, 6, 0x1F);
  // Without clearing, opening recolours the area but leaves its characters, which lets the zeros
  // of the box image show the background.
  s.At(2, 3).HeaderFlags(header_flag::kStandard | header_flag::kNoClear);
  s.RleText(1, 1, BoxImage(4, 6, BoxStyle::kDouble)).Color(0x1E);
  const ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  EXPECT_EQ(display_.Text(1, 1, 10), "aaaaaaaaaa");
  EXPECT_EQ(display_.Text(2, 1, 10), "bb╔════╗bb");
  EXPECT_EQ(display_.Text(3, 1, 10), "cc║cccc║cc");
  EXPECT_EQ(display_.Text(4, 1, 10), "dd║dddd║dd");
  EXPECT_EQ(display_.Text(5, 1, 10), "ee╚════╝ee");
  EXPECT_EQ(display_.Attrs(3, 3, 3), "1E1F1F") << "inside recoloured, characters kept";
  // The image is laid out in rows of 80, so its zero bytes run over the screen edge too and must
  // leave this cell alone.
  EXPECT_EQ(display_.Text(3, 80, 1), "c");
}

TEST_F(ScreenEngineTest, EncodedTextsDecodeAndTheEmptyRunPaintsNothing) {
  FillBackground();
  ScreenBuilder s(5, 40, 0x1F);
  s.At(1, 1);
  // A run is FF, the character and a count: 0x25 is 37 bars, and with both corners the line is 39
  // wide, one short of the window.
  s.RleText(1, 1, "\xC9\xFF\xCD\x25\xBB");
  // The length is given because the zero byte would end a plain C string.
  s.RleText(2, 1, std::string("\xFF\x20\x00", 3)).Color(0x4F);
  s.Text(3, 1, std::string("A\0C", 3));
  const ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  EXPECT_EQ(display_.Text(1, 1, 40), "╔" + std::string() + [] {
    std::string line;
    for (int i = 0; i < 37; ++i) line += "═";
    return line;
  }() + "╗ ");
  EXPECT_EQ(display_.Text(2, 1, 3), "   ");
  EXPECT_EQ(display_.Attrs(2, 1, 1), "1F") << "FF 20 00 paints no cell";
  EXPECT_EQ(display_.Text(3, 1, 3), "A C") << "0x00 leaves the cleared cell";
  EXPECT_EQ(ScreenEngine::EntryWidth(def.entries[0]), 39);
  // A run of count 0 has no width, so its colour 0x4F reaches no cell.
  EXPECT_EQ(ScreenEngine::EntryWidth(def.entries[1]), 0);
}

TEST(RunLengthTest, RunsAndTheirEdges) {
  EXPECT_EQ(DecodeRle("\xC9\xFF\xCD\x03\xBB"), "\xC9\xCD\xCD\xCD\xBB");
  EXPECT_EQ(DecodeRle(std::string("a\xFF\x20\x00", 4)), "a");
  EXPECT_EQ(DecodeRle("ab\xFF\xCD"), "ab") << "a cut run stands for nothing";
  EXPECT_EQ(DecodedLength("\xC9\xFF\xCD\x25\xBB"), 39);
  // The count is a single byte, so 300 is limited to 255.
  EXPECT_EQ(RleRun('x', 300), "\xFFx\xFF");
  const std::string box = DecodeRle(BoxImage(3, 5, BoxStyle::kSingle));
  // Box rows lie 80 bytes apart whatever the box width. Three rows of five columns take two full
  // rows and five bytes, 165, with zeros between the edges.
  EXPECT_EQ(box.size(), 80u * 2 + 5);
  EXPECT_EQ(box.substr(0, 5), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(box.substr(80, 5), std::string("\xB3\0\0\0\xB3", 5));
}

TEST_F(ScreenEngineTest, MenuScreenColoursFieldsAndItems) {
  uint8_t choice[25];
  memset(choice, ' ', sizeof choice);
  const ScreenDef def = UtilMenu(choice);
  engine_.set_last_position({10, 20, 1, 0});
  engine_.OPEN_SCREEN(def);
  ScreenRecord& r = Top();
  // The window spans rows 11 to 22.
  EXPECT_EQ(r.top, 11);  // 25 - 10 >= 12: the row below the last position
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.screen_help, "HLP_MENU");
  EXPECT_EQ(r.field_count(), 2);
  EXPECT_EQ(r.current_field, 1);
  EXPECT_EQ(r.fields[1].items.size(), 2u);
  // Items take the panel's colour, highlights its reverse.
  EXPECT_EQ(display_.Text(16, 31, 23), " Change Default Colors ");
  EXPECT_EQ(display_.Attr(16, 31), 0x1F);
  // Entry 8 is the second item. It names no colour and takes 0x1F from the block painted under it.
  EXPECT_EQ(r.entry_color[8], 0x1F);
  // Reversing swaps the three background bits with the low three foreground bits and drops the
  // intensity bit: 0x1F becomes 0x71, not 0xF1.
  EXPECT_EQ(r.entry_highlight[8], 0x71);
  EXPECT_EQ(display_.Attr(12, 35), 0x70) << "title in its own colour";
  EXPECT_EQ(display_.Attr(15, 58), 0x7F) << "corner block";
  // The shadow block covers two cells of this row, 58 and 59; the third already shows the window
  // colour.
  EXPECT_EQ(display_.Attrs(16, 58, 3), "0F0F71") << "shadow";
  // The frame: decoded width 44.
  EXPECT_EQ(display_.Text(11, 20, 1), "╔");
  EXPECT_EQ(display_.Text(11, 63, 1), "╗");
  // Neighbours: one item above the other.
  const auto& items = r.fields[1].items;
  // Neighbours are indexes into the item list, and -1 means there is none in that direction.
  EXPECT_EQ(items[0].down, 1);
  EXPECT_EQ(items[1].up, 0);
  EXPECT_EQ(items[0].up, -1);
  // The menu field was declared at 12, 30 in the window: 11 + 12 - 1 = 22 and 20 + 30 - 1 = 49.
  EXPECT_EQ(engine_.ROW(2), 22);
  EXPECT_EQ(engine_.COL(2), 49);
  EXPECT_EQ(engine_.ROWS(2), 0) << "a menu field without picture";
  EXPECT_EQ(engine_.ROW(def), 11);
  EXPECT_EQ(engine_.COLS(def), 44);
}

// Foreground 14 on background 1 makes 0x1E. It replaces the title's own 0x70 as well as the items'
// panel colour, and the highlight becomes its reverse, 0x61.
TEST_F(ScreenEngineTest, OverrideColoursEveryEntryUntilSetColorWithoutOperands) {
  uint8_t choice[25];
  const ScreenDef def = UtilMenu(choice);
  engine_.SETCOLOR(14, 1);
  engine_.OPEN_SCREEN(def);
  EXPECT_EQ(Top().screen_color, 0x1E);
  for (int i : {1, 7, 8}) {
    EXPECT_EQ(Top().entry_color[i], 0x1E) << "entry " << i;
  }
  EXPECT_EQ(Top().entry_highlight[8], 0x61);
  EXPECT_EQ(display_.Attr(Top().top + 5, Top().left + 11), 0x1E);
  engine_.CLOSE_SCREEN(def);
  // Colours are worked out when a screen opens, so the screen is closed, the override ended and
  // the screen opened again to get the panel-based highlight back.
  engine_.SETCOLOR();
  engine_.OPEN_SCREEN(def);
  EXPECT_EQ(Top().entry_highlight[8], 0x71);
}

TEST_F(ScreenEngineTest, BorderFromHeaderThroughTheMapAndOwnedByTheOverride) {
  ScreenBuilder s(5, 10, 0x1F);
  s.Border(2);
  const ScreenDef a = s.Build();
  engine_.OPEN_SCREEN(a);
  EXPECT_EQ(video_.border(), 2);
  engine_.SETCOLOR({}, {}, 5);  // border only: the colours stay
  EXPECT_EQ(video_.border(), 5);
  EXPECT_FALSE(engine_.colors().override_on());
  ScreenBuilder s2(5, 10, 0x1F);
  s2.Border(9);
  const ScreenDef b = s2.Build();
  engine_.OPEN_SCREEN(b);
  // The second screen asks for border 9, but an override border set earlier wins until it is
  // ended.
  EXPECT_EQ(video_.border(), 5) << "the override owns the border";
  // Ended before the close, so that closing can bring back border 2 of the screen below.
  engine_.SETCOLOR();
  engine_.CLOSE_SCREEN(b);
  EXPECT_EQ(video_.border(), 2) << "the previous screen's border again";
}

TEST_F(ScreenEngineTest, EntryColourFlagsAndHighlightRules) {
  ScreenBuilder s(5, 20, 0x1F);
  s.Block(1, 1, 1, 10, 0x30);
  s.Text(1, 1, "a");                                                // colour underneath
  // Blink is bit 0x80 and intensity bit 0x08, so 0x12 becomes 0x9A.
  s.Text(1, 2, "b").Color(0x12).AddFlags(entry_flag::kBlink | entry_flag::kIntensity);
  s.Text(1, 3, "c").Color(0x12).AddFlags(entry_flag::kSwap);
  s.Item(2, 1, "x").Color(0x12).Highlight(0x4E);                    // own highlight
  s.Item(2, 3, "y").Color(0x00);                                    // reverse of 0x00
  const ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  const ScreenRecord& r = Top();
  // Entry 0 is the block; the text without a colour takes the 0x30 the block left in that cell.
  EXPECT_EQ(r.entry_color[1], 0x30);
  EXPECT_EQ(r.entry_color[2], 0x9A);
  EXPECT_EQ(r.entry_color[3], 0x21);
  EXPECT_EQ(r.entry_highlight[4], 0x4E);
  EXPECT_EQ(r.entry_highlight[5], 0x00) << "0x00 reversed is still 0x00";
  // Column 4 has no text and still shows the block.
  EXPECT_EQ(display_.Attrs(1, 1, 4), "309A2130");
}

class MonochromeScreenTest : public ScreenEngineTest {
 protected:
  MonochromeScreenTest() : ScreenEngineTest(/*monochrome=*/true) {}
};

TEST_F(MonochromeScreenTest, EveryColourGoesThroughTheMonochromeMapping) {
  uint8_t choice[25];
  const ScreenDef def = UtilMenu(choice);
  engine_.OPEN_SCREEN(def);
  // The record itself holds the mapped colour here, unlike with a colour map, which changes just
  // what is written.
  EXPECT_EQ(Top().screen_color, 0x70);  // 0x71
  EXPECT_EQ(display_.Attr(1 + Top().top, Top().left + 1), 0x70);
  EXPECT_EQ(Top().entry_color[8], 0x0F);  // on the 0x1F panel
  EXPECT_EQ(Top().entry_highlight[8], 0x70);
  EXPECT_EQ(display_.Attr(Top().top + 5, Top().left + 6), 0x0F);
  // On a monochrome adapter attribute 0x01 means underlined text, so the mapping must not turn it
  // into plain text.
  engine_.SETCOLOR(1, 0);  // underline stays underline
  engine_.SHOW(1, 1, Value::Text("u"));
  EXPECT_EQ(display_.Attr(1, 1), 0x01);
}

TEST_F(ScreenEngineTest, ColourMapAppliesToEverythingWritten) {
  std::string mono(32, '\x07');
  // Colours 0 to 6 become 0 and the others 7, for both halves of an attribute: 0x1F has background
  // 1 and foreground 15 and is shown as 0x07.
  for (int i = 0; i < 7; ++i) mono[i] = 0;
  engine_.SETCOLORMAP(mono);
  uint8_t choice[25];
  const ScreenDef def = UtilMenu(choice);
  engine_.OPEN_SCREEN(def);
  EXPECT_EQ(display_.Attr(Top().top + 5, Top().left + 6), 0x07) << "0x1F shown 0x07";
  EXPECT_EQ(display_.Attr(Top().top, Top().left), 0x70) << "0x71 shown 0x70";
  // Keeping the computed colour unmapped means a map is not applied twice when the entry is
  // painted again.
  EXPECT_EQ(Top().entry_color[8], 0x1F) << "the computed colour is not mapped";
  engine_.SETCOLORMAP();
  EXPECT_EQ(engine_.colors().Map(0x1F), 0x1F);
}

TEST_F(ScreenEngineTest, CloseOnlyTheTopScreenAndClearTheScreenAfterTheLast) {
  FillBackground();
  // Zero height and width stand for the full screen.
  ScreenBuilder full(0, 0, 0x17);
  full.Text(1, 1, "FULL");
  const ScreenDef base = full.Build();
  ScreenBuilder w(3, 10, 0x4F);
  w.At(10, 10);
  const ScreenDef window = w.Build();
  engine_.OPEN_SCREEN(base);
  engine_.OPEN_SCREEN(window);
  EXPECT_EQ(engine_.depth(), 2);
  // The definition must be the one on top. Closing a lower screen is ignored, so the window above
  // it stays open and painted.
  engine_.CLOSE_SCREEN(base);  // not the top: nothing
  EXPECT_EQ(engine_.depth(), 2);
  EXPECT_EQ(display_.Attr(10, 10), 0x4F);
  engine_.CLOSE_SCREEN(window);
  EXPECT_EQ(engine_.depth(), 1);
  // Closing the window also makes the colour of the screen below current again.
  EXPECT_EQ(engine_.colors().screen_color(), 0x17);
  EXPECT_EQ(display_.Attr(10, 10), 0x17);
  engine_.CLOSE_SCREEN(base);
  EXPECT_EQ(engine_.depth(), 0);
  EXPECT_EQ(display_.Text(1, 1, 4), "    ") << "no save buffer: the screen is cleared";
  // The cleared cells keep the colour of the closed screen, not the 0x07 of the earlier
  // background.
  EXPECT_EQ(display_.Attr(25, 80), 0x17);
}

TEST_F(ScreenEngineTest, FullScreenEmptiesTheStackAndScopesCloseWhatTheyOpened) {
  ScreenBuilder a(5, 10, 0x1F), b(5, 10, 0x2F), c(0, 0, 0x07);
  const ScreenDef wa = a.Build(), wb = b.Build(), full = c.Build();
  FillBackground();
  const std::vector<std::string> before = display_.Lines();
  {
    // A scope remembers the stack as it finds it, and at its end closes what was opened since. The
    // inner one closes its own window and leaves the caller's open.
    ScreenScope caller(engine_);
    engine_.OPEN_SCREEN(wa);
    {
      ScreenScope callee(engine_);
      engine_.OPEN_SCREEN(wb);
      EXPECT_EQ(engine_.depth(), 2);
    }
    EXPECT_EQ(engine_.depth(), 1);
    EXPECT_EQ(Top().def, &wa);
  }
  EXPECT_EQ(engine_.depth(), 0);
  EXPECT_EQ(display_.Lines(), before);
  engine_.OPEN_SCREEN(wa);
  engine_.OPEN_SCREEN(wb);
  // A full screen covers whatever is open, so both windows leave the stack and the depth is 1, not
  // 3.
  engine_.OPEN_SCREEN(full);
  EXPECT_EQ(engine_.depth(), 1);
}

TEST_F(ScreenEngineTest, EmptyStackErrors) {
  // A missing screen is reported through the error code and a false result; popping an empty stack
  // is treated as fatal and halts.
  EXPECT_FALSE(engine_.RequireScreen());
  EXPECT_EQ(errors_.ERRORCODE(), err::kNoOpenScreen);
  try {
    engine_.PopScreen();
    FAIL() << "no halt";
  } catch (const Halted& h) {
    EXPECT_EQ(h.code, err::kScreenStackEmpty);
  }
  EXPECT_EQ(engine_.ResolveField(1), 0);
  EXPECT_EQ(engine_.ROW(1), 0);
}

TEST_F(ScreenEngineTest, RepeatGroupsPaintEveryRepetitionAndFieldsGetSlots) {
  uint8_t bar = 1;
  uint8_t name[5] = {'N', 'a', 'm', 'e', ' '};
  int32_t amount = 0;
  constexpr Picture kAmount = Pic("@n-9.2");
  ScreenBuilder s(10, 40, 0x70);
  s.At(1, 1);
  // This marker becomes field 1, so the fields of the group are 2 and 3 and the entry after the
  // group is 4.
  s.Marker(1, 1);
  // Three rows, two columns, a row step of 2 and a column step of 20 give six repetitions. The
  // bound byte holds the current one, counted from 1.
  s.Repeat(3, 2, 2, 20, VarRef::Byte(&bar));
  s.Text(2, 2, ">");
  const int name_string = s.String(2, 4, 5);
  s.PictureString(2, 10, kAmount);
  s.Entry(2, 4, Pic("@s5"), VarRef::String(name, 5));
  s.Point(2, 3, 1, 17, VarRef::Byte(&bar));
  s.EndRepeat();
  s.Entry(9, 1, kAmount, VarRef::Long(reinterpret_cast<uint8_t*>(&amount)));
  const ScreenDef def = s.Build();
  EXPECT_EQ(def.entries[1].first_field, 2);
  EXPECT_EQ(def.entries[1].last_field, 3);

  engine_.OPEN_SCREEN(def);
  // Repetition k: row index (k-1) mod 3, column index (k-1) / 3.
  for (int k = 1; k <= 6; ++k) {
    // Repetitions run down first, then across: the fourth starts the second column at row 2,
    // column 22.
    const int row = 2 + (k - 1) % 3 * 2, col = 2 + (k - 1) / 3 * 20;
    EXPECT_EQ(display_.Text(row, col, 1), ">") << "repetition " << k;
  }
  ScreenRecord& r = Top();
  ASSERT_EQ(r.field_count(), 4);
  // The record's fields count from 0, so this is field 2; it has one slot for each repetition.
  EXPECT_EQ(r.fields[1].slots.size(), 6u);
  // Slot 5 is the sixth repetition, filled from the variable when the screen opened.
  EXPECT_EQ(std::string(r.fields[1].slots[5].begin(), r.fields[1].slots[5].end()), "Name ");
  EXPECT_TRUE(r.fields[3].slots.empty()) << "outside the group";
  EXPECT_EQ(ToText(Load(r.fields[1].Slot(def.entries[r.fields[1].entry], 6))), "Name ");

  // Screen variables by repetition; 0 is the group's current one.
  engine_.AssignScreenVar(def, name_string, Value::Text("Smith, John"), 4);
  // Repetition 4 lies 20 columns to the right, at 4 + 20 = 24, and the text is cut to the five
  // characters of the string.
  EXPECT_EQ(display_.Text(2, 24, 5), "Smith");
  bar = 2;
  // With no repetition given, the bound byte decides: 2 selects the row at 2 + 2 = 4.
  engine_.AssignScreenVar(def, name_string, Value::Long(42));
  EXPECT_EQ(display_.Text(4, 4, 5), "42   ");
  EXPECT_EQ(engine_.ReadScreenVar(def, name_string, 4).text(), "Smith");
  // The picture string was added right after the other string, hence the next index.
  ScreenVar amount_string(engine_, def, name_string + 1);
  amount_string.Assign(Value::Decimal(-12.3), 1);
  EXPECT_EQ(display_.Text(2, 10, 9), "   -12.30");
  // The value comes back from the painted text through the picture.
  EXPECT_DOUBLE_EQ(ToReal(amount_string.Read(1)), -12.3);
  // An index out of range must not reach outside the group's cells.
  bar = 99;  // outside 1..6: the first repetition
  EXPECT_EQ(engine_.EntryPoint(r, name_string).row, 2);
  EXPECT_EQ(engine_.ROWS(3), 1);
  EXPECT_EQ(engine_.COLS(3), 17);
  // A picture entry is as wide as its picture, here nine positions; the point above has its own
  // size.
  EXPECT_EQ(engine_.COLS(4), 9);
  EXPECT_EQ(engine_.COLS(2), 5);
}

TEST_F(ScreenEngineTest, FieldOperandsAbsoluteCurrentAndRelative) {
  ScreenBuilder s(5, 20, 0x1F);
  for (int i = 1; i <= 5; ++i) s.Marker(i, 1);
  const ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  Top().current_field = 4;
  EXPECT_EQ(engine_.ResolveField(2), 2);
  EXPECT_EQ(engine_.ResolveField(0), 4);
  // Relative operands are offsets from 0xC000, which is -16384 as a signed 16-bit number. 0xBFFF
  // and -16385 are the same bits and mean one field back; -16383 means one field on.
  EXPECT_EQ(engine_.ResolveField(0xBFFF), 3);
  EXPECT_EQ(engine_.ResolveField(-16385), 3);
  EXPECT_EQ(engine_.ResolveField(-16383), 5);
  // A number past the last of the five fields resolves to 0, the same answer as with no screen
  // open.
  EXPECT_EQ(engine_.ResolveField(6), 0);
}

TEST_F(ScreenEngineTest, ColourBlocksKeepCharactersAndFeedTheColourUnderneath) {
  FillBackground();
  ScreenBuilder s(3, 10, 0x1F);
  s.At(5, 5).HeaderFlags(header_flag::kStandard | header_flag::kNoClear);
  s.Block(1, 1, 2, 4, 0x4E).AddFlags(entry_flag::kKeepChars);
  s.Block(3, 1, 1, 4, 0x00).AddFlags(entry_flag::kColorUnder);  // blanks, colours stay
  s.Text(1, 2, "Q");
  const ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  // The Q names no colour, so it shows in the 0x4E of the block under it, while the other letters
  // are kept.
  EXPECT_EQ(display_.Text(5, 5, 5), "eQeee");
  EXPECT_EQ(display_.Attrs(5, 5, 5), "4E4E4E4E1F");
  EXPECT_EQ(display_.Text(7, 5, 5), "    g");
  EXPECT_EQ(display_.Attrs(7, 5, 5), "1F1F1F1F1F");
}

TEST_F(ScreenEngineTest, ShowBlankAndCursor) {
  engine_.SHOW(3, 5, Value::Long(Today(clock_)), nullptr);
  // Without a picture the width is that of the value's plain text.
  EXPECT_EQ(engine_.last_position().width, static_cast<int>(ToText(Value::Long(Today(clock_))).size()));
  constexpr Picture kDate = Pic("@d1");
  engine_.SHOW(3, 5, Value::Long(DayNumber(1991, 1, 5)), &kDate);
  EXPECT_EQ(display_.Text(3, 5, 8), " 1/05/91");
  EXPECT_EQ(display_.Attr(3, 5), 0x07) << "without the override the colours stay";
  EXPECT_EQ(engine_.ROW(), 3);
  EXPECT_EQ(engine_.COLS(), 8);
  constexpr Picture kString = Pic("@s10");
  // Omitted row and column mean the last position. The picture would pad to ten characters; here
  // two are written and the rest of the date remains.
  engine_.SHOW({}, {}, Value::Text("XY"), &kString);  // a string picture is not used
  EXPECT_EQ(display_.Text(3, 5, 8), "XY/05/91");
  engine_.SETCOLOR(15, 4);
  // Three characters fit in columns 78 to 80, and the fourth goes on at the start of row 2.
  engine_.SHOW(1, 78, Value::Text("wrap"));
  EXPECT_EQ(display_.Text(1, 78, 3) + display_.Text(2, 1, 1), "wrap");
  EXPECT_EQ(display_.Attr(2, 1), 0x4F);
  engine_.SETCOLOR();

  // Columns 6 to 8 are blanked, between the X in column 5 and the 5 in column 9.
  engine_.BLANK(3, 6, 1, 3);
  EXPECT_EQ(display_.Text(3, 5, 5), "X   5");
  engine_.BLANK();
  EXPECT_EQ(display_.Text(1, 78, 3), "   ");
  EXPECT_EQ(display_.Attr(2, 1), 0x4F) << "blanks keep the attributes";
  EXPECT_EQ(engine_.last_position().height, 25);
  engine_.BLANK(24, 70, 0, 0);  // 0 means 255, cut
  // From row 24 two rows are left and from column 70 eleven columns, which is what the last
  // position records.
  EXPECT_EQ(engine_.last_position().height, 2);
  EXPECT_EQ(engine_.last_position().width, 11);
  EXPECT_EQ(engine_.BGCOLOR_AT(2, 1), 4);

  engine_.SETCURSOR(30, 0);
  EXPECT_TRUE(video_.cursor_visible());
  // Operands are cut to row 25 and column 1, while the buffer counts the cursor from 0.
  EXPECT_EQ(video_.cursor_row(), 24);
  EXPECT_EQ(video_.cursor_col(), 0);
  engine_.SetCursorShape(CursorShape::kLowerHalf);
  engine_.SETCURSOR(5, 5);
  // Placing the cursor puts the ordinary shape back.
  EXPECT_EQ(video_.cursor_shape(), CursorShape::kUnderline);
  // Leaving out the column hides the cursor.
  engine_.SETCURSOR(5, {});
  EXPECT_FALSE(video_.cursor_visible());
}

TEST_F(ScreenEngineTest, ScrollMovesLinesAndBlanksTheFreedOnes) {
  // Reads the three columns inside the scrolled area; the bars keep blank rows visible.
  auto lines = [this](int from, int n) {
    std::string s;
    for (int r = from; r < from + n; ++r) s += display_.Text(r, 2, 3) + "|";
    return s;
  };
  struct Case {
    Arg count;
    const char* after;
  } cases[] = {
      {2, "ddd|eee|   |   |"},
      {-1, "   |bbb|ccc|ddd|"},
      {30, "ccc|ddd|eee|   |"},  // outside -25..25: one line
      {{}, "ccc|ddd|eee|   |"},
      {0, "ccc|ddd|eee|   |"},
      {9, "   |   |   |   |"},  // more than the area: all blank
  };
  for (const Case& c : cases) {
    FillBackground();
    // The area covers rows 2 to 5 and columns 2 to 4. A positive count moves lines up and frees
    // rows at the bottom, a negative one moves them down.
    engine_.SCROLL(2, 2, 4, 3, c.count);
    // -99 stands in the message for an omitted count.
    EXPECT_EQ(lines(2, 4), c.after) << (c.count ? *c.count : -99);
    EXPECT_EQ(display_.Text(2, 1, 1) + display_.Text(2, 5, 1), "bb") << "outside the area";
  }
  FillBackground();
  engine_.SETCOLOR(0, 7);
  engine_.SCROLL(2, 2, 4, 3, 1);
  // Under the override, black on 7, the freed row takes 0x70.
  EXPECT_EQ(display_.Attrs(5, 2, 3), "707070");
  EXPECT_EQ(display_.Attrs(4, 2, 3), "070707") << "moved lines keep their attributes";
  engine_.SETCOLOR();
  // The scroll before left its area as the last position and its bottom row blank, so moving down
  // by one loses just that blank row.
  engine_.SCROLL({}, {}, {}, {}, -1);  // the last position's area
  EXPECT_EQ(lines(2, 4), "   |ccc|ddd|eee|");
}

TEST_F(ScreenEngineTest, HeaderColourFlags) {
  struct Case {
    uint16_t flags;
    uint8_t colour;
  } cases[] = {
      {header_flag::kBlink, 0x96},
      {header_flag::kIntensity, 0x1E},
      {header_flag::kSwap, 0x61},
      {header_flag::kCurrentColor, 0x4F},
  };
  for (const Case& c : cases) {
    // Opening a screen replaces the current colour, so it is set anew for each case; the last case
    // takes it over in place of the header's 0x16.
    engine_.colors().set_screen_color(0x4F);
    ScreenBuilder s(3, 3, 0x16);
    s.HeaderFlags(c.flags);
    const ScreenDef def = s.Build();
    engine_.OPEN_SCREEN(def);
    EXPECT_EQ(Top().screen_color, c.colour) << c.flags;
    engine_.CLOSE_SCREEN(def);
  }
}

// Up and down prefer an item whose columns overlap, left and right an item on the same row, with
// wrapping to its far end. Failing that, the nearest item in that direction is taken, and -1 means
// there is none.
TEST_F(ScreenEngineTest, MenuNeighboursOfAGrid) {
  uint8_t v[10];
  ScreenBuilder s(10, 60, 0x1F);
  s.Menu(1, 1, VarRef::String(v, 10));
  s.Item(2, 2, "One");     // 0
  s.Item(2, 20, "Two");    // 1
  s.Item(2, 40, "Three");  // 2
  s.Item(4, 19, "Four");   // 3: overlaps Two
  s.Item(7, 10, "Five");   // 4: nothing overlaps above
  const ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  const auto& items = Top().fields[0].items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].right, 1);
  EXPECT_EQ(items[1].left, 0);
  EXPECT_EQ(items[0].left, 2) << "wraps to the far end of the row";
  EXPECT_EQ(items[2].right, 0);
  EXPECT_EQ(items[1].down, 3);
  EXPECT_EQ(items[3].up, 1);
  EXPECT_EQ(items[4].up, 3) << "nearest above by distance";
  // Five starts 8 columns away from One and Four 17, so Five is nearer although it is three rows
  // lower.
  EXPECT_EQ(items[0].down, 4) << "nothing overlapping below: nearest";
  EXPECT_EQ(items[4].down, -1);
  // Five at column 10 is nearer to Four's column 19 than One at column 2.
  EXPECT_EQ(items[3].left, 4) << "nothing on its row: nearest to the left";
  EXPECT_EQ(items[3].right, 1);
}

}  // namespace
}  // namespace bramble
