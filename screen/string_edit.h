#ifndef BRAMBLE_SCREEN_STRING_EDIT_H_
#define BRAMBLE_SCREEN_STRING_EDIT_H_

// The editing of a text field without the screen: a text of fixed width
// seen through a window that may be narrower (it then scrolls
// sideways), a cursor from 0 to the width (the width itself is "the
// end", just past the last character), insert or overwrite mode and a
// modified mark. The field editor (FieldEntry) shows window_text() and
// the cursor after every key and acts on the results.

#include <cstdint>
#include <string>

#include "platform/keycodes.h"
#include "screen/picture_edit.h"

namespace bramble {

struct StringEditOptions {
  bool upper = false;      // letters typed or held are upper case
  bool immediate = false;  // running past the end completes the field
  bool numeric = false;    // the variable is a number: only 0-9 . - e E
};

class StringEdit {
 public:
  // text: the field's text, as wide as the picture; window: the visible
  // width (1 or more). With the upper-case option the text is upper-cased
  // first; that text is the one Esc and Up bring back.
  StringEdit(std::string text, int window, StringEditOptions options, bool insert);

  EditResult Key(Keycode code);

  const std::string& text() const { return text_; }
  const std::string& saved() const { return saved_; }
  // The part of the text in the window.
  std::string window_text() const { return text_.substr(scroll_, window_); }
  int cursor() const { return cursor_; }
  int scroll() const { return scroll_; }  // index of the window's first character
  bool insert() const { return insert_; }
  bool modified() const { return modified_; }
  // Brings the saved text back (Esc, Up).
  void Restore();

 private:
  int width() const { return static_cast<int>(text_.size()); }
  EditResult Type(uint8_t c);
  EditResult Right();
  EditResult Home();
  EditResult End();
  void Scroll();

  std::string text_;
  std::string saved_;
  int window_;
  StringEditOptions options_;
  bool insert_;
  bool modified_ = false;
  int cursor_ = 0;
  int scroll_ = 0;
};

// Letters a-z as A-Z; every other byte stays.
uint8_t UpperCase(uint8_t c);

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_STRING_EDIT_H_
