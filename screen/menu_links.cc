#include "screen/menu_links.h"

#include <cstdlib>
#include <limits>

namespace bramble {
namespace {

bool Overlap(const MenuItemNode& a, const MenuItemNode& b) {
  const int aw = a.width > 0 ? a.width : 1;
  const int bw = b.width > 0 ? b.width : 1;
  return a.col <= b.col + bw - 1 && b.col <= a.col + aw - 1;
}

int Distance(const MenuItemNode& a, const MenuItemNode& b) {
  const int dr = std::abs(a.row - b.row) * 80 / 25;
  const int dc = b.col - a.col;
  return dr * dr + dc * dc;
}

enum class Side { kUp, kDown, kLeft, kRight };

bool OnSide(const MenuItemNode& a, const MenuItemNode& b, Side s) {
  switch (s) {
    case Side::kUp: return b.row < a.row;
    case Side::kDown: return b.row > a.row;
    case Side::kLeft: return b.col < a.col;
    case Side::kRight: return b.col > a.col;
  }
  return false;
}

int Neighbour(const std::vector<MenuItemNode>& items, int self, Side side) {
  const MenuItemNode& a = items[self];
  const bool vertical = side == Side::kUp || side == Side::kDown;
  const int n = static_cast<int>(items.size());
  // The direct neighbour.
  int best = -1, best_primary = 0, best_secondary = 0;
  for (int i = 0; i < n; ++i) {
    if (i == self) continue;
    const MenuItemNode& b = items[i];
    if (vertical ? !(OnSide(a, b, side) && Overlap(a, b)) : !(b.row == a.row && OnSide(a, b, side))) {
      continue;
    }
    const int primary = vertical ? std::abs(b.row - a.row) : std::abs(b.col - a.col);
    const int secondary = vertical ? std::abs(b.col - a.col) : 0;
    if (best < 0 || primary < best_primary ||
        (primary == best_primary && secondary < best_secondary)) {
      best = i;
      best_primary = primary;
      best_secondary = secondary;
    }
  }
  if (best >= 0) return best;
  // The nearest item on that side.
  int best_distance = std::numeric_limits<int>::max();
  for (int i = 0; i < n; ++i) {
    if (i == self || !OnSide(a, items[i], side)) continue;
    const int d = Distance(a, items[i]);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  if (best >= 0 || vertical) return best;
  // Left and Right wrap to the far end of the row.
  for (int i = 0; i < n; ++i) {
    if (i == self || items[i].row != a.row) continue;
    if (best < 0 || (side == Side::kLeft ? items[i].col > items[best].col
                                         : items[i].col < items[best].col)) {
      best = i;
    }
  }
  return best;
}

}  // namespace

void ComputeMenuLinks(std::vector<MenuItemNode>* items) {
  for (int i = 0; i < static_cast<int>(items->size()); ++i) {
    MenuItemNode& a = (*items)[i];
    a.up = Neighbour(*items, i, Side::kUp);
    a.down = Neighbour(*items, i, Side::kDown);
    a.left = Neighbour(*items, i, Side::kLeft);
    a.right = Neighbour(*items, i, Side::kRight);
  }
}

}  // namespace bramble
