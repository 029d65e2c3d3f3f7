/*
 * Draws the halt, stop and critical-error windows and waits in them for the user's key. Each
 * window follows the same order: the colour override goes off, a ScreenDef is built and opened,
 * text is shown at absolute screen positions, keys are read, and the screen is closed before the
 * program ends or the caller goes on. The end_ callback may return, so the code after it still has
 * to leave the method properly.
 */
#include "runtime/run_windows.h"

#include <cctype>

#include "data/string_functions.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr const char* kPressAnyKey = "Press any key to continue";
constexpr const char* kStopPrompt = "Press Esc to quit program, Enter to continue";

// The windows keep the message colour whatever colour override is on
// (start-up opens the files with one): it is off while a window is up and
// comes back when the window goes.
class OverrideOff {
 public:
  // colors_ is declared before was_on_ and so is set first; was_on_ is read through it.
  explicit OverrideOff(ScreenEngine& screen) : colors_(screen.colors()), was_on_(colors_.override_on()) {
    colors_.set_override_on(false);
  }
  ~OverrideOff() { colors_.set_override_on(was_on_); }
  OverrideOff(const OverrideOff&) = delete;
  OverrideOff& operator=(const OverrideOff&) = delete;

 private:
  ColorState& colors_;
  bool was_on_;
};

// A framed window at a fixed place with a title in its top line.
ScreenBuilder Framed(int top, int left, int height, int width, std::string_view title) {
  ScreenBuilder s(height, width, kMessageColor);
  s.At(top, left);
  s.RleText(1, 1, BoxImage(height, width, BoxStyle::kDouble));
  // Centres the title, with an odd blank going to the left: a 14-character title in a width of 63
  // starts at column 26, with 25 columns before it and 24 after.
  if (!title.empty()) s.Text(1, (width - static_cast<int>(title.size()) + 1) / 2 + 1, title);
  return s;
}

ScreenDef HaltScreen() { return Framed(8, 10, 12, 63, " Program Halt ").Build(); }

ScreenDef StopScreen() {
  return Framed(10, 16, 7, 50, std::string(" Program Stop  ") + kRunTimeVersion + " ").Build();
}

// The choices, with their letters blinking.
void Choice(ScreenBuilder& s, int row, char letter, std::string_view rest) {
  // Rows and columns count from the window's corner: row 5, column 19 of the window at row 8,
  // column 12 is row 12, column 30 of the screen, the position Ask uses.
  s.Text(row, 19, "(");
  s.Text(row, 20, std::string(1, letter)).Color(kMessageColor | 0x80);
  s.Text(row, 21, rest);
}

ScreenDef CriticalScreen(bool ignore) {
  ScreenBuilder s = Framed(8, 12, 9, 55, "");
  s.Text(5, 3, "Action:");
  Choice(s, 5, 'R', ")etry  - After Correcting Error");
  Choice(s, 6, 'A', ")bort  - End This Program!");
  if (ignore) Choice(s, 7, 'I', ")gnore - Error is not Important");
  return s.Build();
}

// Splits a report into the lines the window shows: CR is ignored, LF
// ends a line, and a line longer than the area goes on in the next.
std::vector<std::string> WindowLines(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    line.push_back(c);
    // At width 59 a line of 130 characters gives pieces of 59, 59 and 12.
    if (line.size() == width) {
      lines.push_back(line);
      line.clear();
    }
  }
  // Keeps a last line that has no LF; an empty text gives no lines at all.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

