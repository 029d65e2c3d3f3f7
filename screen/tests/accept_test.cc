// The ACCEPT loop: completing forward, going back (entered marks, back
// fields, the first field), alerted keys, SELECT, repeat groups, and the
// DISPLAY / UPDATE / ERASE statements.

#include <gtest/gtest.h>

#include "screen/tests/field_fixture.h"

namespace bramble {
namespace {

constexpr Picture kAmount = Pic("@n-9.2");
constexpr Picture kDate = Pic("@d1");

// A form as the procedures make them: field 1 an invisible marker that
// Esc backs out to, then text, amount, date, text, and a marker.
class FormTest : public FieldTest {
 protected:
  FormTest() {
    ScreenBuilder s(0, 0, 0x17);
    s.Marker(2, 2);
    s.Entry(3, 10, Pic("@s10"), payee_.ref());     // field 2
    s.Entry(4, 10, kAmount, amount_.ref()).AddFlags(entry_flag::kInsert);  // field 3
    s.Entry(5, 10, kDate, date_.ref()).AddFlags(entry_flag::kInsert);      // field 4
    s.Entry(6, 10, Pic("@s10"), comment_.ref());   // field 5
    s.Marker(7, 10);                                // field 6
    def_ = s.Build();
    engine_.OPEN_SCREEN(def_);
  }
  // ACCEPT until it returns `field` (at most 10 times); the fields it
  // returned on the way.
  std::vector<int> AcceptUntil(int field) {
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) {
      seen.push_back(entry_.ACCEPT());
      if (seen.back() == field || seen.back() == 0) break;
    }
    return seen;
  }

