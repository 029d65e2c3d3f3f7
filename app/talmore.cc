#include "app/talmore.h"

namespace bramble {

void TALMORE(Checkbook& cb, OpeningLine& line, const std::function<void()>& main_menu) {
  line.ClearScreen();
  G_OPENFILES(cb, line);
  main_menu();
}

}  // namespace bramble
