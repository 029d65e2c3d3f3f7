/*
 * Compiles picture strings into position masks and checks what follows from them: the mask and
 * header values, the text a value takes when formatted, and the value read back from such text.
 * The same constant pictures serve both directions, so formatting and reading must agree on one
 * layout. A number too large for its picture gives stars, and text that is no valid date gives day
 * 0. Dates travel as day numbers, and the current year is passed to the reader as an argument, so
 * no result depends on a clock.
 */
#include "screen/picture.h"

#include <gtest/gtest.h>

#include "data/date_time.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

// The pictures of the program, compiled while the test is built.
constexpr Picture kDate = Pic("@d1");
constexpr Picture kCheckDate = Pic("@d3");
// The width counts the sign and the point: nine positions are one sign, five integer digits, the
// point and two decimals.
constexpr Picture kAmount = Pic("@n-9.2");
// The star takes the place of leading blanks, so these digit cells carry no suppress flag and the
// mask begins with 0, not 9.
constexpr Picture kCheckAmount = Pic("@n*8.2");
// Seven positions include the comma, which leaves six digits: 999,999 is the largest value that
// fits.
constexpr Picture kCounter = Pic("@n,7");
constexpr Picture kCount = Pic("@n,6");
constexpr Picture kCheckNo = Pic("@n4");

// The mask of a picture in the notation of the picture table: 9 digit with
// leading blank, 0 digit, 8 sign, other characters as themselves.
std::string Mask(const Picture& p) {
  std::string m;
  for (int i = 0; i < p.width; ++i) {
    const PositionCell c = p.cells[i];
    // The suppress flag tells the two kinds of digit apart. Cells of a month name are neither
    // digit nor sign and come out as the character they hold, a blank in @d3.
    if (c.is_digit()) m += (c.code & kCellSuppress) ? '9' : '0';
    else if (c.kind() == kCellSign) m += '8';
    else m += static_cast<char>(c.ch);
  }
  return m;
}

TEST(PictureCompilerTest, TheProgramsPicturesHaveTheTablesMasks) {
  struct Case {
    const Picture& p;
    const char* mask;
    PictureClass cls;
  } cases[] = {
      {kDate, "99/00/00", PictureClass::kDate},
      {kCheckDate, "    90,0000", PictureClass::kDate},
      {kAmount, "899990.00", PictureClass::kNumeric},
      {kCheckAmount, "00000.00", PictureClass::kNumeric},
      {kCounter, "999,990", PictureClass::kNumeric},
      {kCount, "99,990", PictureClass::kNumeric},
      {kCheckNo, "9990", PictureClass::kNumeric},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mask(c.p), c.mask);
    EXPECT_EQ(c.p.picture_class(), c.cls) << c.mask;
    // Masking with the bit allows the class byte to carry other bits beside it.
    EXPECT_EQ(c.p.class_byte & kPicStandard, kPicStandard) << c.mask;
  }
  // Header bytes the editors read.
  EXPECT_EQ(kAmount.width, 9);
  // Positions count from 0. In 899990.00 the sign is at 0, the integer digits at 1 to 5, the point
  // at 6 and the decimals at 7 and 8; five and two digits make the seven digit positions.
  EXPECT_EQ(kAmount.sign_positions, 1);
  EXPECT_EQ(kAmount.last_integer_pos, 5);
  EXPECT_EQ(kAmount.last_digit_pos, 8);
  EXPECT_EQ(kAmount.digit_positions, 7);
  EXPECT_EQ(kAmount.integer_digits, 5);
  EXPECT_EQ(kAmount.decimals, 2);
  EXPECT_EQ(kAmount.point_pos, 6);
  EXPECT_EQ(kAmount.sign_char, '-');
  EXPECT_EQ(kAmount.num_flags, kNumShowsSign | kNumFloatingSign);
  // The units cell has no suppress flag, which is why a zero amount still shows as 0.00.
  EXPECT_EQ(kAmount.cells[5].code, kCellDigit | kCellUnits);
  EXPECT_EQ(kCheckAmount.num_flags, kNumFill);
  EXPECT_EQ(kCheckAmount.fill_char, '*');
  EXPECT_EQ(kDate.date_format(), 1);
  EXPECT_EQ(kDate.date_separator(), '/');
  // A date has no point, so its last integer position is its last digit, index 7 of 99/00/00.
  EXPECT_EQ(kDate.last_integer_pos, 7);
  EXPECT_EQ(kCheckDate.date_format(), 3);
  // The month name and the blank after it take indexes 0 to 3; the day group starts at 4, and 5 is
  // its second digit.
  EXPECT_TRUE(kCheckDate.IsGroupStart(4));
  EXPECT_FALSE(kCheckDate.IsGroupStart(5));
  // Index 2 is the slash, and a step from it must land on the digit at either side.
  EXPECT_EQ(kDate.NextDigit(2), 3);
  EXPECT_EQ(kDate.PrevDigit(2), 1);
}

