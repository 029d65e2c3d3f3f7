// DISPLAY, UPDATE and ERASE, and what the editors share: a field's
// variable and text, writing and flashing it, the cursor.

#include <algorithm>

#include "platform/signal_state.h"
#include "screen/field_entry.h"
#include "screen/picture.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr int kFlashPollMs = 10;  // how often a flash looks for a key

}  // namespace

// Repetition k counts from 1, and 0 asks for the current one. Without slots k is ignored and the
// field's own variable is returned.
VarRef FieldEntry::FieldVar(ScreenRecord& r, FieldNode& node, int k) {
  const ScreenEntry& e = r.def->entries[node.entry];
  if (node.slots.empty()) return e.var;
  return node.Slot(e, k == 0 ? Repetition(r, e) : k);
}

void FieldEntry::Store(ScreenRecord& r, FieldNode& node, const Value& value) {
  const ScreenEntry& e = r.def->entries[node.entry];
  if (!node.slots.empty()) {
    const VarRef slot = node.Slot(e, Repetition(r, e));
    // A slot without data is passed over, yet the field's variable below still receives the value.
    if (slot.data != nullptr) Assign(slot, value);
  }
  if (e.has_var()) Assign(e.var, value);
}

std::string FieldEntry::FieldText(ScreenRecord& r, FieldNode& node, int k) {
  const ScreenEntry& e = r.def->entries[node.entry];
  const VarRef var = FieldVar(r, node, k);
  // A field with nowhere to load from shows blanks as wide as its picture.
  std::string text = var.data != nullptr ? FormatPicture(Load(var), *e.picture)
                                         : std::string(e.picture->width, ' ');
  // Text is padded or cut to the window width, which may differ from the picture's width. Numbers
  // and dates keep the width that formatting gave them.
  if (e.picture->is_string()) text.resize(static_cast<size_t>(ScreenEngine::EntryWidth(e)), ' ');
  return text;
}

void FieldEntry::WriteText(ScreenPoint at, const std::string& text, uint8_t attr) {
  // With kZeroBlank a zero byte in the text shows as a blank; otherwise the old character would
  // remain visible in that cell.
  engine_.writer().Write(at.row, at.col, text, attr, cell_flag::kAttr | cell_flag::kZeroBlank);
}

void FieldEntry::Flash(ScreenPoint at, int width, uint8_t highlight) {
  engine_.writer().Fill(at.row, at.col, width, 0xDB, static_cast<uint8_t>(highlight | 0x80), cell_flag::kAttr);
  display_.Refresh();
  Refuse();
  // The blocks stay while the beep sounds, but no longer than until the
  // next key or a Ctrl-Break: a flash never holds the keyboard up.
  Clock& clock = engine_.clock();
  // The beep duration counts hundredths of a second, so the factor 10 gives milliseconds: 16
  // becomes 160.
  const int64_t end = clock.MonotonicMs() + kDefaultBeepDuration * 10;
  for (int64_t now = clock.MonotonicMs(); now < end; now = clock.MonotonicMs()) {
    // Peeking leaves the key in place for the next read.
    if (keyboard_.PeekKey() != 0 || SignalState::break_pending()) break;
    // The last sleep is shortened to the time left, so polling does not stretch the flash.
    clock.SleepMs(static_cast<int>(std::min<int64_t>(end - now, kFlashPollMs)));
  }
}

// Zero cells count as blank, and so does whatever part of the area lies beyond the screen edge,
// since the loops stop there.
bool FieldEntry::AreaBlank(ScreenPoint at, int height, int width) const {
  for (int row = at.row; row < at.row + height && row <= VideoBuffer::kRows; ++row) {
    for (int col = at.col; col < at.col + width && col <= VideoBuffer::kCols; ++col) {
      const uint8_t ch = engine_.writer().At(row, col).ch;
      if (ch != ' ' && ch != 0) return false;
    }
  }
  return true;
}

std::string FieldEntry::ItemText(const ScreenEntry& item) {
  if (!item.has_text()) return std::string();
  return (item.flags & entry_flag::kRle) ? DecodeRle(item.text) : item.text;
}

FieldEntry::CursorState FieldEntry::SaveCursor() const {
  const VideoBuffer& v = engine_.video();
  return {v.cursor_row(), v.cursor_col(), v.cursor_visible(), v.cursor_shape()};
}

void FieldEntry::RestoreCursor(const CursorState& c) {
  VideoBuffer& v = engine_.video();
  v.SetCursor(c.row, c.col);
  v.SetCursorVisible(c.visible);
  v.SetCursorShape(c.shape);
}

void FieldEntry::PlaceCursor(ScreenPoint at, int offset) {
  VideoBuffer& v = engine_.video();
  // Screen points count from 1 and the video cursor from 0. An offset past the right edge rests on
  // the last column: column 78 with offset 5 gives cursor column 79.
  v.SetCursor(at.row - 1, std::min(at.col + offset, VideoBuffer::kCols) - 1);
  v.SetCursorVisible(true);
}

// Every item is recoloured, not just the match, which also removes a highlight left from an
// earlier value. The item texts themselves are not rewritten.
void FieldEntry::DisplayMenu(ScreenRecord& r, FieldNode& node) {
  const ScreenEntry& e = r.def->entries[node.entry];
  const std::string value = e.has_var() ? ToText(Load(e.var)) : std::string();
  if (e.picture != nullptr) {
    std::string text = FormatPicture(Value::VarText(value), *e.picture);
    text.resize(static_cast<size_t>(ScreenEngine::EntryWidth(e)), ' ');
    WriteText(engine_.EntryPoint(r, node.entry, 1), text, r.entry_color[node.entry]);
  }
  const int match = MatchingItem(r, node, value);
  for (int i = 0; i < static_cast<int>(node.items.size()); ++i) {
    const MenuItemNode& item = node.items[i];
    engine_.writer().Recolour(item.row, item.col, item.width,
                              i == match ? r.entry_highlight[node.entry] : r.entry_color[item.entry]);
  }
}

