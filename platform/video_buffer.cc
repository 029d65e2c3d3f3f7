/*
 * Changes the screen state and counts up version_; apart from Clear, a call that leaves its value
 * unchanged returns early.
 */
#include "platform/video_buffer.h"

namespace bramble {

void VideoBuffer::Clear(Cell c) {
  cells_.fill(c);
  ++version_;
}

// Clamping comes before the comparison, so SetCursor(30, -1) with the cursor already at row 24,
// column 0 leaves version_ alone.
void VideoBuffer::SetCursor(int row, int col) {
  if (row < 0) row = 0;
  if (row >= kRows) row = kRows - 1;
  if (col < 0) col = 0;
  if (col >= kCols) col = kCols - 1;
  if (row == cursor_row_ && col == cursor_col_) return;
  cursor_row_ = row;
  cursor_col_ = col;
  ++version_;
}

void VideoBuffer::SetCursorVisible(bool visible) {
  if (visible == cursor_visible_) return;
  cursor_visible_ = visible;
  ++version_;
}

void VideoBuffer::SetCursorShape(CursorShape shape) {
  if (shape == cursor_shape_) return;
  cursor_shape_ = shape;
  ++version_;
}

void VideoBuffer::SetVideoEnabled(bool on) {
  if (on == video_enabled_) return;
  video_enabled_ = on;
  ++version_;
}

}  // namespace bramble
