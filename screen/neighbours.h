#ifndef BRAMBLE_SCREEN_NEIGHBOURS_H_
#define BRAMBLE_SCREEN_NEIGHBOURS_H_

// The places the cursor keys move between: the items of a menu field and
// the links of a help topic. The neighbour of a place in a direction:
//  - Up / Down: the nearest place on a row above / below whose columns
//    overlap (a tie goes to the nearer column start);
//  - Left / Right: the nearest place on the same row to the left / right;
//  - with no such place, the place on that side (rows above or below,
//    columns left or right) with the smallest
//    (row difference x 80 / 25)^2 + (column difference)^2;
//  - with nothing at all on that side, as the wrap rule says: menus wrap
//    Left / Right to the far end of the row (and have no Up / Down then),
//    help links wrap to the place on the other side with the largest such
//    distance.

#include <vector>

namespace bramble {

struct Spot {
  int row = 0;
  int col = 0;
  int width = 0;  // cells; 0 counts as 1
};

enum class Direction { kTowardsTop, kTowardsBottom, kTowardsLeft, kTowardsRight };
enum class Wrap { kRowEnds, kFarthest };

// The index of the neighbour of spots[self], -1 when there is none.
int NeighbourOf(const std::vector<Spot>& spots, int self, Direction direction, Wrap wrap);

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_NEIGHBOURS_H_
