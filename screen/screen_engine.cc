/*
 * Works on the stack of open screens: it closes them and puts back what lay beneath, finds fields
 * and their absolute places, and treats screen strings as variables stored in the video cells.
 * Field operands are resolved against the top screen, while calls that take a definition search
 * the stack from the top down by address. Places come from EntryPoint, which adds the window's
 * origin and the offset of the repetition. Cells are read and written through the CellWriter, and
 * closing a screen also brings back the colour and border of the one below.
 */
#include "screen/screen_engine.h"

#include <algorithm>

#include "errorstate/error_table.h"
#include "screen/picture.h"
#include "screen/rle.h"

namespace bramble {

// Gives a copy of the field's variable with its type and width kept but its data pointing at the
// storage for repetition k. With three slots, k = 3 uses slots[2], while 0 or 4 gives null data,
// which stands for no variable.
VarRef FieldNode::Slot(const ScreenEntry& e, int k) {
  VarRef v = e.var;
  v.data = k >= 1 && k <= static_cast<int>(slots.size()) ? slots[k - 1].data() : nullptr;
  return v;
}

ScreenEngine::ScreenEngine(VideoBuffer& video, Errors& errors, Clock& clock, bool monochrome)
    : video_(video),
      errors_(errors),
      clock_(clock),
      colors_(monochrome),
      writer_(video, colors_),
      attr_map_(VideoBuffer::kCells, 0x07) {}

void ScreenEngine::SetBorder(uint8_t index) {
  if (!colors_.monochrome()) video_.SetBorder(colors_.MapBorder(index));
}

void ScreenEngine::CLOSE_SCREEN(const ScreenDef& def) {
  // Compares addresses, so the caller must pass the very object that was opened. A screen lower in
  // the stack is left open.
  if (!stack_.empty() && stack_.back()->def == &def) CloseTop();
}

void ScreenEngine::PopScreen() {
  // CloseTop uses stack_.back() unchecked, so this path relies on Fatal halting.
  if (stack_.empty()) errors_.Fatal(err::kScreenStackEmpty, "CLOSE_SCREEN");
  CloseTop();
}

void ScreenEngine::CloseTop() {
  ScreenRecord& r = *stack_.back();
  // Copied now because r refers to the record that pop_back destroys.
  const bool restored = r.saved;
  if (r.saved) {
    for (int row = 0; row < r.height; ++row) {
      // Converts 1-based window positions to a 0-based cell offset. With 80 columns, a window at
      // top 3, left 5 starts at (3 - 1) * 80 + 5 - 1 = 164.
      writer_.PutCells((r.top - 1 + row) * VideoBuffer::kCols + r.left - 1,
                       &r.save[static_cast<size_t>(row * r.width)], r.width);
    }
  }
  stack_.pop_back();
  if (!stack_.empty()) {
    const ScreenRecord& prev = *stack_.back();
    // The previous border comes back only if the colour state does not own the border and that
    // screen set one; 0xFF means it left the border alone.
    if (!colors_.border_owned() && prev.border != 0xFF) SetBorder(prev.border);
    colors_.set_screen_color(prev.screen_color);
  } else if (!restored) {
    // With no screen left and no saved cells to put back, the whole display is blanked in the
    // current screen colour.
    writer_.Fill(1, 1, VideoBuffer::kCells, ' ', colors_.screen_color(), cell_flag::kAttr);
  }
}

int ScreenEngine::BeginScope() {
  scopes_.push_back(next_scope_);
  return next_scope_++;
}

void ScreenEngine::EndScope(int scope) {
  while (!stack_.empty() && stack_.back()->owner == scope) CloseTop();
  // Removes the id by value, wherever it stands in the list, so it need not be the innermost.
  scopes_.erase(std::remove(scopes_.begin(), scopes_.end(), scope), scopes_.end());
}

bool ScreenEngine::RequireScreen() {
  if (!stack_.empty()) return true;
  errors_.Set(err::kNoOpenScreen);
  return false;
}

int ScreenEngine::ResolveField(int operand) {
  const ScreenRecord* r = top();
  if (r == nullptr) return 0;
  // Folds an unsigned 16-bit operand to its negative value before the sign is tested. 0xC001
  // becomes -16383, and -16383 + 16384 = 1 selects the field after the current one.
  if (operand >= 0x8000 && operand <= 0xFFFF) operand -= 0x10000;  // a 16-bit operand
  int n = operand;
  if (operand == 0) n = r->current_field;
  if (operand < 0) n = r->current_field + (operand + 16384);
  return n >= 1 && n <= r->field_count() ? n : 0;
}

int ScreenEngine::CurrentRepetition(const ScreenEntry& group) const {
  if (group.index.data == nullptr) return 1;
  const int k = ToLong(Load(group.index));
  return k >= 1 && k <= group.repetitions() ? k : 1;
}

ScreenPoint ScreenEngine::EntryPoint(const ScreenRecord& screen, int entry, int k) const {
  const ScreenEntry& e = screen.def->entries[entry];
  // Both the window origin and the entry position count from 1, hence the -1.
  ScreenPoint p{screen.top + e.row - 1, screen.left + e.col - 1};
  if (e.group >= 0) {
    const ScreenEntry& g = screen.def->entries[e.group];
    if (k == 0) k = CurrentRepetition(g);
    if (k < 1 || k > g.repetitions()) k = 1;
    // Keeps the division below from dividing by zero.
    const int down = g.rows_down > 0 ? g.rows_down : 1;
    // Repetitions run down first, then across. With rows_down 3, k = 5 lies one row_step down and
    // one col_step across, since 4 % 3 = 1 and 4 / 3 = 1.
    p.row += (k - 1) % down * g.row_step;
    p.col += (k - 1) / down * g.col_step;
  }
  return p;
}

int ScreenEngine::EntryWidth(const ScreenEntry& e) {
  switch (e.kind) {
    case EntryKind::kMenuItem:
    case EntryKind::kText:
      if (!e.has_text()) return e.width;
      return (e.flags & entry_flag::kRle) ? DecodedLength(e.text) : static_cast<int>(e.text.size());
    case EntryKind::kPictureString: return e.picture != nullptr ? e.picture->width : 0;
    case EntryKind::kEntryField:
    case EntryKind::kMenuField: {
      if (e.picture == nullptr) return 0;
      int w = e.picture->width;
      if (e.kind == EntryKind::kEntryField && e.picture->is_string() && e.has_var() &&
          e.var.type == Type::kString) {
        // A string field is no wider than its variable: a picture of 20 over a string of 12 gives
        // 12.
        w = std::min<int>(w, e.var.width);
      }
      return w;
    }
    // The prompt is evaluated at each call, so a variable prompt can change the width.
    case EntryKind::kPauseField: return static_cast<int>(e.prompt.Text().size());
    case EntryKind::kPointField:
    case EntryKind::kColorBlock: return e.width;
    default: return 0;
  }
}

ScreenRecord* ScreenEngine::Find(const ScreenDef& def) {
  // Searches from the top because the same definition may be open more than once; the topmost one
  // wins.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if ((*it)->def == &def) return it->get();
  }
  return nullptr;
}

