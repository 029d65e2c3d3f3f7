#ifndef BRAMBLE_SCREEN_PICTURE_EDIT_H_
#define BRAMBLE_SCREEN_PICTURE_EDIT_H_

// The editing of a numeric or date field in its formatted text, one
// position at a time, without the screen: the field editor (FieldEntry)
// shows text() and cursor() after every key and acts on the results.
//
// Positions: the cursor stands only on digit positions, or just past the
// last one. Groups start at the first digit position and at every digit
// position right after a literal (the day and the year of a date).
//
// Modes: insert enters digits from the right, as on a calculator, at the
// units digit (the last digit of a date): the integer part shifts left;
// once it is full, an amount goes on in its decimals in overwrite mode.
// Overwrite types digits from left to right from the first digit
// position. The first digit, blank or point typed in insert mode into a
// field not yet changed clears it to zeros first.
//
// After every key the text is tidied: in the digit positions left of the
// cursor a leading zero shows blank where the picture suppresses it (each
// part of a date has its own leading run); every other blank digit
// position shows 0; grouping separators among the leading blanks show
// blank.

#include <cstdint>
#include <string>

#include "platform/keycodes.h"
#include "screen/picture.h"

namespace bramble {

enum class EditResult : uint8_t {
  kContinue,  // the key was taken; keep editing
  kBeep,      // the key was refused; nothing changed
  kForward,   // complete the field (Enter, Down, immediate completion)
  kBackward,  // leave to the previous field; the caller restores the text
  kRestart,   // Esc on a changed field: start again on the variable's value
};

class PictureEdit {
 public:
  // picture: numeric or date, not owned, must outlive the editor. text:
  // the variable formatted through the picture. insert: the mode to start
  // in (a number without integer digits is always edited in overwrite
  // mode). immediate: the field option that completes the field when
  // typing runs past its end.
  PictureEdit(const Picture& picture, std::string text, bool insert, bool immediate);

  EditResult Key(Keycode code);

  // Starts again on a new text: not modified, in the mode the editor
  // started in, the cursor at that mode's start position.
  void Reset(std::string text);

  const std::string& text() const { return text_; }
  // Index of the cursor's position; last digit position + 1 when past it.
  int cursor() const { return cursor_; }
  bool insert() const { return insert_; }
  bool modified() const { return modified_; }
  // The sign asked for with '-' (-1) or '+' (+1); 0 when none.
  int sign() const { return sign_; }

 private:
  bool IsDigitPos(int i) const { return i >= 0 && i < p_.width && p_.cells[i].is_digit(); }
  int Next(int i) const;  // the next digit position, or past the last
  int Prev(int i) const;  // the previous digit position, -1 when none
  int Start() const { return insert_ ? last_int_ : first_; }
  bool IntegerFull() const;
  bool Past() const { return cursor_ > last_; }
  int GroupStartAt(int i) const;  // the start of the group that holds i
  int GroupEnd(int start) const;   // its last digit position
  void ClearDigits();
  void Tidy();

  EditResult Digit(char d);
  EditResult Point();
  EditResult Literal(uint8_t c);
  EditResult Right();
  EditResult Backspace();
  EditResult Tab(bool forward);

  const Picture& p_;
  std::string text_;
  bool insert_;
  bool initial_insert_ = false;
  bool immediate_;
  bool modified_ = false;
  int sign_ = 0;
  int cursor_ = 0;
  int first_ = 0;          // first digit position
  int last_ = 0;           // last digit position
  int last_int_ = -1;      // last integer digit position, -1 when none
  int first_decimal_ = -1; // -1 when the picture has no decimals
  int point_ = -1;         // decimal point position, -1 when none
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_PICTURE_EDIT_H_
