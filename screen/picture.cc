/*
 * Turns values into fixed-width text through a picture and reads such text back into values.
 * FormatPicture and ReadPicture choose a numeric, date or string routine by the picture's class.
 * Numbers are split into decimal digits, rounded as text and laid into the digit cells from the
 * right, after which sign and fill go into what is left in front. Dates other than format 4 are
 * laid into the cells the same way and read back by cell position. Nothing is kept between calls;
 * the current year, needed for two-digit years, comes from the caller.
 */
#include "screen/picture.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "data/date_time.h"

namespace bramble {
namespace {

// Indexed by month - 1. FormatDate copies exactly three characters of an entry, and MonthFromName
// compares in capitals, so entries must stay three capital letters.
constexpr const char* kShortMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kLongMonths[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};

// The positions before formatting: digit positions blank, every other
// position its character.
std::string Template(const Picture& p) {
  std::string out(p.width, ' ');
  for (int i = 0; i < p.width; ++i) {
    if (!p.cells[i].is_digit()) out[i] = static_cast<char>(p.cells[i].ch);
  }
  return out;
}

// The decimal digits of a number's magnitude: integer part without leading
// zeros (empty below 1) and fraction as written (shortest exact form).
struct Digits {
  std::string integer;
  std::string fraction;
  bool negative = false;
  // False for infinity and NaN; both digit strings are then empty and FormatNumeric shows stars.
  bool finite = true;
};

Digits DigitsOf(const Value& v) {
  Digits d;
  if (v.is_integer()) {
    const int64_t n = v.int_value();
    d.negative = n < 0;
    d.integer = std::to_string(n < 0 ? -n : n);
  } else {
    const double x = ToReal(v);
    if (!std::isfinite(x)) {
      d.finite = false;
      return d;
    }
    d.negative = std::signbit(x);
    // Fixed notation writes out every place: over 300 digits for the largest doubles, and over 300
    // places after the point for the smallest.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed);
    const std::string s(buf, r.ptr);
    const size_t dot = s.find('.');
    d.integer = s.substr(0, dot);
    if (dot != std::string::npos) d.fraction = s.substr(dot + 1);
  }
  // A lone "0" becomes empty too, which is how FormatNumeric recognises a magnitude below 1.
  const size_t nz = d.integer.find_first_not_of('0');
  d.integer = nz == std::string::npos ? "" : d.integer.substr(nz);
  return d;
}

// Rounds to `decimals` places, half up on the magnitude.
void Round(Digits* d, int decimals) {
  std::string& f = d->fraction;
  // The first dropped digit alone decides. The sign is held apart, so -2.345 at two decimals
  // becomes -2.35.
  const bool up = static_cast<int>(f.size()) > decimals && f[decimals] >= '5';
  // Also pads a short fraction, so the fraction has exactly `decimals` digits from here on.
  f.resize(decimals, '0');
  if (!up) return;
  // Joined so that a carry can pass from the fraction into the integer part: 9.995 at two decimals
  // gives "999", then "000", then "1000", split again into "10" and "00".
  std::string all = d->integer + f;
  int i = static_cast<int>(all.size()) - 1;
  for (; i >= 0; --i) {
    if (all[i] == '9') {
      all[i] = '0';
    } else {
      ++all[i];
      break;
    }
  }
  // Every digit was a 9, or there were none: 0.5 at no decimals arrives here with an empty string
  // and becomes "1".
  if (i < 0) all.insert(all.begin(), '1');
  d->integer = all.substr(0, all.size() - decimals);
  d->fraction = all.substr(all.size() - decimals);
}

bool AllZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

std::string FormatNumeric(const Value& v, const Picture& p) {
  const std::string stars(p.width, '*');
  Digits d = DigitsOf(v);
  if (!d.finite) return stars;
  Round(&d, p.decimals);
  // Tested after rounding, so -0.001 at two decimals counts as zero: it loses its sign and is
  // blanked if the picture asks for that.
  if (d.integer.empty() && AllZero(d.fraction)) {
    d.negative = false;
    if (p.blank_when_zero()) return std::string(p.width, ' ');
  }
  // Too many integer digits give stars over the whole width, never a shortened number.
  if (static_cast<int>(d.integer.size()) > p.integer_digits) return stars;

  std::string out = Template(p);
  const std::string digits = d.integer + d.fraction;
  int first = -1;  // leftmost position holding a digit
  int k = static_cast<int>(digits.size()) - 1;
  // Only digit cells take a digit; separators and the point keep their template character. With
  // @n,7 the value 1234 becomes "  1,234" and `first` ends at 2.
  for (int i = p.width - 1; i >= 0 && k >= 0; --i) {
    if (!p.cells[i].is_digit()) continue;
    out[i] = digits[k--];
    first = i;
  }
  // Below 1 there is no integer digit to lay, so the units cell gets a zero: 0.5 in @n-9.2 shows
  // as "0.50". `first` moves left with it, which keeps the point out of the leading part.
  if (d.integer.empty()) {
    for (int i = 0; i < p.width; ++i) {
      if (p.cells[i].is_digit() && (p.cells[i].code & kCellUnits)) {
        out[i] = '0';
        if (first < 0 || i < first) first = i;
        break;
      }
    }
  }
  const int lead_end = first < 0 ? p.width : first;  // positions left of the digits
  for (int i = 0; i < lead_end; ++i) {
    // A separator with no digit to its left would stand alone, so 12 in @n,7 shows no comma.
    if (p.cells[i].kind() == kCellSeparator && (p.cells[i].code & kCellSuppress)) out[i] = ' ';
    if (p.cells[i].kind() == kCellSign) out[i] = ' ';
  }

  const bool shows_sign = (p.num_flags & kNumShowsSign) != 0;
  const char sign = static_cast<char>(p.sign_char);
  if ((p.num_flags2 & kNumSignFarLeft) != 0) {
    for (int i = 0; i < lead_end; ++i) out[i] = ' ';
    if (shows_sign && p.sign_pos < p.width) out[p.sign_pos] = d.negative ? sign : ' ';
  } else if ((p.num_flags & kNumFloatingSign) != 0) {
    // The sign goes directly left of the first digit, even onto a blanked separator: -123 in @n-,8
    // gives "    -123", with the sign where the comma would be.
    int left = lead_end;
    if (d.negative && shows_sign) {
      if (lead_end == 0) return stars;  // no room for the sign
      left = lead_end - 1;
      out[left] = sign;
    }
    for (int i = 0; i < left; ++i) out[i] = ' ';
  } else if (shows_sign && p.sign_pos < p.width) {
    out[p.sign_pos] = d.negative ? sign : ' ';
  }
  if ((p.num_flags & kNumTrailingSign) != 0 && p.trailing_sign_pos < p.width) {
    out[p.trailing_sign_pos] = d.negative ? static_cast<char>(p.trailing_sign_char) : ' ';
  }
  // Must follow the sign step, whose floating branch writes blanks over the leading positions.
  // With @n*8.2 the value 12.5 becomes "***12.50".
  if ((p.num_flags & kNumFill) != 0) {
    for (int i = 0; i < lead_end; ++i) {
      const uint8_t kind = p.cells[i].kind();
      if ((kind == kCellDigit && out[i] == ' ') || kind == kCellSeparator) {
        out[i] = static_cast<char>(p.fill_char);
      }
    }
  }
  return out;
}

// Keeps just the last two decimal digits, so a full year can be passed: 1991 gives "91". Expects n
// not below 0.
std::string TwoDigits(int n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); }
std::string FourDigits(int n) { return TwoDigits(n / 100) + TwoDigits(n % 100); }

std::string FormatDate(const Value& v, const Picture& p) {
  const int32_t n = ToLong(v);
  if (n == 0 && p.blank_when_zero()) return std::string(p.width, ' ');
  std::string out = Template(p);
  int year, month, day;
  // A day number that cannot be split shows the bare template, "  /  /  " for @d1.
  if (!SplitDayNumber(n, &year, &month, &day)) return out;

  const int format = p.date_format();
  // Composed as running text because the name and day vary in length; the cells are not consulted,
  // and the result is padded or cut to the width.
  if (format == 4) {
    std::string text = std::string(kLongMonths[month - 1]) + " " + std::to_string(day) + ", " +
                       std::to_string(year);
    text.resize(p.width, ' ');
    return text;
  }
  std::string digits;
  const char* name = nullptr;
  int name_at = 0;
  // Each case lists the parts in the order the picture shows them, zeros included, since the
  // digits are laid without regard to the groups. A month name takes no digit cells.
  switch (format) {
    case 1: digits = TwoDigits(month) + TwoDigits(day) + TwoDigits(year); break;
    case 2: digits = TwoDigits(month) + TwoDigits(day) + FourDigits(year); break;
    case 3: digits = TwoDigits(day) + FourDigits(year); name = kShortMonths[month - 1]; break;
    case 5: digits = TwoDigits(day) + TwoDigits(month) + TwoDigits(year); break;
    case 6: digits = TwoDigits(day) + TwoDigits(month) + FourDigits(year); break;
    case 7: digits = TwoDigits(day) + TwoDigits(year); name = kShortMonths[month - 1]; name_at = 3; break;
    case 8: digits = TwoDigits(day) + FourDigits(year); name = kShortMonths[month - 1]; name_at = 3; break;
    case 9: case 11: digits = TwoDigits(year) + TwoDigits(month) + TwoDigits(day); break;
    case 10: case 12: digits = FourDigits(year) + TwoDigits(month) + TwoDigits(day); break;
    default: return out;
  }
  int k = static_cast<int>(digits.size()) - 1;
  for (int i = p.width - 1; i >= 0 && k >= 0; --i) {
    if (p.cells[i].is_digit()) out[i] = digits[k--];
  }
  // Each run between literals suppresses its own leading zeros.
  bool leading = true;
  // January 5, 1991 in @d1 is first laid as "01/05/91". The month's first cell has the suppress
  // option and goes blank, while the day's cells lack it: " 1/05/91".
  for (int i = 0; i < p.width; ++i) {
    const PositionCell& c = p.cells[i];
    if (!c.is_digit()) {
      leading = true;
      continue;
    }
    if (leading && out[i] == '0' && (c.code & kCellSuppress)) {
      out[i] = ' ';
    } else if (out[i] != ' ') {
      leading = false;
    }
  }
  // The name overwrites the literal cells reserved for it, so it has to come after the template
  // and digits are in place.
  if (name != nullptr) {
    for (int i = 0; i < 3 && name_at + i < p.width; ++i) out[name_at + i] = name[i];
  }
  return out;
}

std::string FormatString(const Value& v, const Picture& p) {
  std::string text = v.is_text() ? v.text() : ToText(v);
  text.resize(p.width, ' ');
  return text;
}

// Goes by characters, not cells, so the text need not line up with the picture. A minus counts
// wherever it stands: "1,234.50-" gives -1234.5.
Value ReadNumeric(std::string_view text, const Picture& p) {
  std::string number;
  bool negative = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      number += c;
    } else if (p.decimals > 0 && !point && static_cast<uint8_t>(c) == p.point_char) {
      number += '.';
      point = true;
    } else if (c == '-' || (p.sign_char != 0 && static_cast<uint8_t>(c) == p.sign_char) ||
               (p.trailing_sign_char != 0 && static_cast<uint8_t>(c) == p.trailing_sign_char)) {
      negative = true;
    }
  }
  if (number.empty() || number == ".") return Value::Decimal(0.0);
  double x = std::strtod(number.c_str(), nullptr);
  if (negative) x = -x;
  // Turns a negative zero, as from "-0.00", into plain zero.
  return Value::Decimal(x == 0.0 ? 0.0 : x);
}

