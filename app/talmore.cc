/*
 * Runs the program from blank screen to main menu; the line object borrows the program's screen
 * and display and is used only while the files open.
 */
#include "app/talmore.h"

#include "app/menus.h"

namespace bramble {

void ScreenOpeningLine::Show(const std::string& text, bool highlight) {
  if (highlight) screen_.SETCOLOR(0, 7);
  screen_.SHOW(25, 1, Value::Text(text));
  // Back to 7 on 0, so the next plain line is not reversed.
  if (highlight) screen_.SETCOLOR(7, 0);
  display_.Refresh();
}

void ScreenOpeningLine::Clear() { screen_.BLANK(25, 1, 1, 80); }

void ScreenOpeningLine::ClearScreen() { screen_.BLANK(); }

void TALMORE(Program& p) {
  p.screen.SETCOLOR(7, 0);
  p.screen.BLANK();
  p.help->HELP(kHelpFileName);
  ScreenOpeningLine line(p.screen, p.display);
  G_OPENFILES(p.cb, line, &p.exit_advice);
  p.screen.SETCOLOR();
  MAIN(p);
}

}  // namespace bramble