void HaltWindow::Present(const HaltFacts& facts, const std::string& report) {
  // Declared before the window is opened, so the override comes back only after CLOSE_SCREEN.
  OverrideOff message_colour(screen_);
  const std::string topic = HaltHelpTopic(facts.code);
  ScreenDef def = HaltScreen();
  screen_.OPEN_SCREEN(def);
  screen_.SETCURSOR();
  auto prompt = [&] {
    screen_.SHOW(18, 29, Value::Text(kPressAnyKey));
    keys_.WaitKey(topic);
    // The 25 blanks are exactly the length of the prompt they wipe out.
    screen_.SHOW(18, 29, Value::Text(std::string(25, ' ')));
  };
  int written = 0;
  for (const std::string& line : WindowLines(report, 59)) {
    // Moves rows 10-17 up by one, which frees row 17 for the new line.
    screen_.SCROLL(10, 12, 8, 59, 1);
    screen_.SHOW(17, 12, Value::Text(LEFT(line, 59)));
    if (++written % 8 == 0 && pause_) prompt();
  }
  // An empty report asks for no key, and the window closes at once.
  if (written > 0) {
    screen_.SHOW(18, 29, Value::Text(kPressAnyKey));
    keys_.WaitKey(topic);
  }
  screen_.CLOSE_SCREEN(def);
}

void StopWindow::Stop(std::string_view reason) {
  if (!enabled_) return;
  OverrideOff message_colour(screen_);
  ScreenDef def = StopScreen();
  screen_.OPEN_SCREEN(def);
  screen_.SETCURSOR();
  std::string r(reason);
  size_t first = r.find_first_not_of(' ');
  // A reason of blanks only becomes empty; substr would throw if given npos as its start. The 46
  // characters fill columns 18-63, one column clear of the frame on each side.
  r = first == std::string::npos ? "" : r.substr(first, 46);
  screen_.SHOW(13, 18, Value::Text(CENTER(r, 46)));
  screen_.SHOW(15, 18, Value::Text(CENTER(kStopPrompt, 46)));
  for (;;) {
    Keycode k = keys_.WaitKey("");
    if (k == kBreakRequested || k == kEsc || k == kCtrlEsc || k == CtrlKey('Q')) {
      // The screen is put back before end_ is called.
      screen_.CLOSE_SCREEN(def);
      end_(0);
      return;
    }
    if (k == kEnter || k == kCtrlEnter) break;
    keys_.Beep();
  }
  screen_.CLOSE_SCREEN(def);
}

CriticalAnswer CriticalWindow::Ask(const CriticalError& error) {
  OverrideOff message_colour(screen_);
  const bool ignore = CriticalOffersIgnore(error);
  ScreenDef def = CriticalScreen(ignore);
  screen_.OPEN_SCREEN(def);
  screen_.SETCURSOR();
  std::vector<std::string> first = CriticalFirstLines(error);
  // The choices begin on row 12, so the text has rows 9-11. Several lines start on row 9; a single
  // one goes on row 10 with the second line under it.
  int row = first.size() > 1 ? 9 : 10;
  for (const std::string& line : first) screen_.SHOW(row++, 14, Value::Text(line));
  if (first.size() == 1) screen_.SHOW(11, 14, Value::Text(CriticalSecondLine(error)));
  for (;;) {
    Keycode k = keys_.WaitKey("");
    // Codes from 0x100 up become 0 and match no choice. Lower-case letters count as their
    // capitals.
    char c = k < 0x100 ? static_cast<char>(std::toupper(k)) : 0;
    CriticalAnswer answer;
    const char* chosen;
    if (c == 'R') {
      answer = CriticalAnswer::kRetry;
      chosen = "(R)etry  - After Correcting Error";
    } else if (c == 'A') {
      answer = CriticalAnswer::kAbort;
      chosen = "(A)bort  - End This Program!";
    } else if (c == 'I' && ignore) {
      answer = CriticalAnswer::kIgnore;
      chosen = "(I)gnore - Error is not Important";
    } else {
      keys_.Beep();
      continue;
    }
    screen_.SHOW(12, 30, Value::Text(chosen));
    screen_.BLANK(13, 30, 2, 35);
    screen_.CLOSE_SCREEN(def);
    if (answer == CriticalAnswer::kAbort) end_(2);
    return answer;
  }
}

}  // namespace bramble
