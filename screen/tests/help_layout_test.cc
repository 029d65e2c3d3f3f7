// The help viewer's logic: window placement, link neighbours, and the key
// state machine over a source of topics held in memory.

#include "screen/help_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace bramble {
namespace {

HelpTopic Window(int h, int w) {
  HelpTopic t;
  t.height = h;
  t.width = w;
  t.cells.resize(static_cast<size_t>(h * w));
  return t;
}

TEST(HelpPlacementTest, NextToTheField) {
  struct Case {
    const char* what;
    int h, w, r, c, l;
    int top, left;
  } cases[] = {
      {"fits right and below", 5, 20, 3, 10, 8, 4, 18},
      {"just fits right", 5, 20, 3, 50, 11, 4, 61},
      {"too far right: left of the field", 5, 20, 3, 50, 12, 4, 30},
      {"too far right, no room left: centred", 5, 30, 3, 20, 50, 4, 26},
      {"odd width centred", 5, 31, 3, 20, 50, 4, 26},
      {"just fits below", 5, 20, 20, 10, 8, 21, 18},
      {"too far down: above the field", 5, 20, 21, 10, 8, 16, 18},
      {"too far down, no room above: centred", 15, 20, 12, 10, 8, 6, 18},
      {"odd height centred", 15, 20, 15, 10, 8, 6, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HelpWindowPlace p = PlaceHelpWindow(Window(c.h, c.w), {c.r, c.c, c.l});
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.left, c.left);
  }
}

TEST(HelpPlacementTest, FixedTopicIgnoresTheField) {
  HelpTopic t = Window(10, 40);
  t.fixed = true;
  t.row = 4;
  t.col = 9;
  for (const HelpFieldPlace f : {HelpFieldPlace{1, 1, 1}, HelpFieldPlace{24, 70, 10}}) {
    const HelpWindowPlace p = PlaceHelpWindow(t, f);
    EXPECT_EQ(p.top, 4);
    EXPECT_EQ(p.left, 9);
  }
}

HelpLink MakeLink(int row, int col, int length, char key, const std::string& target) {
  HelpLink l;
  l.row = row;
  l.col = col;
  l.length = length;
  l.hot_key = key;
  l.target = HelpTopicName(target);
  return l;
}

// Links laid out as
//   row 2:  A(2..6)          B(20..24)
//   row 4:        C(8..12)
//   row 6:  D(2..6)                     E(30..34)
TEST(HelpLinksTest, NeighboursAndWrap) {
  HelpTopic t = Window(8, 40);
  t.links = {MakeLink(2, 2, 5, 'A', "x"), MakeLink(2, 20, 5, 'B', "x"), MakeLink(4, 8, 5, 'C', "x"),
             MakeLink(6, 2, 5, 'D', "x"), MakeLink(6, 30, 5, 'E', "x")};
  const std::vector<HelpLinkSpot> s = LayHelpLinks(t, {10, 20});
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].row, 11);
  EXPECT_EQ(s[0].col, 21);
  EXPECT_EQ(s[0].length, 5);
  struct Want {
    int up, down, left, right;
  } want[] = {
      // A: nothing above: wrap to the farthest below (E); below it D
      // overlaps its columns; left: nothing on that side, wrap to the
      // farthest on the right (E); right: B on its row.
      {4, 3, 4, 1},
      // B: nothing above: wrap to the farthest below (D); below: no
      // overlap, the nearest below is C; left: A; right: nearest right E.
      {3, 2, 0, 4},
      // C: above and below by distance: A (row 2) and D (row 6) are
      // nearer than B and E; left: nearest on that side A or D (A first).
      {0, 3, 0, 1},
      // D: up overlaps A; down: nothing: farthest above is B.
      {0, 1, 4, 4},
      // E: up: no overlap; by distance B (4 rows, 10 columns) is nearer
      // than C (2 rows, 22 columns); down: nothing: farthest above (A);
      // right: nothing: farthest on the left (A).
      {1, 0, 3, 0},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].up, want[i].up);
    EXPECT_EQ(s[i].down, want[i].down);
    EXPECT_EQ(s[i].left, want[i].left);
    EXPECT_EQ(s[i].right, want[i].right);
  }
}

// Topics held in memory, with the remembered links of the real file.
class MemorySource : public HelpSource {
 public:
  void Add(HelpTopic t) {
    t.name = HelpTopicName(t.name);
    topics_[t.name] = t;
  }
  HelpOutcome Load(std::string_view topic, HelpTopic* out) override {
    ++loads;
    const std::string name = HelpTopicName(topic);
    if (name == "        ") return HelpOutcome::kNothing;
    auto it = topics_.find(name);
    if (it == topics_.end()) return HelpOutcome::kNoTopic;
    *out = it->second;
    return HelpOutcome::kShow;
  }
  int LastLink(std::string_view topic) const override {
    auto it = last_.find(HelpTopicName(topic));
    return it == last_.end() ? 0 : it->second;
  }
  void RememberLink(std::string_view topic, int link) override { last_[HelpTopicName(topic)] = link; }
  int loads = 0;

