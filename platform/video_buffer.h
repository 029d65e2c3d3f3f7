#ifndef BRAMBLE_PLATFORM_VIDEO_BUFFER_H_
#define BRAMBLE_PLATFORM_VIDEO_BUFFER_H_

// The PC text screen as the program writes it: 25 rows of 80 cells, each a
// character byte (CP437) and an attribute byte, laid out row by row as in
// text-mode video memory, plus the adapter state that goes with it (cursor
// position, visibility and shape, border colour, video enable).
//
// Attribute byte:
//   bits 0-3  foreground colour 0..15 (bit 3 = intensity)
//   bits 4-6  background colour 0..7
//   bit 7     blink
//
// The buffer only holds state; a Display shows it. Every change bumps
// version(), so a display can tell cheaply that nothing changed. Offsets
// are 0-based (row * 80 + column); the screen engine above counts rows and
// columns from 1.

#include <array>
#include <cstdint>

namespace bramble {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The cursor shapes the program asks for (scan lines 6-7, 4-7 and 1-7 of
// an 8-line colour character cell).
enum class CursorShape : uint8_t {
  kUnderline,      // normal
  kLowerHalf,      // insert mode
  kNearFullBlock,  // overwrite mode in a numeric field
};

class VideoBuffer {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kCells = kRows * kCols;

  VideoBuffer() { Clear(Cell{}); }

  // The cell at an offset 0..kCells-1 (unchecked).
  const Cell& at(int offset) const { return cells_[offset]; }
  const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }
  void Put(int offset, Cell c) {
    cells_[offset] = c;
    ++version_;
  }
  // Direct access for bulk copies; counts as a change.
  Cell* mutable_cells() {
    ++version_;
    return cells_.data();
  }
  const Cell* cells() const { return cells_.data(); }
  void Clear(Cell c);

  // Cursor, 0-based.
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  bool cursor_visible() const { return cursor_visible_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  void SetCursor(int row, int col);
  void SetCursorVisible(bool visible);
  void SetCursorShape(CursorShape shape);

  // The border (overscan) colour 0..15. A terminal has no border; it is
  // kept so that the program can set and read it.
  uint8_t border() const { return border_; }
  void SetBorder(uint8_t colour) { border_ = colour & 0x0F; }

  // Whether writes wait for the horizontal retrace (CGA snow). Kept only;
  // it changes nothing on a terminal.
  bool snow_avoidance() const { return snow_avoidance_; }
  void SetSnowAvoidance(bool on) { snow_avoidance_ = on; }

  // The adapter's video enable: false while the screen is blanked after
  // the idle delay. The cells keep their contents.
  bool video_enabled() const { return video_enabled_; }
  void SetVideoEnabled(bool on);

  uint64_t version() const { return version_; }

 private:
  std::array<Cell, kCells> cells_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  bool cursor_visible_ = true;
  CursorShape cursor_shape_ = CursorShape::kUnderline;
  uint8_t border_ = 0;
  bool snow_avoidance_ = false;
  bool video_enabled_ = true;
  uint64_t version_ = 0;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_VIDEO_BUFFER_H_