TEST(PictureCompilerTest, NotationAndItsRefusals) {
  EXPECT_EQ(Mask(*CompilePicture("@m99/00/00;d1")), "99/00/00");
  // The backslash takes no position itself: seven characters of notation make a mask of six.
  EXPECT_EQ(Mask(*CompilePicture("@m8 9\\9.0;-")), "8 99.0");
  EXPECT_EQ(CompilePicture("@s30")->width, 30);
  EXPECT_TRUE(CompilePicture("@s30")->is_string());
  EXPECT_TRUE(CompilePicture("@d1z")->blank_when_zero());
  EXPECT_EQ(Mask(*CompilePicture("@n-,10.2")), "899,990.00");
  // Among the refusals are string lengths just outside the range (0 and 256), a date number above
  // 12, more decimals than the width can hold, and a character left over after a complete picture.
  for (const char* bad : {"", "@", "@s", "@s0", "@s256", "@x5", "@n", "@n3.5", "@n9.", "@d13",
                          "@d1q", "@m", "@m9;q", "@m9;d", "@n9.2-"}) {
    EXPECT_FALSE(CompilePicture(bad).has_value()) << bad;
  }
}

int32_t Day(int y, int m, int d) { return DayNumber(y, m, d); }

TEST(PictureFormatTest, ThePictureTable) {
  struct Case {
    const Picture& p;
    Value v;
    const char* text;
  } cases[] = {
      {kDate, Value::Long(Day(1991, 1, 5)), " 1/05/91"},
      {kDate, Value::Long(0), "  /  /  "},
      {kDate, Value::Long(Day(2012, 12, 31)), "12/31/12"},
      {kDate, Value::Long(Day(2000, 10, 1)), "10/01/00"},
      {kCheckDate, Value::Long(Day(1991, 1, 5)), "JAN  5,1991"},
      {kCheckDate, Value::Long(Day(1990, 12, 15)), "DEC 15,1990"},
      {kAmount, Value::Decimal(1234.5), "  1234.50"},
      {kAmount, Value::Decimal(-12.3), "   -12.30"},
      {kAmount, Value::Decimal(0), "     0.00"},
      {kAmount, Value::Long(123456), "*********"},
      {kAmount, Value::Decimal(-12345.67), "-12345.67"},
      {kAmount, Value::Decimal(-0.5), "    -0.50"},
      {kAmount, Value::Decimal(1.005), "     1.01"},
      {kAmount, Value::Decimal(99.999), "   100.00"},
      {kAmount, Value::Decimal(99999.995), "*********"},
      {kAmount, Value::Decimal(-0.004), "     0.00"},
      {kAmount, Value::Text("12.5"), "    12.50"},
      {kCheckAmount, Value::Decimal(12.34), "***12.34"},
      {kCheckAmount, Value::Decimal(1234.5), "*1234.50"},
      {kCounter, Value::Long(0), "      0"},
      {kCounter, Value::Long(12345), " 12,345"},
      {kCounter, Value::Long(999999), "999,999"},
      {kCount, Value::Long(999), "   999"},
      {kCheckNo, Value::Long(7), "   7"},
      {kCheckNo, Value::Long(12345), "****"},
      {kCheckNo, Value::Long(-7), "   7"},  // an unsigned picture shows the magnitude
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPicture(c.v, c.p), c.text)
        << Mask(c.p) << " value " << ToText(c.v);
  }
}

TEST(PictureFormatTest, BlankWhenZeroFloatingSignOverflowAndStrings) {
  // Blank-when-zero still returns the full width, so the old contents of a field are overwritten.
  EXPECT_EQ(FormatPicture(Value::Long(0), Pic("@nz-9.2")), "         ");
  EXPECT_EQ(FormatPicture(Value::Long(0), Pic("@d1z")), "        ");
  // No position left of the units digit for the sign: overflow.
  EXPECT_EQ(FormatPicture(Value::Decimal(-0.5), Pic("@m0.00;-")), "****");
  EXPECT_EQ(FormatPicture(Value::Long(-1234), Pic("@n-,7")), " -1,234");
  // With three digits the comma has no digit to its left, so the floating sign takes its position,
  // index 3.
  EXPECT_EQ(FormatPicture(Value::Long(-123), Pic("@n-,7")), "   -123");
  // A sign cell to the right of the digits stays where it is; for positive numbers it holds a
  // blank.
  EXPECT_EQ(FormatPicture(Value::Long(-5), Pic("@m9990 8;t")), "   5 -");
  EXPECT_EQ(FormatPicture(Value::Long(5), Pic("@m9990 8;t")), "   5  ");
  EXPECT_EQ(FormatPicture(Value::Text("Groceries"), Pic("@s5")), "Groce");
  EXPECT_EQ(FormatPicture(Value::Text("Rent"), Pic("@s6")), "Rent  ");
  EXPECT_EQ(FormatPicture(Value::Long(42), Pic("@s4")), "42  ");
  EXPECT_EQ(FormatPicture(Value::Long(-1), kDate), "  /  /  ") << "not a day number";
  EXPECT_EQ(FormatPicture(Value::Long(Day(1991, 9, 30)), Pic("@d4")), "September 30, 1991");
  EXPECT_EQ(FormatPicture(Value::Long(Day(1991, 1, 5)), Pic("@d7")), " 5 JAN 91");
  EXPECT_EQ(FormatPicture(Value::Long(Day(1991, 1, 5)), Pic("@d12")), "1991/01/05");
  EXPECT_EQ(FormatPicture(Value::Long(Day(1991, 1, 5)), Pic("@d6")), " 5/01/1991");
  EXPECT_EQ(FORMAT(Value::Long(7), &kCheckNo).text(), "   7");
  EXPECT_EQ(FORMAT(Value::Long(7), nullptr).text(), "");
}