int FieldEntry::MatchingItem(const ScreenRecord& r, const FieldNode& node, const std::string& value) {
  // Without this test an empty value would match the first item, because each text is cut to the
  // value's length before comparing.
  if (value.empty()) return -1;
  for (int i = 0; i < static_cast<int>(node.items.size()); ++i) {
    std::string text = ItemText(r.def->entries[node.items[i].entry]);
    // Cutting makes the value "Save" match an item "Save file". Padding makes "Yes  " match an
    // item "Yes", so trailing blanks in a variable do no harm. When several items match, the first
    // wins.
    text.resize(value.size(), ' ');
    if (text == value) return i;
  }
  return -1;
}

void FieldEntry::DisplayField(ScreenRecord& r, FieldNode& node) {
  const ScreenEntry& e = r.def->entries[node.entry];
  if (e.kind == EntryKind::kMenuField) {
    DisplayMenu(r, node);
    return;
  }
  if (e.kind != EntryKind::kEntryField || e.picture == nullptr || !e.has_var()) return;
  const int reps = node.slots.empty() ? 1 : static_cast<int>(node.slots.size());
  for (int k = 1; k <= reps; ++k) {
    // Position 0 stands for a field outside a repeat group; inside one, each repetition has its
    // own place on screen.
    WriteText(engine_.EntryPoint(r, node.entry, node.slots.empty() ? 0 : k), FieldText(r, node, k),
              r.entry_color[node.entry]);
  }
}

// With five fields, no operands give 1 to 5 and a single operand 3 gives 3 to 3. A first field of
// 7 gives 7 to 5, an empty range on which the callers' loops do nothing. On false, from and to are
// left unset.
bool FieldEntry::Range(Arg first, Arg last, int* from, int* to) {
  const ScreenRecord* r = engine_.top();
  if (r == nullptr) return false;
  *from = first ? Absolute(*first) : 1;
  *to = last ? Absolute(*last) : (first ? *from : r->field_count());
  *from = std::max(*from, 1);
  *to = std::min(*to, r->field_count());
  return true;
}

void FieldEntry::DISPLAY(Arg first, Arg last) {
  int from, to;
  if (!Range(first, last, &from, &to)) return;
  ScreenRecord& r = *engine_.top();
  for (int n = from; n <= to; ++n) DisplayField(r, r.fields[n - 1]);
}

void FieldEntry::UPDATE(Arg first, Arg last) {
  int from, to;
  if (!Range(first, last, &from, &to)) return;
  ScreenRecord& r = *engine_.top();
  for (int n = from; n <= to; ++n) {
    FieldNode& node = r.fields[n - 1];
    const ScreenEntry& e = r.def->entries[node.entry];
    if (e.kind != EntryKind::kEntryField || e.picture == nullptr || !e.has_var()) continue;
    const int reps = node.slots.empty() ? 1 : static_cast<int>(node.slots.size());
    // The current repetition decides which of the values read below also goes into the field's
    // variable.
    const int current = Repetition(r, e);
    for (int k = 1; k <= reps; ++k) {
      const ScreenPoint at = engine_.EntryPoint(r, node.entry, node.slots.empty() ? 0 : k);
      std::string text;
      // Reading stops at the right edge, so a field that runs off the screen yields a shorter
      // text.
      for (int i = 0; i < ScreenEngine::EntryWidth(e) && at.col + i <= VideoBuffer::kCols; ++i) {
        text += static_cast<char>(engine_.writer().At(at.row, at.col + i).ch);
      }
      // Text is stored exactly as shown, trailing blanks included; other pictures are parsed back
      // into a number or date.
      const Value value = e.picture->is_string() ? Value::VarText(text) : ReadPicture(text, *e.picture, TodayYear());
      if (!node.slots.empty()) Assign(node.Slot(e, k), value);
      // Inside a repeat group the variable follows the current repetition only; the others reach
      // just their slots.
      if (node.slots.empty() || k == current) Assign(e.var, value);
    }
  }
}

void FieldEntry::ERASE(Arg first, Arg last) {
  int from, to;
  if (!Range(first, last, &from, &to)) return;
  ScreenRecord& r = *engine_.top();
  const Value blank = Value::Text("");
  for (int n = from; n <= to; ++n) {
    FieldNode& node = r.fields[n - 1];
    const ScreenEntry& e = r.def->entries[node.entry];
    if (e.kind == EntryKind::kPauseField) continue;
    const int reps = node.slots.empty() ? 1 : static_cast<int>(node.slots.size());
    // Width 0 keeps a point field from being painted over, while its slots and variable are still
    // blanked below. Pause fields are left out altogether.
    const int width = e.kind == EntryKind::kPointField ? 0 : ScreenEngine::EntryWidth(e);
    for (int k = 1; k <= reps; ++k) {
      if (width > 0) {
        WriteText(engine_.EntryPoint(r, node.entry, node.slots.empty() ? 0 : k),
                  std::string(static_cast<size_t>(width), ' '), r.entry_color[node.entry]);
      }
      if (!node.slots.empty()) Assign(node.Slot(e, k), blank);
    }
    if (e.has_var()) Assign(e.var, blank);
  }
}

}  // namespace bramble
