#include "runtime/console_output.h"

#include <vector>

#include "platform/video_buffer.h"
#include "screen/cell_writer.h"

namespace bramble {

void Console::ScrollUp(int cursor_col) {
  CellWriter& w = screen_.writer();
  constexpr int kCols = VideoBuffer::kCols;
  const uint8_t attr = w.At(VideoBuffer::kRows, cursor_col + 1).attr;
  std::vector<Cell> cells(static_cast<size_t>((VideoBuffer::kRows - 1) * kCols));
  w.ReadCells(kCols, cells.data(), static_cast<int>(cells.size()));
  w.PutCells(0, cells.data(), static_cast<int>(cells.size()));
  const std::vector<Cell> blank(kCols, Cell{' ', attr});
  w.PutCells((VideoBuffer::kRows - 1) * kCols, blank.data(), kCols);
}

void Console::Write(const uint8_t* data, size_t n) {
  VideoBuffer& video = screen_.video();
  CellWriter& w = screen_.writer();
  int row = video.cursor_row();
  int col = video.cursor_col();
  auto new_line = [&] {
    if (++row == VideoBuffer::kRows) {
      ScrollUp(col);
      row = VideoBuffer::kRows - 1;
    }
  };
  size_t i = 0;
  while (i < n) {
    const uint8_t c = data[i];
    if (c == '\r' || c == '\n' || c == '\b' || c == '\a') {
      if (c == '\r') col = 0;
      if (c == '\n') new_line();
      if (c == '\b' && col > 0) --col;
      if (c == '\a' && beep_) beep_();
      ++i;
      continue;
    }
    // A run of glyphs up to the end of the row, written in one go; the
    // cells keep their colours (no attribute flag), a 0x00 shows blank.
    size_t end = i;
    while (end < n && end - i < static_cast<size_t>(VideoBuffer::kCols - col) && data[end] != '\r' &&
           data[end] != '\n' && data[end] != '\b' && data[end] != '\a') {
      ++end;
    }
    w.Write(row + 1, col + 1, std::string_view(reinterpret_cast<const char*>(data + i), end - i), 0,
            cell_flag::kZeroBlank);
    col += static_cast<int>(end - i);
    i = end;
    if (col == VideoBuffer::kCols) {
      col = 0;
      new_line();
    }
  }
  video.SetCursor(row, col);
}

ConsoleScreen::ConsoleScreen(ScreenEngine& screen) : screen_(screen) {
  // A window of 25 x 80 rather than a full screen (height 0), which would
  // close the caller's screens for good: this one puts them back.
  ScreenBuilder b(25, 80, kConsoleColor);
  b.At(1, 1);
  full_ = b.Build();
}

void ConsoleScreen::Open() {
  if (open_) return;
  screen_.OPEN_SCREEN(full_);
  screen_.SETCURSOR();
  screen_.video().SetCursor(0, 0);
  open_ = true;
}

Keycode ConsoleScreen::Pause(KeySource& keys, std::string_view text) {
  ScreenBuilder b(1, 80, kBottomLineColor);
  b.At(25, 1);
  b.Text(1, 28, text);
  const ScreenDef line = b.Build();
  VideoBuffer& video = screen_.video();
  const int row = video.cursor_row(), col = video.cursor_col();
  screen_.OPEN_SCREEN(line);
  screen_.SETCURSOR();
  const Keycode k = keys.WaitKey("");
  screen_.CLOSE_SCREEN(line);
  video.SetCursor(row, col);  // the console goes on where it was
  return k;
}

void ConsoleScreen::Close() {
  if (!open_) return;
  screen_.CLOSE_SCREEN(full_);
  open_ = false;
}

}  // namespace bramble
