/*
 * Builds window definitions one entry at a time and looks up operand values and field numbers in
 * them. Methods that add an entry all end in Add, which stamps it with the open repeat group and
 * counts items for the open menu, so the order of calls is part of the definition. The EntryRef
 * handed back edits the stored entry in place. Build comes last, because it needs the complete
 * list to number the fields of each group, and it moves the result out of the builder.
 */
#include "screen/screen_def.h"

#include <algorithm>

namespace bramble {

Value Operand::Load() const {
  switch (kind_) {
    case kConstant: return constant_;
    // The qualification is needed: inside the class, plain Load would name this method rather than
    // the free function. The variable is read on each call, so two calls can give different
    // values.
    case kVariable: return bramble::Load(var_);
    default: return Value::Text("");
  }
}

std::string Operand::Text() const {
  const Value v = Load();
  return v.is_text() ? v.text() : ToText(v);
}

// Turns a field number into an index by counting only the kinds IsField accepts. With entries
// text, entry field, text, menu field, FieldEntry(2) gives 3 and FieldEntry(3) gives -1.
int ScreenDef::FieldEntry(int n) const {
  if (n < 1) return -1;
  int number = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (IsField(entries[i].kind) && ++number == n) return static_cast<int>(i);
  }
  return -1;
}

int ScreenDef::field_count() const {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                        [](const ScreenEntry& e) { return IsField(e.kind); }));
}

// Looks the entry up by index every time. A stored pointer or reference would dangle once a later
// Add makes the entries vector grow. The builder must still hold the definition, so setters belong
// before Build; the index itself stays right for the finished ScreenDef.
ScreenEntry& EntryRef::e() { return b_->def_.entries[index_]; }

EntryRef& EntryRef::Color(uint8_t c) {
  e().color = c;
  e().flags &= ~entry_flag::kColorUnder;
  return *this;
}
// Overwrites the bits the builder method set as well. Unless f carries kConstText, a constant text
// stops counting as one and has_text() turns false; AddFlags and ClearFlags leave the other bits
// alone.
EntryRef& EntryRef::Flags(uint16_t f) {
  e().flags = f;
  return *this;
}
EntryRef& EntryRef::AddFlags(uint16_t f) {
  e().flags |= f;
  return *this;
}
EntryRef& EntryRef::ClearFlags(uint16_t f) {
  e().flags &= static_cast<uint16_t>(~f);
  return *this;
}
EntryRef& EntryRef::Highlight(uint8_t c) {
  e().highlight = c;
  e().flags &= ~entry_flag::kReverseHighlight;
  return *this;
}
EntryRef& EntryRef::Help(Operand topic) {
  e().help = std::move(topic);
  return *this;
}
EntryRef& EntryRef::Back(int field) {
  e().back_field = field;
  return *this;
}
EntryRef& EntryRef::ShowValue(Operand v) {
  e().value = std::move(v);
  return *this;
}
EntryRef& EntryRef::HotKey(Operand key) {
  e().hot_key = std::move(key);
  return *this;
}
EntryRef& EntryRef::ThirdField(int field) {
  e().third_field = field;
  return *this;
}

ScreenBuilder::ScreenBuilder(int height, int width, uint8_t color) {
  // Sizes are kept in one byte each, so they must lie in 0..255.
  def_.header.height = static_cast<uint8_t>(height);
  def_.header.width = static_cast<uint8_t>(width);
  def_.header.color = color;
}

ScreenBuilder& ScreenBuilder::At(Operand row, Operand col) {
  def_.header.row = std::move(row);
  def_.header.col = std::move(col);
  return *this;
}
ScreenBuilder& ScreenBuilder::Help(Operand topic) {
  def_.header.help = std::move(topic);
  return *this;
}
ScreenBuilder& ScreenBuilder::Border(uint8_t index) {
  def_.header.border = index;
  return *this;
}
ScreenBuilder& ScreenBuilder::HeaderFlags(uint16_t flags) {
  def_.header.flags = flags;
  return *this;
}

// The group is stamped here, whatever the caller put in e. An item raises the count of the menu
// only while no entry of another kind has come between: menu, item, item gives 2, but in menu,
// item, text, item the last item is stored and not counted.
EntryRef ScreenBuilder::Add(ScreenEntry e) {
  e.group = open_group_;
  const int index = static_cast<int>(def_.entries.size());
  if (e.kind == EntryKind::kMenuItem && open_menu_ >= 0) {
    ++def_.entries[open_menu_].item_count;
  } else if (e.kind != EntryKind::kMenuItem) {
    // A new menu field takes over as the open menu; any other kind closes it.
    open_menu_ = e.kind == EntryKind::kMenuField ? index : -1;
  }
  def_.entries.push_back(std::move(e));
  return EntryRef(this, index);
}

// Copies the caller's picture, so a temporary may be passed. Each copy has its own heap
// allocation, which keeps the returned pointer valid when the pictures vector grows or the
// definition is moved.
const Picture* ScreenBuilder::Own(const Picture& p) {
  def_.pictures.push_back(std::make_unique<Picture>(p));
  return def_.pictures.back().get();
}

namespace {
ScreenEntry MakeEntry(EntryKind kind, int row, int col, uint16_t flags) {
  ScreenEntry e;
  e.kind = kind;
  e.row = static_cast<uint8_t>(row);
  e.col = static_cast<uint8_t>(col);
  e.flags = flags;
  return e;
}
}  // namespace

