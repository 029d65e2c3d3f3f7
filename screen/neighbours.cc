/*
 * Finds where a cursor key leads from one place on the screen. NeighbourOf first looks for a place
 * in line with the start, then lets Extreme pick the nearest one anywhere on that side, and only
 * then applies the wrap rule. The search keeps no state and gives an index into the caller's list.
 * Its comparisons are strict, so of two places that rank equal the earlier in the list wins.
 */
#include "screen/neighbours.h"

#include <cstdlib>

namespace bramble {
namespace {

Direction Opposite(Direction d) {
  switch (d) {
    case Direction::kTowardsTop: return Direction::kTowardsBottom;
    case Direction::kTowardsBottom: return Direction::kTowardsTop;
    case Direction::kTowardsLeft: return Direction::kTowardsRight;
    case Direction::kTowardsRight: return Direction::kTowardsLeft;
  }
  return d;
}

bool OnSide(const Spot& a, const Spot& b, Direction d) {
  switch (d) {
    case Direction::kTowardsTop: return b.row < a.row;
    case Direction::kTowardsBottom: return b.row > a.row;
    case Direction::kTowardsLeft: return b.col < a.col;
    case Direction::kTowardsRight: return b.col > a.col;
  }
  return false;
}

// Both end columns count: a place at column 10 with width 5 covers 10 to 14, so it overlaps one
// that starts at 14 but not one at 15.
bool Overlap(const Spot& a, const Spot& b) {
  const int aw = a.width > 0 ? a.width : 1;
  const int bw = b.width > 0 ? b.width : 1;
  return a.col <= b.col + bw - 1 && b.col <= a.col + aw - 1;
}

int Distance(const Spot& a, const Spot& b) {
  // Multiplying before the integer division matters: 1 row counts as 3 columns, 2 rows as 6 and 5
  // rows as 16.
  const int dr = std::abs(a.row - b.row) * 80 / 25;
  const int dc = b.col - a.col;
  return dr * dr + dc * dc;
}

// The place on that side with the smallest (nearest) or largest distance.
int Extreme(const std::vector<Spot>& s, int self, Direction d, bool nearest) {
  int best = -1, best_distance = 0;
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    if (i == self || !OnSide(s[self], s[i], d)) continue;
    const int dist = Distance(s[self], s[i]);
    if (best < 0 || (nearest ? dist < best_distance : dist > best_distance)) {
      best = i;
      best_distance = dist;
    }
  }
  return best;
}

}  // namespace

int NeighbourOf(const std::vector<Spot>& s, int self, Direction d, Wrap wrap) {
  const Spot& a = s[static_cast<size_t>(self)];
  const bool vertical = d == Direction::kTowardsTop || d == Direction::kTowardsBottom;
  int best = -1, best_primary = 0, best_secondary = 0;
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    if (i == self) continue;
    const Spot& b = s[static_cast<size_t>(i)];
    const bool direct = vertical ? OnSide(a, b, d) && Overlap(a, b) : b.row == a.row && OnSide(a, b, d);
    if (!direct) continue;
    const int primary = vertical ? std::abs(b.row - a.row) : std::abs(b.col - a.col);
    const int secondary = vertical ? std::abs(b.col - a.col) : 0;
    if (best < 0 || primary < best_primary || (primary == best_primary && secondary < best_secondary)) {
      best = i;
      best_primary = primary;
      best_secondary = secondary;
    }
  }
  if (best >= 0) return best;
  best = Extreme(s, self, d, true);
  if (best >= 0) return best;
  if (wrap == Wrap::kFarthest) return Extreme(s, self, Opposite(d), false);
  if (vertical) return -1;
  // Left and Right wrap to the far end of the row.
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    if (i == self || s[static_cast<size_t>(i)].row != a.row) continue;
    // By now no place on any row starts further to that side, so the far end is the largest column
    // for Left and the smallest for Right.
    if (best < 0 || (d == Direction::kTowardsLeft ? s[static_cast<size_t>(i)].col > s[static_cast<size_t>(best)].col
                                           : s[static_cast<size_t>(i)].col < s[static_cast<size_t>(best)].col))
      best = i;
  }
  return best;
}

}  // namespace bramble
