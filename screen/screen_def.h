#ifndef BRAMBLE_SCREEN_SCREEN_DEF_H_
#define BRAMBLE_SCREEN_SCREEN_DEF_H_

// Screen definitions: the data that describes a window (size, place,
// colour, help topic) and the entries inside it (box drawings and labels,
// screen strings, entry fields, menus, pause fields, point bars over
// repeated rows, colour blocks). Each procedure declares its screens as
// data with a ScreenBuilder; the screen engine paints and runs them.
//
// Header (descriptor kind 0x31) and entries follow the compiled layout of
// the screens, field by field; operands (row and column variables, help
// topics, pictures, variables) are typed references instead of 16-bit
// descriptor numbers, and constant texts are held by the entry instead of
// an offset into a data area.
//
// Header flags (header_flag::) tested by the engine:
//   0x0001 take the current screen colour instead of the header's colour
//   0x0002 add blink   0x0008 add intensity   0x0004 swap fore/background
//   0x0010 do not clear the window (keep what is underneath)
//   0x8000 keep a copy of the whole screen while painting (as 0x0010)
//   0x0040 carried by every screen of the program; tested by nothing
//
// Entry flags (entry_flag::), low byte:
//   0x01 the colour is the colour painted under the entry's first cell
//   0x02 blink   0x04 swap fore/background   0x08 intensity
//   0x10 colour blocks: keep the characters underneath
//   0x20 the entry's text is a constant   0x80 ... run-length encoded
//   0x40 the highlight is the entry's colour reversed (else `highlight`)
// high byte: the field options of the field editors (0x0100 required ...).
//
// Field numbers count the entries of kinds 0x32 to 0x35 from 1 in
// definition order.
//
// Example, a small menu:
//
//   ScreenBuilder s(12, 44, 0x71);
//   s.Help("HLP_MENU");
//   s.RleText(1, 1, "\xC9" + RleRun('\xCD', 42) + "\xBB");
//   s.Text(2, 16, "Maintain System").Color(0x70);
//   s.Block(5, 7, 5, 32, 0x1F);
//   s.Marker(12, 30);
//   s.Menu(12, 30, VarRef::String(choice, 1));
//   s.Item(6, 12, " Change Default Colors ");
//   s.Item(8, 11, " Delete Old Transactions ");
//   ScreenDef util_menu = s.Build();

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/value.h"
#include "screen/picture.h"

namespace bramble {

namespace header_flag {
inline constexpr uint16_t kCurrentColor = 0x0001;
inline constexpr uint16_t kBlink = 0x0002;
inline constexpr uint16_t kSwap = 0x0004;
inline constexpr uint16_t kIntensity = 0x0008;
inline constexpr uint16_t kNoClear = 0x0010;
inline constexpr uint16_t kStandard = 0x0040;
inline constexpr uint16_t kKeepCopy = 0x8000;
}  // namespace header_flag

namespace entry_flag {
inline constexpr uint16_t kColorUnder = 0x01;
inline constexpr uint16_t kBlink = 0x02;
inline constexpr uint16_t kSwap = 0x04;
inline constexpr uint16_t kIntensity = 0x08;
inline constexpr uint16_t kKeepChars = 0x10;
inline constexpr uint16_t kConstText = 0x20;
inline constexpr uint16_t kReverseHighlight = 0x40;
inline constexpr uint16_t kRle = 0x80;
// Field options.
inline constexpr uint16_t kRequired = 0x0100;  // menus: wrap; point fields: wrap
inline constexpr uint16_t kUpper = 0x0200;
inline constexpr uint16_t kLeftJustify = 0x0400;
inline constexpr uint16_t kNumLock = 0x0800;
inline constexpr uint16_t kImmediate = 0x1000;
inline constexpr uint16_t kOverwrite = 0x2000;
inline constexpr uint16_t kInsert = 0x4000;
}  // namespace entry_flag

enum class EntryKind : uint8_t {
  kRepeatGroup = 0x09,
  kMenuItem = 0x0A,
  kText = 0x0B,           // constant text, or a screen string without one
  kPictureString = 0x0C,  // a screen string shown through a picture
  kEntryField = 0x32,
  kMenuField = 0x33,
  kPauseField = 0x34,
  kPointField = 0x35,
  kColorBlock = 0x36,
};

constexpr bool IsField(EntryKind k) {
  return k == EntryKind::kEntryField || k == EntryKind::kMenuField ||
         k == EntryKind::kPauseField || k == EntryKind::kPointField;
}

// An operand of a statement or a definition: omitted, a constant, or a
// variable read each time the operand is used.
class Operand {
 public:
  Operand() = default;  // omitted
  Operand(int32_t constant) : kind_(kConstant), constant_(Value::Long(constant)) {}  // NOLINT
  Operand(const char* text) : kind_(kConstant), constant_(Value::Text(text)) {}  // NOLINT
  Operand(std::string_view text) : kind_(kConstant), constant_(Value::Text(text)) {}  // NOLINT
  Operand(const VarRef& var) : kind_(kVariable), var_(var) {}  // NOLINT

