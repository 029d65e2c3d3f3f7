/*
 * Builds a notice's framed screen from its lines, shows it and waits for one key before closing
 * it.
 */
#include "app/notice_window.h"

#include "data/string_functions.h"
#include "screen/rle.h"

namespace bramble {

void ShowNotice(Program& p, const Notice& n) {
  constexpr uint8_t kColor = 0x4F;
  const int inside = n.width - 2;
  ScreenBuilder s(n.height, n.width, kColor);
  s.At(n.row, n.col);
  s.RleText(1, 1, BoxImage(n.height, n.width, BoxStyle::kDouble));
  for (const NoticeLine& line : n.lines) {
    const std::string text = CLIP(CENTER(line.text.substr(0, static_cast<size_t>(inside)), inside));
    const size_t lead = text.find_first_not_of(' ');
    if (lead == std::string::npos) continue;
    // Column 1 is the frame, hence the 2: in a window 20 wide, "Done" gets 7 leading blanks and
    // starts at column 9.
    s.Text(line.row, 2 + static_cast<int>(lead), text.substr(lead));
  }
  const ScreenDef def = s.Build();
  ScreenScope scope(p.screen);
  p.screen.OPEN_SCREEN(def);
  p.screen.SETCURSOR();
  p.fields.ASK();
  p.screen.CLOSE_SCREEN(def);
}

}  // namespace bramble
