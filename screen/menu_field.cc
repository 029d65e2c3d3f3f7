// Menu fields: a highlight moved over the menu items that follow the
// field, by their neighbours, their order, or their first letter; the
// chosen item's text goes into the variable and its number into CHOICE.

#include <vector>

#include "screen/field_entry.h"
#include "screen/picture.h"

namespace bramble {
namespace {

uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

}  // namespace

FieldEntry::Outcome FieldEntry::RunMenu(ScreenRecord& r, FieldNode& node) {
  const ScreenEntry& e = r.def->entries[node.entry];
  const std::vector<MenuItemNode>& items = node.items;
  const int n = static_cast<int>(items.size());
  const bool wrap = (e.flags & entry_flag::kRequired) != 0;
  const bool immediate = (e.flags & entry_flag::kImmediate) != 0;
  modified_ = false;

  std::vector<bool> blank(static_cast<size_t>(n));
  bool any = false;
  for (int i = 0; i < n; ++i) {
    blank[i] = AreaBlank({items[i].row, items[i].col}, 1, items[i].width);
    any = any || !blank[i];
  }
  if (!any) {  // nothing to choose: the field is passed over
    if (e.has_var()) Assign(e.var, Value::Text(""));
    choice_ = 0;
    return Outcome::kForward;
  }
  // The items show their own colours while the bar moves over them: a
  // highlight that DISPLAY left on the item matching the variable would
  // otherwise stay behind as a second bar.
  for (const MenuItemNode& item : items) {
    engine_.writer().Recolour(item.row, item.col, item.width, r.entry_color[item.entry]);
  }
  // The neighbour in a direction, over blank items; -1 when none.
  auto follow = [&](int from, int MenuItemNode::*side) {
    int at = items[from].*side;
    for (int steps = 0; at >= 0 && blank[at] && steps < n; ++steps) at = items[at].*side;
    return at >= 0 && !blank[at] && at != from ? at : -1;
  };
  auto next_in_order = [&](int from, int step) {
    for (int i = from + step; i >= 0 && i < n; i += step) {
      if (!blank[i]) return i;
    }
    return -1;
  };
  const int first = next_in_order(-1, 1), last = next_in_order(n, -1);

  const std::string value = e.has_var() ? ToText(Load(e.var)) : std::string();
  int current = MatchingItem(r, node, value);
  if (current < 0 || blank[current]) current = first;

  auto show_value = [&](int i) {
    if (e.picture == nullptr) return;
    const ScreenEntry& item = r.def->entries[items[i].entry];
    const Value shown = item.value.present() ? item.value.Load() : Value::VarText(ItemText(item));
    std::string text = FormatPicture(shown, *e.picture);
    text.resize(static_cast<size_t>(ScreenEngine::EntryWidth(e)), ' ');
    WriteText(engine_.EntryPoint(r, node.entry, 0), text, r.entry_color[node.entry]);
  };
  // The next item after `from`, wrapping, that starts with c or has c as
  // its hot key.
  auto by_letter = [&](Keycode c) {
    for (int k = 1; k <= n; ++k) {
      const int i = (current + k) % n;
      if (blank[i]) continue;
      const ScreenEntry& item = r.def->entries[items[i].entry];
      if (item.hot_key.present()) {
        const Value hot = item.hot_key.Load();
        const int key = hot.is_text() ? (hot.text().empty() ? -1 : Upper(static_cast<uint8_t>(hot.text()[0])))
                                      : ToLong(hot);
        if (key == Upper(static_cast<uint8_t>(c)) || key == c) return i;
        continue;
      }
      const std::string text = ItemText(item);
      const size_t at = text.find_first_not_of(' ');
      if (at != std::string::npos && Upper(static_cast<uint8_t>(text[at])) == Upper(static_cast<uint8_t>(c))) return i;
    }
    return -1;
  };

  const CursorState cursor = SaveCursor();
  engine_.video().SetCursorVisible(false);
  Outcome outcome = Outcome::kForward;
  bool select = false;
  for (;;) {
    const MenuItemNode& item = items[current];
    std::vector<Cell> under(static_cast<size_t>(item.width));
    const int offset = (item.row - 1) * VideoBuffer::kCols + item.col - 1;
    engine_.writer().ReadCells(offset, under.data(), item.width);
    engine_.writer().Recolour(item.row, item.col, item.width, r.entry_highlight[item.entry]);
    show_value(current);
    const Keycode key = ReadKey();
    engine_.writer().PutCells(offset, under.data(), item.width);
    if (keys_.ended()) {
      outcome = Outcome::kEnded;
      break;
    }
    int to = -1;
    bool refused = false;
    switch (key) {
      case kEnter: select = true; break;
      case kDown:
        to = follow(current, &MenuItemNode::down);
        if (to < 0) select = wrap;
        break;
      case kUp:
        to = follow(current, &MenuItemNode::up);
        if (to < 0) outcome = Outcome::kBackward;
        break;
      case kLeft: to = follow(current, &MenuItemNode::left); break;
      case kRight: to = follow(current, &MenuItemNode::right); break;
      case kTab:
        to = next_in_order(current, 1);
        if (to < 0 && wrap) to = first;
        break;
      case kShiftTab:
        to = next_in_order(current, -1);
        if (to < 0 && wrap) to = last;
        if (to < 0) outcome = Outcome::kBackward;
        break;
      case kHome: to = first; break;
      case kEnd: to = last; break;
      case kEsc: outcome = Outcome::kBackward; break;
      default:
        if (key > 0x20 && key <= 0xFF && (to = by_letter(key)) >= 0) {
          select = immediate;
        } else {
          refused = true;
        }
        break;
    }
    if (refused) {
      Refuse();
      continue;
    }
    if (to >= 0) {
      current = to;
      if (!select) continue;
    }
    // Down with nothing below and Tab at the last item end the field
    // without a choice; Left and Right with nowhere to go stay.
    if (select || outcome == Outcome::kBackward || key == kDown || key == kTab) break;
  }

  if (select) {
    if (!keys_.alerted()) {
      choice_ = current + 1;
      Store(r, node, Value::VarText(ItemText(r.def->entries[items[current].entry])));
      modified_ = true;
    }
    show_value(current);
  } else if (outcome == Outcome::kForward) {
    // Completed without a choice (Down below the last item, Tab at the
    // last): nothing was chosen, so no earlier choice may be acted on.
    choice_ = 0;
  }
  RestoreCursor(cursor);
  return outcome;
}

}  // namespace bramble