  bool present() const { return kind_ != kOmitted; }
  bool is_variable() const { return kind_ == kVariable; }
  const VarRef& var() const { return var_; }
  // The operand's value now (the empty text when omitted).
  Value Load() const;
  int32_t Long() const { return ToLong(Load()); }
  std::string Text() const;

 private:
  enum Kind : uint8_t { kOmitted, kConstant, kVariable };
  Kind kind_ = kOmitted;
  Value constant_;
  VarRef var_;
};

struct ScreenHeader {
  uint16_t flags = header_flag::kStandard;
  uint8_t color = 0x07;   // screen colour (PC attribute)
  uint8_t height = 0;     // rows; 0 = full screen (25)
  uint8_t width = 0;      // columns; 0 = 80
  Operand row;            // the window's top row, or omitted
  Operand col;            // the window's left column, or omitted
  Operand help;           // help topic, or omitted
  uint8_t border = 0xFF;  // border colour index 0..15; 0xFF leave it alone
};

struct ScreenEntry {
  EntryKind kind = EntryKind::kText;
  uint16_t flags = 0;
  uint8_t color = 0;
  uint8_t row = 1;        // relative to the window, from 1
  uint8_t col = 1;
  int group = -1;         // index of the repeat group entry, -1 none

  // Menu items and fields.
  uint8_t highlight = 0;  // highlight colour (without kReverseHighlight)
  Operand help;           // field / item help topic
  const Picture* picture = nullptr;  // fields, items, picture strings; none: marker
  int back_field = 0;     // field to go to backward; 0: the previous entered one
  VarRef var;             // the field's variable (data == nullptr: none)
  Operand prompt;         // pause fields
  Operand value;          // menu items: shown in the menu field's place
  Operand hot_key;        // menu items
  int item_count = 0;     // menu fields: number of items that follow

  // Sizes: point bar, colour block (height x width); screen strings and
  // items without text: width = length in characters.
  uint8_t height = 0;
  uint8_t width = 0;

  std::string text;       // constant text as stored (encoded with kRle)

  // Repeat groups.
  uint8_t rows_down = 1;
  uint8_t cols_across = 1;
  uint8_t row_step = 1;
  uint8_t col_step = 0;
  VarRef index;           // the current repetition (1-based)
  int first_field = 0;
  int last_field = 0;
  int third_field = 0;    // a field number kept for the ACCEPT loop

  bool has_var() const { return var.data != nullptr; }
  bool has_text() const { return (flags & entry_flag::kConstText) != 0; }
  int repetitions() const { return rows_down * cols_across; }
};

// A screen definition. Moves keep the pictures it owns in place; it is
// not copied (entries point at those pictures).
struct ScreenDef {
  ScreenHeader header;
  std::vector<ScreenEntry> entries;
  std::vector<std::unique_ptr<Picture>> pictures;  // copies the entries point at

