#ifndef BRAMBLE_APP_G_OPENFILES_H_
#define BRAMBLE_APP_G_OPENFILES_H_

// Opening the six data files at start-up: each is opened in a fixed order,
// the five that may be created are created when missing, a file whose key
// files are missing gets them rebuilt (after an interrupted update left in
// the log ZEPHTEMP is rolled back, so that they are rebuilt from restored
// data), and any other failure stops the program with the file's short
// name and the error text ("ZEPHDEF: FILE NOT FOUND"); continuing past that
// stop raises it again.

#include <string>

#include "app/checkbook.h"

namespace bramble {

// The log of an interrupted update, in the data directory.
inline constexpr char kUpdateLogName[] = "ZEPHTEMP";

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

// advice (may be null): receives, before a stop, a line telling the user
// what to do about it, for the standard error stream once the terminal is
// back (see OpenFailureAdvice); left alone when every file opens.
void G_OPENFILES(Checkbook& cb, OpeningLine& line, std::string* advice = nullptr);

// The advice for a file that could not be opened (file_number 1..6 in the
// opening order; code and dos as the open left them): for a missing
// settings file how to make the directory a data directory, for files
// that another program holds that it must end first; empty otherwise
// (the stop's own message says all there is).
std::string OpenFailureAdvice(int file_number, int code, const IoError& dos);

}  // namespace bramble

#endif  // BRAMBLE_APP_G_OPENFILES_H_