EntryRef ScreenBuilder::Text(int row, int col, std::string_view text) {
  ScreenEntry e = MakeEntry(EntryKind::kText, row, col, entry_flag::kColorUnder | entry_flag::kConstText);
  e.text = std::string(text);
  return Add(std::move(e));
}

// Stores the text still encoded; kRle is what tells EntryWidth to count decoded characters instead
// of stored bytes.
EntryRef ScreenBuilder::RleText(int row, int col, std::string_view encoded) {
  return Text(row, col, encoded).AddFlags(entry_flag::kRle);
}

EntryRef ScreenBuilder::Block(int row, int col, int height, int width, uint8_t color) {
  ScreenEntry e = MakeEntry(EntryKind::kColorBlock, row, col, 0);
  e.height = static_cast<uint8_t>(height);
  e.width = static_cast<uint8_t>(width);
  e.color = color;
  return Add(std::move(e));
}

// Leaves out kConstText, which makes the entry a screen variable: its width is then the length
// given here, not the size of a text.
EntryRef ScreenBuilder::String(int row, int col, int length) {
  ScreenEntry e = MakeEntry(EntryKind::kText, row, col, entry_flag::kColorUnder);
  e.width = static_cast<uint8_t>(length);
  return Add(std::move(e));
}

EntryRef ScreenBuilder::PictureString(int row, int col, const Picture& picture) {
  ScreenEntry e = MakeEntry(EntryKind::kPictureString, row, col, entry_flag::kColorUnder);
  e.picture = Own(picture);
  return Add(std::move(e));
}

EntryRef ScreenBuilder::Marker(int row, int col) {
  return Add(MakeEntry(EntryKind::kEntryField, row, col,
                entry_flag::kColorUnder | entry_flag::kReverseHighlight));
}

EntryRef ScreenBuilder::Entry(int row, int col, const Picture& picture, const VarRef& var) {
  ScreenEntry e = MakeEntry(EntryKind::kEntryField, row, col,
                     entry_flag::kColorUnder | entry_flag::kReverseHighlight);
  e.picture = Own(picture);
  e.var = var;
  return Add(std::move(e));
}

EntryRef ScreenBuilder::Menu(int row, int col, const VarRef& var) {
  ScreenEntry e = MakeEntry(EntryKind::kMenuField, row, col,
                     entry_flag::kColorUnder | entry_flag::kReverseHighlight);
  e.var = var;
  return Add(std::move(e));
}

EntryRef ScreenBuilder::Menu(int row, int col, const VarRef& var, const Picture& picture) {
  EntryRef r = Menu(row, col, var);
  // The entry is already stored, so the picture is set through its index. Own adds to pictures
  // only and leaves entries untouched.
  def_.entries[r.index()].picture = Own(picture);
  return r;
}

EntryRef ScreenBuilder::Item(int row, int col, std::string_view text) {
  ScreenEntry e = MakeEntry(EntryKind::kMenuItem, row, col,
                     entry_flag::kColorUnder | entry_flag::kConstText |
                         entry_flag::kReverseHighlight);
  e.text = std::string(text);
  return Add(std::move(e));
}

EntryRef ScreenBuilder::Pause(int row, int col, Operand prompt) {
  ScreenEntry e = MakeEntry(EntryKind::kPauseField, row, col,
                     entry_flag::kColorUnder | entry_flag::kReverseHighlight);
  e.prompt = std::move(prompt);
  return Add(std::move(e));
}

EntryRef ScreenBuilder::Point(int row, int col, int height, int width, const VarRef& var) {
  ScreenEntry e = MakeEntry(EntryKind::kPointField, row, col,
                     entry_flag::kColorUnder | entry_flag::kReverseHighlight);
  e.height = static_cast<uint8_t>(height);
  e.width = static_cast<uint8_t>(width);
  e.var = var;
  return Add(std::move(e));
}

EntryRef ScreenBuilder::Repeat(int rows_down, int cols_across, int row_step, int col_step,
                               const VarRef& index) {
  // Closes the group before adding the new one, so that the group entry itself gets group -1.
  // Groups therefore do not nest: a second Repeat without EndRepeat ends the first.
  open_group_ = -1;
  ScreenEntry e = MakeEntry(EntryKind::kRepeatGroup, 1, 1, 0);
  e.rows_down = static_cast<uint8_t>(rows_down);
  e.cols_across = static_cast<uint8_t>(cols_across);
  e.row_step = static_cast<uint8_t>(row_step);
  e.col_step = static_cast<uint8_t>(col_step);
  e.index = index;
  EntryRef r = Add(std::move(e));
  // Set only after Add, when the index is known; entries added from here on belong to this group.
  open_group_ = r.index();
  return r;
}

ScreenBuilder& ScreenBuilder::EndRepeat() {
  open_group_ = -1;
  return *this;
}

// Numbers the fields from 1 in definition order and records the range in their group. With one
// field before a group of two, the group gets first_field 2 and last_field 3; a group without
// fields keeps 0 in both.
ScreenDef ScreenBuilder::Build() {
  int number = 0;
  for (ScreenEntry& e : def_.entries) {
    if (!IsField(e.kind)) continue;
    ++number;
    if (e.group < 0) continue;
    ScreenEntry& g = def_.entries[e.group];
    // Zero can mean "not set yet" because field numbers start at 1.
    if (g.first_field == 0) g.first_field = number;
    g.last_field = number;
  }
  return std::move(def_);
}

}  // namespace bramble