// Returns 1 to 12, or 0 for no match. Leading blanks are skipped and the word ends at the first
// non-letter. Any prefix of a full name with three letters or more matches, in either case, so
// "Sept" gives 9; three letters are enough to tell all twelve apart.
int MonthFromName(std::string_view text) {
  std::string word;
  for (char c : text) {
    if (c == ' ' && word.empty()) continue;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) break;
    word += static_cast<char>(c >= 'a' ? c - 32 : c);
  }
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    std::string full = kLongMonths[m];
    for (char& c : full) c = static_cast<char>(c >= 'a' ? c - 32 : c);
    if (full.compare(0, word.size(), word) == 0 || (word.size() == 3 && word == kShortMonths[m])) {
      return m + 1;
    }
  }
  return 0;
}

int Number(const std::string& s) { return s.empty() ? 0 : std::atoi(s.c_str()); }

Value ReadDate(std::string_view text, const Picture& p, int today_year) {
  const int format = p.date_format();
  int year = 0, month = 0, day = 0;
  bool two_digit_year = false;
  if (format == 4) {
    // "January 5, 1991": the name, then the day and the year.
    month = MonthFromName(text);
    std::string groups[2];
    int group = 0;
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        if (group < 2) groups[group] += c;
      } else if (group < 2 && !groups[group].empty()) {
        // A group ends only once it holds digits, so the name and the blanks before the day do not
        // use one up.
        ++group;
      }
    }
    day = Number(groups[0]);
    year = Number(groups[1]);
  } else {
    std::string digits;
    bool any = false;
    for (int i = 0; i < p.width && i < static_cast<int>(text.size()); ++i) {
      if (!p.cells[i].is_digit()) continue;
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        digits += c;
        any = true;
      } else {
        // A blank digit cell counts as zero to keep the later digits in place: " 1/ 5/91" reads as
        // "010591". `any` tells an entirely blank date from typed zeros.
        digits += '0';
      }
    }
    // Text shorter than the picture is completed with zeros, so that splitting from the right
    // still finds each part.
    for (int i = static_cast<int>(text.size()); i < p.width; ++i) {
      if (p.cells[i].is_digit()) digits += '0';
    }
    if (!any) return Value::Long(0);
    // Splits the digits from the right: the last n of what is left.
    auto take = [&digits](int n) {
      const int size = static_cast<int>(digits.size());
      const int at = n < 0 || n > size ? 0 : size - n;
      const std::string part = digits.substr(at);
      digits.resize(at);
      return Number(part);
    };
    // The bounds test is needed because substr throws when the start lies beyond the end; month 0
    // stands for no name.
    auto name_month = [&](int at) { return at < static_cast<int>(text.size()) ? MonthFromName(text.substr(at, 3)) : 0; };
    switch (format) {
      case 1: year = take(2); day = take(2); month = take(-1); two_digit_year = true; break;
      case 2: year = take(4); day = take(2); month = take(-1); break;
      case 3: year = take(4); day = take(-1); month = name_month(0); break;
      case 5: year = take(2); month = take(2); day = take(-1); two_digit_year = true; break;
      case 6: year = take(4); month = take(2); day = take(-1); break;
      case 7: year = take(2); day = take(-1); month = name_month(3); two_digit_year = true; break;
      case 8: year = take(4); day = take(-1); month = name_month(3); break;
      case 9: case 11: day = take(2); month = take(2); year = take(-1); two_digit_year = true; break;
      case 10: case 12: day = take(2); month = take(2); year = take(-1); break;
      default: return Value::Long(0);
    }
  }
  if (two_digit_year) year = ExpandTwoDigitYear(year % 100, today_year);
  if (year < 1801 || year > 2099) return Value::Long(0);
  const int32_t n = DayNumber(year, month, day);
  return Value::Long(n < kFirstDay || n > kLastDay ? 0 : n);
}

}  // namespace

// The result lies from today_year - 50 to today_year + 49. For 2026 the window starts at 1976, so
// 80 gives 1980 and 75 gives 2075. The added 100 is needed because % keeps the sign of a negative
// left side.
int ExpandTwoDigitYear(int yy, int today_year) {
  const int low = today_year - 50;
  return low + ((yy - low) % 100 + 100) % 100;
}

std::string FormatPicture(const Value& value, const Picture& picture) {
  switch (picture.picture_class()) {
    case PictureClass::kNumeric: return FormatNumeric(value, picture);
    case PictureClass::kDate: return FormatDate(value, picture);
    default: return FormatString(value, picture);
  }
}

Value FORMAT(const Value& value, const Picture* picture) {
  if (picture == nullptr || picture->width == 0) return Value::Text("");
  return Value::Text(FormatPicture(value, *picture));
}

// Text for the classes without a case of their own comes back as it is, padding blanks included.
Value ReadPicture(std::string_view text, const Picture& picture, int today_year) {
  switch (picture.picture_class()) {
    case PictureClass::kNumeric: return ReadNumeric(text, picture);
    case PictureClass::kDate: return ReadDate(text, picture, today_year);
    default: return Value::VarText(text);
  }
}

}  // namespace bramble
