#ifndef BRAMBLE_SCREEN_HELP_LAYOUT_H_
#define BRAMBLE_SCREEN_HELP_LAYOUT_H_

// The logic of the help viewer, apart from any painting: where a topic's
// window goes, where its links lie and which link each cursor key moves
// to, and a state machine that takes keycodes and tells its painter what
// to do next.
//
// The painter's loop:
//   HelpViewer v(&help_file, hook_installed);
//   outcome = v.Open(topic, field);       // kShow: save the screen, paint
//   else show HelpMessageText(outcome) (if any) and return
//   loop: step = v.Key(read_key());
//     kNone      nothing changed
//     kMoveLink  repaint previous_link() normal and current_link() highlighted
//     kNewTopic  restore the saved screen, paint topic() at place()
//     kMessage   show HelpMessageText(message()), then go on with the
//                topic still shown
//     kBeep      beep
//     kClose     restore the saved screen and return
//     kPassKey   close as kClose, then hand the key to the function-key hook

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keycodes.h"
#include "screen/help_file.h"

namespace bramble {

// The field the viewer opens next to (absolute row, column, width).
struct HelpFieldPlace {
  int row = 0;
  int col = 0;
  int width = 0;
};

// The absolute top-left cell of a help window (from 1; the painter clips).
struct HelpWindowPlace {
  int top = 1;
  int left = 1;
};

// A fixed topic opens at its own row and column. Any other opens next to
// the field at row r, column c, width l: left column c + l when the window
// fits right of the field (c + l + w - 1 < 81), else 41 - w / 2 when it
// does not fit left of it either (c - w < 1), else c - w; top row r + 1
// when it fits below (r + h < 26), else 13 - h / 2 when it does not fit
// above (r - h < 1), else r - h.
HelpWindowPlace PlaceHelpWindow(const HelpTopic& topic, const HelpFieldPlace& field);

// A link made absolute, with its neighbours (indices into the links, -1
// where there is none, as for the placeless link).
struct HelpLinkSpot {
  int row = 0;
  int col = 0;
  int length = 0;
  int up = -1, down = -1, left = -1, right = -1;
};

// The links of a topic at its place. Neighbours as for menu items: Up and
// Down the nearest link on a row above / below whose columns overlap (a tie
// to the nearer column start), Left and Right the nearest on the same row;
// else the link on that side with the smallest
// (row difference x 80 / 25)^2 + (column difference)^2; with no link on
// that side at all, the link on the other side with the largest such
// distance (the wrap to the farthest link).
std::vector<HelpLinkSpot> LayHelpLinks(const HelpTopic& topic, HelpWindowPlace place);

enum class HelpStep { kNone, kMoveLink, kNewTopic, kMessage, kBeep, kClose, kPassKey };

class HelpViewer {
 public:
  // The source must outlive the viewer. function_key_hook: a function-key
  // hook is installed, so other function keys close the viewer and go to
  // it. history_limit: the most topics kept for PgUp; following a link
  // with a full history drops the oldest.
  explicit HelpViewer(HelpSource* source, bool function_key_hook = false, size_t history_limit = 64);

  // Opens the viewer on a topic next to a field. kShow: topic() and the
  // rest are ready to paint; kNothing for the topic RETURN or a blank one;
  // otherwise the message to show, and the viewer is not open.
  HelpOutcome Open(std::string_view topic, const HelpFieldPlace& field);

  // One key of the viewer (see the painter's loop above).
  HelpStep Key(Keycode key);

  bool open() const { return open_; }
  const HelpTopic& topic() const { return topic_; }
  HelpWindowPlace place() const { return place_; }
  const std::vector<HelpLinkSpot>& links() const { return spots_; }
  int current_link() const { return current_; }     // index, -1 without links
  int previous_link() const { return previous_; }   // before the last kMoveLink
  HelpOutcome message() const { return message_; }  // after kMessage
  // The topics left by following links, newest last.
  const std::vector<std::string>& history() const { return history_; }

 private:
  void Show(HelpTopic topic);
  HelpStep MoveTo(int link);
  HelpStep Follow();
  HelpStep Return(const std::string& name, size_t keep);
  HelpStep HotKey(char key);

  HelpSource* source_;
  bool function_key_hook_;
  size_t history_limit_;
  bool open_ = false;
  HelpFieldPlace field_;
  HelpTopic topic_;
  HelpWindowPlace place_;
  std::vector<HelpLinkSpot> spots_;
  int current_ = -1;
  int previous_ = -1;
  HelpOutcome message_ = HelpOutcome::kShow;
  std::vector<std::string> history_;
  std::string first_;  // the topic the viewer was opened with
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_HELP_LAYOUT_H_