 private:
  std::map<std::string, HelpTopic> topics_;
  std::map<std::string, int> last_;
};

HelpTopic Topic(const std::string& name, std::vector<HelpLink> links) {
  HelpTopic t = Window(6, 30);
  t.name = name;
  t.links = std::move(links);
  return t;
}

class HelpViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FIRST links to SECOND and KEYS; SECOND to THIRD; KEYS back to FIRST.
    src_.Add(Topic("FIRST", {MakeLink(2, 2, 6, 'S', "SECOND"), MakeLink(3, 2, 4, 'K', "KEYS"),
                             MakeLink(4, 2, 4, 'S', "KEYS")}));
    src_.Add(Topic("SECOND", {MakeLink(2, 2, 5, 'T', "THIRD"), MakeLink(2, 10, 5, 'M', "MISSING")}));
    src_.Add(Topic("THIRD", {}));
    src_.Add(Topic("KEYS", {MakeLink(5, 3, 5, 'F', "FIRST")}));
    HelpTopic one = Topic("ONE", {});
    one.placeless_link = true;
    one.links = {MakeLink(0, 0, 0, 'M', "THIRD")};
    src_.Add(one);
  }
  std::string Shown(const HelpViewer& v) { return v.topic().name.substr(0, v.topic().name.find(' ')); }
  MemorySource src_;
};

TEST_F(HelpViewerTest, TwoLinksFollowedThenF1BackToFirstAndPgUpOneStep) {
  HelpViewer v(&src_);
  ASSERT_EQ(v.Open("first", {5, 10, 8}), HelpOutcome::kShow);
  EXPECT_EQ(v.current_link(), 0);
  EXPECT_EQ(v.Key(kF1), HelpStep::kBeep);  // nothing followed yet
  EXPECT_EQ(v.Key(kEnter), HelpStep::kNewTopic);
  EXPECT_EQ(Shown(v), "SECOND");
  EXPECT_EQ(v.Key(kPgDn), HelpStep::kNewTopic);
  EXPECT_EQ(Shown(v), "THIRD");
  EXPECT_EQ(v.history(), (std::vector<std::string>{"FIRST   ", "SECOND  "}));
  EXPECT_EQ(v.Key(kPgUp), HelpStep::kNewTopic);
  EXPECT_EQ(Shown(v), "SECOND");
  EXPECT_EQ(v.history().size(), 1u);
  EXPECT_EQ(v.Key(kCtrlEnter), HelpStep::kNewTopic);
  EXPECT_EQ(Shown(v), "THIRD");
  EXPECT_EQ(v.Key(kShiftF1), HelpStep::kNewTopic);
  EXPECT_EQ(Shown(v), "FIRST");
  EXPECT_TRUE(v.history().empty());
  EXPECT_EQ(v.Key(kPgUp), HelpStep::kNone);  // empty history: nothing happens
  EXPECT_EQ(Shown(v), "FIRST");
  // Each topic is placed next to the field the viewer was opened on.
  EXPECT_EQ(v.place().top, 6);
  EXPECT_EQ(v.place().left, 18);
}

TEST_F(HelpViewerTest, LinkChosenInATopicIsRememberedAndCurrentOnReturn) {
  HelpViewer v(&src_);
  ASSERT_EQ(v.Open("FIRST", {1, 1, 1}), HelpOutcome::kShow);
  EXPECT_EQ(v.Key(kTab), HelpStep::kMoveLink);
  EXPECT_EQ(v.previous_link(), 0);
  EXPECT_EQ(v.current_link(), 1);
  EXPECT_EQ(v.Key(kEnter), HelpStep::kNewTopic);
  EXPECT_EQ(Shown(v), "KEYS");
  EXPECT_EQ(v.Key(kPgUp), HelpStep::kNewTopic);
  EXPECT_EQ(v.current_link(), 1);
  // Across openings too: the memory lives in the source.
  HelpViewer again(&src_);
  ASSERT_EQ(again.Open("FIRST", {1, 1, 1}), HelpOutcome::kShow);
  EXPECT_EQ(again.current_link(), 1);
  // A remembered number beyond the links falls back to the first.
  src_.RememberLink("FIRST", 9);
  ASSERT_EQ(again.Open("FIRST", {1, 1, 1}), HelpOutcome::kShow);
  EXPECT_EQ(again.current_link(), 0);
}

