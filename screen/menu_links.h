#ifndef BRAMBLE_SCREEN_MENU_LINKS_H_
#define BRAMBLE_SCREEN_MENU_LINKS_H_

// The neighbours of the items of a menu field, computed when its screen
// opens, for the menu editor's cursor keys (the rules are in
// neighbours.h; Left / Right with nothing on that side wrap to the far end
// of the item's row). Items keep -1 where no item qualifies.

#include <vector>

#include "screen/screen_record.h"

namespace bramble {

void ComputeMenuLinks(std::vector<MenuItemNode>* items);

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_MENU_LINKS_H_
