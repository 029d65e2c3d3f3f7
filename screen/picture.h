#ifndef BRAMBLE_SCREEN_PICTURE_H_
#define BRAMBLE_SCREEN_PICTURE_H_

// Pictures: how a value looks on the screen or in a report. A picture
// record is a 25-byte header followed, for numeric and date pictures, by
// one 2-byte position cell per display position:
//
//   offset width meaning
//   0      1     kind 0x13
//   1      1     display width w (number of positions)
//   2      1     class in bits 0-2 (PictureClass); 0x08 blank when zero;
//                0x10 set on every numeric and date picture
//   3      1     numeric: index (from 0) of the last integer digit position
//   4      1     numeric: number of sign positions (1 for a signed picture);
//                also the index of the first digit position
//   5      1     index of the last digit position
//   6      1     number of digit positions
//   7      1     numeric: number of integer digit positions; date: format
//   8      1     numeric: number of decimals; date: separator character
//   9      1     numeric: index of the decimal point (0 = none)
//   10     1     numeric: decimal point character
//   11     1     numeric: sign character ('-'), 0 = unsigned
//   12     1     numeric: index of a fixed sign position
//   13     1     numeric: trailing sign character
//   14     1     numeric: index of the trailing sign position
//   15     1     numeric: fill character for leading positions (' ', '*')
//   16-22  7     numeric: currency text (not used by this program)
//   23     1     numeric flags (kNumFill ... below)
//   24     1     numeric: 0x01 sign and currency at the far left
//   25     2 x w position cells: character byte, code byte
//
// Position cell code: low nibble the kind, high bits options.
//   1 grouping separator; option 0x20: blank in the run of leading blanks
//   2 literal (date separators, blanks reserved for month names)
//   6 decimal point
//   7 digit; option 0x20: a leading zero shows blank; option 0x10: the
//     last integer position, which always shows a digit
//   8 sign position
//
// Dates are LONG day numbers (data/date_time.h). Date formats (byte 7),
// digits laid into the digit positions from the right:
//   1 mm dd yy      2 mm dd yyyy    3 MMM in positions 1-3, dd yyyy
//   4 full month name, day, year, left-justified
//   5 dd mm yy      6 dd mm yyyy    7 dd, MMM in positions 4-6, yy
//   8 dd, MMM in positions 4-6, yyyy
//   9, 11 yy mm dd  10, 12 yyyy mm dd
//
// Pictures are written as text and compiled (screen/picture_compiler.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/value.h"

namespace bramble {

inline constexpr uint8_t kPictureKind = 0x13;
inline constexpr int kMaxPictureWidth = 255;

enum class PictureClass : uint8_t {
  kNumeric = 0,
  kScientific = 1,
  kDate = 2,
  kTime = 3,
  kPattern = 4,
  kString = 5,
};

// Class byte bits.
inline constexpr uint8_t kPicBlankWhenZero = 0x08;
inline constexpr uint8_t kPicStandard = 0x10;

// Position cell kinds and options.
inline constexpr uint8_t kCellSeparator = 1;
inline constexpr uint8_t kCellLiteral = 2;
inline constexpr uint8_t kCellPoint = 6;
inline constexpr uint8_t kCellDigit = 7;
inline constexpr uint8_t kCellSign = 8;
inline constexpr uint8_t kCellUnits = 0x10;
inline constexpr uint8_t kCellSuppress = 0x20;

// Numeric flags (byte 23) and byte 24.
inline constexpr uint8_t kNumFill = 0x80;
inline constexpr uint8_t kNumTrailingSign = 0x40;
inline constexpr uint8_t kNumShowsSign = 0x20;
inline constexpr uint8_t kNumCurrency = 0x10;
inline constexpr uint8_t kNumFloatingSign = 0x08;
inline constexpr uint8_t kNumSignFarLeft = 0x01;

struct PositionCell {
  uint8_t ch = ' ';
  uint8_t code = 0;
  constexpr uint8_t kind() const { return code & 0x0F; }
  constexpr bool is_digit() const { return kind() == kCellDigit; }
};

struct Picture {
  uint8_t kind = kPictureKind;      // 0
  uint8_t width = 0;                // 1
  uint8_t class_byte = 0;           // 2
  uint8_t last_integer_pos = 0;     // 3
  uint8_t sign_positions = 0;       // 4
  uint8_t last_digit_pos = 0;       // 5
  uint8_t digit_positions = 0;      // 6
  uint8_t integer_digits = 0;       // 7 (date: the format number)
  uint8_t decimals = 0;             // 8 (date: the separator)
  uint8_t point_pos = 0;            // 9
  uint8_t point_char = '.';         // 10
  uint8_t sign_char = 0;            // 11
  uint8_t sign_pos = 0;             // 12
  uint8_t trailing_sign_char = 0;   // 13
  uint8_t trailing_sign_pos = 0;    // 14
  uint8_t fill_char = ' ';          // 15
  std::array<uint8_t, 7> currency{};  // 16-22
  uint8_t num_flags = 0;            // 23
  uint8_t num_flags2 = 0;           // 24
  std::array<PositionCell, kMaxPictureWidth> cells{};  // 25: width of them used

