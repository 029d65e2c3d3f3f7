#ifndef BRAMBLE_SCREEN_MENU_LINKS_H_
#define BRAMBLE_SCREEN_MENU_LINKS_H_

// The neighbours of the items of a menu field, computed when its screen
// opens, for the menu editor's cursor keys:
//  - Up / Down: the nearest item on a row above / below whose columns
//    overlap the item's (a tie goes to the nearer column start);
//  - Left / Right: the nearest item on the same row to the left / right;
//  - with no such item, the item on that side (rows above or below,
//    columns left or right) with the smallest
//    (row difference x 80 / 25)^2 + (column difference)^2;
//  - Left / Right with nothing at all on that side wrap to the far end of
//    the item's row (when another item shares it).
// Items keep -1 where no item qualifies.

#include <vector>

#include "screen/screen_record.h"

namespace bramble {

void ComputeMenuLinks(std::vector<MenuItemNode>* items);

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_MENU_LINKS_H_
