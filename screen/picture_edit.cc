/*
 * Applies one key at a time to a formatted text, a cursor and a mode flag, and answers whether
 * editing goes on, beeps or leaves the field. The constructor reduces the picture to a few fixed
 * positions that bound the later moves. Key picks a handler, the handler writes plain digits and
 * moves the cursor, and Tidy then settles which zeros show blank. Reset relies on those positions
 * and on the initial mode being set first.
 */
#include "screen/picture_edit.h"

#include <vector>

namespace bramble {

PictureEdit::PictureEdit(const Picture& picture, std::string text, bool insert, bool immediate)
    : p_(picture), insert_(insert), immediate_(immediate) {
  first_ = p_.NextDigit(p_.sign_positions);
  if (first_ < 0) first_ = p_.FirstDigit();
  last_ = p_.LastDigit();
  if (first_ < 0 || last_ < 0) {  // no digit positions: every key but the ends beeps
    first_ = 0;
    last_ = -1;
  } else if (p_.is_date()) {
    last_int_ = last_;
  } else if (p_.integer_digits > 0) {
    last_int_ = IsDigitPos(p_.last_integer_pos) ? p_.last_integer_pos : p_.PrevDigit(p_.last_integer_pos);
    if (last_int_ < first_) last_int_ = -1;
  }
  if (!p_.is_date() && p_.decimals > 0 && last_ >= 0) {
    first_decimal_ = last_int_ < 0 ? first_ : p_.NextDigit(last_int_ + 1);
    point_ = p_.point_pos > 0 ? p_.point_pos : first_decimal_ - 1;
  }
  // In insert mode Start() returns last_int_, so with -1 there the cursor would index before the
  // text.
  if (last_int_ < 0) insert_ = false;
  initial_insert_ = insert_;
  Reset(std::move(text));
}

void PictureEdit::Reset(std::string text) {
  text_ = std::move(text);
  text_.resize(p_.width, ' ');
  modified_ = false;
  sign_ = 0;
  insert_ = initial_insert_;
  // Start() reads insert_ and Tidy() reads cursor_, so the three steps keep this order.
  cursor_ = Start();
  Tidy();
}

int PictureEdit::Next(int i) const {
  const int n = p_.NextDigit(i + 1);
  return n < 0 || n > last_ ? last_ + 1 : n;
}

int PictureEdit::Prev(int i) const { return i <= 0 ? -1 : p_.PrevDigit(i - 1); }

// Full means a digit 1 to 9 in the first position; a zero or blank there still leaves room for a
// shift left.
bool PictureEdit::IntegerFull() const {
  return last_ >= 0 && text_[first_] >= '1' && text_[first_] <= '9';
}

int PictureEdit::GroupStartAt(int i) const {
  for (int s = i; s > first_; --s) {
    if (p_.IsGroupStart(s)) return s;
  }
  return first_;
}

int PictureEdit::GroupEnd(int start) const {
  int end = start;
  for (int i = start + 1; i <= last_ && p_.cells[i].kind() != kCellLiteral; ++i) {
    if (IsDigitPos(i)) end = i;
  }
  return end;
}

void PictureEdit::ClearDigits() {
  for (int i = 0; i < p_.width; ++i) {
    if (p_.cells[i].is_digit()) text_[i] = '0';
    if (p_.cells[i].kind() == kCellSign) text_[i] = ' ';
  }
}

// Walks left to right with `leading` true until a digit has to show. In suppressed positions left
// of the cursor, 0,012 becomes three blanks and 12. Separators are rewritten every time, as the
// digits before them may have changed.
void PictureEdit::Tidy() {
  bool leading = true;
  for (int i = 0; i < p_.width; ++i) {
    const PositionCell& c = p_.cells[i];
    if (c.kind() == kCellLiteral) {
      leading = true;
    } else if (c.is_digit()) {
      char& ch = text_[i];
      if (i < cursor_ && leading && (ch == '0' || ch == ' ') && (c.code & kCellSuppress)) {
        ch = ' ';
      } else {
        if (ch == ' ') ch = '0';
        leading = false;
      }
    } else if (c.kind() == kCellSeparator) {
      text_[i] = leading ? ' ' : static_cast<char>(c.ch);
    }
  }
}

// Moves the digits at positions [from, to) right, so that the last of them
// stands at `end`; the positions left of them in [from, end] become '0'.
// Returns false when there was nothing to move.
static bool MoveRight(const Picture& p, std::string* text, int from, int to, int end) {
  std::string digits;
  std::vector<int> slots;
  for (int i = from; i <= end; ++i) {
    if (!p.cells[i].is_digit()) continue;
    slots.push_back(i);
    if (i < to) digits += (*text)[i] == ' ' ? '0' : (*text)[i];
  }
  if (digits.empty()) return false;
  for (int i : slots) (*text)[i] = '0';
  // Fills from the right: 12 typed in four positions gives two digits and four slots, so the text
  // becomes 0012.
  int k = static_cast<int>(digits.size()) - 1;
  for (int s = static_cast<int>(slots.size()) - 1; s >= 0 && k >= 0; --s) (*text)[slots[s]] = digits[k--];
  return true;
}

// Digit() finishes through here in overwrite mode, so an immediate field completes on typing its
// last digit as well as on the Right key there. Otherwise the cursor steps past the last digit.
EditResult PictureEdit::Right() {
  if (immediate_ && ((!insert_ && cursor_ == last_) || (insert_ && first_decimal_ < 0 && IntegerFull()))) {
    return EditResult::kForward;
  }
  if (Past()) return EditResult::kBeep;
  cursor_ = Next(cursor_);
  insert_ = false;
  return EditResult::kContinue;
}

EditResult PictureEdit::Digit(char d) {
  if (Past()) return EditResult::kBeep;
  if (!insert_) {
    text_[cursor_] = d;
    modified_ = true;
    return Right();
  }
  if (!modified_) {
    ClearDigits();
    modified_ = true;
  }
  if (IntegerFull()) {
    if (first_decimal_ < 0) return EditResult::kBeep;
    // Right() tests insert_, so overwrite mode must be set before the digit goes into the first
    // decimal.
    insert_ = false;
    cursor_ = first_decimal_;
    text_[cursor_] = d;
    return Right();
  }
  // Calculator entry: the digits up to the cursor move one place left.
  std::vector<int> run;
  for (int i = first_; i >= 0 && i <= cursor_; i = p_.NextDigit(i + 1)) run.push_back(i);
  // 0012 with 3 typed becomes 0123. The leftmost digit drops out, which loses no 1 to 9, since
  // IntegerFull() was handled above.
  for (size_t j = 0; j + 1 < run.size(); ++j) text_[run[j]] = text_[run[j + 1]];
  text_[cursor_] = d;
  if (first_decimal_ < 0 && immediate_ && IntegerFull()) return EditResult::kForward;
  return EditResult::kContinue;
}

EditResult PictureEdit::Point() {
  if (point_ >= 0 && cursor_ > point_) return EditResult::kBeep;
  if (insert_) {
    if (!modified_) {
      ClearDigits();
      modified_ = true;
    }
    if (first_decimal_ >= 0) {
      cursor_ = first_decimal_;
      insert_ = false;
    }
    return EditResult::kContinue;
  }
  if (first_decimal_ < 0) return EditResult::kContinue;
  // The digits left of the cursor become the whole integer part: 12 typed over 9999 gives 1299,
  // then 0012. With the cursor still on first_ nothing moves and the old integer stays.
  if (last_int_ >= 0 && MoveRight(p_, &text_, first_, cursor_, last_int_)) modified_ = true;
  cursor_ = first_decimal_;
  return EditResult::kContinue;
}

EditResult PictureEdit::Literal(uint8_t c) {
  if (!Past() && cursor_ > 0 && p_.cells[cursor_ - 1].kind() == kCellLiteral && p_.cells[cursor_ - 1].ch == c) {
    return EditResult::kContinue;  // typed right after that literal: ignored
  }
  int literal = -1;
  for (int i = cursor_ + 1; i < p_.width; ++i) {
    if (p_.cells[i].kind() == kCellLiteral && p_.cells[i].ch == c) {
      literal = i;
      break;
    }
  }
  if (Past() || literal < 0) return EditResult::kBeep;
  const int start = GroupStartAt(cursor_);
  // In 31/12/99, typing 1 gives 11/12/99 with the cursor on the second digit; a slash then turns
  // the 11 into 01 and puts the cursor on the 12.
  if (MoveRight(p_, &text_, start, cursor_, GroupEnd(start))) modified_ = true;
  cursor_ = Next(literal);
  return EditResult::kContinue;
}

// In insert mode the digits up to the cursor move one place right, so 0123 becomes 0012 and the
// cursor stays. Setting modified_ also keeps the next typed digit from clearing what is left.
EditResult PictureEdit::Backspace() {
  if (insert_ && !Past()) {
    modified_ = true;
    for (int i = cursor_; i > first_;) {
      const int left = Prev(i);
      text_[i] = text_[left];
      i = left;
    }
    text_[first_] = '0';
    return EditResult::kContinue;
  }
  if (cursor_ <= first_) return EditResult::kBeep;
  modified_ = true;
  cursor_ = Past() ? last_ : Prev(cursor_);
  text_[cursor_] = '0';
  return EditResult::kContinue;
}

EditResult PictureEdit::Tab(bool forward) {
  if (last_ < 0) return EditResult::kBeep;
  if (forward) {
    for (int i = cursor_ + 1; i <= last_; ++i) {
      if (p_.IsGroupStart(i)) {
        cursor_ = i;
        return EditResult::kContinue;
      }
    }
    return EditResult::kBeep;
  }
  // Going back lands on the group before the cursor's own: from the second digit of the 12 in
  // 31/12/99, start is 3, Prev(3) is 1 and the cursor goes to 0.
  const int start = GroupStartAt(Past() ? last_ : cursor_);
  if (start <= first_) return EditResult::kBeep;
  cursor_ = GroupStartAt(Prev(start));
  return EditResult::kContinue;
}

// The order of the tests matters: a number takes its point and signs before Literal() can see
// them, while in a date those characters reach Literal() as possible separators. A key that no
// branch takes keeps the initial kBeep.
EditResult PictureEdit::Key(Keycode code) {
  const bool numeric = !p_.is_date();
  EditResult r = EditResult::kBeep;
  if (code == ' ' || (code >= '0' && code <= '9')) {
    r = Digit(code == ' ' ? '0' : static_cast<char>(code));
  } else if (numeric && code < 0x100 && code == p_.point_char) {
    r = Point();
  } else if (numeric && (code == '-' || code == kKeypadMinus || code == '+' || code == kKeypadPlus)) {
    // The sign is only noted, not written into the text; the caller applies it to the value it
    // reads.
    sign_ = code == '-' || code == kKeypadMinus ? -1 : 1;
    modified_ = true;
    r = EditResult::kForward;
  } else if (!numeric && (code == kKeypadMinus || code == kKeypadPlus)) {
    r = EditResult::kForward;
  } else if (code > 0x20 && code < 0x100) {
    r = Literal(static_cast<uint8_t>(code));
  } else {
    switch (code) {
      case kBackspace: r = Backspace(); break;
      case kLeft:
        if (cursor_ <= first_ || last_ < 0) break;
        cursor_ = Past() ? last_ : Prev(cursor_);
        insert_ = false;
        r = EditResult::kContinue;
        break;
      case kRight: r = Right(); break;
      case kHome: cursor_ = Start(); r = EditResult::kContinue; break;
      case kEnd:
        if (last_ < 0) break;
        cursor_ = last_;
        insert_ = false;
        r = EditResult::kContinue;
        break;
      case kIns:
        if (last_int_ >= 0) insert_ = !insert_;
        cursor_ = Start();
        r = EditResult::kContinue;
        break;
      case kTab: r = Tab(true); break;
      case kShiftTab: r = Tab(false); break;
      case kCtrlHome:
        ClearDigits();
        modified_ = true;
        cursor_ = Start();
        r = EditResult::kContinue;
        break;
      case kCtrlEnd:
        for (int i = cursor_; i < p_.width; ++i) {
          if (p_.cells[i].is_digit()) text_[i] = '0';
        }
        modified_ = true;
        r = EditResult::kContinue;
        break;
      case kEnter:
      case kDown: r = EditResult::kForward; break;
      case kUp: r = EditResult::kBackward; break;
      case kEsc: r = modified_ ? EditResult::kRestart : EditResult::kBackward; break;
      default: break;
    }
  }
  // One pass after every key, because the blanking depends on where the cursor ended up.
  Tidy();
  return r;
}

}  // namespace bramble
