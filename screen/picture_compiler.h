#ifndef BRAMBLE_SCREEN_PICTURE_COMPILER_H_
#define BRAMBLE_SCREEN_PICTURE_COMPILER_H_

// Pictures written as text, compiled into picture records. The notation:
//
//   @s<w>                  string, w characters                  @s30
//   @n[flags]<w>[.<p>]     number in w positions (sign, point and
//                          separators included) with p decimals:
//                            -  signed: the leftmost position is the sign
//                               position; the sign floats left of the
//                               first digit
//                            ,  a grouping separator every three digits
//                            *  leading positions filled with '*'
//                            z  blank when zero
//                          the units position always shows a digit:
//                            @n-9.2   8 9999 0 . 00   (amounts)
//                            @n,7     999,990         (counters)
//                            @n4      9990            (check numbers)
//                            @n*8.2   0000 0 . 00, fill '*' (check amount)
//   @d<f>[z]               date in format f (1..12) with its usual mask:
//                            1 "99/00/00"      2 "99/00/0000"
//                            3 "    90,0000"   4 "MMMMMMMMM 90, 0000"
//                            5 "99/00/00"      6 "99/00/0000"
//                            7 "90 MMM 00"     8 "90 MMM 0000"
//                            9, 11 "00/00/00"  10, 12 "0000/00/00"
//   @m<mask>[;<options>]   a mask written out position by position:
//                            9  digit; a leading zero shows blank
//                            0  digit (as the units position: always shown)
//                            8  sign position
//                            .  decimal point (numbers)
//                            ,  grouping separator (numbers)
//                            M  a blank kept for a month name (dates)
//                            \x the character x as a literal
//                            any other character: a literal
//                          options: d<f> a date of format f (else a
//                          number); - floating sign; t trailing sign in
//                          the last sign position; * fill; z blank when
//                          zero.                      @m99/00/00;d1
//
// CompilePicture() gives nullopt for a text outside this notation. Pic()
// compiles a picture written in the program's text while the program is
// built: a wrong text there stops the build.

#include <optional>
#include <string_view>

#include "screen/picture.h"

