#ifndef BRAMBLE_APP_NOTICE_WINDOW_H_
#define BRAMBLE_APP_NOTICE_WINDOW_H_

// A small window that tells the user something and waits for a key: a
// double frame in the message colour (0x4F), each line of text centred
// between the side lines (an odd blank goes to the left), shown until a
// key is pressed, then closed with the screen under it back.

#include <cstdint>
#include <string>
#include <vector>

#include "app/program.h"

namespace bramble {

struct NoticeLine {
  int row;           // inside the window
  std::string text;  // cut to the inside of the frame
};

struct Notice {
  int row, col;  // the window's top left corner on the screen
  int height, width;
  std::vector<NoticeLine> lines;
};

// Opens the window, waits for one key (ASK) and closes it.
void ShowNotice(Program& p, const Notice& notice);

}  // namespace bramble

#endif  // BRAMBLE_APP_NOTICE_WINDOW_H_
