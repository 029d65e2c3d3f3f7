/*
 * Turns a list's declaration into its screen, and returns the entry and field numbers through
 * which ListRun writes rows and locator text and recognises the bar.
 */
#include "app/list_screen.h"

#include "app/window_frame.h"
#include "screen/rle.h"

namespace bramble {

ListScreen BuildListScreen(const ListKind& k, uint8_t* bar) {
  ListScreen ls;
  ScreenBuilder s(k.height, k.width, k.color);
  s.Help("HLP_LIS2");
  AddWindowFrame(s, k.height, k.width, {k.title, k.title_col}, k.help_col);
  for (const ListHeading& h : k.headings) s.Text(4, h.col, h.text);
  for (const ListUnderline& u : k.underlines) s.RleText(5, u.col, RleRun('\xC4', u.width));
  if (k.locator_width > 0) {
    s.Text(4, 4, "Find:");
    ls.locator = s.String(4, 11, k.locator_width);
  }
  s.Marker(k.first_row, k.bar_col);                    // field 1
  if (k.locator_width > 0) s.Marker(4, 11);            // field 2: the locator's entry point
  s.Repeat(k.page, 1, 1, 0, VarRef::Byte(bar));
  for (const ListColumn& c : k.columns) {
    // Kept in the order of k.columns, because ShowRow pairs the two vectors by index.
    ls.columns.push_back(c.picture ? s.PictureString(k.first_row, c.col, *c.picture)
                                   : s.String(k.first_row, c.col, c.width));
  }
  s.Point(k.first_row, k.bar_col, 1, k.bar_width, VarRef::Byte(bar));
  s.EndRepeat();
  ls.def = s.Build();
  // The bar is the last field declared, so the count is its number: 2 without a locator, 3 with
  // one.
  ls.point_field = ls.def.field_count();
  ls.locator_field = k.locator_width > 0 ? 2 : 0;
  return ls;
}

}  // namespace bramble
