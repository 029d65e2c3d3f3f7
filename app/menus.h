#ifndef BRAMBLE_APP_MENUS_H_
#define BRAMBLE_APP_MENUS_H_

// The four menus. Each shows its framed window with a column of items and
// runs a loop: choosing an item calls the procedure behind it and shows
// the menu again when it returns; Esc (backing out to the first field),
// Ctrl+Esc, or MAIN's Quit item leave the menu; Ctrl+Enter runs nothing.
// MAIN prepares the run once before its menu shows: it buffers the
// transaction file, rolls back an interrupted update (ZEPHTEMP), reads the
// settings record and, for "M", loads the monochrome colour map; at each
// loop top it shows the title and today's date and resets WORK_DATE.

#include "app/program.h"

namespace bramble {

void MAIN(Program& p);
void LOOKUP_MENU(Program& p);
void RPT_MENU(Program& p);
void UTIL_MENU(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_MENUS_H_
