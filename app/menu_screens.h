#ifndef BRAMBLE_APP_MENU_SCREENS_H_
#define BRAMBLE_APP_MENU_SCREENS_H_

// The screens of the four menus: a double-framed window with a title area
// and a separator, a panel of items with its shadow, the "[ F1 - Help ]"
// text in the bottom line, field 1 a position marker and field 2 the menu
// of items.

#include <array>
#include <string_view>
#include <vector>

#include "screen/screen_def.h"

namespace bramble {

struct MenuBlock {
  int row, col, height, width;
  uint8_t color;
};

struct MenuItem {
  std::string_view text;  // with its leading and trailing blank
  int row, col;
};

// One menu's layout: window, title, panel, shadows, items, places.
struct MenuLayout {
  int height, width;
  uint8_t color;
  int separator_row;        // the row of the separator line
  std::string_view title;   // constant title text; empty for MAIN's own title
  int title_row, title_col;
  uint8_t title_color;      // 0: the colour underneath
  std::vector<MenuBlock> blocks;  // title bar, panel, shadows, corner cells
  int help_col;             // column of "[ F1 - Help ]" in the bottom line; 0: none
  int field_row, field_col; // place of fields 1 and 2
  std::vector<MenuItem> items;
};

const MenuLayout& MainMenuLayout();
const MenuLayout& LookupMenuLayout();
const MenuLayout& ReportMenuLayout();
const MenuLayout& UtilityMenuLayout();

// The storage the menu screens' fields and strings use.
struct MenuVars {
  std::array<uint8_t, 40> choice{};     // the menu field's variable: the chosen item's text
  std::array<uint8_t, 2> side_lines{};  // index of the repeated side-line row
};

// Entries of MAIN's screen that the menu fills in at each loop top.
int MainTitleEntry(const ScreenDef& def);   // the 45-character title string
int MainDateEntry(const ScreenDef& def);    // the date picture string

// The screen of a menu; MAIN (title empty) gets its title string at
// row 2, column 3 and its date at row 3, column 22.
ScreenDef BuildMenuScreen(const MenuLayout& layout, MenuVars& vars);

}  // namespace bramble

#endif  // BRAMBLE_APP_MENU_SCREENS_H_
