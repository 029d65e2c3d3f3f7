/*
 * Adds the box, the separator on row 3, the title and the help text to the caller's ScreenBuilder
 * as separate entries, in that order.
 */
#include "app/window_frame.h"

#include <string>

#include "screen/rle.h"

namespace bramble {

std::string FrameLine(char left, char fill, char right, int width) {
  // The two end pieces take one cell each, so width 80 leaves a run of 78.
  return std::string(1, left) + RleRun(fill, width - 2) + std::string(1, right);
}

void AddWindowFrame(ScreenBuilder& s, int height, int width, const WindowTitle& title, int help_col,
                    Separator separator) {
  s.RleText(1, 1, BoxImage(height, width, BoxStyle::kDouble));
  s.RleText(3, 1, separator == Separator::kDouble ? FrameLine('\xCC', '\xCD', '\xB9', width)
                                                  : FrameLine('\xC7', '\xC4', '\xB6', width));
  EntryRef t = s.Text(2, title.col, title.text);
  if (title.color != 0) t.Color(title.color);
  s.Text(height, help_col, "[ F1 - Help ]");
}

}  // namespace bramble
