// The two entry-field editors through ACCEPT on a one-field screen: key
// sequences against the text the field shows and the value stored. A
// script that ends without completing the field leaves ACCEPT returning 0
// with the field showing the text as edited so far.

#include <gtest/gtest.h>

#include "screen/tests/field_fixture.h"

namespace bramble {
namespace {

// Nine cells: one for the sign, five integer digits, the point and two decimals. A sixth typed
// digit therefore has to go into the decimals.
constexpr Picture kAmount = Pic("@n-9.2");  // 8 9999 0 . 00
constexpr Picture kSmall = Pic("@n6.2");    // 99 0 . 00: three integer digits
constexpr Picture kCheckNo = Pic("@n4");    // 9990
constexpr Picture kDate = Pic("@d1");       // 99/00/00

using entry_flag::kImmediate;
using entry_flag::kInsert;
using entry_flag::kLeftJustify;
using entry_flag::kOverwrite;
using entry_flag::kRequired;
using entry_flag::kUpper;

class EntryEditorTest : public FieldTest {
 protected:
  // A full screen with one entry field at row 3, column 10.
  int Run(const Picture& picture, const VarRef& var, uint16_t options, std::string_view keys) {
    ScreenBuilder s(0, 0, 0x17);
    s.Entry(3, 10, picture, var).AddFlags(options);
    def_ = s.Build();
    engine_.OPEN_SCREEN(def_);
    // The whole script is queued before ACCEPT starts, because ACCEPT does not return between
    // keys. With one field the result is 1 when the field completes and 0 when the keys run out
    // first.
    Script(keys);
    return entry_.ACCEPT();
  }
  ScreenDef def_;
};

struct NumberCase {
  const char* name;
  const Picture* picture;
  uint16_t options;
  double before;
  const char* keys;
  const char* shown;  // what the field shows afterwards
  // Stays equal to before when the script ends without completing the field: "123" shows 123.00
  // but leaves the variable at 0.
  double after;       // the variable afterwards
  int beeps;
};

// Insert mode works at the units and shifts the integer part left until it is full; overwrite
// starts at the leftmost digit, so 3 gives 30000. Left or Right leaves insert mode: after a 1,
// Left stands on the tens and 2 makes 21, while Right stands on the tenths and 5 makes 1.50. In
// overwrite the leading zeros stay on show until the field completes.
TEST_F(EntryEditorTest, NumericEditor) {
  // In overwrite, 42 replaces the first two digits of 01234.50, and the point then moves just
  // those typed digits to the units, giving 42.50. End stands on the last decimal, so backspace in
  // overwrite steps left and zeros the 5 of 1234.50. Two Lefts from the units reach the hundreds,
  // and Ctrl+End zeros from there on, leaving 1000.00. A refused required zero costs one beep and
  // stays in the field, so the 5 that follows is still taken.
  const NumberCase cases[] = {
      // Insert mode: digits enter at the units, the integer part moves left.
      {"amount 12345", &kAmount, kInsert, 0, "12345{Enter}", " 12345.00", 12345, 0},
      {"full integer part goes on in the decimals", &kSmall, kInsert, 0, "12345{Enter}", "123.45", 123.45, 0},
      {"sixth digit of an amount", &kAmount, kInsert, 0, "123456{Enter}", " 12345.60", 12345.6, 0},
      {"point typed", &kAmount, kInsert, 0, "12.5{Enter}", "    12.50", 12.5, 0},
      {"first digit clears the old value", &kAmount, kInsert, 1234.5, "7{Enter}", "     7.00", 7, 0},
      {"text while typing", &kAmount, kInsert, 0, "123", "   123.00", 0, 0},
      {"point past the point beeps", &kAmount, kInsert, 0, "1.5.{Enter}", "     1.50", 1.5, 1},
      {"backspace takes the units digit", &kAmount, kInsert, 1234.5, "{BS}{Enter}", "   123.50", 123.5, 0},
      {"backspace in overwrite zeros the digit", &kAmount, kOverwrite, 1234.5, "{End}{BS}{Enter}", "  1234.00", 1234,
       0},
      {"left switches to overwrite", &kAmount, kInsert, 0, "1{Left}2{Enter}", "    21.00", 21, 0},
      {"right switches to overwrite", &kAmount, kInsert, 0, "1{Right}5{Enter}", "     1.50", 1.5, 0},
      {"left on the first digit beeps", &kAmount, kOverwrite, 0, "{Left}", " 00000.00", 0, 1},
      {"end types the last decimal", &kAmount, kInsert, 0, "{End}7{Enter}", "     0.07", 0.07, 0},
      {"overwrite types from the left", &kAmount, kOverwrite, 0, "3{Enter}", " 30000.00", 30000, 0},
      {"overwrite point moves the typed digits", &kAmount, kOverwrite, 1234.5, "42.{Enter}", "    42.50", 42.5, 0},
      {"ins switches mode and goes home", &kAmount, kInsert, 1234.5, "{Ins}9{Enter}", " 91234.50", 91234.5, 0},
      {"ctrl+home clears", &kAmount, kOverwrite, 1234.5, "{CHome}{Enter}", "     0.00", 0, 0},
      {"ctrl+end zeros the rest", &kAmount, kInsert, 1234.5, "{Left}{Left}{CEnd}{Enter}", "  1000.00", 1000, 0},
      {"esc on a changed field starts again", &kAmount, kInsert, 25, "9{Esc}{Enter}", "    25.00", 25, 0},
      {"minus completes negative", &kAmount, kInsert, 0, "12-", "   -12.00", -12, 0},
      {"keypad minus too", &kAmount, kInsert, 3, "{K-}", "    -3.00", -3, 0},
      {"plus makes it positive", &kAmount, kInsert, -5, "{K+}", "     5.00", 5, 0},
      {"no decimals: full integer part beeps", &kCheckNo, kInsert, 0, "12345{Enter}", "1234", 1234, 1},
      {"no decimals: immediate completes", &kCheckNo, kInsert | kImmediate, 0, "1234", "1234", 1234, 0},
      {"overwrite immediate at the last digit", &kSmall, kOverwrite | kImmediate, 0, "12345", "123.45", 123.45, 0},
      {"a letter beeps", &kAmount, kInsert, 0, "1x{Enter}", "     1.00", 1, 1},
      {"required zero is refused", &kAmount, kInsert | kRequired, 0, "{Enter}5{Enter}", "     5.00", 5, 1},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    Money var(c.before);
    // The fixture's counter runs on through all the cases of one test, so it has to start again
    // from 0 here.
    beeps_ = 0;
    Run(*c.picture, var.ref(), c.options, c.keys);
    EXPECT_EQ(Screen(3, 10, c.picture->width), c.shown);
    // 123.45 has no exact binary form, so the value read back as a double is compared with a
    // tolerance.
    EXPECT_NEAR(var.get(), c.after, 1e-9);
    EXPECT_EQ(beeps_, c.beeps);
  }
}

TEST_F(EntryEditorTest, CompletingReturnsTheFieldAndKeepsTheValueForUp) {
  Money var(25);
  EXPECT_EQ(Run(kAmount, var.ref(), kInsert, "{Enter}"), 1);
  // Up drops the change and goes back: with no earlier field, a beep.
  Money other(25);
  beeps_ = 0;
  // Up restores 25 and looks for an earlier field. There is none, so it beeps and stays until the
  // keys run out, hence the 0.
  EXPECT_EQ(Run(kAmount, other.ref(), kInsert, "9{Up}"), 0);
  EXPECT_EQ(other.get(), 25);
  EXPECT_EQ(Screen(3, 10, 9), "    25.00");
  EXPECT_EQ(beeps_, 1);
}

struct DateCase {
  const char* name;
  uint16_t options;
  int32_t before;
  const char* keys;
  const char* shown;
  int32_t after;
  int beeps;
};

TEST_F(EntryEditorTest, DateEditor) {
  const int32_t jan5_91 = DayNumber(1991, 1, 5);
  // Overwrite fills a group from its left: 1 first stands as month 10, and the slash then moves it
  // to 01. In "1/5" no slash follows the 5, so the day still reads 50. Insert mode pushes earlier
  // digits left, so after a single 1, which sits at the far right, a slash has no later group to
  // go to and beeps. Once "1-5/91" has lost its hyphen the month becomes 15, which is no date.
  // With the clock in 2026, two-digit years run from 1976 to 2075.
  const DateCase cases[] = {
      {"slashes move the groups", kOverwrite, 0, "1/5/91{Enter}", " 1/05/91", jan5_91, 0},
      {"calculator entry", kInsert, 0, "010591{Enter}", " 1/05/91", jan5_91, 0},
      {"a group moves only when its slash is typed", kOverwrite, 0, "1/5", " 1/50/00", 0, 0},
      {"slash right after a slash is ignored", kOverwrite, 0, "1//5/91{Enter}", " 1/05/91", jan5_91, 0},
      {"a character that is no literal beeps", kOverwrite, 0, "1-5/91{Enter}", "  /  /  ", 0, 1},
      {"no slash further right beeps", kInsert, 0, "1/", "  /00/01", 0, 1},
      {"tab to the day", kOverwrite, jan5_91, "{Tab}12{Enter}", " 1/12/91", DayNumber(1991, 1, 12), 0},
      {"shift+tab back to the month", kOverwrite, jan5_91, "{End}{STab}{STab}12{Enter}", "12/05/91",
       DayNumber(1991, 12, 5), 0},
      {"tab from the year beeps", kOverwrite, jan5_91, "{End}{Tab}", " 1/05/91", jan5_91, 1},
      {"backspace from the end", kOverwrite, jan5_91, "{End}{Right}{BS}{Enter}", " 1/05/90", DayNumber(1990, 1, 5), 0},
      {"keypad plus completes", kInsert, 0, "123125{K+}", "12/31/25", DayNumber(2025, 12, 31), 0},
      // Two-digit years within 50 years of 2026.
      {"26 is 2026", kOverwrite, 0, "12/23/26{Enter}", "12/23/26", DayNumber(2026, 12, 23), 0},
      {"76 is 1976", kOverwrite, 0, "1/1/76{Enter}", " 1/01/76", DayNumber(1976, 1, 1), 0},
      {"75 is 2075", kOverwrite, 0, "1/1/75{Enter}", " 1/01/75", DayNumber(2075, 1, 1), 0},
      {"an invalid date reads as no date", kOverwrite, 0, "2/30/91{Enter}", "  /  /  ", 0, 0},
      {"required refuses no date", kOverwrite | kRequired, 0, "{Enter}1/5/91{Enter}", " 1/05/91", jan5_91, 1},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Long var(c.before);
    beeps_ = 0;
    Run(kDate, var.ref(), c.options, c.keys);
    EXPECT_EQ(Screen(3, 10, 8), c.shown);
    EXPECT_EQ(var.get(), c.after);
    EXPECT_EQ(beeps_, c.beeps);
  }
}

struct StringCase {
  const char* name;
  // With 0 the mode comes from the keyboard's insert state, which is off here: abc typed over
  // xxxxx leaves abcxx.
  uint16_t options;
  const char* before;
  const char* keys;
  const char* shown;  // the 10 cells of the field
  const char* after;  // the variable
  int beeps;
};

TEST_F(EntryEditorTest, StringEditor) {
  // End stops after the last character, not on it. In overwrite, End and Left on abcdef therefore
  // stand on the f, and backspace blanks the e before it; in insert mode backspace closes the gap
  // instead. Ctrl+backslash flips the case of one character and steps on, so two presses give ABc.
  // Tab goes to cell 8 counted from 0, which puts the x in the ninth cell. Up restores the text
  // and beeps, as there is no earlier field.
  const StringCase cases[] = {
      {"overwrite", 0, "xxxxx", "abc{Enter}", "abcxx     ", "abcxx     ", 0},
      {"insert shifts right", kInsert, "world", "hi {Enter}", "hi world  ", "hi world  ", 0},
      {"insert into a full field beeps", kInsert, "abcdefghij", "x{Enter}", "abcdefghij", "abcdefghij", 1},
      {"typing past the end beeps", 0, "", "abcdefghijk{Enter}", "abcdefghij", "abcdefghij", 1},
      {"backspace in insert deletes", kInsert, "abcdef", "{End}{BS}{Home}{Del}{Enter}", "bcde      ", "bcde      ", 0},
      {"backspace in overwrite blanks", kOverwrite, "abcdef", "{End}{Left}{BS}{Enter}", "abcd f    ", "abcd f    ", 0},
      {"backspace at the start does nothing", 0, "abc", "{BS}{Enter}", "abc       ", "abc       ", 0},
      {"del at the end beeps", 0, "abc", "{End}{End}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Del}{Enter}",
       "abc       ", "abc       ", 1},
      {"keypad star opens a blank", 0, "abc", "{Right}{K*}{Enter}", "a bc      ", "a bc      ", 0},
      {"ctrl+end blanks the rest", 0, "abcdef", "{Right}{Right}{CEnd}{Enter}", "ab        ", "ab        ", 0},
      {"ctrl+home blanks all", 0, "abcdef", "{CHome}z{Enter}", "z         ", "z         ", 0},
      {"upper case", kUpper, "abc", "{End}de{Enter}", "ABCDE     ", "ABCDE     ", 0},
      {"ctrl+backslash switches case", 0, "abc", "{C\\}{C\\}{Enter}", "ABc       ", "ABc       ", 0},
      {"left-justify", kLeftJustify, "", "   abc{Enter}", "abc       ", "abc       ", 0},
      {"tab to the next multiple of 8", 0, "", "{Tab}x{Enter}", "        x ", "        x ", 0},
      {"shift+tab back to 0", 0, "", "{Tab}{STab}x{Enter}", "x         ", "x         ", 0},
      {"keypad signs and shift+space type", 0, "", "{K+}{SSpace}{K-}{Enter}", "+ -       ", "+ -       ", 0},
      {"esc on a change restores", 0, "abc", "xy{Esc}{End}d{Enter}", "abcd      ", "abcd      ", 0},
      {"up restores and goes back", 0, "abc", "xy{Up}", "abc       ", "abc       ", 1},
      {"required refuses blank", kRequired, "", "{Enter}a{Enter}", "a         ", "a         ", 1},
      {"immediate completes on the last character", kImmediate, "", "abcdefghij", "abcdefghij", "abcdefghij", 0},
      {"other keys beep", 0, "abc", "{PgUp}{Enter}", "abc       ", "abc       ", 1},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    Text<10> var(c.before);
    beeps_ = 0;
    Run(Pic("@s10"), var.ref(), c.options, c.keys);
    EXPECT_EQ(Screen(3, 10, 10), c.shown);
    EXPECT_EQ(var.str(), c.after);
    EXPECT_EQ(beeps_, c.beeps);
  }
}

TEST_F(EntryEditorTest, ImmediateEightWideFieldCompletesOnTheEighthCharacter) {
  Text<8> var;
  ScreenBuilder s(0, 0, 0x17);
  s.Entry(3, 10, Pic("@s8"), var.ref()).AddFlags(kImmediate);
  s.Entry(4, 10, Pic("@s8"), var.ref());
  def_ = s.Build();
  engine_.OPEN_SCREEN(def_);
  Type("ABCDEFGH");
  // A result of 1 means that the first field completed on the H; had it waited for another key,
  // the script would have run dry and given 0. The empty keyboard checked below shows that the H
  // was consumed and not left for the second field.
  EXPECT_EQ(entry_.ACCEPT(), 1);
  EXPECT_EQ(var.str(), "ABCDEFGH");
  EXPECT_TRUE(keyboard_.empty());
}

TEST_F(EntryEditorTest, NumericVariableTakesOnlyNumberCharacters) {
  Long var(0);
  beeps_ = 0;
  // Ctrl+Home blanks the old text first. The a beeps and is dropped, so 1 and 2 join to make 12.
  Run(Pic("@s6"), var.ref(), 0, "{CHome}1a2{Enter}");
  EXPECT_EQ(var.get(), 12);
  EXPECT_EQ(beeps_, 1);
}

TEST_F(EntryEditorTest, LongTextScrollsInItsWindow) {
  Text<6> var;  // a 12-wide text seen through the variable's 6 cells
  std::string window;
  int cursor_col = 0;
  // The hook runs when the script is used up, while the editor is still in the field, so it sees
  // the scrolled window and the live cursor.
  keyboard_.set_end_hook([&] {
    window = Screen(3, 10, 6);
    cursor_col = video_.cursor_col() + 1;
  });
  Run(Pic("@s12"), var.ref(), 0, "abcdefgh");
  // After eight characters the cursor is on the ninth position, and the six cells show positions
  // four to nine: d to h and a blank. The cursor is in the last of them, column 10 + 5 = 15.
  EXPECT_EQ(window, "defgh ");
  EXPECT_EQ(cursor_col, 15);  // after the h
}

TEST_F(EntryEditorTest, CursorShapesFollowTheMode) {
  Text<10> text;
  Run(Pic("@s10"), text.ref(), kInsert, "");
  EXPECT_EQ(video_.cursor_shape(), CursorShape::kUnderline);  // put back after the field
  struct Case {
    uint16_t options;
    bool numeric;
    CursorShape shape;
  } cases[] = {{kInsert, false, CursorShape::kLowerHalf},
               {kOverwrite, false, CursorShape::kUnderline},
               {kOverwrite, true, CursorShape::kNearFullBlock}};
  for (const Case& c : cases) {
    Text<10> t;
    Long n;
    CursorShape seen = CursorShape::kUnderline;
    keyboard_.set_end_hook([&] { seen = video_.cursor_shape(); });
    // The picture is the same for both variables, so the block cursor follows from the variable
    // being numeric and not from the picture.
    Run(Pic("@s10"), c.numeric ? n.ref() : t.ref(), c.options, "");
    EXPECT_EQ(seen, c.shape) << c.options;
  }
}

// The three runs share one FieldEntry, and the later ones start from the insert state left before
// them, so their order matters.
TEST_F(EntryEditorTest, InsertStateOfTheKeyboard) {
  // Without a mode option, Ins toggles the keyboard's state, which stays.
  Text<10> var("abc");
  entry_.set_insert_mode(false);
  Run(Pic("@s10"), var.ref(), 0, "{Ins}x{Enter}");
  EXPECT_EQ(var.str(), "xabc      ");
  EXPECT_TRUE(entry_.insert_mode());
  // A field that chooses its mode puts the keyboard's state back.
  Run(Pic("@s10"), var.ref(), kOverwrite, "{Ins}{Enter}");
  EXPECT_TRUE(entry_.insert_mode());
  // The picture editor leaves its mode as the keyboard's state.
  Money m;
  // Left turns insert mode off inside the picture editor, and with no mode option that outlasts
  // the field.
  Run(kAmount, m.ref(), 0, "{Left}{Enter}");
  EXPECT_FALSE(entry_.insert_mode());
}

TEST_F(EntryEditorTest, NumLockOptionForcesNumLockWhileInTheField) {
  Money m;
  bool during = false;
  keyboard_.set_end_hook([&] { during = keyboard_.state().num_lock(); });
  Run(kAmount, m.ref(), entry_flag::kNumLock, "");
  EXPECT_TRUE(during);
  EXPECT_FALSE(keyboard_.state().num_lock());
  // A depth of 0 means that the state saved on entry was taken back, even though the field was
  // left unfinished.
  EXPECT_EQ(keyboard_.state().saved_depth(), 0);
}

}  // namespace
}  // namespace bramble
