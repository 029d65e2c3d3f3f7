/*
 * Copies the place of each menu item into a list of spots, then stores in the item the index of
 * its neighbour in each of the four directions.
 */
#include "screen/menu_links.h"

#include "screen/neighbours.h"

namespace bramble {

void ComputeMenuLinks(std::vector<MenuItemNode>* items) {
  std::vector<Spot> spots;
  // Spots keep the item order, so a returned index also indexes items.
  for (const MenuItemNode& item : *items) spots.push_back({item.row, item.col, item.width});
  for (int i = 0; i < static_cast<int>(items->size()); ++i) {
    MenuItemNode& a = (*items)[static_cast<size_t>(i)];
    a.up = NeighbourOf(spots, i, Direction::kTowardsTop, Wrap::kRowEnds);
    a.down = NeighbourOf(spots, i, Direction::kTowardsBottom, Wrap::kRowEnds);
    a.left = NeighbourOf(spots, i, Direction::kTowardsLeft, Wrap::kRowEnds);
    a.right = NeighbourOf(spots, i, Direction::kTowardsRight, Wrap::kRowEnds);
  }
}

}  // namespace bramble
