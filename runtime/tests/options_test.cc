#include "runtime/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bramble {
namespace {

RunOptions Parse(const std::string& tail) {
  RunOptions o;
  EXPECT_EQ(ParseCommandTail(tail, &o), ParseResult::kRun) << tail;
  return o;
}

TEST(OptionsTest, EighteenItemsAreAcceptedNineteenAreNot) {
  std::string eighteen = "F F F F F F F F F F F F F F F F F F";
  RunOptions o;
  EXPECT_EQ(ParseCommandTail(eighteen, &o), ParseResult::kRun);
  EXPECT_EQ(ParseCommandTail(eighteen + " F", &o), ParseResult::kTooMany);
  // Empty items made by commas count, but only a word makes the test.
  EXPECT_EQ(ParseCommandTail(",,,,,,,,,,,,,,,,,,", &o), ParseResult::kRun);
  EXPECT_EQ(ParseCommandTail(",,,,,,,,,,,,,,,,,, X", &o), ParseResult::kTooMany);
  EXPECT_EQ(ParseCommandTail(",,,,,,,,,,,,,,,,,,,,,", &o), ParseResult::kRun);
}

TEST(OptionsTest, BlankingDelay) {
  struct Case {
    const char* tail;
    int minutes, ticks;
  } const cases[] = {{"X=5", 5, 5460}, {"X=90", 60, 65520}, {"X=0", 0, 0}, {"", 0, 0}, {"X=abc", 0, 0},
                     {"x=60", 60, 65520}, {"N", 0, 0}, {"12", 12, 13104}};
  for (const auto& c : cases) {
    RunOptions o = Parse(c.tail);
    EXPECT_EQ(o.blank_minutes, c.minutes) << c.tail;
    EXPECT_EQ(o.blank_ticks, c.ticks) << c.tail;
  }
}

TEST(OptionsTest, SwitchesAndTheirDefaults) {
  struct Case {
    const char* tail;
    bool sound, extended, numlock, pause, fp_halt, stop_window, snow;
  } const cases[] = {
      {"", true, false, true, true, false, true, true},
      {"/V", false, false, true, true, false, true, true},
      {"V=N", false, false, true, true, false, true, true},
      {"V=Y", true, false, true, true, false, true, true},
      {"/vm", false, false, true, true, false, false, true},
      {"B=Y E=N L=N S=Y M=Y C=Y", true, true, false, false, true, false, false},
      {"/BELSMC", true, true, false, false, true, false, false},
      {"E=Y L=Y S=N M=N C=N", true, false, true, true, false, true, true},
      {"B= E=", true, true, false, true, false, true, true},
      {"N N", false, false, true, true, false, true, true},  // positional: X, then V
      {"\"5\",N", false, false, true, true, false, true, true},
  };
  for (const auto& c : cases) {
    RunOptions o = Parse(c.tail);
    EXPECT_EQ(o.sound, c.sound) << c.tail;
    EXPECT_EQ(o.extended_keyboard, c.extended) << c.tail;
    EXPECT_EQ(o.numlock_allowed, c.numlock) << c.tail;
    EXPECT_EQ(o.halt_pause, c.pause) << c.tail;
    EXPECT_EQ(o.fp_exceptions_halt, c.fp_halt) << c.tail;
    EXPECT_EQ(o.stop_window, c.stop_window) << c.tail;
    EXPECT_EQ(o.snow_avoidance, c.snow) << c.tail;
  }
}

TEST(OptionsTest, PositionalItemsFillTheOptionsNotGiven) {
  RunOptions o = Parse("V=N 7 Y");  // X gets 7, B (next not given) gets Y
  EXPECT_EQ(o.raw[0].value, "7");
  EXPECT_EQ(o.raw[1].value, "N");
  EXPECT_EQ(o.raw[2].value, "Y");
  EXPECT_TRUE(o.extended_keyboard);
  o = Parse(",N");  // an empty item fills X
  EXPECT_EQ(o.blank_minutes, 0);
  EXPECT_FALSE(o.sound);
  o = Parse("F=" + std::string(100, 'a'));
  EXPECT_EQ(o.raw[8].value.size(), 78u);
}

// What the shell hands over is joined into one tail first, so commas
// separate items inside an argument as well as between them.
TEST(OptionsTest, ArgumentsAreJoinedIntoOneTail) {
  std::string commas19;
  for (int i = 1; i <= 19; ++i) commas19 += (i > 1 ? "," : "") + std::to_string(i);
  const std::string commas18 = commas19.substr(0, commas19.rfind(','));
  struct Case {
    std::vector<std::string> args;
    bool too_many;
    const char* x;  // the X and V values taken; "-" not given
    const char* v;
    bool stop_window;
  } const cases[] = {
      {{"V=N,M=Y"}, false, "-", "N", false},
      {{"V=N,", "M=Y"}, false, "-", "N", false},
      {{",N"}, false, "", "N", true},          // an empty item first: X is empty, N goes to V
      {{"5,,N"}, false, "5", "", true},        // the empty item in the middle fills V
      {{"", "N"}, false, "", "N", true},       // an empty argument is an empty item too
      {{"a b", "N"}, false, "a b", "N", true}, // an argument with a blank stays one item
      {{commas18}, false, "1", "2", true},
      {{commas19}, true, "", "", true},
      {{commas18, "x"}, true, "", "", true},
  };
  for (const Case& c : cases) {
    const std::string tail = CommandTail(c.args);
    SCOPED_TRACE(tail);
    RunOptions o;
    ASSERT_EQ(ParseCommandTail(tail, &o), c.too_many ? ParseResult::kTooMany : ParseResult::kRun);
    if (c.too_many) continue;
    auto value = [](const OptionValue& v) { return v.given ? v.value : std::string("-"); };
    EXPECT_EQ(value(o.raw[0]), c.x);
    EXPECT_EQ(value(o.raw[1]), c.v);
    EXPECT_EQ(o.stop_window, c.stop_window);
  }
}

}  // namespace
}  // namespace bramble
