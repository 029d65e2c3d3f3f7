#ifndef BRAMBLE_APP_FORM_ENGINE_H_
#define BRAMBLE_APP_FORM_ENGINE_H_

// The update forms: one record of a file shown in a framed window to add,
// change or delete it, as ACTION says (1, 2, 3). The user edits the
// fields; leaving the last one (or Ctrl+Enter anywhere) checks them and
// writes the record, and the form returns with ACTION 0. Esc on the
// first field or Ctrl+Esc leave without writing (ACTION unchanged).
// Deleting first runs the form's delete check, whose answer the message
// line shows ("Cannot DELETE; Record in Use" or "Press Enter to Delete");
// Enter then deletes the record, unless it is in use.
//
// Rules of the fields, checked when a field is completed (and for every
// field after it on Ctrl+Enter): a required field may not be blank (a
// number not zero); a unique field's value may not be another record's
// ("CREATES DUPLICATE KEY"); a refused field beeps and takes the cursor
// again, the typed values staying on the screen. A number field with a
// limit keeps the record's value until the user types one, and refuses a
// typed value above the limit ("NUMBER TOO LARGE") or below zero (a
// beep): a value the field's picture cannot show (stars, or a sign it has
// no place for) is never read back as another number, and a typed value
// never wraps in a narrower field.
//
// Every write of a form is a logged update (ZEPHTEMP): a stop at any
// write leaves files that the next start's roll-back puts back to the
// state before the save. A write that fails is undone at once and the
// program stops with the error text; if the user goes on, the form
// returns with nothing written (ACTION unchanged).
//
// The window: colour 0x1F, a double frame, the title on row 2 and a
// separator on row 3, the message line (MESSAGE centred in 30 characters,
// colour 0x1E) on row 5, the labels and fields, "[ F1 - Help ]" in the
// bottom line, help topic HLP_FORM (colour, message row and help topic
// may be declared otherwise). Fields: 1 a position marker, then the
// entry fields, then the save point (a marker that writes the record when
// reached), last a pause field (the delete confirmation).
//
// A form is a FormKind, a declaration of its window and fields; its own
// behaviour comes in through hooks that the engine calls (a loop-top
// duty, keys of its own, field handlers, the delete check, the write or
// a save point of its own).

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "app/procedure_loop.h"
#include "app/program.h"
#include "app/window_frame.h"
#include "data/field.h"
#include "screen/picture.h"
#include "screen/screen_def.h"

namespace bramble {

class FormRun;

// The journal of every logged update of the checkbook.
inline constexpr char kUpdateLog[] = "ZEPHTEMP";

struct FormLabel {
  std::string_view text;
  int row, col;
  uint8_t color = 0;  // 0: the window's
};

enum class FieldRule : uint8_t {
  kNone,
  kRequired,  // not blank, not zero
  kUnique,    // required, and no other record has the value in `key`
};

struct FormField {
  std::vector<FormLabel> labels;
  int row, col;
  Field var;                         // what the field edits
  const Picture* picture;
  FieldRule rule = FieldRule::kNone;
  Key* key = nullptr;                // unique fields: the key the value may not repeat in
  int32_t limit = 0;                 // numbers: the largest value kept; 0 none (see above)
  uint16_t options = 0;              // field options besides the form's usual ones
  // A menu of one-letter items at these columns instead of an entry field.
  std::vector<std::pair<std::string_view, int>> items = {};
  // Run after the rule passed (a looked-up field).
  std::function<Step(FormRun&, Keycode)> handler = nullptr;
};

// A value shown (not edited) in a screen string of the window, refreshed
// at every loop top.
struct FormShown {
  int row, col, width;
  Field value;
};

// A place in the window; row 0: the form's usual place.
struct FormPlace {
  int row = 0, col = 0;
};

struct FormKind {
  DataFile& file;
  int height, width;
  std::string_view title;
  int title_col;            // on row 2
  uint8_t title_color = 0;  // 0: the window's
  int message_col;          // on row 5
  int help_col;             // "[ F1 - Help ]" on the bottom line
  std::vector<FormField> fields;
  uint8_t color = 0x1F;                 // the window's
  int message_row = 5;
  std::string_view help = "HLP_FORM";  // the help topic
  Separator separator = Separator::kDouble;  // the line under the title row
  std::vector<FormLabel> labels = {};        // texts besides the fields' labels
  std::vector<FormShown> shown = {};
  FormPlace first_marker = {};  // field 1; usual: the first entry field's place
  FormPlace save_marker = {};   // the save point and the pause field; usual: the message line's place
  int change_starts_at = 0;  // the field number the entry starts at when changing; 0 the first
  // Decides whether the record may be deleted: sets MESSAGE and returns
  // true when it is in use. Empty: "Press Enter to Delete".
  std::function<bool(FormRun&)> delete_check = nullptr;
  // Hooks for forms with more to do.
  std::vector<Keycode> keys = {};                          // alerted besides Ctrl+Esc and Ctrl+Enter
  std::function<void(FormRun&)> at_top = nullptr;          // after the message line is shown
  std::function<Step(FormRun&, Keycode)> after_entry = nullptr;
  // The writes of the save inside the logged update; returns ERRORCODE.
  // Empty: the record is added, rewritten or deleted as ACTION says.
  std::function<int(FormRun&)> write = nullptr;
  // A save point of its own instead of the logged write: it writes, sets
  // ACTION 0 and leaves, or refuses.
  std::function<Step(FormRun&)> save = nullptr;
};

// Runs the form (the current record of the file is the one to change or
// delete; for an add the buffer holds what the new record starts with).
void RunForm(Program& p, const FormKind& kind);

// The running form, as the hooks see it.
class FormRun {
 public:
  FormRun(Program& p, const FormKind& kind);
  void Run();

  Program& program() { return p_; }
  const FormKind& kind() const { return k_; }
  // The record being changed or deleted; 0 for an add.
  int32_t recno() const { return recno_; }
  // Field numbers: the i-th entry field (from 0), the save point, the
  // pause field.
  int field_number(size_t i) const { return static_cast<int>(i) + 2; }
  int save_point() const { return field_number(k_.fields.size()); }
  int pause_field() const { return save_point() + 1; }
  // BEEP, the field selected for the next entry, the pass ended.
  Step Refuse(int field);
  // MESSAGE centred in 30 characters on the message line (on the
  // terminal at the next key wait, or at once after Display::Refresh).
  void ShowMessage();
  // The buffer as the record stands, with what the fields show: the
  // record read again (for an add, the buffer as the form was given it),
  // then the screen read back.
  void Reread();

 private:
  Step AtTop();
  Step AfterEntry(Keycode key);
  Step Handle(int field, Keycode key);
  Step FirstField(Keycode key);
  Step CheckField(size_t i, Keycode key);
  Step Save();
  int DefaultWrite();
  // The typed values of the limited fields into the record.
  void TakeTyped();

  Program& p_;
  const FormKind& k_;
  int32_t recno_ = 0;
  bool in_use_ = false;
  std::vector<uint8_t> given_;                // the buffer as the form was given it
  std::vector<std::array<uint8_t, 4>> staged_;  // by entry field: what a limited field edits (a LONG)
  std::vector<bool> typed_;                   // by field number: the user changed the field
  ScreenDef def_;
  int message_ = -1;                          // entry of the message line
  std::vector<int> shown_;                    // entries of the shown values
};

}  // namespace bramble

#endif  // BRAMBLE_APP_FORM_ENGINE_H_
