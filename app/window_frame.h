#ifndef BRAMBLE_APP_WINDOW_FRAME_H_
#define BRAMBLE_APP_WINDOW_FRAME_H_

// The frame of the lists' and forms' windows: a double line round the
// window, a separator line (double or single) under the title row, the
// title, and "[ F1 - Help ]" in the bottom line.

#include <string_view>

#include "screen/screen_def.h"

namespace bramble {

struct WindowTitle {
  std::string_view text;
  int col;            // on row 2
  uint8_t color = 0;  // 0: the window's
};

// The line under the title row.
enum class Separator : uint8_t { kDouble, kSingle };

// Adds the frame entries for a window of height x width to s.
void AddWindowFrame(ScreenBuilder& s, int height, int width, const WindowTitle& title, int help_col,
                    Separator separator = Separator::kDouble);

// The encoded line left-fill-right of width cells (corner or T pieces at
// both ends).
std::string FrameLine(char left, char fill, char right, int width);

}  // namespace bramble

#endif  // BRAMBLE_APP_WINDOW_FRAME_H_
