#ifndef BRAMBLE_APP_TALMORE_H_
#define BRAMBLE_APP_TALMORE_H_

// The program procedure: prepares the screen (light grey on black, blank),
// names the help file, opens the data files with their opening lines on
// the bottom row, and runs the main menu; when the menu returns the
// program ends.

#include "app/g_openfiles.h"
#include "app/program.h"

namespace bramble {

inline constexpr const char* kHelpFileName = "TALMORE.HLP";

void TALMORE(Program& p);

// The opening lines on row 25 of the screen, shown at once (the program
// does not wait for a key while it opens its files).
class ScreenOpeningLine final : public OpeningLine {
 public:
  ScreenOpeningLine(ScreenEngine& screen, Display& display) : screen_(screen), display_(display) {}
  void Show(const std::string& text, bool highlight) override;
  void Clear() override;
  void ClearScreen() override;

 private:
  ScreenEngine& screen_;
  Display& display_;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_TALMORE_H_