  constexpr PictureClass picture_class() const { return PictureClass(class_byte & 0x07); }
  constexpr bool is_string() const { return picture_class() == PictureClass::kString; }
  constexpr bool is_numeric() const { return picture_class() == PictureClass::kNumeric; }
  constexpr bool is_date() const { return picture_class() == PictureClass::kDate; }
  constexpr bool blank_when_zero() const { return (class_byte & kPicBlankWhenZero) != 0; }
  constexpr int date_format() const { return integer_digits; }
  constexpr uint8_t date_separator() const { return decimals; }

  // Position helpers for the field editors. Positions are 0-based; -1
  // means none.
  // The first digit position at or after i, the last at or before i.
  constexpr int NextDigit(int i) const {
    for (; i >= 0 && i < width; ++i) {
      if (cells[i].is_digit()) return i;
    }
    return -1;
  }
  constexpr int PrevDigit(int i) const {
    for (; i >= 0 && i < width; --i) {
      if (cells[i].is_digit()) return i;
    }
    return -1;
  }
  constexpr int FirstDigit() const { return NextDigit(0); }
  constexpr int LastDigit() const { return PrevDigit(width - 1); }
  // A digit position whose left neighbour is a literal (the day and the
  // year of a date).
  constexpr bool IsGroupStart(int i) const {
    return i > 0 && i < width && cells[i].is_digit() && cells[i - 1].kind() == kCellLiteral;
  }
};

// The value formatted through the picture: exactly `width` CP437 bytes.
std::string FormatPicture(const Value& value, const Picture& picture);

// FORMAT(value, picture): the formatted text as an intermediate STRING;
// the empty string for an omitted (nullptr) or empty picture.
Value FORMAT(const Value& value, const Picture* picture);

// Reads a screen text back into a value through the picture:
//  - numeric: its digits, a '-' (or the picture's sign characters) for a
//    negative value, the picture's point character; everything else is
//    passed over. Gives a DECIMAL value (0 for a text without digits).
//  - date: the digits of the digit positions by the picture's format (and
//    the month name for the formats that show one). A two-digit year is
//    taken as the year within 50 years of today_year (from today_year - 50
//    to today_year + 49), so a transaction typed as 01/05/26 in 2026 is not
//    stored in 1926. Four-digit years stay as typed. A blank text, an
//    invalid date, or one outside 1801-2099 gives day 0. Gives a LONG.
//  - string and the unused classes: the text itself.
Value ReadPicture(std::string_view text, const Picture& picture, int today_year);

// The two-digit year yy (0..99) as the year within 50 years of today_year.
int ExpandTwoDigitYear(int yy, int today_year);

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_PICTURE_H_