  Text<10> payee_{"Grocer"};
  Money amount_{12.5};
  Long date_{DayNumber(1991, 1, 5)};
  Text<10> comment_;
  ScreenDef def_;
};

TEST_F(FormTest, EachAcceptCompletesOneFieldInOrder) {
  Script("{Enter}{Enter}{Enter}{Enter}");
  EXPECT_EQ(AcceptUntil(6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(entry_.FIELD(), 6);
  EXPECT_EQ(entry_.LASTFIELD(), 6);
  // After the last field the next ACCEPT starts again at the first.
  EXPECT_EQ(entry_.ACCEPT(), 1);
}

TEST_F(FormTest, AlertedCtrlEnterCompletesTheFieldWithoutStoringIt) {
  entry_.ALERT(kCtrlEsc, kCtrlEnter);
  Script("{CHome}Baker{CEnter}");
  EXPECT_EQ(AcceptUntil(2), (std::vector<int>{1, 2}));
  EXPECT_EQ(entry_.KEYCODE(), 0x0118);
  EXPECT_EQ(payee_.str(), "Grocer    ");
  EXPECT_EQ(Screen(3, 10, 10), "Baker     ");  // shown, not stored
  Script("99{CEnter}");
  EXPECT_EQ(entry_.ACCEPT(), 3);
  EXPECT_EQ(amount_.get(), 12.5);
  // Without the alert, Ctrl+Enter is refused like any other key.
  entry_.ALERT();
  beeps_ = 0;
  Script("{CEnter}{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 4);
  EXPECT_EQ(beeps_, 1);
}

TEST_F(FormTest, EscBacksOutToTheMarker) {
  Script("{Enter}{Esc}{Esc}");
  EXPECT_EQ(AcceptUntil(2), (std::vector<int>{1, 2}));
  // Esc on field 3 goes back to 2, Esc on 2 to the marker, which completes.
  EXPECT_EQ(entry_.ACCEPT(), 1);
}

TEST_F(FormTest, GoingBackStopsAtTheNearestEnteredField) {
  Script("{Enter}{Enter}{Up}{Esc}");
  // 1, 2, 3 completed; Up in 4 goes to 3, Esc (nothing typed) to 2, Enter.
  EXPECT_EQ(AcceptUntil(3), (std::vector<int>{1, 2, 3}));
  Script("{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 2);
  EXPECT_EQ(entry_.FIELD(), 2);
}

TEST_F(FormTest, SelectingAwayDropsTheEnteredMarksBetween) {
  Script("{Enter}{Enter}{Enter}{Enter}");
  EXPECT_EQ(AcceptUntil(6).back(), 6);  // fields 2-5 entered
  entry_.SELECT(2);                     // 3, 4 and 5 lose their marks
  Script("{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 2);
  entry_.SELECT(5);
  Script("{Esc}{Enter}");  // back from 5: to 2, as 3 and 4 are not entered
  EXPECT_EQ(entry_.ACCEPT(), 2);
}

TEST_F(FormTest, SelectOperands) {
  Script("{Enter}{Enter}{Enter}");
  EXPECT_EQ(AcceptUntil(4).back(), 4);
  struct Case {
    int32_t operand;
    int starts_at;
  } cases[] = {
      {0xBFFF, 3},  // the field before field 4
      {0, 4},       // the field last completed
      {-16382, 6},  // current + 2
      {5, 5},
      {99, 1},      // no such field: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    entry_.SELECT(c.operand);
    const bool marker = c.starts_at == 1 || c.starts_at == 6;
    if (!marker) Script("{Enter}");
    EXPECT_EQ(entry_.ACCEPT(), c.starts_at);
    // Field 4 completed again for the next case.
    entry_.SELECT(4);
    Script("{Enter}");
    ASSERT_EQ(entry_.ACCEPT(), 4);
  }
}

TEST_F(FormTest, OpenScreenResetsKeycodeAndField) {
  Script("x{Enter}");
  entry_.ACCEPT();
  entry_.ACCEPT();
  EXPECT_EQ(entry_.KEYCODE(), kEnter);
  ScreenBuilder s(5, 20, 0x70);
  ScreenDef other = s.Build();
  engine_.OPEN_SCREEN(other);
  EXPECT_EQ(entry_.KEYCODE(), 0);
  EXPECT_EQ(entry_.FIELD(), 0);
  EXPECT_EQ(entry_.ACCEPT(), 0);  // no fields
}

TEST_F(FieldTest, EscOnTheFirstFieldStaysAndBeeps) {
  Text<6> name("abc");
  ScreenBuilder s(0, 0, 0x17);
  s.Entry(3, 10, Pic("@s6"), name.ref());
  s.Entry(4, 10, Pic("@s6"), name.ref());
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  Script("{Esc}x{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 1);
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(name.str(), "xbc   ");
}

TEST_F(FieldTest, BackFieldOperand) {
  Text<4> a, b, c;
  ScreenBuilder s(0, 0, 0x17);
  s.Entry(3, 10, Pic("@s4"), a.ref());
  s.Entry(4, 10, Pic("@s4"), b.ref());
  s.Entry(5, 10, Pic("@s4"), c.ref()).Back(1);
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  Script("{Enter}{Enter}{Esc}{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 1);
  EXPECT_EQ(entry_.ACCEPT(), 2);
  EXPECT_EQ(entry_.ACCEPT(), 1);  // Esc in field 3 goes to field 1, not 2
}

TEST_F(FieldTest, AFieldLeftBackwardIsNoLongerEntered) {
  Text<4> a, b, c, d;
  ScreenBuilder s(0, 0, 0x17);
  s.Entry(3, 10, Pic("@s4"), a.ref());
  s.Entry(4, 10, Pic("@s4"), b.ref()).Back(4);
  s.Entry(5, 10, Pic("@s4"), c.ref());
  s.Entry(6, 10, Pic("@s4"), d.ref());
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  // Esc in field 2 jumps ahead to its back field 4; Esc there passes over
  // field 2, left backward, to field 1.
  Script("{Enter}{Esc}{Esc}{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 1);
  EXPECT_EQ(entry_.ACCEPT(), 1);
}

TEST_F(FieldTest, RequiredFieldFlashesAndRefusesBlank) {
  Text<5> name;
  ScreenBuilder s(0, 0, 0x17);
  s.Entry(3, 10, Pic("@s5"), name.ref()).AddFlags(entry_flag::kRequired);
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  std::string flashed;
  uint8_t flash_attr = 0;
  on_beep_ = [&] {
    flashed = display_.Bytes(3, 10, 5);
    flash_attr = display_.Attr(3, 10);
  };
  Script("{Enter}Al{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 1);
  EXPECT_EQ(flashed, std::string(5, '\xDB'));
  EXPECT_EQ(flash_attr, engine_.top()->entry_highlight[0] | 0x80);
  EXPECT_EQ(name.str(), "Al   ");
  EXPECT_EQ(Screen(3, 10, 5), "Al   ");
  EXPECT_EQ(clock_.MonotonicMs(), 0);  // the next key was there: the flash did not hold it up

  // With no key coming, the blocks stay while the beep sounds.
  name.Set("");
  engine_.OPEN_SCREEN(def);
  Script("{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 0);  // the script ends after the flash
  EXPECT_EQ(clock_.MonotonicMs(), kDefaultBeepDuration * 10);
}

TEST_F(FieldTest, RepeatGroupAdvancesAndStepsBackThroughRepetitions) {
  Long row(1);
  Text<4> cell;
  ScreenBuilder s(0, 0, 0x17);
  s.Marker(1, 1);
  s.Repeat(3, 1, 1, 0, row.ref());
  s.Entry(5, 10, Pic("@s4"), cell.ref());  // field 2, rows 5-7
  s.EndRepeat();
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  Script("a{Enter}b{Enter}c{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 1);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(entry_.ACCEPT(), 2);
    EXPECT_EQ(row.get(), k);
  }
  EXPECT_EQ(Screen(5, 10, 1) + Screen(6, 10, 1) + Screen(7, 10, 1), "abc");
  EXPECT_EQ(cell.str(), "c   ");
  EXPECT_EQ(entry_.ACCEPT(), 1);  // past the last repetition: the first field

  // Esc in the second repetition goes back to the first.
  row.Set(1);
  entry_.SELECT(2);
  Script("{Enter}{Esc}{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 2);
  EXPECT_EQ(entry_.ACCEPT(), 2);
  EXPECT_EQ(row.get(), 1);
}

TEST_F(FormTest, DisplayUpdateErase) {
  payee_.Set("Baker");
  amount_.Set(-3.5);
  date_.Set(0);
  entry_.DISPLAY();
  EXPECT_EQ(Screen(3, 10, 10), "Baker     ");
  EXPECT_EQ(Screen(4, 10, 9), "    -3.50");
  EXPECT_EQ(Screen(5, 10, 8), "  /  /  ");
  // The screen typed over, read back: 05 is 2005 in 2026, 80 is 1980.
  engine_.SHOW(5, 10, Value::Text(" 1/05/05"));
  engine_.SHOW(4, 10, Value::Text("  1234.56"));
  entry_.UPDATE(3, 4);
  EXPECT_EQ(date_.get(), DayNumber(2005, 1, 5));
  EXPECT_NEAR(amount_.get(), 1234.56, 1e-9);
  engine_.SHOW(5, 10, Value::Text("12/31/80"));
  entry_.UPDATE(4);
  EXPECT_EQ(date_.get(), DayNumber(1980, 12, 31));
  entry_.ERASE(2, 3);
  EXPECT_EQ(payee_.str(), std::string(10, ' '));
  EXPECT_EQ(amount_.get(), 0);
  EXPECT_EQ(Screen(3, 10, 10), std::string(10, ' '));
  EXPECT_EQ(Screen(4, 10, 9), std::string(9, ' '));
  EXPECT_EQ(date_.get(), DayNumber(1980, 12, 31));  // field 4 not erased
}

}  // namespace
}  // namespace bramble
