#ifndef BRAMBLE_APP_LIST_SCREEN_H_
#define BRAMBLE_APP_LIST_SCREEN_H_

// The screen of a list, built from its declaration (see list_engine.h for
// its layout).

#include <vector>

#include "app/list_engine.h"
#include "screen/screen_def.h"

namespace bramble {

struct ListScreen {
  ScreenDef def;
  std::vector<int> columns;  // entry of each column's screen string, in the row group
  int locator = -1;          // entry of the locator text, -1 without a locator
  int locator_field = 0;     // field number of the locator's entry point, 0 without
  int point_field = 0;       // field number of the bar
};

// bar: the storage of the bar row (a BYTE), which must outlive the screen.
ListScreen BuildListScreen(const ListKind& kind, uint8_t* bar);

}  // namespace bramble

#endif  // BRAMBLE_APP_LIST_SCREEN_H_
