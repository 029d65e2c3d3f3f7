#ifndef BRAMBLE_APP_UTIL_COLOR_H_
#define BRAMBLE_APP_UTIL_COLOR_H_

// The colour choice: colour ("C") or monochrome ("M") display, stored in
// the settings record (DEF:COLOR_MODE of record 1 of ZEPHDEF.DAT) and
// taking effect at the next start. A failed write stops the program with
// the error text.

#include "app/program.h"

namespace bramble {

void UTIL_COLOR(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_UTIL_COLOR_H_
