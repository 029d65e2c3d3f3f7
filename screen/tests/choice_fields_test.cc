// Menu, point and pause fields.

#include <gtest/gtest.h>

#include "screen/tests/field_fixture.h"

namespace bramble {
namespace {

using entry_flag::kImmediate;
using entry_flag::kRequired;  // menus and point fields: wrap around

// A menu after a marker: three items down a column and one to the right
// of the first; the menu field's own place (row 10) shows the highlighted
// item, or its description.
class MenuTest : public FieldTest {
 protected:
  int Run(uint16_t options, const char* before, std::string_view keys) {
    choice_var_.Set(before);
    ScreenBuilder s(0, 0, 0x17);
    s.Marker(1, 1);
    s.Menu(10, 5, choice_var_.ref(), Pic("@s14")).AddFlags(options);
    s.Item(4, 10, " Enter ");
    s.Item(5, 10, " Reports ").ShowValue("Print reports");
    s.Item(6, 10, " Quit ");
    s.Item(4, 30, " Setup ");
    def_ = s.Build();
    engine_.OPEN_SCREEN(def_);
    Script(keys);
    entry_.ACCEPT();  // the marker
    return entry_.ACCEPT();
  }
  Text<9> choice_var_;
  ScreenDef def_;
};

TEST_F(MenuTest, Keys) {
  struct Case {
    const char* name;
    uint16_t options;
    const char* before;
    const char* keys;
    int field;          // what ACCEPT returns (0: still in the menu)
    const char* after;  // the variable
    int choice;         // -1: not changed; 0: cleared (an earlier choice is not left behind)
    int beeps;
  } cases[] = {
      {"enter selects the item matching the variable", 0, " Quit", "{Enter}", 2, " Quit    ", 3, 0},
      {"no match: the first item", 0, "xyz", "{Enter}", 2, " Enter   ", 1, 0},
      {"first letter moves", 0, "", "r", 0, "         ", -1, 0},
      {"first letter then enter", 0, "", "r{Enter}", 2, " Reports ", 2, 0},
      {"first letter selects with the option", kImmediate, "", "q", 2, " Quit    ", 3, 0},
      {"letters are case-blind and go on from the current item", kImmediate, " Setup", "E", 2, " Enter   ", 1, 0},
      {"no such letter beeps", 0, "", "z{Enter}", 2, " Enter   ", 1, 1},
      {"down and up", 0, "", "{Down}{Down}{Up}{Enter}", 2, " Reports ", 2, 0},
      {"down with none below completes without a choice", 0, " Quit", "{Down}", 2, " Quit    ", 0, 0},
      {"down with none below selects with wrap", kRequired, " Quit", "{Down}", 2, " Quit    ", 3, 0},
      {"up with none above goes back", 0, "", "{Up}", 1, "         ", -1, 0},
      {"right to the item beside", 0, "", "{Right}{Enter}", 2, " Setup   ", 4, 0},
      {"tab in order; at the last it completes", 0, " Quit", "{Tab}{Tab}", 2, " Quit    ", 0, 0},
      {"tab wraps with the option", kRequired, " Setup", "{Tab}{Enter}", 2, " Enter   ", 1, 0},
      {"shift+tab at the first goes back", 0, "", "{STab}", 1, "         ", -1, 0},
      {"shift+tab wraps with the option", kRequired, "", "{STab}{Enter}", 2, " Setup   ", 4, 0},
      {"home and end", 0, " Reports", "{End}{Home}{Enter}", 2, " Enter   ", 1, 0},
      {"esc goes back unchanged", 0, " Quit", "{Esc}", 1, " Quit    ", -1, 0},
      {"other keys beep", 0, "", "{F2}{Enter}", 2, " Enter   ", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = entry_.CHOICE();
    if (c.choice == 0) {
      ASSERT_NE(before, 0) << "the case before must leave a choice to clear";
    }
    beeps_ = 0;
    EXPECT_EQ(Run(c.options, c.before, c.keys), c.field);
    EXPECT_EQ(choice_var_.str(), c.after);
    EXPECT_EQ(entry_.CHOICE(), c.choice < 0 ? before : c.choice);
    EXPECT_EQ(beeps_, c.beeps);
  }
}

TEST_F(MenuTest, HighlightAndTheValueShownInTheMenuPlace) {
  std::string place, item_attrs;
  keyboard_.set_end_hook([&] {
    place = Screen(10, 5, 14);
    item_attrs = display_.Attrs(5, 10, 9);
  });
  Run(0, " Reports", "");
  EXPECT_EQ(place, "Print reports ");  // the value operand, not the item text
  EXPECT_EQ(item_attrs, "717171717171717171");  // the item in its highlight
  EXPECT_EQ(display_.Attrs(5, 10, 9), "171717171717171717");  // colours back after the field

  Run(0, "", "{Down}{Down}");  // to Quit, which shows its own text
  EXPECT_EQ(place, " Quit         ");
  Run(0, "", "r{Enter}");
  EXPECT_EQ(Screen(10, 5, 14), "Print reports ");
  EXPECT_EQ(choice_var_.str(), " Reports ");  // the value never goes into the variable
}

TEST_F(MenuTest, AlertedKeyCompletesWithoutAChoice) {
  entry_.ALERT(kCtrlEsc);
  const int before = entry_.CHOICE();
  EXPECT_EQ(Run(0, "", "{Down}{CEsc}"), 2);
  EXPECT_EQ(entry_.KEYCODE(), kCtrlEsc);
  EXPECT_EQ(entry_.CHOICE(), before);
  EXPECT_EQ(choice_var_.str(), "         ");
}

TEST_F(FieldTest, MenuPassesOverBlankItems) {
  Text<6> var("old");
  ScreenBuilder s(0, 0, 0x17);
  s.Menu(10, 5, var.ref());
  s.Item(4, 10, " One ");
  s.Item(5, 10, "     ");  // nothing to see: passed over
  s.Item(6, 10, " Two ");
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  Script("{Down}{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 1);
  EXPECT_EQ(entry_.CHOICE(), 3);

  ScreenBuilder b(0, 0, 0x17);
  b.Menu(10, 5, var.ref());
  b.Item(4, 10, "   ");
  ScreenDef blank = b.Build();
  engine_.OPEN_SCREEN(blank);
  EXPECT_EQ(entry_.ACCEPT(), 1);  // no key read
  EXPECT_EQ(var.str(), "      ");
}

TEST_F(FieldTest, DisplayHighlightsTheMenuItemMatchingTheVariable) {
  Text<1> type("D");
  ScreenBuilder s(0, 0, 0x17);
  s.Menu(4, 30, type.ref(), Pic("@s1"));
  s.Item(4, 33, "W");
  s.Item(4, 35, "D");
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  entry_.DISPLAY();
  EXPECT_EQ(Screen(4, 30, 1), "D");
  EXPECT_EQ(display_.Attr(4, 33), 0x17);
  EXPECT_EQ(display_.Attr(4, 35), 0x71);

  // Entering the field, the bar is the only highlight: the one DISPLAY
  // put on D goes when the bar moves to W, and after the choice of W no
  // highlight is left on D while the field's place shows W.
  std::string while_on_w;
  keyboard_.set_end_hook([&] { while_on_w = display_.Attrs(4, 33, 3); });
  Script("w");
  EXPECT_EQ(entry_.ACCEPT(), 0);
  EXPECT_EQ(while_on_w, "711717");
  Script("w{Enter}");
  engine_.OPEN_SCREEN(def);
  entry_.DISPLAY();
  EXPECT_EQ(entry_.ACCEPT(), 1);
  EXPECT_EQ(type.str(), "W");
  EXPECT_EQ(Screen(4, 30, 1), "W");
  EXPECT_EQ(display_.Attrs(4, 33, 3), "171717");
}

// A list of six rows (screen strings in a repeat group) with a bar over
// them; rows 1-3 hold text.
class PointTest : public FieldTest {
 protected:
  int Run(uint16_t options, int start, std::string_view keys, int columns = 1) {
    bar_.Set(start);
    ScreenBuilder s(0, 0, 0x17);
    s.Marker(1, 1);
    s.Repeat(columns == 1 ? 6 : 3, columns, 1, 30, bar_.ref());
    const int row_text = s.String(5, 3, 20);
    s.Point(5, 3, 1, 20, chosen_.ref()).AddFlags(options);
    s.EndRepeat();
    def_ = s.Build();
    engine_.OPEN_SCREEN(def_);
    for (int k = 1; k <= 3; ++k) engine_.AssignScreenVar(def_, row_text, Value::Text("row " + std::to_string(k)), k);
    if (columns > 1) engine_.AssignScreenVar(def_, row_text, Value::Text("right"), 4);
    Script(keys);
    entry_.ACCEPT();
    return entry_.ACCEPT();
  }
  Long bar_;
  Long chosen_;
  ScreenDef def_;
};

TEST_F(PointTest, Keys) {
  struct Case {
    const char* name;
    uint16_t options;
    int start;
    const char* keys;
    int field;
    Keycode keycode;
    int bar;  // where the bar ended
    int beeps;
  } cases[] = {
      {"down past the text completes", 0, 3, "{Down}", 2, kDown, 3, 0},
      {"down moves", 0, 1, "{Down}{Enter}", 2, kEnter, 2, 0},
      {"down wraps to the top", kRequired, 3, "{Down}{Enter}", 2, kEnter, 1, 0},
      {"up at the top completes", 0, 1, "{Up}", 2, kUp, 1, 0},
      {"up wraps to the bottom text", kRequired, 1, "{Up}{Enter}", 2, kEnter, 3, 0},
      {"a blank start moves to text", 0, 5, "{Enter}", 2, kEnter, 1, 0},
      {"end and home", 0, 2, "{End}{PgDn}", 2, kPgDn, 3, 0},
      {"tab at the last completes", 0, 3, "{Tab}", 2, kTab, 3, 0},
      {"shift+tab at the first goes back", 0, 1, "{STab}", 1, kShiftTab, 1, 0},
      {"a character completes", 0, 2, "x", 2, 'x', 2, 0},
      {"esc goes back", 0, 2, "{Esc}", 1, kEsc, 1, 0},
      {"other keys beep", 0, 2, "{F2}{Enter}", 2, kEnter, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    beeps_ = 0;
    EXPECT_EQ(Run(c.options, c.start, c.keys), c.field);
    EXPECT_EQ(entry_.KEYCODE(), c.keycode);
    if (c.field == 2) {
      EXPECT_EQ(bar_.get(), c.bar);
      EXPECT_EQ(chosen_.get(), c.bar);
      EXPECT_EQ(entry_.CHOICE(), c.bar);
    }
    EXPECT_EQ(beeps_, c.beeps);
  }
}

TEST_F(PointTest, BarIsHighlightedWhileWaitingAndPutBackAfter) {
  std::string attrs;
  keyboard_.set_end_hook([&] { attrs = display_.Attrs(6, 3, 2); });
  Run(0, 2, "");
  EXPECT_EQ(attrs, "7171");
  EXPECT_EQ(display_.Attrs(6, 3, 2), "1717");
  EXPECT_EQ(Screen(6, 3, 5), "row 2");
}

TEST_F(PointTest, RightMovesAcrossColumnsAndWraps) {
  EXPECT_EQ(Run(0, 1, "{Right}{Enter}", 2), 2);
  EXPECT_EQ(bar_.get(), 4);
  EXPECT_EQ(Run(0, 4, "{Right}{Enter}", 2), 2);
  EXPECT_EQ(bar_.get(), 1);
  EXPECT_EQ(Run(0, 2, "{Right}{Enter}", 2), 2);  // blank beside it: stays
  EXPECT_EQ(bar_.get(), 2);
}

TEST_F(FieldTest, PauseField) {
  ScreenBuilder s(0, 0, 0x17);
  s.Marker(1, 1);
  s.Pause(12, 20, "Press Enter to Delete");
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);
  engine_.SHOW(12, 20, Value::Text("under"));
  std::string during;
  keyboard_.set_end_hook([&] { during = Screen(12, 20, 21); });
  entry_.ACCEPT();
  EXPECT_EQ(entry_.ACCEPT(), 0);
  EXPECT_EQ(during, "Press Enter to Delete");
  EXPECT_EQ(Screen(12, 20, 6), "under ");
  Script("{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 2);
  EXPECT_TRUE(entry_.modified());
  Script("{Esc}");
  entry_.SELECT(2);
  EXPECT_EQ(entry_.ACCEPT(), 1);
}

}  // namespace
}  // namespace bramble
