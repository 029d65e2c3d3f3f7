/*
 * Turns a MenuLayout, a table of positions, colours and texts, into the ScreenDef that a menu
 * opens. BuildMenuScreen puts down the blocks first and then the frame, title, fields and items.
 * The screen refers to the storage in MenuVars by address, so that storage has to live as long as
 * the screen is in use. The main menu leaves its title empty and gets two entries without content
 * instead, which MainTitleEntry and MainDateEntry find again so that the menu can fill them in.
 */
#include "app/menu_screens.h"

#include <string>

#include "screen/picture_compiler.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr Picture kDatePicture = Pic("@d1");
constexpr uint8_t kShadow = 0x0F;

// The width counts both end characters, so it must be at least 2.
std::string Line(char left, char fill, char right, int width) {
  return std::string(1, left) + RleRun(fill, width - 2) + std::string(1, right);
}

// The bottom line with a gap of 13 cells at help_col for the help text.
std::string BottomLine(int width, int help_col) {
  if (help_col == 0) return Line('\xC8', '\xCD', '\xBC', width);
  // The parts add up to the width: for width 50 and help_col 20 they are 1 + 18 + 13 + 17 + 1,
  // with the gap in columns 20 to 32.
  return "\xC8" + RleRun('\xCD', help_col - 2) + RleRun('\0', 13) + RleRun('\xCD', width - help_col - 13) + "\xBC";
}

}  // namespace

// The shadow lies one row down and two columns right of the panel: the panel covers rows 6 to 20
// and columns 7 to 44, the shadow columns 45 and 46 from row 7 and row 21 from column 9.
const MenuLayout& MainMenuLayout() {
  static const MenuLayout layout{
      23, 50, 0x1F, 4, "", 2, 3, 0,
      {{6, 7, 15, 38, 0x70}, {7, 45, 15, 2, kShadow}, {21, 9, 1, 36, kShadow}},
      20, 3, 30,
      {{" Enter/Change Checks and Deposits ", 7, 9},
       {" List Transactions for One Payee ", 9, 10},
       {" Cancel Outstanding Checks ", 11, 13},
       {" Print Transaction Reports ", 13, 13},
       {" Maintain Lookup Files ", 15, 15},
       {" System Utilities ", 17, 17},
       {" Quit ", 19, 23}}};
  return layout;
}

const MenuLayout& LookupMenuLayout() {
  static const MenuLayout layout{
      14, 44, 0x71, 3, "Maintain Lookup Files", 2, 13, 0,
      {{2, 13, 1, 21, 0x70},
       {5, 7, 7, 32, 0x1F},
       {6, 39, 6, 1, kShadow},
       {6, 40, 7, 1, kShadow},
       {12, 9, 1, 31, kShadow},
       {5, 39, 1, 1, 0x7F}},
      17, 14, 30,
      {{" Enter/Change Bank Accounts ", 6, 9}, {" Enter/Change Payees ", 8, 13}, {" Enter/Change Accounts ", 10, 12}}};
  return layout;
}

const MenuLayout& ReportMenuLayout() {
  static const MenuLayout layout{
      16, 50, 0x71, 3, "Report Transactions", 2, 17, 0x70,
      {{2, 17, 1, 19, 0x70}, {5, 6, 9, 39, 0x1F}, {6, 45, 9, 2, kShadow}, {14, 8, 1, 37, kShadow}},
      0, 2, 36,
      {{" All Transactions ", 6, 17},
       {" Transactions for One Payee ", 8, 12},
       {" Transactions for One Account Type ", 10, 8},
       {" Transactions Between Dates ", 12, 12}}};
  return layout;
}

const MenuLayout& UtilityMenuLayout() {
  static const MenuLayout layout{
      12, 44, 0x71, 3, "Maintain System", 2, 16, 0x70,
      {{2, 16, 1, 15, 0x70}, {5, 7, 5, 32, 0x1F}, {6, 39, 5, 2, kShadow}, {10, 9, 1, 30, kShadow}, {5, 39, 1, 1, 0x7F}},
      17, 12, 30,
      {{" Change Default Colors ", 6, 12}, {" Delete Old Transactions ", 8, 11}}};
  return layout;
}

ScreenDef BuildMenuScreen(const MenuLayout& m, MenuVars& vars) {
  ScreenBuilder s(m.height, m.width, m.color);
  s.Help("HLP_MENU");
  for (const MenuBlock& b : m.blocks) s.Block(b.row, b.col, b.height, b.width, b.color);
  s.RleText(1, 1, Line('\xC9', '\xCD', '\xBB', m.width));
  for (int row = 2; row < m.separator_row; ++row) s.RleText(row, 1, Line('\xBA', '\0', '\xBA', m.width));
  s.RleText(m.separator_row, 1, Line('\xCC', '\xCD', '\xB9', m.width));
  // The side lines: one row repeated down to the last row but one.
  s.Repeat(m.height - 1 - m.separator_row, 1, 1, 0, VarRef::Short(vars.side_lines.data()));
  // With height 23 and the separator on row 4, 18 repeats fill rows 5 to 22.
  s.RleText(m.separator_row + 1, 1, Line('\xBA', '\0', '\xBA', m.width));
  s.EndRepeat();
  s.RleText(m.height, 1, BottomLine(m.width, m.help_col));
  if (m.help_col) s.Text(m.height, m.help_col, "[ F1 - Help ]");
  if (m.title.empty()) {
    // This string has no text of its own, which is how MainTitleEntry tells it from the constant
    // texts.
    s.String(m.title_row, m.title_col, 45);
    s.PictureString(3, 22, kDatePicture);
  } else {
    EntryRef title = s.Text(m.title_row, m.title_col, m.title);
    if (m.title_color) title.Color(m.title_color);
  }
  // The marker has to come before the menu: the menu loop takes field 1 as the place where Esc
  // leaves, and reads the choice on the other.
  s.Marker(m.field_row, m.field_col);
  s.Menu(m.field_row, m.field_col, VarRef::String(vars.choice.data(), static_cast<uint16_t>(vars.choice.size())));
  // The choice is the item's place in this order, and the menu picks its procedure by that number,
  // so both lists must keep the same order.
  for (const MenuItem& item : m.items) s.Item(item.row, item.col, item.text);
  return s.Build();
}

// Gives the index of the first text entry without text, or -1 when there is none; the index is
// good for this ScreenDef only.
int MainTitleEntry(const ScreenDef& def) {
  for (size_t i = 0; i < def.entries.size(); ++i)
    if (def.entries[i].kind == EntryKind::kText && !def.entries[i].has_text()) return static_cast<int>(i);
  return -1;
}

int MainDateEntry(const ScreenDef& def) {
  for (size_t i = 0; i < def.entries.size(); ++i)
    if (def.entries[i].kind == EntryKind::kPictureString) return static_cast<int>(i);
  return -1;
}

}  // namespace bramble