TEST_F(HelpViewerTest, MovementKeys) {
  HelpViewer v(&src_);
  ASSERT_EQ(v.Open("FIRST", {1, 1, 1}), HelpOutcome::kShow);
  struct Step {
    Keycode key;
    HelpStep step;
    int link;
  } steps[] = {
      {kShiftTab, HelpStep::kMoveLink, 2},  // wraps to the last
      {kTab, HelpStep::kMoveLink, 0},       // wraps to the first
      {kEnd, HelpStep::kMoveLink, 2},
      {kHome, HelpStep::kMoveLink, 0},
      {kHome, HelpStep::kNone, 0},
      {kDown, HelpStep::kMoveLink, 1},
      {kUp, HelpStep::kMoveLink, 0},
      {kUp, HelpStep::kMoveLink, 2},    // wraps to the farthest below
      {kLeft, HelpStep::kNone, 2},      // one column: nowhere to go
      {'s', HelpStep::kMoveLink, 0},    // next S after the last: wraps
      {'S', HelpStep::kMoveLink, 2},
      {'k', HelpStep::kMoveLink, 1},
      {'k', HelpStep::kNone, 1},        // the only K is current
      {'q', HelpStep::kBeep, 1},        // no link with Q
      {'1', HelpStep::kBeep, 1},
      {kIns, HelpStep::kBeep, 1},
      {CtrlKey('A'), HelpStep::kBeep, 1},
      {FKey(5), HelpStep::kBeep, 1},    // no function-key hook
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(KeyName(s.key));
    EXPECT_EQ(v.Key(s.key), s.step);
    EXPECT_EQ(v.current_link(), s.link);
  }
  EXPECT_TRUE(v.open());
}

TEST_F(HelpViewerTest, ClosingKeys) {
  struct Case {
    const char* topic;
    Keycode key;
    HelpStep step;
    bool hook;
  } cases[] = {
      {"FIRST", kEsc, HelpStep::kClose, false},
      {"FIRST", kCtrlEsc, HelpStep::kClose, false},
      {"FIRST", CtrlKey('Q'), HelpStep::kClose, false},
      {"THIRD", kEnter, HelpStep::kClose, false},  // no links: Enter closes
      {"THIRD", kCtrlEnter, HelpStep::kClose, false},
      {"THIRD", kPgDn, HelpStep::kBeep, false},
      {"THIRD", kTab, HelpStep::kNone, false},
      {"THIRD", 'a', HelpStep::kBeep, false},
      {"FIRST", FKey(2), HelpStep::kPassKey, true},
      {"FIRST", AltFKey(1), HelpStep::kPassKey, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.topic) + " " + KeyName(c.key));
    HelpViewer v(&src_, c.hook);
    ASSERT_EQ(v.Open(c.topic, {1, 1, 1}), HelpOutcome::kShow);
    EXPECT_EQ(v.Key(c.key), c.step);
    EXPECT_EQ(v.open(), c.step != HelpStep::kClose && c.step != HelpStep::kPassKey);
  }
}

TEST_F(HelpViewerTest, PlacelessLinkIsFollowedByEnter) {
  HelpViewer v(&src_);
  ASSERT_EQ(v.Open("ONE", {1, 1, 1}), HelpOutcome::kShow);
  EXPECT_EQ(v.current_link(), 0);
  EXPECT_EQ(v.links()[0].up, -1);
  EXPECT_EQ(v.Key(kTab), HelpStep::kNone);
  EXPECT_EQ(v.Key(kDown), HelpStep::kNone);
  EXPECT_EQ(v.Key('m'), HelpStep::kNone);
  EXPECT_EQ(v.Key(kEnter), HelpStep::kNewTopic);
  EXPECT_EQ(Shown(v), "THIRD");
}

TEST_F(HelpViewerTest, OpeningAndUnreadableTargets) {
  HelpViewer v(&src_);
  EXPECT_EQ(v.Open("RETURN", {1, 1, 1}), HelpOutcome::kNothing);
  EXPECT_EQ(src_.loads, 0);
  EXPECT_FALSE(v.open());
  EXPECT_EQ(v.Open("NOWHERE", {1, 1, 1}), HelpOutcome::kNoTopic);
  EXPECT_FALSE(v.open());
  EXPECT_EQ(v.Key(kEnter), HelpStep::kClose);

  // A link to a topic the file lacks: the message, and the topic stays.
  ASSERT_EQ(v.Open("SECOND", {1, 1, 1}), HelpOutcome::kShow);
  EXPECT_EQ(v.Key(kRight), HelpStep::kMoveLink);
  EXPECT_EQ(v.Key(kEnter), HelpStep::kMessage);
  EXPECT_EQ(v.message(), HelpOutcome::kNoTopic);
  EXPECT_EQ(Shown(v), "SECOND");
  EXPECT_EQ(v.current_link(), 1);
  EXPECT_TRUE(v.history().empty());
}

TEST_F(HelpViewerTest, FullHistoryDropsTheOldest) {
  HelpViewer v(&src_, false, 2);
  ASSERT_EQ(v.Open("FIRST", {1, 1, 1}), HelpOutcome::kShow);
  ASSERT_EQ(v.Key('k'), HelpStep::kMoveLink);
  ASSERT_EQ(v.Key(kEnter), HelpStep::kNewTopic);  // KEYS
  ASSERT_EQ(v.Key(kEnter), HelpStep::kNewTopic);  // FIRST (link K remembered)
  ASSERT_EQ(v.Key(kEnter), HelpStep::kNewTopic);  // KEYS
  EXPECT_EQ(v.history(), (std::vector<std::string>{"KEYS    ", "FIRST   "}));
  // F1 still goes back to the topic the viewer was opened with.
  EXPECT_EQ(v.Key(kF1), HelpStep::kNewTopic);
  EXPECT_EQ(Shown(v), "FIRST");
  EXPECT_TRUE(v.history().empty());
}

}  // namespace
}  // namespace bramble
