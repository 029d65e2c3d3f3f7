/*
 * Opens the menu layouts through the screen engine and compares the painted cells, characters and
 * attributes, with expected values. Open builds a definition, has the engine paint it into the
 * shared video buffer and records where the window landed. The readers then turn window positions
 * into screen positions, so they give meaningful cells only after Open.
 */
#include "app/menu_screens.h"

#include <gtest/gtest.h>

#include "platform/headless_display.h"
#include "screen/screen_engine.h"

namespace bramble {
namespace {

class MenuScreensTest : public ::testing::Test {
 protected:
  MenuScreensTest() : screen(video, errors, clock, false), display(video) {}
  // Cell (row, col) of the window, 1-based.
  uint8_t Ch(int r, int c) { return display.Char(top + r - 1, left + c - 1); }
  // With top 2 and left 16, window cell (4, 1) is screen cell (5, 16).
  uint8_t At(int r, int c) { return display.Attr(top + r - 1, left + c - 1); }
  std::string Text(int r, int c, int n) { return display.Bytes(top + r - 1, left + c - 1, n); }
  void Open(const MenuLayout& m) {
    def = BuildMenuScreen(m, vars);
    screen.OPEN_SCREEN(def);
    top = screen.ROW(def);
    left = screen.COL(def);
  }
  // Declaration order is construction order: video, errors and clock must precede screen, and
  // video must precede display, because the constructor passes them on.
  VideoBuffer video;
  Errors errors;
  FakeClock clock;
  ScreenEngine screen;
  HeadlessDisplay display;
  MenuVars vars;
  ScreenDef def;
  int top = 0, left = 0;
};

TEST_F(MenuScreensTest, MainMenuLayout) {
  Open(MainMenuLayout());
  EXPECT_EQ(screen.ROWS(def), 23);
  EXPECT_EQ(screen.COLS(def), 50);
  // Frame: top, title area, separator on row 4, sides, bottom with the help text.
  EXPECT_EQ(Text(1, 1, 50), "\xC9" + std::string(48, '\xCD') + "\xBB");
  EXPECT_EQ(Ch(2, 1), 0xBA);
  EXPECT_EQ(Ch(3, 50), 0xBA);
  EXPECT_EQ(Text(4, 1, 50), "\xCC" + std::string(48, '\xCD') + "\xB9");
  for (int r = 5; r <= 22; ++r) {
    EXPECT_EQ(Ch(r, 1), 0xBA) << r;
    EXPECT_EQ(Ch(r, 50), 0xBA) << r;
  }
  // The bottom row is checked in three pieces that leave no gap: 19 + 13 + 18 = 50 columns.
  EXPECT_EQ(Text(23, 1, 19), "\xC8" + std::string(18, '\xCD'));
  EXPECT_EQ(Text(23, 20, 13), "[ F1 - Help ]");
  EXPECT_EQ(Text(23, 33, 18), std::string(17, '\xCD') + "\xBC");
  // Colours: window, panel, shadows.
  EXPECT_EQ(At(1, 1), 0x1F);
  EXPECT_EQ(At(23, 25), 0x1F);
  EXPECT_EQ(At(6, 7), 0x70);
  EXPECT_EQ(At(20, 44), 0x70);
  EXPECT_EQ(At(5, 7), 0x1F);
  // The shadow lies one row down and two columns right of the panel, whose last cell is (20, 44).
  // It therefore ends at (21, 46), while (6, 45) and (21, 8) keep the window colour.
  EXPECT_EQ(At(7, 45), 0x0F);
  EXPECT_EQ(At(21, 46), 0x0F);
  EXPECT_EQ(At(21, 9), 0x0F);
  EXPECT_EQ(At(21, 8), 0x1F);
  EXPECT_EQ(At(6, 45), 0x1F);
  // Items on the panel, in its colour.
  struct Item {
    int row, col;
    const char* text;
  } const items[] = {{7, 9, " Enter/Change Checks and Deposits "}, {9, 10, " List Transactions for One Payee "},
                     {11, 13, " Cancel Outstanding Checks "},        {13, 13, " Print Transaction Reports "},
                     {15, 15, " Maintain Lookup Files "},            {17, 17, " System Utilities "},
                     {19, 23, " Quit "}};
  for (const auto& i : items) {
    EXPECT_EQ(Text(i.row, i.col, static_cast<int>(std::string(i.text).size())), i.text);
    EXPECT_EQ(At(i.row, i.col), 0x70) << i.text;
  }
  EXPECT_EQ(def.field_count(), 2);
  ScreenRecord* r = screen.top();
  ASSERT_NE(r, nullptr);
  // The second field holds the choices, one for each entry of the table above.
  EXPECT_EQ(r->fields[1].items.size(), 7u);
  EXPECT_EQ(r->screen_help, "HLP_MENU");
}

TEST_F(MenuScreensTest, SubMenuLayouts) {
  Open(LookupMenuLayout());
  EXPECT_EQ(Text(2, 13, 21), "Maintain Lookup Files");
  EXPECT_EQ(At(2, 13), 0x70);
  EXPECT_EQ(At(2, 33), 0x70);
  // The title's 21 characters fill columns 13 to 33; column 34 differs in foreground only.
  EXPECT_EQ(At(2, 34), 0x71);
  EXPECT_EQ(Ch(3, 1), 0xCC);
  EXPECT_EQ(At(5, 7), 0x1F);
  EXPECT_EQ(At(5, 39), 0x7F);
  EXPECT_EQ(At(6, 39), 0x0F);
  EXPECT_EQ(At(12, 40), 0x0F);
  EXPECT_EQ(At(11, 39), 0x0F);
  EXPECT_EQ(At(12, 9), 0x0F);
  EXPECT_EQ(Text(14, 17, 13), "[ F1 - Help ]");
  EXPECT_EQ(Text(8, 13, 21), " Enter/Change Payees ");
  // Closed first, because the next Open overwrites def.
  screen.CLOSE_SCREEN(def);

  Open(ReportMenuLayout());
  EXPECT_EQ(Text(2, 17, 19), "Report Transactions");
  EXPECT_EQ(At(2, 17), 0x70);
  EXPECT_EQ(Text(16, 1, 50), "\xC8" + std::string(48, '\xCD') + "\xBC");  // no help text
  EXPECT_EQ(At(14, 45), 0x0F);
  EXPECT_EQ(Text(10, 8, 35), " Transactions for One Account Type ");
  // Unlike the main menu's items, this one has 0x1F, not 0x70.
  EXPECT_EQ(At(10, 8), 0x1F);
  screen.CLOSE_SCREEN(def);

  // This screen stays open at the end; gtest builds a new fixture for the next test.
  Open(UtilityMenuLayout());
  EXPECT_EQ(Text(2, 16, 15), "Maintain System");
  EXPECT_EQ(At(2, 16), 0x70);
  EXPECT_EQ(At(5, 39), 0x7F);
  EXPECT_EQ(At(10, 38), 0x0F);
  EXPECT_EQ(At(6, 40), 0x0F);
  EXPECT_EQ(Text(12, 17, 13), "[ F1 - Help ]");
  EXPECT_EQ(Text(6, 12, 23), " Change Default Colors ");
}

}  // namespace
}  // namespace bramble
