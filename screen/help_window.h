#ifndef BRAMBLE_SCREEN_HELP_WINDOW_H_
#define BRAMBLE_SCREEN_HELP_WINDOW_H_

// The help window on the screen: the painter of the help viewer
// (help_layout.h), the run's help settings with the HELP statement, and
// the wiring that makes F1 in every keyboard wait open the viewer.
//
// What the painter does:
//   - saves the whole screen (25 x 80) and hides the cursor;
//   - writes the topic's window image at its place (fixed, or next to the
//     last position), cut at the screen's edges. Attributes go through the
//     colour map and, on a monochrome display, the monochrome mapping; a
//     cell marked reverse becomes 0x70 there (blink and intensity kept),
//     so it stays reversed. A show-through cell keeps the character on the
//     screen; a shadow cell takes HelpShadowAttribute of the screen's
//     attribute;
//   - paints the links in their normal attribute and the current link in
//     its highlight attribute (the characters stay);
//   - reads keys through the KeyReader (its other hooks are suspended
//     while help runs) and hands each key, as read, to the viewer;
//   - shows a message ("Help file cannot be found" ...) in a double-framed
//     window at row 9, column 20, 3 rows by 40 columns, in the message
//     colour 0x4F, with a beep; the next key takes it away again (that key
//     does nothing else);
//   - on closing puts the saved screen and the cursor back. A function key
//     that closes the viewer then goes to the key reader's function-key
//     hook.
// A keyboard that ends while help is shown closes it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"
#include "screen/help_file.h"
#include "screen/help_layout.h"
#include "screen/key_reader.h"
#include "screen/screen_engine.h"

namespace bramble {

inline constexpr uint8_t kHelpMessageColor = 0x4F;
inline constexpr int kHelpMessageRow = 9;
inline constexpr int kHelpMessageCol = 20;
inline constexpr int kHelpMessageHeight = 3;
inline constexpr int kHelpMessageWidth = 40;

// The attribute a help cell is written with: through the colour map, then
// on a monochrome display the monochrome mapping, or 0x70 plus the cell's
// blink and intensity bits for a reverse cell.
uint8_t HelpCellAttribute(const ColorState& colors, uint8_t attr, bool reverse);

// One showing of help, from F1 to closing. Make one per showing.
class HelpWindow {
 public:
  // None of the references is owned; all must outlive the window.
  HelpWindow(ScreenEngine& engine, KeyReader& keys, Speaker& speaker, HelpSource& source);

  // Shows a topic next to the engine's last position and runs the viewer
  // until it closes. The topic RETURN and a blank topic show nothing; a
  // topic that cannot be shown gives its message. The screen is as before
  // when this returns.
  void Run(std::string_view topic);

 private:
  void SaveScreen();
  void RestoreScreen();
  void PaintTopic(const HelpViewer& viewer);
  void PaintLink(const HelpViewer& viewer, int link, bool current);
  // Shows a message, beeps and waits for a key; false when the keyboard
  // ended instead.
  bool Message(HelpOutcome outcome);
  // Reads one key; 0 when the keyboard ended.
  Keycode ReadKey();

  ScreenEngine& engine_;
  KeyReader& keys_;
  Speaker& speaker_;
  HelpSource& source_;
  std::vector<Cell> saved_;
};

// The help of a run: the help file and the default topic, set by HELP,
// and the viewer that F1 opens.
class Help {
 public:
  // None of the references is owned; all must outlive this object.
  // path_list: the PATH value, where the help file is looked for after the
  // current directory; installed_dir: the installation's data folder,
  // looked in last ("" for none).
  Help(ScreenEngine& engine, KeyReader& keys, Speaker& speaker, FileSystem& fs, std::string path_list,
       std::string installed_dir = "");
  // Takes the help hook off the key reader when this object installed it.
  ~Help();
  Help(const Help&) = delete;
  Help& operator=(const Help&) = delete;

  // HELP. A file operand names the help file (at most 78 characters, upper
  // case, ".HLP" added when it has no extension) and forgets the index
  // loaded from the one before. A topic operand sets the default topic
  // (cut to 8 characters, upper case, blank-padded) and makes it the key
  // reader's default topic.
  void HELP(std::optional<std::string_view> file = std::nullopt,
            std::optional<std::string_view> topic = std::nullopt);

  // Makes Show the key reader's help hook.
  void Install();
  // Opens the viewer for a topic: the help hook. Called from the key
  // reader, which suspends its other hooks meanwhile; called elsewhere,
  // F1 inside the viewer would open help again instead of going back.
  void Show(const std::string& topic);

  const std::string& file_name() const { return file_.name(); }
  const std::string& default_topic() const { return default_topic_; }
  HelpFile& file() { return file_; }

 private:
  ScreenEngine& engine_;
  KeyReader& keys_;
  Speaker& speaker_;
  HelpFile file_;
  std::string default_topic_;
  bool installed_ = false;
};

// The help of a run with its viewer installed as the key reader's help
// hook: F1 and Shift+F1 in every keyboard wait then show the current help
// topic. The help file is still to be named (HELP). The references must
// outlive the returned object; destroying it takes the hook off again.
std::unique_ptr<Help> InstallHelp(ScreenEngine& engine, KeyReader& keys, Speaker& speaker,
                                  FileSystem& fs, std::string path_list, std::string installed_dir = "");

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_HELP_WINDOW_H_
