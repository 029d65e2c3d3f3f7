// The free-standing screen statements: SHOW, BLANK, SCROLL, SETCOLOR,
// SETCOLORMAP, BGCOLOR_AT, SETCURSOR.

#include <algorithm>
#include <cstdlib>

#include "screen/picture.h"
#include "screen/screen_engine.h"

namespace bramble {

// The origin is cut first because the room left is measured from it: on a screen of 25 rows, row
// 20 with 99 rows leaves 25 - 20 + 1 = 6. A negative size becomes 0, so the callers' loops do
// nothing.
ScreenEngine::Area ScreenEngine::CutArea(int row, int col, int rows, int cols) const {
  Area a{CutRow(row), CutCol(col), rows, cols};
  a.rows = std::clamp(a.rows, 0, VideoBuffer::kRows - a.row + 1);
  a.cols = std::clamp(a.cols, 0, VideoBuffer::kCols - a.col + 1);
  return a;
}

// Without the override the statements write characters only and the
// colours on the screen stay; with it they write the override attribute.
uint8_t ScreenEngine::StatementColour() const { return colors_.override_attr(); }
uint16_t ScreenEngine::StatementFlags() const {
  return colors_.override_on() ? cell_flag::kAttr | cell_flag::kSkipZero : cell_flag::kSkipZero;
}

// An omitted row or column falls back to the area of the last statement. A string picture doesn't
// format the value, which is written at its own length.
void ScreenEngine::SHOW(Arg row, Arg col, const Value& value, const Picture* picture) {
  const int r = CutRow(row.value_or(last_.row));
  const int c = CutCol(col.value_or(last_.col));
  const std::string text = picture != nullptr && !picture->is_string()
                               ? FormatPicture(value, *picture)
                               : (value.is_text() ? value.text() : ToText(value));
  writer_.Write(r, c, text, StatementColour(), StatementFlags());
  // The width kept is the full text length, even past the right edge; SCROLL cuts it again when it
  // takes this area as its default.
  last_ = {r, c, 1, static_cast<int>(text.size())};
}

void ScreenEngine::BLANK(Arg row, Arg col, Arg rows, Arg cols) {
  // An omitted size gives 99 and an explicit 0 gives 255, both meant for CutArea to trim to the
  // rest of the screen.
  auto size = [](Arg v) { return !v ? 99 : (*v == 0 ? 255 : *v); };
  const Area a = CutArea(row.value_or(1), col.value_or(1), size(rows), size(cols));
  for (int i = 0; i < a.rows; ++i) writer_.Fill(a.row + i, a.col, a.cols, ' ', StatementColour(), StatementFlags());
  last_ = {a.row, a.col, a.rows, a.cols};
}

// A positive count moves the lines up, a negative one down. Omitted operands take the area left by
// the statement before, so a repeated SCROLL works on the same area.
void ScreenEngine::SCROLL(Arg row, Arg col, Arg rows, Arg cols, Arg count) {
  const Area a = CutArea(row.value_or(last_.row), col.value_or(last_.col),
                         rows.value_or(last_.height), cols.value_or(last_.width));
  int n = count.value_or(0);
  // Zero and counts beyond 25 either way become one line up, so -30 scrolls up, not down.
  if (n == 0 || n < -25 || n > 25) n = 1;
  // With 3 rows and a count of 5, lines is 3: neither loop moves anything and the fill below
  // blanks the whole area.
  const int lines = std::min(std::abs(n), a.rows);
  std::vector<Cell> line(static_cast<size_t>(a.cols));
  auto offset = [&a](int i) { return (a.row - 1 + i) * VideoBuffer::kCols + a.col - 1; };
  if (n > 0) {
    // Moving up goes from the top down, so that each source line is read before it is overwritten.
    for (int i = 0; i + lines < a.rows; ++i) {
      writer_.ReadCells(offset(i + lines), line.data(), a.cols);
      writer_.PutCells(offset(i), line.data(), a.cols);
    }
  } else {
    // Moving down goes from the bottom up for the same reason.
    for (int i = a.rows - 1; i - lines >= 0; --i) {
      writer_.ReadCells(offset(i - lines), line.data(), a.cols);
      writer_.PutCells(offset(i), line.data(), a.cols);
    }
  }
  // The freed lines: blanks with the existing attributes, or the override.
  const int first_free = n > 0 ? a.rows - lines : 0;
  for (int i = first_free; i < first_free + lines; ++i) {
    writer_.Fill(a.row + i, a.col, a.cols, ' ', StatementColour(), StatementFlags());
  }
  last_ = {a.row, a.col, a.rows, a.cols};
}

void ScreenEngine::SETCOLOR(Arg fore, Arg back, Arg border) {
  auto to_int = [](Arg v) { return v ? std::optional<int>(*v) : std::nullopt; };
  const std::optional<uint8_t> b = colors_.SetColor(to_int(fore), to_int(back), to_int(border));
  if (b) video_.SetBorder(*b);
}

void ScreenEngine::SETCOLORMAP(std::optional<std::string_view> map) { colors_.SetMap(map); }

int32_t ScreenEngine::BGCOLOR_AT(Arg row, Arg col) {
  const int r = CutRow(row.value_or(last_.row));
  const int c = CutCol(col.value_or(last_.col));
  // Bits 4 to 6 hold the background, so 0x17 gives 1; the mask drops bit 7.
  return (video_.at(r - 1, c - 1).attr >> 4) & 0x07;
}

// Both operands are needed to place the cursor; with either one omitted it is hidden, and its
// position and shape are left alone.
void ScreenEngine::SETCURSOR(Arg row, Arg col) {
  if (row && col) {
    video_.SetCursor(CutRow(*row) - 1, CutCol(*col) - 1);
    video_.SetCursorShape(CursorShape::kUnderline);
    video_.SetCursorVisible(true);
  } else {
    video_.SetCursorVisible(false);
  }
}

void ScreenEngine::SetCursorShape(CursorShape shape) { video_.SetCursorShape(shape); }

}  // namespace bramble
