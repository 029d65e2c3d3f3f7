#ifndef BRAMBLE_APP_G_OPENFILES_H_
#define BRAMBLE_APP_G_OPENFILES_H_

// Opening the six data files at start-up: each is opened in a fixed order,
// the five that may be created are created when missing, a file whose key
// files are missing gets them rebuilt, and any other failure stops the
// program with the file's short name and the error text
// ("ZEPHDEF: FILE NOT FOUND"); continuing past that stop raises it again.

#include <string>

#include "app/checkbook.h"

namespace bramble {

// Where the opening lines go: the bottom row of the screen.
class OpeningLine {
 public:
  virtual ~OpeningLine() = default;
  // Writes text (80 characters, already centred) on row 25; `highlight`
  // asks for black on light grey instead of light grey on black.
  virtual void Show(const std::string& text, bool highlight) = 0;
  // Blanks row 25.
  virtual void Clear() = 0;
  // Blanks the whole screen.
  virtual void ClearScreen() = 0;
};

void G_OPENFILES(Checkbook& cb, OpeningLine& line);

}  // namespace bramble

#endif  // BRAMBLE_APP_G_OPENFILES_H_
