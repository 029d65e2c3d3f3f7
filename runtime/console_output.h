#ifndef BRAMBLE_RUNTIME_CONSOLE_OUTPUT_H_
#define BRAMBLE_RUNTIME_CONSOLE_OUTPUT_H_

// The console device (a report to "CON"): bytes written to the screen at
// the cursor, as the PC's console shows them:
//
//   CR (0x0D)   back to column 1
//   LF (0x0A)   down one row; on row 25 the whole screen scrolls up one
//               line and the new bottom line is blank in the colour of
//               the cell under the cursor
//   BS (0x08)   back one column (not past column 1)
//   BEL (0x07)  a beep (through the hook, if one is set), nothing shown
//   any other   its glyph (a form feed shows as the CP437 glyph 0x0C) in
//               the colour the cell already has; after column 80 the
//               cursor goes on at column 1 of the next row
//
// The console writes through the screen engine's cell writer into the
// video buffer, under whatever screen is open; the screen engine puts back
// what lay under a screen when it closes.
//
// ConsoleScreen is the screen a report to the console is shown on: the
// whole screen blank in colour 0x0F with the cursor hidden at row 1,
// column 1 while the report is written, a bottom line that asks for a key,
// and the caller's screen back intact when it closes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "runtime/key_source.h"
#include "screen/screen_def.h"
#include "screen/screen_engine.h"

namespace bramble {

class Console {
 public:
  explicit Console(ScreenEngine& screen) : screen_(screen) {}
  void Write(const uint8_t* data, size_t n);
  void set_beep(std::function<void()> beep) { beep_ = std::move(beep); }

 private:
  void ScrollUp(int cursor_col);

  ScreenEngine& screen_;
  std::function<void()> beep_;
};

inline constexpr uint8_t kConsoleColor = 0x0F;
inline constexpr uint8_t kBottomLineColor = 0x70;

class ConsoleScreen {
 public:
  explicit ConsoleScreen(ScreenEngine& screen);
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;
  ~ConsoleScreen() { Close(); }

  // Opens the blank full screen and puts the hidden cursor at row 1,
  // column 1.
  void Open();
  // Shows text at column 28 of a bottom line (row 25, colour 0x70) over
  // the report, waits for a key and takes the line away. Returns the key.
  Keycode Pause(KeySource& keys, std::string_view text = "Press any key to continue.");
  // Closes the screen; what lay under it comes back. No effect when it is
  // not open.
  void Close();
  bool is_open() const { return open_; }

 private:
  ScreenEngine& screen_;
  ScreenDef full_;
  bool open_ = false;
};

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_CONSOLE_OUTPUT_H_
