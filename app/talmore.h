#ifndef BRAMBLE_APP_TALMORE_H_
#define BRAMBLE_APP_TALMORE_H_

// The program procedure: prepares the screen, names the help file, opens
// the data files and runs the main menu; when the menu returns the program
// ends.

#include <functional>

#include "app/checkbook.h"
#include "app/g_openfiles.h"

namespace bramble {

inline constexpr const char* kHelpFileName = "TALMORE.HLP";

// main_menu: MAIN, called once the files are open.
void TALMORE(Checkbook& cb, OpeningLine& line, const std::function<void()>& main_menu);

}  // namespace bramble

#endif  // BRAMBLE_APP_TALMORE_H_