  ScreenDef() = default;
  ScreenDef(ScreenDef&&) = default;
  ScreenDef& operator=(ScreenDef&&) = default;
  ScreenDef(const ScreenDef&) = delete;
  ScreenDef& operator=(const ScreenDef&) = delete;

  // The entry index of field n (1-based), -1 when there is none.
  int FieldEntry(int n) const;
  int field_count() const;
};

class ScreenBuilder;

// The entry just added, for setting what the defaults do not cover. Usable
// as the entry's index.
class EntryRef {
 public:
  EntryRef(ScreenBuilder* b, int index) : b_(b), index_(index) {}
  // A colour of its own (drops "colour underneath").
  EntryRef& Color(uint8_t c);
  // Replaces the whole flags word / adds flags / removes flags.
  EntryRef& Flags(uint16_t f);
  EntryRef& AddFlags(uint16_t f);
  EntryRef& ClearFlags(uint16_t f);
  // A highlight colour of its own (drops the reversed highlight).
  EntryRef& Highlight(uint8_t c);
  EntryRef& Help(Operand topic);
  EntryRef& Back(int field);
  EntryRef& ShowValue(Operand v);
  EntryRef& HotKey(Operand key);
  EntryRef& ThirdField(int field);

  int index() const { return index_; }
  operator int() const { return index_; }  // NOLINT

 private:
  ScreenEntry& e();
  ScreenBuilder* b_;
  int index_;
};

class ScreenBuilder {
 public:
  // A window of height x width (height 0: the full screen) in colour.
  ScreenBuilder(int height, int width, uint8_t color);

  ScreenBuilder& At(Operand row, Operand col);
  ScreenBuilder& Help(Operand topic);
  ScreenBuilder& Border(uint8_t index);
  ScreenBuilder& HeaderFlags(uint16_t flags);

  // A constant text, painted in the colour underneath (0x21).
  EntryRef Text(int row, int col, std::string_view text);
  // A run-length encoded constant text (0xA1).
  EntryRef RleText(int row, int col, std::string_view encoded);
  // A colour block of height x width.
  EntryRef Block(int row, int col, int height, int width, uint8_t color);
  // A screen string of length characters (0x0B without text).
  EntryRef String(int row, int col, int length);
  // A screen string shown through a picture (0x0C).
  EntryRef PictureString(int row, int col, const Picture& picture);
  // An entry field without picture: a position marker (0x41).
  EntryRef Marker(int row, int col);
  // An entry field (0x41: colour underneath, reversed highlight).
  EntryRef Entry(int row, int col, const Picture& picture, const VarRef& var);
  // A menu field; the items added right after it are its items.
  EntryRef Menu(int row, int col, const VarRef& var);
  EntryRef Menu(int row, int col, const VarRef& var, const Picture& picture);
  // A menu item with constant text (0x61: colour underneath, reversed
  // highlight, constant text).
  EntryRef Item(int row, int col, std::string_view text);
  // A pause field showing a prompt.
  EntryRef Pause(int row, int col, Operand prompt);
  // A point field: a bar of height x width over the repetitions of the
  // repeat group it is declared in; var receives the chosen repetition.
  EntryRef Point(int row, int col, int height, int width, const VarRef& var);
  // Opens a repeat group: the entries until EndRepeat() are repeated
  // rows_down x cols_across times, row_step rows and col_step columns
  // apart; index holds the current repetition.
  EntryRef Repeat(int rows_down, int cols_across, int row_step, int col_step, const VarRef& index);
  ScreenBuilder& EndRepeat();

  // The definition: the repeat groups get their first and last field
  // numbers.
  ScreenDef Build();

 private:
  friend class EntryRef;
  EntryRef Add(ScreenEntry e);
  const Picture* Own(const Picture& p);

  ScreenDef def_;
  int open_group_ = -1;
  int open_menu_ = -1;  // the menu field that items are being added to
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_SCREEN_DEF_H_
