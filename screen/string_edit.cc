/*
 * Edits a fixed-width text in memory, one key code at a time, and tells the caller to go on, beep,
 * or leave the field forward or backward. Key hands each code to a helper or changes the text in
 * place, then calls Scroll to bring the window after the cursor. Insertions drop the last
 * character, which must be a blank, and removals add a blank at the end, so the width stays
 * constant. The constructor keeps a copy of the starting text for Restore.
 */
#include "screen/string_edit.h"

#include <algorithm>

namespace bramble {

uint8_t UpperCase(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

namespace {
uint8_t OtherCase(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
  return c;
}
}  // namespace

StringEdit::StringEdit(std::string text, int window, StringEditOptions options, bool insert)
    : text_(std::move(text)), window_(std::max(1, window)), options_(options), insert_(insert) {
  if (options_.upper) {
    for (char& c : text_) c = static_cast<char>(UpperCase(static_cast<uint8_t>(c)));
  }
  // A window wider than the text is narrowed to it, but stays at least 1 even for an empty text.
  window_ = std::min(window_, std::max(1, width()));
  saved_ = text_;
}

void StringEdit::Restore() {
  text_ = saved_;
  cursor_ = 0;
  modified_ = false;
  Scroll();
}

void StringEdit::Scroll() {
  if (cursor_ < scroll_) scroll_ = cursor_;
  if (cursor_ > scroll_ + window_ - 1) scroll_ = cursor_ - window_ + 1;
  // With width 10, window 5 and the cursor at the end (10), the line above gives 6 and this cuts
  // it to 5. The cursor then stands one cell past the window.
  scroll_ = std::clamp(scroll_, 0, std::max(0, width() - window_));
}

EditResult StringEdit::Right() {
  if (cursor_ >= width()) return EditResult::kBeep;
  ++cursor_;
  if (cursor_ == width() && options_.immediate) return EditResult::kForward;
  return EditResult::kContinue;
}

EditResult StringEdit::Type(uint8_t c) {
  if (options_.upper) c = UpperCase(c);
  if (options_.numeric && !((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E')) {
    return EditResult::kBeep;
  }
  if (cursor_ >= width()) return EditResult::kBeep;
  if (insert_) {
    // The cursor is below the width here, so the text has a last character to look at. It must be
    // blank because the insertion pushes it out.
    if (text_.back() != ' ') return EditResult::kBeep;  // the text is full
    text_.insert(text_.begin() + cursor_, static_cast<char>(c));
    text_.pop_back();
  } else {
    text_[cursor_] = static_cast<char>(c);
  }
  modified_ = true;
  return Right();
}

EditResult StringEdit::Home() {
  // The first press goes to the start of the window, the next to the start of the text: with
  // scroll 3, cursor 7 goes to 3, then 0.
  cursor_ = cursor_ == scroll_ ? 0 : scroll_;
  return EditResult::kContinue;
}

EditResult StringEdit::End() {
  const size_t last = text_.find_last_not_of(' ');
  const int after = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
  const int window_last = scroll_ + window_ - 1;
  // Text running past the window takes two presses: with 8 characters, window 5 and scroll 0, the
  // cursor goes to 4, then to 8.
  cursor_ = after > window_last && cursor_ != window_last ? window_last : after;
  return EditResult::kContinue;
}

EditResult StringEdit::Key(Keycode code) {
  // A case that breaks without setting a result refuses the key.
  EditResult r = EditResult::kBeep;
  if (code >= 0x20 && code <= 0xFF) {
    r = Type(static_cast<uint8_t>(code));
  } else {
    switch (code) {
      case kKeypadPlus: r = Type('+'); break;
      case kKeypadMinus: r = Type('-'); break;
      case kShiftSpace: r = Type(' '); break;
      case kRight: r = Right(); break;
      case kLeft:
        if (cursor_ == 0) break;
        --cursor_;
        r = EditResult::kContinue;
        break;
      case kHome: r = Home(); break;
      case kEnd: r = End(); break;
      case kTab: {
        if (cursor_ >= width()) break;
        // Tab stops are the multiples of 8: from 3 to 8, from 8 to 16.
        const int next = (cursor_ / 8 + 1) * 8;
        if (next >= width() && options_.immediate) {
          r = EditResult::kForward;
          break;
        }
        cursor_ = std::min(next, width());
        r = EditResult::kContinue;
        break;
      }
      case kShiftTab:
        if (cursor_ == 0) break;
        // Subtracting 1 first makes a cursor already on a stop move to the one before: 8 gives 0,
        // 9 gives 8.
        cursor_ = (cursor_ - 1) / 8 * 8;
        r = EditResult::kContinue;
        break;
      case kBackspace:
        // Set before the test, so Backspace at the start does nothing without a beep, unlike Left.
        r = EditResult::kContinue;
        if (cursor_ == 0) break;
        if (insert_) {
          text_.erase(text_.begin() + cursor_ - 1);
          text_.push_back(' ');
        } else {
          text_[cursor_ - 1] = ' ';
        }
        --cursor_;
        modified_ = true;
        break;
      case kDel:
        if (cursor_ >= width()) break;
        text_.erase(text_.begin() + cursor_);
        text_.push_back(' ');
        modified_ = true;
        r = EditResult::kContinue;
        break;
      case kKeypadStar:
        // Opens a blank at the cursor in either mode, again only if the last character is blank;
        // the cursor stays.
        if (cursor_ >= width() || text_.back() != ' ') break;
        text_.insert(text_.begin() + cursor_, ' ');
        text_.pop_back();
        modified_ = true;
        r = EditResult::kContinue;
        break;
      case kIns:
        insert_ = !insert_;
        r = EditResult::kContinue;
        break;
      case kCtrlHome:
        text_.assign(text_.size(), ' ');
        cursor_ = 0;
        modified_ = true;
        r = EditResult::kContinue;
        break;
      case kCtrlEnd:
        if (cursor_ < width()) text_.replace(cursor_, std::string::npos, text_.size() - cursor_, ' ');
        modified_ = true;
        r = EditResult::kContinue;
        break;
      case CtrlKey('\\'):
        if (options_.upper || cursor_ >= width()) break;
        text_[cursor_] = static_cast<char>(OtherCase(static_cast<uint8_t>(text_[cursor_])));
        // The cursor moves on directly, not through Right, so changing the last letter's case
        // doesn't complete an immediate field.
        ++cursor_;
        modified_ = true;
        r = EditResult::kContinue;
        break;
      case kEnter:
      case kDown: r = EditResult::kForward; break;
      case kUp:
        Restore();
        r = EditResult::kBackward;
        break;
      case kEsc:
        // Restore clears the modified mark, so a first Esc undoes the changes and a second one
        // leaves the field.
        if (modified_) {
          Restore();
          r = EditResult::kContinue;
        } else {
          r = EditResult::kBackward;
        }
        break;
      default: break;
    }
  }
  Scroll();
  return r;
}

}  // namespace bramble
