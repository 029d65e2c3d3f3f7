#ifndef BRAMBLE_SCREEN_SCREEN_ENGINE_H_
#define BRAMBLE_SCREEN_SCREEN_ENGINE_H_

// The screen engine: the screen stack, opening and closing screens, and
// the free-standing screen statements. Everything it paints goes through
// its CellWriter into the VideoBuffer; a Display shows the buffer when the
// keyboard waits. One engine per run (or per test), no global state.
//
// Rows and columns of statements are absolute screen positions from 1:
// rows are cut to 1..25 and columns to 1..80, a height so that the area
// ends on row 25 and a width so that it ends on column 80. An omitted
// operand (std::nullopt) selects the statement's default; an omitted row
// or column of SHOW, SCROLL and BGCOLOR_AT is the last position's.
//
// Opening a window (OPEN_SCREEN) without a position of its own places it
// next to the last position (the last field entered or statement used):
// below and to the right of it, else above or left of it, else centred.
//
// Procedures close what they open: a ScreenScope made at the start of a
// procedure closes, when it goes out of scope, every screen that was
// opened in it and is still on the stack.
//
// Failures: no memory for a screen halts with error 8; popping an empty
// stack halts with internal error 1008; RequireScreen() sets error 58 for
// the statements that need an open screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "data/value.h"
#include "platform/clock.h"
#include "platform/video_buffer.h"
#include "errorstate/errors.h"
#include "screen/cell_writer.h"
#include "screen/colors.h"
#include "screen/screen_def.h"
#include "screen/screen_record.h"

namespace bramble {

// An operand of a statement; std::nullopt when omitted.
using Arg = std::optional<int32_t>;

// The last position: of the last screen statement or field entered.
struct LastPosition {
  int row = 0;
  int col = 0;
  int height = 0;
  int width = 0;
};

// A place on the screen, 1-based.
struct ScreenPoint {
  int row = 1;
  int col = 1;
};

class ScreenEngine {
 public:
  // video, errors and clock must outlive the engine. monochrome comes from
  // the display detection (Display::monochrome()).
  ScreenEngine(VideoBuffer& video, Errors& errors, Clock& clock, bool monochrome);

  // --- Screens -----------------------------------------------------------
  // Opens and paints the screen and makes it current (current field 1).
  // The definition must outlive its time on the stack.
  void OPEN_SCREEN(const ScreenDef& def);
  // When def is the top screen: puts back what lay under it and makes the
  // previous screen current; otherwise nothing.
  void CLOSE_SCREEN(const ScreenDef& def);
  // Closes the top screen, whatever it is. An empty stack is internal
  // error 1008 (a halt).
  void PopScreen();

  // --- Statements --------------------------------------------------------
  // Writes the value (formatted with the picture unless it is a string
  // picture) in the current screen colour under the override rules; the
  // last position becomes (row, col, 1, length).
  void SHOW(Arg row, Arg col, const Value& value, const Picture* picture = nullptr);
  // Blanks an area; defaults row 1, column 1, 99 rows and columns (cut);
  // a size of 0 means 255 (cut).
  void BLANK(Arg row = {}, Arg col = {}, Arg rows = {}, Arg cols = {});
  // Moves the area's lines count lines up (count > 0) or down; count 0,
  // omitted or outside -25..25 means 1; freed lines are blanked.
  void SCROLL(Arg row, Arg col, Arg rows, Arg cols, Arg count = {});
  void SETCOLOR(Arg fore = {}, Arg back = {}, Arg border = {});
  void SETCOLORMAP(std::optional<std::string_view> map = std::nullopt);
  // The background colour 0..7 of a cell.
  int32_t BGCOLOR_AT(Arg row, Arg col);
  // Both given: shows the cursor there with the normal shape; else hides.
  void SETCURSOR(Arg row = {}, Arg col = {});
  // The cursor shape the field editors ask for (shown at the next refresh).
  void SetCursorShape(CursorShape shape);
  // ROW/COL: of field n (operand rules of ResolveField; its first
  // repetition), of the window of def, or of the last position. 0 when
  // the field or screen is not there.
  int32_t ROW() const { return last_.row; }
  int32_t ROW(int field);
  int32_t ROW(const ScreenDef& def);
  int32_t COL() const { return last_.col; }
  int32_t COL(int field);
  int32_t COL(const ScreenDef& def);
  // ROWS/COLS: a field's height (entry and menu fields 1, or 0 without a
  // picture; point fields the bar) and display width; a window's size;
  // the last position's size.
  int32_t ROWS() const { return last_.height; }
  int32_t ROWS(int field);
  int32_t ROWS(const ScreenDef& def);
  int32_t COLS() const { return last_.width; }
  int32_t COLS(int field);
  int32_t COLS(const ScreenDef& def);