TEST(PictureReadTest, NumbersAndDatesBackThroughThePicture) {
  // A year, not a day number. It fixes the window in which two-digit years are placed.
  constexpr int kToday = 2026;
  struct NumCase {
    const char* text;
    double value;
  } nums[] = {
      {"  1234.50", 1234.5}, {"   -12.30", -12.3}, {"     0.00", 0}, {"         ", 0},
      {"***12.34", 12.34},   {" 12,345", 12345},    {"12-", -12},     {"  .5", 0.5},
  };
  for (const NumCase& c : nums) {
    // One picture reads texts of several layouts: fill stars, blanks and commas are passed over,
    // and a minus counts behind the digits too.
    const Value v = ReadPicture(c.text, kAmount, kToday);
    EXPECT_EQ(v.kind(), Kind::kDecimal) << c.text;
    EXPECT_DOUBLE_EQ(ToReal(v), c.value) << "[" << c.text << "]";
  }
  struct DateCase {
    const Picture& p;
    const char* text;
    int32_t day;
  } dates[] = {
      {kDate, " 1/05/91", Day(1991, 1, 5)},
      {kDate, " 1/05/26", Day(2026, 1, 5)},   // not 1926
      {kDate, "12/31/76", Day(1976, 12, 31)}, // fifty years back
      {kDate, " 1/01/75", Day(2075, 1, 1)},   // forty-nine ahead
      {kDate, "  /  /  ", 0},
      {kDate, "13/01/26", 0},  // no such month
      {kDate, " 2/30/26", 0},
      {kCheckDate, "JAN  5,1991", Day(1991, 1, 5)},
      {kCheckDate, "dec 15,1990", Day(1990, 12, 15)},
      {kCheckDate, "XYZ 15,1990", 0},
      {Pic("@d2"), "01/05/1926", Day(1926, 1, 5)},  // four digits stay
      {Pic("@d4"), "September 30, 1991", Day(1991, 9, 30)},
      {Pic("@d7"), " 5 JAN 26", Day(2026, 1, 5)},
      {Pic("@d11"), "26/01/05", Day(2026, 1, 5)},
  };
  for (const DateCase& c : dates) {
    const Value v = ReadPicture(c.text, c.p, kToday);
    EXPECT_EQ(v.kind(), Kind::kLong) << c.text;
    // Zero is also what an empty date reads as, so a caller cannot tell 13/01/26 from a blank
    // field by the value alone.
    EXPECT_EQ(v.int_value(), c.day) << "[" << c.text << "] " << Mask(c.p);
  }
  EXPECT_EQ(ReadPicture("Smith ", Pic("@s6"), kToday).text(), "Smith ");
  // Formatting and reading back agree.
  for (int32_t day : {Day(1999, 12, 31), Day(2000, 2, 29), Day(2026, 12, 23)}) {
    // The picture keeps two year digits, so this holds just for years inside the window around
    // 2026.
    EXPECT_EQ(ReadPicture(FormatPicture(Value::Long(day), kDate), kDate, kToday).int_value(), day);
  }
}

// The window runs from 50 years back to 49 ahead, so each two-digit year has exactly one match.
// For 2026 that is 1976 to 2075; for 1999 it is 1949 to 2048.
TEST(PictureReadTest, TwoDigitYearWindow) {
  EXPECT_EQ(ExpandTwoDigitYear(26, 2026), 2026);
  EXPECT_EQ(ExpandTwoDigitYear(91, 2026), 1991);
  EXPECT_EQ(ExpandTwoDigitYear(76, 2026), 1976);
  EXPECT_EQ(ExpandTwoDigitYear(75, 2026), 2075);
  EXPECT_EQ(ExpandTwoDigitYear(0, 1999), 2000);
  EXPECT_EQ(ExpandTwoDigitYear(49, 1999), 1949);
  EXPECT_EQ(ExpandTwoDigitYear(48, 1999), 2048);
}

}  // namespace
}  // namespace bramble
