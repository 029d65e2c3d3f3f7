/*
 * Turns keycodes into help-window state without touching the display. Open, Follow and Return each
 * load into a local topic and hand it to Show only when the load succeeds, so a failed jump leaves
 * the displayed topic and its history alone. Show then replaces the topic, its place, its link
 * spots and the current link together, which keeps topic_.links and spots_ under one numbering.
 * Key does nothing but answer kClose until an Open has given kShow.
 */
#include "screen/help_layout.h"

#include "screen/neighbours.h"

namespace bramble {
namespace {

bool IsCharacter(Keycode key) { return key >= 0x0020 && key <= 0x00FF; }

}  // namespace

// For a field at row 10, column 70, width 5 and a window 6 high and 20 wide, the right side would
// end at column 94, so left becomes 50 and the window covers columns 50 to 69; row 16 is free, so
// top is 11.
HelpWindowPlace PlaceHelpWindow(const HelpTopic& topic, const HelpFieldPlace& field) {
  if (topic.fixed) return {topic.row, topic.col};
  const int h = topic.height, w = topic.width;
  const int r = field.row, c = field.col, l = field.width;
  HelpWindowPlace p;
  if (c + l + w - 1 < 81) {
    p.left = c + l;
  } else if (c - w < 1) {
    // Centred on 80 columns: a width of 60 gives 11, so columns 11 to 70. A window wider than the
    // screen gets a left below 1.
    p.left = 41 - w / 2;
  } else {
    p.left = c - w;
  }
  if (r + h < 26) {
    p.top = r + 1;
  } else if (r - h < 1) {
    p.top = 13 - h / 2;
  } else {
    p.top = r - h;
  }
  return p;
}

std::vector<HelpLinkSpot> LayHelpLinks(const HelpTopic& topic, HelpWindowPlace place) {
  std::vector<HelpLinkSpot> spots;
  for (const HelpLink& link : topic.links) {
    HelpLinkSpot s;
    // Both positions count from 1, hence the subtraction: top 5 and link row 3 give screen row 7.
    if (!topic.placeless_link) {
      s.row = place.top + link.row - 1;
      s.col = place.left + link.col - 1;
      s.length = link.length;
    }
    spots.push_back(s);
  }
  if (topic.placeless_link) return spots;
  std::vector<Spot> places;
  for (const HelpLinkSpot& s : spots) places.push_back({s.row, s.col, s.length});
  // A second pass, because a link's neighbour may come later in the list than the link itself.
  for (int i = 0; i < static_cast<int>(spots.size()); ++i) {
    spots[i].up = NeighbourOf(places, i, Direction::kTowardsTop, Wrap::kFarthest);
    spots[i].down = NeighbourOf(places, i, Direction::kTowardsBottom, Wrap::kFarthest);
    spots[i].left = NeighbourOf(places, i, Direction::kTowardsLeft, Wrap::kFarthest);
    spots[i].right = NeighbourOf(places, i, Direction::kTowardsRight, Wrap::kFarthest);
  }
  return spots;
}

// A limit of 0 is raised to 1, as the trimming loop in Follow would otherwise erase from an empty
// history.
HelpViewer::HelpViewer(HelpSource* source, bool function_key_hook, size_t history_limit)
    : source_(source), function_key_hook_(function_key_hook),
      history_limit_(history_limit > 0 ? history_limit : 1) {}

HelpOutcome HelpViewer::Open(std::string_view topic, const HelpFieldPlace& field) {
  open_ = false;
  history_.clear();
  const std::string name = HelpTopicName(topic);
  if (name == "RETURN  ") return HelpOutcome::kNothing;
  HelpTopic t;
  const HelpOutcome outcome = source_->Load(name, &t);
  if (outcome != HelpOutcome::kShow) return outcome;
  field_ = field;
  first_ = name;
  Show(std::move(t));
  open_ = true;
  return outcome;
}

// Stored link numbers count from 1 and current_ from 0. With 5 links, a remembered 3 selects index
// 2, while 0 or 6 falls back to the first link.
void HelpViewer::Show(HelpTopic topic) {
  topic_ = std::move(topic);
  place_ = PlaceHelpWindow(topic_, field_);
  spots_ = LayHelpLinks(topic_, place_);
  const int remembered = source_->LastLink(topic_.name);
  const int n = static_cast<int>(spots_.size());
  current_ = n == 0 ? -1 : remembered >= 1 && remembered <= n ? remembered - 1 : 0;
  previous_ = current_;
}

// A missing neighbour arrives as -1. It and a move onto the same link leave previous_ untouched
// and need no repaint.
HelpStep HelpViewer::MoveTo(int link) {
  if (link < 0 || link == current_) return HelpStep::kNone;
  previous_ = current_;
  current_ = link;
  return HelpStep::kMoveLink;
}

// Needs at least one link, which Key checks. The choice is stored before loading, so coming back
// to this topic selects the same link.
HelpStep HelpViewer::Follow() {
  source_->RememberLink(topic_.name, current_ + 1);
  HelpTopic t;
  const HelpOutcome outcome = source_->Load(topic_.links[current_].target, &t);
  if (outcome == HelpOutcome::kNothing) return HelpStep::kBeep;
  if (outcome != HelpOutcome::kShow) {
    message_ = outcome;
    return HelpStep::kMessage;
  }
  while (history_.size() >= history_limit_) history_.erase(history_.begin());
  // The name must be saved before Show replaces topic_.
  history_.push_back(topic_.name);
  Show(std::move(t));
  return HelpStep::kNewTopic;
}

// Callers may pass a reference into history_, so name must not be used after the resize.
HelpStep HelpViewer::Return(const std::string& name, size_t keep) {
  HelpTopic t;
  const HelpOutcome outcome = source_->Load(name, &t);
  if (outcome != HelpOutcome::kShow) {
    // kNothing has no text to display, so it is reported as a missing topic.
    message_ = outcome == HelpOutcome::kNothing ? HelpOutcome::kNoTopic : outcome;
    return HelpStep::kMessage;
  }
  history_.resize(keep);
  Show(std::move(t));
  return HelpStep::kNewTopic;
}

// The search starts after the current link and ends on it: with 4 links and index 2 current it
// tries 3, 0, 1, 2. Repeating a letter thus cycles through links that share it.
HelpStep HelpViewer::HotKey(char key) {
  const int n = static_cast<int>(topic_.links.size());
  for (int k = 1; k <= n; ++k) {
    const int i = ((current_ < 0 ? -1 : current_) + k) % n;
    if (topic_.links[i].hot_key == key) {
      return i == current_ ? HelpStep::kNone : MoveTo(i);
    }
  }
  return HelpStep::kBeep;
}

HelpStep HelpViewer::Key(Keycode key) {
  if (!open_) return HelpStep::kClose;
  const int n = static_cast<int>(spots_.size());
  const bool placed = n > 0 && !topic_.placeless_link;
  switch (key) {
    case kEsc:
    case kCtrlEsc:
    case CtrlKey('Q'):
      open_ = false;
      return HelpStep::kClose;
    case kEnter:
    case kCtrlEnter:
      if (n == 0) {
        open_ = false;
        return HelpStep::kClose;
      }
      return Follow();
    case kPgDn:
      return n == 0 ? HelpStep::kBeep : Follow();
    case kPgUp:
      if (history_.empty()) return HelpStep::kNone;
      return Return(history_.back(), history_.size() - 1);
    case kTab:
      return placed ? MoveTo((current_ + 1) % n) : HelpStep::kNone;
    // Adding n keeps the remainder from going negative: from index 0 of 3 this gives 2.
    case kShiftTab:
      return placed ? MoveTo((current_ + n - 1) % n) : HelpStep::kNone;
    case kHome:
      return placed ? MoveTo(0) : HelpStep::kNone;
    case kEnd:
      return placed ? MoveTo(n - 1) : HelpStep::kNone;
    case kUp:
      return placed ? MoveTo(spots_[current_].up) : HelpStep::kNone;
    case kDown:
      return placed ? MoveTo(spots_[current_].down) : HelpStep::kNone;
    case kLeft:
      return placed ? MoveTo(spots_[current_].left) : HelpStep::kNone;
    case kRight:
      return placed ? MoveTo(spots_[current_].right) : HelpStep::kNone;
    case kF1:
    case kShiftF1:
      if (history_.empty()) return HelpStep::kBeep;
      // first_ is held apart from the history, whose oldest entry may have been dropped at the
      // limit.
      return Return(first_, 0);
    default:
      break;
  }
  if (IsCharacter(key)) {
    char c = static_cast<char>(key);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return n == 0 ? HelpStep::kBeep : HotKey(c);
  }
  if (key >= kF1) {
    if (!function_key_hook_) return HelpStep::kBeep;
    open_ = false;
    return HelpStep::kPassKey;
  }
  return HelpStep::kBeep;
}

}  // namespace bramble
