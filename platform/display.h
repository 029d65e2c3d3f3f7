#ifndef BRAMBLE_PLATFORM_DISPLAY_H_
#define BRAMBLE_PLATFORM_DISPLAY_H_

// A display shows a VideoBuffer: the terminal (TerminalDisplay) or memory
// for tests (HeadlessDisplay). Writing the cells is the screen engine's
// business; a display only shows what is in the buffer, when asked.
//
// Display detection reads the environment once at start-up:
//   LC_ALL, LC_CTYPE, LANG  the first one set decides the character set:
//                           UTF-8 when it names UTF-8 (any case, "utf8"
//                           too), else line drawing through the DEC
//                           special graphics set and '?' for the rest
//   NO_COLOR                set and not empty: monochrome
//   TERM                    unset, "dumb" or a vt52/vt100/vt220 kind
//                           without COLORTERM: monochrome
//   BRAMBLE_BLINK           "bright": the blink bit shows as a bright
//                           background instead of blinking text
//   ORBVID                  first letter Y or y: CGA snow avoidance off
//                           (kept only; a terminal has no snow)

#include <functional>

namespace bramble {

class Display {
 public:
  virtual ~Display() = default;
  // Shows what changed in the video buffer since the last refresh. The
  // keyboard wait calls it before it waits for a key.
  virtual void Refresh() = 0;
  // Forgets what is shown, so that the next Refresh() draws everything.
  virtual void Invalidate() = 0;
  // True when the screen engine must use monochrome attributes.
  virtual bool monochrome() const = 0;
  // True when the last Refresh() could not show the screen (the terminal
  // is too small for it and shows a request to enlarge it instead): keys
  // typed meanwhile must not act on a screen the user cannot see.
  virtual bool screen_hidden() const { return false; }
};

struct DisplaySettings {
  bool utf8 = true;             // glyphs as UTF-8; false: ASCII + DEC lines
  bool colour = true;           // false: a monochrome display
  bool blink_as_bright = false;  // blink bit as bright background
  bool snow_avoidance = true;   // ORBVID; kept only
};

// Reads the settings from an environment lookup (getenv or a test's map);
// the lookup gives nullptr for an unset variable.
DisplaySettings DetectDisplay(const std::function<const char*(const char*)>& getenv);

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_DISPLAY_H_
