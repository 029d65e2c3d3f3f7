/*
 * Displays help topics over the text screen and runs the key loop until the viewer closes or input
 * ends. Run opens a HelpViewer, copies the screen, and turns each step the viewer answers into
 * painting, a message or a beep. The copy in saved_ is both what RestoreScreen puts back and what
 * PaintTopic reads for see-through and shadow cells, so SaveScreen must run before either. Help
 * owns the help file and hooks itself to the key reader; each request gets a short-lived
 * HelpWindow on that same file.
 */
#include "screen/help_window.h"

#include <algorithm>
#include <cstring>

namespace bramble {
namespace {

// Double-line frame characters (code page 437).
constexpr char kTopLeft = '\xC9';
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xBA';

bool OnScreen(int row, int col) {
  return row >= 1 && row <= VideoBuffer::kRows && col >= 1 && col <= VideoBuffer::kCols;
}

// Valid only for positions that OnScreen accepts; row 1, column 1 is 0 and row 2, column 1 is
// kCols.
int Offset(int row, int col) { return (row - 1) * VideoBuffer::kCols + (col - 1); }

}  // namespace

uint8_t HelpCellAttribute(const ColorState& colors, uint8_t attr, bool reverse) {
  const uint8_t mapped = colors.Map(attr);
  if (!colors.monochrome()) return mapped;
  // Reverse video keeps just the intensity and blink bits of the mapped attribute: 0x1F becomes
  // 0x78.
  if (reverse) return static_cast<uint8_t>(0x70 | (mapped & 0x88));
  return MonochromeMap(mapped);
}

HelpWindow::HelpWindow(ScreenEngine& engine, KeyReader& keys, Speaker& speaker, HelpSource& source)
    : engine_(engine), keys_(keys), speaker_(speaker), source_(source) {}

void HelpWindow::SaveScreen() {
  saved_.assign(engine_.video().cells(), engine_.video().cells() + VideoBuffer::kCells);
}

void HelpWindow::RestoreScreen() {
  std::copy(saved_.begin(), saved_.end(), engine_.video().mutable_cells());
}

// Returns 0 once input has ended, which callers take as the order to stop.
Keycode HelpWindow::ReadKey() {
  keys_.Read();
  if (keys_.ended()) return 0;
  // The key itself: an alert range must not turn Esc into Enter here.
  return keys_.last_keycode();
}

void HelpWindow::PaintTopic(const HelpViewer& viewer) {
  const HelpTopic& t = viewer.topic();
  const HelpWindowPlace place = viewer.place();
  const ColorState& colors = engine_.colors();
  Cell* cells = engine_.video().mutable_cells();
  for (int r = 1; r <= t.height; ++r) {
    for (int c = 1; c <= t.width; ++c) {
      const int row = place.top + r - 1;
      const int col = place.left + c - 1;
      // Windows may reach past the screen edge, so clipping is done cell by cell.
      if (!OnScreen(row, col)) continue;
      const int at = Offset(row, col);
      const HelpCell& hc = t.at(r, c);
      // Read from the saved screen, not the live one, so painting again does not shadow a cell
      // that is already a shadow.
      const Cell& under = saved_[at];
      Cell out;
      out.ch = hc.show_through ? under.ch : hc.ch;
      // A shadow wins over reverse video and bypasses the colour map, since it starts from an
      // attribute already on the screen.
      out.attr = hc.shadow ? HelpShadowAttribute(under.attr)
                           : HelpCellAttribute(colors, hc.attr, hc.reverse);
      cells[at] = out;
    }
  }
  // Links come after the cells, which would otherwise overwrite their attributes. A placeless link
  // has length 0 and paints nothing.
  for (int i = 0; i < static_cast<int>(viewer.links().size()); ++i) {
    PaintLink(viewer, i, i == viewer.current_link());
  }
}

void HelpWindow::PaintLink(const HelpViewer& viewer, int link, bool current) {
  if (link < 0 || link >= static_cast<int>(viewer.links().size())) return;
  const HelpLinkSpot& spot = viewer.links()[link];
  const HelpLink& info = viewer.topic().links[link];
  const uint8_t attr = HelpCellAttribute(engine_.colors(), current ? info.highlight : info.normal, false);
  Cell* cells = engine_.video().mutable_cells();
  for (int i = 0; i < spot.length; ++i) {
    // Only the attribute changes; the link's text is part of the window image.
    if (OnScreen(spot.row, spot.col + i)) cells[Offset(spot.row, spot.col + i)].attr = attr;
  }
}

// Returns false only when input ended during the wait, so that Run can leave its loop.
bool HelpWindow::Message(HelpOutcome outcome) {
  const char* text = HelpMessageText(outcome);
  if (text == nullptr) return true;
  constexpr int kInner = kHelpMessageWidth - 2;
  // The covered cells are kept apart from saved_, because a help window may lie beneath the
  // message and saved_ holds the screen without it.
  std::vector<Cell> under;
  const Cell* cells = engine_.video().cells();
  for (int r = 0; r < kHelpMessageHeight; ++r) {
    const int at = Offset(kHelpMessageRow + r, kHelpMessageCol);
    under.insert(under.end(), cells + at, cells + at + kHelpMessageWidth);
  }
  // Cutting the text to the inner width also keeps the unsigned subtraction below from wrapping.
  const std::string message(text, std::min<size_t>(std::strlen(text), kInner));
  std::string middle(kInner, ' ');
  // An odd blank goes to the right: 29 characters in an inner width of 40 get 5 blanks before and
  // 6 after.
  middle.replace((kInner - message.size()) / 2, message.size(), message);
  CellWriter& w = engine_.writer();
  const std::string rule(kInner, kHorizontal);
  w.Write(kHelpMessageRow, kHelpMessageCol, kTopLeft + rule + kTopRight, kHelpMessageColor, cell_flag::kAttr);
  w.Write(kHelpMessageRow + 1, kHelpMessageCol, kVertical + middle + kVertical, kHelpMessageColor,
          cell_flag::kAttr);
  w.Write(kHelpMessageRow + 2, kHelpMessageCol, kBottomLeft + rule + kBottomRight, kHelpMessageColor,
          cell_flag::kAttr);
  // Within Run's loop the cursor is already hidden, so the old state is put back instead of simply
  // turning it on.
  const bool cursor_visible = engine_.video().cursor_visible();
  engine_.video().SetCursorVisible(false);
  speaker_.BEEP();
  const bool got_key = ReadKey() != 0;
  engine_.video().SetCursorVisible(cursor_visible);
  Cell* out = engine_.video().mutable_cells();
  for (int r = 0; r < kHelpMessageHeight; ++r) {
    std::copy_n(under.begin() + r * kHelpMessageWidth, kHelpMessageWidth,
                out + Offset(kHelpMessageRow + r, kHelpMessageCol));
  }
  return got_key;
}

void HelpWindow::Run(std::string_view topic) {
  // Reading keys here replaces the last keycode, so it is put back on both ways out and the
  // program does not see the help keys there.
  const Keycode last_keycode = keys_.last_keycode();
  const bool cursor_visible = engine_.video().cursor_visible();
  HelpViewer viewer(&source_, static_cast<bool>(keys_.function_key));
  const LastPosition& last = engine_.last_position();
  const HelpOutcome opened = viewer.Open(topic, {last.row, last.col, last.width});
  if (opened != HelpOutcome::kShow) {
    Message(opened);
    keys_.set_last_keycode(last_keycode);
    return;
  }
  SaveScreen();
  engine_.video().SetCursorVisible(false);
  PaintTopic(viewer);
  Keycode passed = 0;
  for (bool open = true; open;) {
    const Keycode key = ReadKey();
    if (key == 0) break;
    switch (viewer.Key(key)) {
      case HelpStep::kNone:
        break;
      case HelpStep::kMoveLink:
        // The old link is painted first, so the highlight wins if the two share cells.
        PaintLink(viewer, viewer.previous_link(), false);
        PaintLink(viewer, viewer.current_link(), true);
        break;
      case HelpStep::kNewTopic:
        // The new window may be smaller or elsewhere, so the old one has to be removed first.
        RestoreScreen();
        PaintTopic(viewer);
        break;
      case HelpStep::kMessage:
        open = Message(viewer.message());
        break;
      case HelpStep::kBeep:
        speaker_.BEEP();
        break;
      case HelpStep::kClose:
        open = false;
        break;
      case HelpStep::kPassKey:
        // The key is only noted here; the hook runs after the loop.
        passed = key;
        open = false;
        break;
    }
  }
  RestoreScreen();
  engine_.video().SetCursorVisible(cursor_visible);
  keys_.set_last_keycode(last_keycode);
  // Called last, so the hook finds the program's own screen, cursor and last keycode, and gets the
  // key only as its argument.
  if (passed != 0 && keys_.function_key) keys_.function_key(passed);
}

Help::Help(ScreenEngine& engine, KeyReader& keys, Speaker& speaker, FileSystem& fs, std::string path_list,
           std::string installed_dir)
    : engine_(engine), keys_(keys), speaker_(speaker), file_(&fs, std::move(path_list), std::move(installed_dir)) {}

// The hook captures this object and must not outlive it. The key reader must therefore still exist
// at this point.
Help::~Help() {
  if (installed_) keys_.help = nullptr;
}

// An absent argument leaves its setting unchanged. Naming a file also drops the links remembered
// with the old index.
void Help::HELP(std::optional<std::string_view> file, std::optional<std::string_view> topic) {
  if (file) file_.SetName(*file);
  if (topic) {
    default_topic_ = HelpTopicName(*topic);
    keys_.set_default_help_topic(default_topic_);
  }
}

void Help::Install() {
  keys_.help = [this](const std::string& topic) { Show(topic); };
  installed_ = true;
}

// The window is temporary, but file_ stays, so the index and the last chosen links carry over to
// the next request.
void Help::Show(const std::string& topic) { HelpWindow(engine_, keys_, speaker_, file_).Run(topic); }

// The object lives on the heap, so the address held by the hook stays valid when the returned
// pointer is moved. Destroying the object removes the hook.
std::unique_ptr<Help> InstallHelp(ScreenEngine& engine, KeyReader& keys, Speaker& speaker,
                                  FileSystem& fs, std::string path_list, std::string installed_dir) {
  auto help = std::make_unique<Help>(engine, keys, speaker, fs, std::move(path_list), std::move(installed_dir));
  help->Install();
  return help;
}

}  // namespace bramble