  // --- Screen variables --------------------------------------------------
  // Screen strings (kText without constant text) and picture strings are
  // variables whose storage is the screen, at repetition k of their group
  // (0: the group's current repetition). Assigning writes the value's text
  // (formatted for a picture string) at the entry's place; reading reads
  // the screen (back through the picture for a picture string). The
  // topmost open screen of def is used; when def is not open, Assign does
  // nothing and Read gives an empty text.
  void AssignScreenVar(const ScreenDef& def, int entry, const Value& value, int k = 0);
  Value ReadScreenVar(const ScreenDef& def, int entry, int k = 0);

  // --- Procedure scopes (see ScreenScope) --------------------------------
  int BeginScope();
  void EndScope(int scope);

  // --- For the field loop and the editors ---------------------------------
  // The current (top) screen, nullptr when none. A record stays where it
  // is while it is on the stack.
  ScreenRecord* top() { return stack_.empty() ? nullptr : stack_.back().get(); }
  int depth() const { return static_cast<int>(stack_.size()); }
  // True when a screen is open; otherwise sets error 58 "NO OPEN SCREEN".
  bool RequireScreen();
  // A field operand: positive an absolute number, 0 the current field, a
  // negative v the field current + (v + 16384). 0 when no such field.
  int ResolveField(int operand);
  // The absolute place of an entry of the top screen in repetition k
  // (1-based; 0: the group's current one; outside 1..n: 1).
  ScreenPoint EntryPoint(const ScreenRecord& screen, int entry, int k = 0) const;
  // The repetition a group's index variable names (1 when outside 1..n).
  int CurrentRepetition(const ScreenEntry& group) const;
  // Cells an entry covers across.
  static int EntryWidth(const ScreenEntry& e);
  // Screen rows and columns as the statements cut them.
  LastPosition& last_position() { return last_; }
  void set_last_position(const LastPosition& p) { last_ = p; }

  CellWriter& writer() { return writer_; }
  ColorState& colors() { return colors_; }
  VideoBuffer& video() { return video_; }
  Errors& errors() { return errors_; }
  Clock& clock() { return clock_; }
  // Called at the end of every OPEN_SCREEN (the keyboard layer resets its
  // last keycode there).
  void set_open_hook(std::function<void()> hook) { open_hook_ = std::move(hook); }

 private:
  struct Area {
    int row, col, rows, cols;
  };
  Area CutArea(int row, int col, int rows, int cols) const;
  void Place(const ScreenHeader& h, ScreenRecord* r) const;
  void OpenInto(const ScreenDef& def);
  void PaintBlock(ScreenRecord* r, int entry, const std::vector<Cell>& copy);
  void ComputeColours(ScreenRecord* r);
  void Paint(ScreenRecord* r);
  void CloseTop();
  void SetBorder(uint8_t index);
  ScreenRecord* Find(const ScreenDef& def);
  uint8_t StatementColour() const;
  uint16_t StatementFlags() const;

  VideoBuffer& video_;
  Errors& errors_;
  Clock& clock_;
  ColorState colors_;
  CellWriter writer_;
  std::vector<std::unique_ptr<ScreenRecord>> stack_;
  LastPosition last_;
  // Colour of every cell as painted so far while a screen opens.
  std::vector<uint8_t> attr_map_;
  std::vector<int> scopes_;  // open procedure scopes, innermost last
  int next_scope_ = 1;
  std::function<void()> open_hook_;
};

// A screen string or screen picture string used as a variable: the entry
// of a definition (its index, as the builder returned it) on the topmost
// open screen of that definition.
class ScreenVar {
 public:
  ScreenVar(ScreenEngine& engine, const ScreenDef& def, int entry)
      : engine_(&engine), def_(&def), entry_(entry) {}
  // Repetition k of the entry's group; 0 is the group's current one.
  void Assign(const Value& value, int k = 0) { engine_->AssignScreenVar(*def_, entry_, value, k); }
  Value Read(int k = 0) const { return engine_->ReadScreenVar(*def_, entry_, k); }

 private:
  ScreenEngine* engine_;
  const ScreenDef* def_;
  int entry_;
};

// Closes, when it ends, every screen opened while it lived and still on
// the stack: one per procedure, made before the procedure opens a screen.
class ScreenScope {
 public:
  explicit ScreenScope(ScreenEngine& engine) : engine_(engine), id_(engine.BeginScope()) {}
  ~ScreenScope() { engine_.EndScope(id_); }
  ScreenScope(const ScreenScope&) = delete;
  ScreenScope& operator=(const ScreenScope&) = delete;

 private:
  ScreenEngine& engine_;
  int id_;
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_SCREEN_ENGINE_H_
