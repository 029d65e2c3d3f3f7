// Point fields: a bar moved over the repetitions of the field's repeat
// group (rows down, columns across), passing over repetitions whose bar
// area is blank. The procedure learns from KEYCODE what ended the field:
// a choice (Enter), a wish to scroll (Up at the top, Down at the bottom,
// PgUp, PgDn ...) or a typed character.

#include <vector>

#include "screen/field_entry.h"

namespace bramble {

FieldEntry::Outcome FieldEntry::RunPoint(ScreenRecord& r, FieldNode& node) {
  const ScreenEntry& e = r.def->entries[node.entry];
  const ScreenEntry* group = e.group >= 0 ? &r.def->entries[e.group] : nullptr;
  const int down = group != nullptr && group->rows_down > 0 ? group->rows_down : 1;
  const int across = group != nullptr && group->cols_across > 0 ? group->cols_across : 1;
  const int n = down * across;
  const bool wrap = (e.flags & entry_flag::kRequired) != 0;
  modified_ = false;

  std::vector<bool> blank(static_cast<size_t>(n) + 1);  // by repetition, from 1
  int first = 0, last = 0;
  for (int k = 1; k <= n; ++k) {
    blank[k] = AreaBlank(engine_.EntryPoint(r, node.entry, k), e.height, e.width);
    if (!blank[k]) {
      if (first == 0) first = k;
      last = k;
    }
  }
  if (first == 0) return Outcome::kForward;  // nothing to point at

  int current = group != nullptr ? engine_.CurrentRepetition(*group) : 1;
  if (blank[current]) {
    int k = current;
    while (blank[k]) k = k % n + 1;
    current = k;
  }
  // Repetition of row i, column j (0-based).
  auto at = [down](int i, int j) { return j * down + i + 1; };
  // The first non-blank repetition from (i, j) on, stepping by (di, dj),
  // while still on the grid; 0 when none.
  auto scan = [&](int i, int j, int di, int dj) {
    for (i += di, j += dj; i >= 0 && i < down && j >= 0 && j < across; i += di, j += dj) {
      if (!blank[at(i, j)]) return at(i, j);
    }
    return 0;
  };
  auto scan_order = [&](int from, int step) {
    for (int k = from + step; k >= 1 && k <= n; k += step) {
      if (!blank[k]) return k;
    }
    return 0;
  };

  const CursorState cursor = SaveCursor();
  engine_.video().SetCursorVisible(false);
  Outcome outcome = Outcome::kForward;
  for (;;) {
    const ScreenPoint p = engine_.EntryPoint(r, node.entry, current);
    const int rows = std::min<int>(e.height, VideoBuffer::kRows - p.row + 1);
    const int width = std::min<int>(e.width, VideoBuffer::kCols - p.col + 1);
    std::vector<Cell> under(static_cast<size_t>(std::max(0, rows * width)));
    for (int row = 0; row < rows; ++row) {
      engine_.writer().ReadCells((p.row - 1 + row) * VideoBuffer::kCols + p.col - 1, &under[row * width], width);
      engine_.writer().Recolour(p.row + row, p.col, width, r.entry_highlight[node.entry]);
    }
    const Keycode key = ReadKey();
    for (int row = 0; row < rows; ++row) {
      engine_.writer().PutCells((p.row - 1 + row) * VideoBuffer::kCols + p.col - 1, &under[row * width], width);
    }
    if (keys_.ended()) {
      outcome = Outcome::kEnded;
      break;
    }
    const int i = (current - 1) % down, j = (current - 1) / down;
    int to = 0;
    bool done = false;
    switch (key) {
      case kDown:
        to = scan(i, j, 1, 0);
        if (to == 0 && wrap) to = scan(-1, j, 1, 0);
        done = to == 0;
        break;
      case kUp:
        to = scan(i, j, -1, 0);
        if (to == 0 && wrap) to = scan(down, j, -1, 0);
        done = to == 0;
        break;
      case kRight:
        to = scan(i, j, 0, 1);
        if (to == 0) to = scan(i, -1, 0, 1);
        break;
      case kLeft:
        to = scan(i, j, 0, -1);
        if (to == 0) to = scan(i, across, 0, -1);
        break;
      case kTab:
        to = scan_order(current, 1);
        if (to == 0 && wrap) to = first;
        done = to == 0;
        break;
      case kShiftTab:
        to = scan_order(current, -1);
        if (to == 0 && wrap) to = last;
        if (to == 0) outcome = Outcome::kBackward;
        break;
      case kHome: to = first; break;
      case kEnd: to = last; break;
      case kEsc: outcome = Outcome::kBackward; break;
      case kEnter:
      case kBackspace:
      case kPgUp:
      case kPgDn:
      case kIns:
      case kDel:
      case kCtrlPgUp:
      case kCtrlPgDn: done = true; break;
      default:
        if (key >= 0x20 && key <= 0xFF) {
          done = true;
        } else {
          Refuse();
        }
        break;
    }
    if (to != 0) current = to;
    if (done || outcome == Outcome::kBackward) break;
  }

  if (outcome == Outcome::kForward) {
    if (group != nullptr && group->index.data != nullptr) Assign(group->index, Value::Long(current));
    if (e.has_var()) Assign(e.var, Value::Long(current));
    if (!keys_.alerted()) {
      choice_ = current;
      modified_ = true;
    }
  }
  RestoreCursor(cursor);
  return outcome;
}

}  // namespace bramble