void ScreenEngine::AssignScreenVar(const ScreenDef& def, int entry, const Value& value, int k) {
  ScreenRecord* r = Find(def);
  if (r == nullptr || entry < 0 || entry >= static_cast<int>(def.entries.size())) return;
  const ScreenEntry& e = def.entries[entry];
  std::string text;
  if (e.kind == EntryKind::kPictureString && e.picture != nullptr) {
    text = FormatPicture(value, *e.picture);
  } else if (e.kind == EntryKind::kText && !e.has_text()) {
    text = value.is_text() ? value.text() : ToText(value);
    // Pads or cuts to the exact width, so a shorter value also overwrites the rest of the old one:
    // "AB" in a width of 5 writes three blanks after it.
    text.resize(e.width, ' ');
  } else {
    return;
  }
  const ScreenPoint p = EntryPoint(*r, entry, k);
  writer_.Write(p.row, p.col, text, 0, cell_flag::kZeroBlank);
}

Value ScreenEngine::ReadScreenVar(const ScreenDef& def, int entry, int k) {
  ScreenRecord* r = Find(def);
  if (r == nullptr || entry < 0 || entry >= static_cast<int>(def.entries.size())) return Value::Text("");
  const ScreenEntry& e = def.entries[entry];
  const bool picture_string = e.kind == EntryKind::kPictureString && e.picture != nullptr;
  if (!picture_string && !(e.kind == EntryKind::kText && !e.has_text())) return Value::Text("");
  const ScreenPoint p = EntryPoint(*r, entry, k);
  std::vector<Cell> cells(static_cast<size_t>(EntryWidth(e)));
  const int offset = (p.row - 1) * VideoBuffer::kCols + p.col - 1;
  // Stops the read at the end of the buffer. On 25 rows of 80, a string of 10 at row 25, column 76
  // starts at offset 1995 and yields 5 characters.
  const int n = std::min<int>(static_cast<int>(cells.size()), VideoBuffer::kCells - offset);
  writer_.ReadCells(offset, cells.data(), n);
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>(cells[i].ch);
  if (picture_string) return ReadPicture(text, *e.picture, clock_.Now().year);
  // Blanks that pad the string on the screen are part of the text returned.
  return Value::VarText(text);
}

int32_t ScreenEngine::ROW(int field) {
  const int n = ResolveField(field);
  if (n == 0) return 0;
  // Field numbers start at 1 and the fields vector at 0. Repetition 1 is passed explicitly, since
  // the default 0 would follow the group's index variable.
  return EntryPoint(*top(), top()->fields[n - 1].entry, 1).row;
}

int32_t ScreenEngine::COL(int field) {
  const int n = ResolveField(field);
  if (n == 0) return 0;
  return EntryPoint(*top(), top()->fields[n - 1].entry, 1).col;
}

int32_t ScreenEngine::ROWS(int field) {
  const int n = ResolveField(field);
  if (n == 0) return 0;
  const ScreenEntry& e = top()->def->entries[top()->fields[n - 1].entry];
  if (e.kind == EntryKind::kPointField) return e.height;
  if (e.kind == EntryKind::kPauseField) return 1;
  return e.picture != nullptr ? 1 : 0;
}

int32_t ScreenEngine::COLS(int field) {
  const int n = ResolveField(field);
  if (n == 0) return 0;
  return EntryWidth(top()->def->entries[top()->fields[n - 1].entry]);
}

int32_t ScreenEngine::ROW(const ScreenDef& def) {
  const ScreenRecord* r = Find(def);
  return r == nullptr ? 0 : r->top;
}
int32_t ScreenEngine::COL(const ScreenDef& def) {
  const ScreenRecord* r = Find(def);
  return r == nullptr ? 0 : r->left;
}
int32_t ScreenEngine::ROWS(const ScreenDef& def) {
  const ScreenRecord* r = Find(def);
  return r == nullptr ? 0 : r->height;
}
int32_t ScreenEngine::COLS(const ScreenDef& def) {
  const ScreenRecord* r = Find(def);
  return r == nullptr ? 0 : r->width;
}

}  // namespace bramble