namespace bramble {
namespace picture_internal {

// Reads a decimal number at text[*i]; -1 when there is none or it is
// above 255.
constexpr int ReadNumber(std::string_view text, size_t* i) {
  int n = -1;
  while (*i < text.size() && text[*i] >= '0' && text[*i] <= '9') {
    n = (n < 0 ? 0 : n * 10) + (text[*i] - '0');
    if (n > 255) return -1;
    ++*i;
  }
  return n;
}

constexpr void SetCell(Picture* p, int i, uint8_t ch, uint8_t code) {
  p->cells[i].ch = ch;
  p->cells[i].code = code;
}

// Fills the header bytes that follow from the position cells.
constexpr void Summarise(Picture* p) {
  int digits = 0, last_digit = -1, point = -1, integer = 0, decimals = 0, units = -1;
  int signs = 0, first_sign = -1, last_sign = -1;
  for (int i = 0; i < p->width; ++i) {
    const PositionCell c = p->cells[i];
    if (c.is_digit()) {
      ++digits;
      last_digit = i;
      if (point < 0) {
        ++integer;
        units = i;
      } else {
        ++decimals;
      }
    } else if (c.kind() == kCellPoint && point < 0) {
      point = i;
    } else if (c.kind() == kCellSign) {
      ++signs;
      if (first_sign < 0) first_sign = i;
      last_sign = i;
    }
  }
  p->digit_positions = static_cast<uint8_t>(digits);
  p->last_digit_pos = static_cast<uint8_t>(last_digit < 0 ? 0 : last_digit);
  if (p->is_date()) {
    p->last_integer_pos = p->last_digit_pos;
    return;
  }
  p->integer_digits = static_cast<uint8_t>(integer);
  p->decimals = static_cast<uint8_t>(decimals);
  p->point_pos = static_cast<uint8_t>(point < 0 ? 0 : point);
  p->last_integer_pos = static_cast<uint8_t>(units < 0 ? 0 : units);
  if (units >= 0 && p->cells[units].ch == '0') p->cells[units].code |= kCellUnits;
  p->sign_positions = static_cast<uint8_t>(signs);
  p->sign_pos = static_cast<uint8_t>(first_sign < 0 ? 0 : first_sign);
  if ((p->num_flags & kNumTrailingSign) != 0) {
    p->trailing_sign_char = '-';
    p->trailing_sign_pos = static_cast<uint8_t>(last_sign < 0 ? 0 : last_sign);
  }
}

// Lays a mask into the position cells; false for an empty or long mask.
constexpr bool LayMask(Picture* p, std::string_view mask, bool date) {
  int w = 0;
  for (size_t i = 0; i < mask.size(); ++i, ++w) {
    if (w >= kMaxPictureWidth) return false;
    char c = mask[i];
    if (c == '\\') {
      if (++i >= mask.size()) return false;
      SetCell(p, w, static_cast<uint8_t>(mask[i]), kCellLiteral);
      continue;
    }
    switch (c) {
      case '9': SetCell(p, w, '9', kCellDigit | kCellSuppress); break;
      case '0': SetCell(p, w, '0', kCellDigit); break;
      case '8': SetCell(p, w, ' ', kCellSign); break;
      case 'M': SetCell(p, w, ' ', kCellLiteral); break;
      case '.': SetCell(p, w, '.', date ? kCellLiteral : kCellPoint); break;
      case ',': SetCell(p, w, ',', date ? kCellLiteral : kCellSeparator | kCellSuppress); break;
      default: SetCell(p, w, static_cast<uint8_t>(c), kCellLiteral); break;
    }
  }
  if (w == 0) return false;
  p->width = static_cast<uint8_t>(w);
  return true;
}

constexpr std::string_view DateMask(int format) {
  switch (format) {
    case 1: case 5: return "99/00/00";
    case 2: case 6: return "99/00/0000";
    case 3: return "MMMM90,0000";
    case 4: return "MMMMMMMMM 90, 0000";
    case 7: return "90 MMM 00";
    case 8: return "90 MMM 0000";
    case 9: case 11: return "00/00/00";
    case 10: case 12: return "0000/00/00";
    default: return "";
  }
}

constexpr std::optional<Picture> CompileDate(int format, std::string_view mask, bool blank_zero) {
  Picture p;
  p.class_byte = static_cast<uint8_t>(PictureClass::kDate) | kPicStandard;
  if (blank_zero) p.class_byte |= kPicBlankWhenZero;
  if (format < 1 || format > 12 || !LayMask(&p, mask, true)) return std::nullopt;
  p.integer_digits = static_cast<uint8_t>(format);
  p.decimals = '/';
  for (int i = 0; i < p.width; ++i) {
    const PositionCell c = p.cells[i];
    if (c.kind() == kCellLiteral && c.ch != ' ') {
      p.decimals = c.ch;
      break;
    }
  }
  Summarise(&p);
  return p;
}

// "@n" numbers: builds the mask from the right.
constexpr std::optional<Picture> CompileNumber(std::string_view spec) {
  bool signed_ = false, grouping = false, fill = false, blank_zero = false;
  size_t i = 0;
  for (; i < spec.size(); ++i) {
    const char c = spec[i];
    if (c == '-') signed_ = true;
    else if (c == ',') grouping = true;
    else if (c == '*') fill = true;
    else if (c == 'z') blank_zero = true;
    else break;
  }
  const int width = ReadNumber(spec, &i);
  int decimals = 0;
  if (i < spec.size() && spec[i] == '.') {
    ++i;
    decimals = ReadNumber(spec, &i);
  }
  if (i != spec.size() || width < 1 || decimals < 0) return std::nullopt;
  const int integer_room = width - (decimals > 0 ? decimals + 1 : 0) - (signed_ ? 1 : 0);
  if (integer_room < 0) return std::nullopt;

  char mask[kMaxPictureWidth + 1] = {};
  int at = width;
  for (int d = 0; d < decimals; ++d) mask[--at] = '0';
  if (decimals > 0) mask[--at] = '.';
  int left = integer_room;
  for (int d = 0; left > 0; ++d) {
    if (grouping && d > 0 && d % 3 == 0 && left > 1) {
      mask[--at] = ',';
      --left;
    }
    mask[--at] = (d == 0 || fill) ? '0' : '9';
    --left;
  }
  if (signed_) mask[--at] = '8';

  Picture p;
  p.class_byte = static_cast<uint8_t>(PictureClass::kNumeric) | kPicStandard;
  if (blank_zero) p.class_byte |= kPicBlankWhenZero;
  if (!LayMask(&p, std::string_view(mask, static_cast<size_t>(width)), false)) return std::nullopt;
  if (signed_) {
    p.sign_char = '-';
    p.num_flags |= kNumShowsSign | kNumFloatingSign;
  }
  if (fill) {
    p.fill_char = '*';
    p.num_flags |= kNumFill;
  }
  Summarise(&p);
  return p;
}

constexpr std::optional<Picture> CompileMask(std::string_view spec) {
  size_t semi = spec.size();
  for (size_t i = 0; i < spec.size(); ++i) {
    if (spec[i] == '\\') {
      ++i;
    } else if (spec[i] == ';') {
      semi = i;
      break;
    }
  }
  const std::string_view mask = spec.substr(0, semi);
  const std::string_view options = semi < spec.size() ? spec.substr(semi + 1) : std::string_view();
  int date_format = 0;
  bool floating = false, trailing = false, fill = false, blank_zero = false;
  for (size_t i = 0; i < options.size();) {
    const char c = options[i++];
    if (c == 'd') {
      date_format = ReadNumber(options, &i);
      if (date_format < 1) return std::nullopt;
    } else if (c == '-') {
      floating = true;
    } else if (c == 't') {
      trailing = true;
    } else if (c == '*') {
      fill = true;
    } else if (c == 'z') {
      blank_zero = true;
    } else {
      return std::nullopt;
    }
  }
  if (date_format > 0) return CompileDate(date_format, mask, blank_zero);
  Picture p;
  p.class_byte = static_cast<uint8_t>(PictureClass::kNumeric) | kPicStandard;
  if (blank_zero) p.class_byte |= kPicBlankWhenZero;
  if (!LayMask(&p, mask, false)) return std::nullopt;
  if (floating) {
    p.sign_char = '-';
    p.num_flags |= kNumShowsSign | kNumFloatingSign;
  }
  if (trailing) p.num_flags |= kNumTrailingSign;
  if (fill) {
    p.fill_char = '*';
    p.num_flags |= kNumFill;
  }
  Summarise(&p);
  return p;
}

// Called only when Pic() meets a wrong text; being no constant expression,
// it turns that into a build error.
inline void WrongPictureText() {}

}  // namespace picture_internal

// The picture a text describes (notation above); nullopt when the text is
// not a picture.
constexpr std::optional<Picture> CompilePicture(std::string_view text) {
  using namespace picture_internal;
  if (text.size() < 3 || text[0] != '@') return std::nullopt;
  const std::string_view rest = text.substr(2);
  switch (text[1]) {
    case 's': {
      size_t i = 0;
      const int w = ReadNumber(rest, &i);
      if (w < 1 || i != rest.size()) return std::nullopt;
      Picture p;
      p.class_byte = static_cast<uint8_t>(PictureClass::kString);
      p.width = static_cast<uint8_t>(w);
      return p;
    }
    case 'n': return CompileNumber(rest);
    case 'd': {
      size_t i = 0;
      const int f = ReadNumber(rest, &i);
      const bool z = i + 1 == rest.size() && rest[i] == 'z';
      if (i != rest.size() && !z) return std::nullopt;
      return CompileDate(f, DateMask(f), z);
    }
    case 'm': return CompileMask(rest);
    default: return std::nullopt;
  }
}

// A picture of the program's own text, compiled while the program is
// built: constexpr Picture kAmount = Pic("@n-9.2");
consteval Picture Pic(std::string_view text) {
  const std::optional<Picture> p = CompilePicture(text);
  if (!p) picture_internal::WrongPictureText();
  return p.value_or(Picture{});
}

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_PICTURE_COMPILER_H_
