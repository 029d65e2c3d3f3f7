#ifndef BRAMBLE_SCREEN_FIELD_ENTRY_H_
#define BRAMBLE_SCREEN_FIELD_ENTRY_H_

// Field entry: the ACCEPT loop that moves from field to field of the
// current screen, the four field editors (entry fields with a text
// picture or a numeric/date picture, menu fields, pause fields, point
// fields) and the statements procedures call around ACCEPT. One
// FieldEntry per run (or per test) holds the keyboard state that lives
// across screens: the last keycode, the alert table and flag (in its
// KeyReader), the insert mode, the modified flag and the last choice.
//
// The procedures run as loops: ACCEPT returns each time a field is
// completed forward, or an alerted key ends a field (KEYCODE tells which
// key); FIELD gives the field, and ACCEPT is called again.
//
// Field operands: a positive number names a field; 0 the current field
// (the one last completed, between two ACCEPTs); a negative v the field
// current + (v + 16384), so 0xBFFF (as a 16-bit operand) is the field
// before the current one.
//
// Fields inside a repeat group keep one value per repetition; the editor
// works on the current repetition's value and stores what is typed there
// and in the field's variable.
//
// Errors: ACCEPT without an open screen sets error 58; ACCEPT and ASK
// from inside the idle procedure set error 62. Every refused key beeps
// (150 Hz, 16 hundredths of a second).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "screen/key_reader.h"
#include "screen/screen_engine.h"

namespace bramble {

class FieldEntry {
 public:
  // None of the references is owned; all must outlive this object. Takes
  // the engine's open hook (OPEN_SCREEN resets the last keycode).
  FieldEntry(ScreenEngine& engine, Keyboard& keyboard, Display& display, Speaker& speaker);

  // Runs the fields of the current screen until one is completed forward
  // and returns its number (what FIELD gives then). Returns 0 without
  // running when there is no screen (error 58), when called from the idle
  // procedure (error 62), when the screen has no fields, and when the
  // keyboard has ended.
  int ACCEPT();
  // Waits for one key (alert table and help key honoured; KEYCODE gives
  // it). Error 62 from inside the idle procedure.
  void ASK();
  // The last keycode.
  int32_t KEYCODE() const { return keys_.last_keycode(); }
  // The keycode of a key waiting to be read, without taking it; 0 if none.
  int32_t KEYBOARD() { return keyboard_.PeekKey(); }
  // See KeyReader::ALERT.
  void ALERT(Arg low = {}, Arg high = {}) { keys_.ALERT(low, high); }
  // The next ACCEPT starts at that field: 0 the field last completed
  // (field 1 if none), negative values relative; a number that names no
  // field makes ACCEPT start at the first. Nothing without a screen.
  void SELECT(int32_t field);
  // The field the last ACCEPT completed (0 after OPEN_SCREEN, or without
  // a screen).
  int32_t FIELD();
  // The item or repetition chosen in the last completed menu or point
  // field; 0 after a menu field completed forward without a choice (Down
  // below its last item, Tab at its last item, no visible item). An
  // alerted key changes nothing.
  int32_t CHOICE() const { return choice_; }
  // The number of fields of the current screen, 0 without one.
  int32_t LASTFIELD();
  // Shows the variables of fields first..last (all fields by default; one
  // operand: that field); menu fields also highlight the item matching
  // their variable.
  void DISPLAY(Arg first = {}, Arg last = {});
  // Reads what fields first..last show back into their variables (dates
  // with today's year as the reference for two-digit years).
  void UPDATE(Arg first = {}, Arg last = {});
  // Blanks fields first..last on the screen and their variables.
  void ERASE(Arg first = {}, Arg last = {});
  // Sounds the speaker; defaults 150 Hz, 16 hundredths of a second.
  void BEEP(Arg frequency = {}, Arg duration = {});

  KeyReader& keys() { return keys_; }
  // The keyboard's insert state (initially overwrite; Ins toggles it).
  bool insert_mode() const { return insert_; }
  void set_insert_mode(bool on) { insert_ = on; }
  // Whether the field last edited was changed.
  bool modified() const { return modified_; }

 private:
  enum class Outcome : uint8_t { kForward, kBackward, kEnded };

  // The field loop's helpers (accept.cc).
  Outcome RunField(ScreenRecord& r, FieldNode& node);
  int StepBack(ScreenRecord& r, int from);
  int Repetition(const ScreenRecord& r, const ScreenEntry& e) const;

  // Editors.
  Outcome EditString(ScreenRecord& r, FieldNode& node);   // string_editor.cc
  Outcome EditPicture(ScreenRecord& r, FieldNode& node);  // picture_editor.cc
  Outcome RunMenu(ScreenRecord& r, FieldNode& node);      // menu_field.cc
  Outcome RunPause(ScreenRecord& r, FieldNode& node);     // pause_field.cc
  Outcome RunPoint(ScreenRecord& r, FieldNode& node);     // point_field.cc

  // Shared by the editors and the statements (field_statements.cc).
  // The variable of a field for repetition k (its value slot inside a
  // repeat group).
  VarRef FieldVar(ScreenRecord& r, FieldNode& node, int k);
  // Stores a value into the current repetition's slot and the variable.
  void Store(ScreenRecord& r, FieldNode& node, const Value& value);
  // The field's value formatted as it shows (window wide for text).
  std::string FieldText(ScreenRecord& r, FieldNode& node, int k);
  void WriteText(ScreenPoint at, const std::string& text, uint8_t attr);
  // Full blocks in the highlight colour with blink, a beep, for a refused
  // blank or zero value; the caller shows the field again.
  void Flash(ScreenPoint at, int width, uint8_t highlight);
  bool AreaBlank(ScreenPoint at, int height, int width) const;
  void DisplayField(ScreenRecord& r, FieldNode& node);
  void DisplayMenu(ScreenRecord& r, FieldNode& node);
  // The decoded text of a menu item.
  static std::string ItemText(const ScreenEntry& item);
  // The first item whose text equals the value over the value's length,
  // -1 when none does.
  static int MatchingItem(const ScreenRecord& r, const FieldNode& node, const std::string& value);
  // Field numbers first..last of a statement, cut to the screen's fields;
  // false when there is no screen.
  bool Range(Arg first, Arg last, int* from, int* to);
  int Absolute(int32_t operand) const;
  void Refuse() { speaker_.BEEP(); }
  Keycode ReadKey() { return keys_.Read(); }
  int TodayYear() { return engine_.clock().Now().year; }

  // The cursor as it was before a field moved it.
  struct CursorState {
    int row, col;
    bool visible;
    CursorShape shape;
  };
  CursorState SaveCursor() const;
  void RestoreCursor(const CursorState& c);
  void PlaceCursor(ScreenPoint at, int offset);

  ScreenEngine& engine_;
  Keyboard& keyboard_;
  Display& display_;
  Speaker& speaker_;
  KeyReader keys_;
  bool insert_ = false;
  bool modified_ = false;
  int32_t choice_ = 0;
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_FIELD_ENTRY_H_
