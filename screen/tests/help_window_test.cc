// The help window on the headless screen, driven by scripted keys through
// the key reader: F1 in a field, where the help file is found, the
// messages, placement, links and their keys, monochrome and colour-map
// attributes, the plane format's show-through and shadow cells, and the
// program's own TALMORE.HLP.

#include "screen/help_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_file_system.h"
#include "platform/posix_file_system.h"
#include "screen/tests/field_fixture.h"
#include "tools/help_compiler.h"

namespace bramble {
namespace {

// Three linked topics of different sizes, and one with a fixed place.
// Text rows start in window row 2, column 3.
const char kSource[] =
    "size 8 30\n"
    "place field\n"
    "colour 70\n"
    "frame double 70\n"
    "links 74 1F\n"
    "topic HLP_FORM\n"
    "title \"Topic A\"\n"
    "text\n"
    "|Form help.\n"
    "|Go {Bee>HLP_B} or {Sea>HLP_C/S}\n"
    "|{Tee>HLP_C}{=1Er:R}\n"
    "end\n"
    "topic HLP_B\n"
    "size 5 20\n"
    "title \"Topic B\"\n"
    "text\n"
    "|{Sea>HLP_C}\n"
    "end\n"
    "topic HLP_C\n"
    "size 4 16\n"
    "title \"Topic C\"\n"
    "colour 1F\n"
    "text\n"
    "|The end.\n"
    "end\n"
    "topic FIXED\n"
    "place 3 7\n"
    "size 4 16\n"
    "title \"Fixed\"\n"
    "text\n"
    "|Here.\n"
    "end\n";

std::vector<uint8_t> Compile(const char* source) {
  std::string bytes;
  HelpCompileError error;
  EXPECT_TRUE(CompileHelp(source, &bytes, &error)) << error.line << ": " << error.message;
  return {bytes.begin(), bytes.end()};
}

// A copy of the screen, taken whenever the speaker beeps.
struct Shot {
  std::vector<Cell> cells;
  bool cursor = false;  // shown
  uint8_t ch(int row, int col) const { return cells[(row - 1) * 80 + col - 1].ch; }
  uint8_t attr(int row, int col) const { return cells[(row - 1) * 80 + col - 1].attr; }
  std::string text(int row, int col, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(ch(row, col + i));
    return s;
  }
  std::string Dump() const {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += text(r, 1, 80) + "\n";
    return s;
  }
};

class HelpWindowTest : public FieldTest {
 protected:
  HelpWindowTest() {
    on_beep_ = [this] { shots_.push_back(Now()); };
    help_ = InstallHelp(engine_, keys(), speaker_, fs_, "");
    help_->HELP("talmore");
    fs_.SetContents("TALMORE.HLP", Compile(kSource));
    // A screen to lay the window over: every cell a different character.
    for (int i = 0; i < VideoBuffer::kCells; ++i) {
      video_.Put(i, Cell{static_cast<uint8_t>('0' + i % 40), static_cast<uint8_t>(0x10 + i % 7)});
    }
    engine_.set_last_position({5, 10, 1, 5});  // HLP_FORM then opens at row 6, column 15
  }

  KeyReader& keys() { return entry_.keys(); }
  Shot Now() const {
    return Shot{{video_.cells(), video_.cells() + VideoBuffer::kCells}, video_.cursor_visible()};
  }

  // Presses F1 with `topic` as the default topic (no screen is open), then
  // the keys of `script`, then '!'; the reader must hand back the '!', so
  // help took F1 and everything up to it.
  void Press(const std::string& topic, std::string_view script) {
    help_->HELP(std::nullopt, topic);
    keyboard_.Push(kF1);
    Script(script);
    keyboard_.Push('!');
    EXPECT_EQ(keys().Read(), '!');
  }

  FakeFileSystem fs_;
  std::unique_ptr<Help> help_;
  std::vector<Shot> shots_;
};

// HLP_FORM at row 6, column 15 (8 x 30): its links, absolute.
struct Spot {
  int row, col, length;
};
const Spot kLinks[] = {{8, 20, 3}, {8, 27, 3}, {9, 17, 3}};  // Bee, Sea, Tee

TEST_F(HelpWindowTest, F1InAFieldShowsTheScreensTopicAndEscPutsTheScreenBack) {
  Text<10> payee{"Grocer"};
  ScreenBuilder s(6, 40, 0x17);
  s.At(2, 5).Help("HLP_FORM");
  s.Marker(2, 2);
  s.Entry(3, 10, Pic("@s10"), payee.ref());  // row 4, column 14, width 10
  ScreenDef def = s.Build();
  engine_.OPEN_SCREEN(def);

  std::vector<Shot> around;  // the screen at F1, and at F12 after help
  keys().function_key = [&](Keycode k) {
    around.push_back(Now());
    return k == FKey(12);
  };
  keyboard_.Push(kF1);
  Script("z{Esc}");  // z: no such hot key, a beep (a shot of the window)
  keyboard_.Push(FKey(12));
  Script("ab{Enter}");
  EXPECT_EQ(entry_.ACCEPT(), 1);
  EXPECT_EQ(entry_.ACCEPT(), 2);
  EXPECT_EQ(payee.str(), "abocer    ");  // the field goes on where it was

  ASSERT_EQ(shots_.size(), 1u);
  const Shot& w = shots_[0];
  // Next to the field: row 4 + 1, column 14 + 10.
  EXPECT_EQ(w.ch(5, 24), 0xC9) << w.Dump();
  EXPECT_EQ(w.text(5, 24, 30).find(" Topic A "), 10u) << w.Dump();
  EXPECT_EQ(w.text(6, 26, 10), "Form help.");
  EXPECT_EQ(w.attr(6, 26), 0x70);
  ASSERT_EQ(around.size(), 2u);
  EXPECT_EQ(around[0].cells, around[1].cells);  // back cell for cell
  EXPECT_TRUE(around[0].cursor);
  EXPECT_FALSE(w.cursor);
  EXPECT_TRUE(around[1].cursor);
}

TEST_F(HelpWindowTest, WhereTheFileIsAndWhatGoesWrong) {
  enum Where { kCwd, kPath, kNowhere };
  enum Shows { kWindow, kMessage, kNothing };
  struct Case {
    const char* name;
    Where where;
    bool bad_signature;
    const char* topic;
    Shows shows;
    const char* message;
    Keycode handed_back;  // of F1 z Esc ! (a message takes one key, a window up to Esc)
  };
  const Case cases[] = {
      {"current directory", kCwd, false, "HLP_FORM", kWindow, "", '!'},
      {"a PATH directory", kPath, false, "hlp_form", kWindow, "", '!'},
      {"nowhere", kNowhere, false, "HLP_FORM", kMessage, "Help file cannot be found", kEsc},
      {"bad signature", kCwd, true, "HLP_FORM", kMessage, "No help is available", kEsc},
      {"unknown topic", kPath, false, "HLP_NONE", kMessage, "No help for this topic can be found", kEsc},
      {"RETURN", kCwd, false, "RETURN", kNothing, "", 'z'},
      {"blank topic: F1 passes on", kCwd, false, " ", kNothing, "", kF1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.AddDirectory("/usr/bin");
    fs.AddDirectory("/opt/help");
    std::vector<uint8_t> bytes = Compile(kSource);
    if (c.bad_signature) bytes[0] = 0xDF;
    if (c.where == kCwd) fs.SetContents("TALMORE.HLP", bytes);
    if (c.where == kPath) fs.SetContents("/opt/help/TALMORE.HLP", bytes);
    Help help(engine_, keys(), speaker_, fs, "/usr/bin::/opt/help/");
    help.Install();
    help.HELP("TALMORE.HLP", c.topic);
    const Shot before = Now();
    shots_.clear();
    keyboard_.Push(kF1);
    Script("z{Esc}!");
    EXPECT_EQ(keys().Read(), c.handed_back);
    if (c.shows == kWindow) {
      ASSERT_EQ(shots_.size(), 1u);  // z beeps inside the window
      EXPECT_EQ(shots_[0].text(7, 17, 10), "Form help.") << shots_[0].Dump();
    } else if (c.shows == kNothing) {
      EXPECT_TRUE(shots_.empty());
    } else {
      ASSERT_EQ(shots_.size(), 1u);  // the message's beep
      const Shot& m = shots_[0];
      const std::string text = c.message;
      EXPECT_EQ(m.ch(9, 20), 0xC9) << m.Dump();
      EXPECT_EQ(m.ch(11, 59), 0xBC);
      EXPECT_EQ(m.ch(10, 20), 0xBA);
      EXPECT_EQ(m.text(10, 21 + static_cast<int>(38 - text.size()) / 2, static_cast<int>(text.size())), text);
      EXPECT_EQ(m.attr(10, 40), 0x4F);
      EXPECT_EQ(m.ch(12, 20), before.ch(12, 20));  // three rows only
    }
    EXPECT_EQ(Now().cells, before.cells);
    while (!keyboard_.empty()) keys().Read();
  }
}

// The link of HLP_FORM in its highlight attribute, checking that the
// others are in their normal one; -2 when the shot shows something else.
int CurrentLink(const Shot& s) {
  int current = -1;
  for (int i = 0; i < 3; ++i) {
    const Spot& l = kLinks[i];
    for (int k = 0; k < l.length; ++k) {
      const uint8_t a = s.attr(l.row, l.col + k);
      if (a == 0x1F && (current == -1 || current == i)) {
        current = i;
      } else if (a != 0x74) {
        return -2;
      }
    }
  }
  return current;
}

TEST_F(HelpWindowTest, CursorKeysTabAndLettersMoveTheHighlight) {
  struct Step {
    const char* keys;
    int current;  // 0 Bee (row 8), 1 Sea (row 8, right of it), 2 Tee (row 9, left)
  };
  const Step steps[] = {
      {"", 0},        {"{Tab}", 1},   {"{Tab}", 2},   {"{Tab}", 0},   {"{STab}", 2},
      {"{Up}", 0},    {"{Right}", 1}, {"{Down}", 2},  {"{Right}", 0}, {"{Left}", 2},
      {"{Left}", 1},  // nothing left of Tee: the farthest link on the right
      {"{Home}", 0},  {"{End}", 2},   {"s", 1},       {"T", 2},       {"b", 0},
      {"b", 0},       // the only B is current already
  };
  std::string script;
  for (const Step& st : steps) script += std::string(st.keys) + "q";  // q: no hot key, a beep
  Press("HLP_FORM", script + "{Esc}");
  ASSERT_EQ(shots_.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(CurrentLink(shots_[i]), steps[i].current) << "after step " << i << " " << steps[i].keys;
  }
}

// Which of the three topics a shot shows (its title is in row 6).
std::string Title(const Shot& s) {
  const std::string top = s.text(6, 15, 30);
  for (const char* t : {"Topic A", "Topic B", "Topic C"}) {
    if (top.find(t) != std::string::npos) return t;
  }
  return "?";
}

TEST_F(HelpWindowTest, LinksAreFollowedAndRetraced) {
  const Shot before = Now();
  // z beeps (no hot key, or no links) and so takes a shot.
  Press("HLP_FORM",
        "{Enter}z"      // Bee: topic B
        "{Enter}z"      // its one link: topic C
        "{PgUp}z"       // one step back
        "{Enter}z"      // C again
        "{F1}z"         // back to the first topic
        "{F1}"          // the history is empty now: a beep
        "{PgUp}z"       // nothing to go back to
        "t{Enter}z"     // Tee: topic C
        "{PgUp}z"       // A, with the link chosen there current
        "{Esc}");
  std::vector<std::string> titles;
  for (const Shot& s : shots_) titles.push_back(Title(s));
  EXPECT_EQ(titles, (std::vector<std::string>{"Topic B", "Topic C", "Topic B", "Topic C", "Topic A",
                                              "Topic A", "Topic A", "Topic C", "Topic A"}));
  ASSERT_EQ(shots_.size(), 9u);
  // A smaller topic after a larger one: the rest of the screen is back.
  EXPECT_EQ(shots_[0].attr(12, 40), before.attr(12, 40));
  EXPECT_EQ(shots_[0].ch(7, 40), before.ch(7, 40));
  EXPECT_EQ(CurrentLink(shots_[8]), 2);
  EXPECT_EQ(Now().cells, before.cells);
}

TEST_F(HelpWindowTest, AMessageOverTheWindowGoesAtTheNextKey) {
  on_beep_ = [this] {
    shots_.push_back(Now());
    if (shots_.size() == 1) {
      EXPECT_EQ(fs_.Delete("TALMORE.HLP"), 0);
    }
  };
  Press("HLP_FORM", "z{Enter}xz{Esc}");  // x takes the message away and does nothing else
  ASSERT_EQ(shots_.size(), 3u);
  const Shot& m = shots_[1];
  EXPECT_EQ(m.text(10, 27, 25), "Help file cannot be found") << m.Dump();
  EXPECT_EQ(m.text(7, 17, 10), "Form help.");  // the window stays under it
  EXPECT_EQ(shots_[2].cells, shots_[0].cells);
}

TEST_F(HelpWindowTest, AFixedTopicOpensAtItsOwnPlace) {
  const LastPosition fields[] = {{1, 1, 1, 1}, {20, 70, 1, 10}, {12, 40, 1, 5}, {25, 1, 1, 80}};
  for (const LastPosition& f : fields) {
    SCOPED_TRACE(std::to_string(f.row) + "," + std::to_string(f.col));
    engine_.set_last_position(f);
    shots_.clear();
    Press("FIXED", "z{Esc}");
    ASSERT_EQ(shots_.size(), 1u);
    EXPECT_EQ(shots_[0].ch(3, 7), 0xC9) << shots_[0].Dump();
    EXPECT_EQ(shots_[0].text(4, 9, 5), "Here.");
  }
}

TEST_F(HelpWindowTest, AttributesThroughTheColourMapAndTheMonochromeMapping) {
  struct Cellwise {
    const char* what;
    const char* topic;
    int row, col;
    uint8_t colour, mono, grey_map;
    const char* keys = "z{Esc}";  // z beeps in the window, or takes a message away
  };
  const Cellwise cells[] = {
      {"text", "HLP_FORM", 7, 17, 0x70, 0x70, 0x70},
      {"reverse cell", "HLP_FORM", 9, 20, 0x1E, 0x78, 0x07},
      {"current link", "HLP_FORM", 8, 20, 0x1F, 0x0F, 0x07},
      {"other link", "HLP_FORM", 8, 27, 0x74, 0x70, 0x70},
      {"bright on blue", "HLP_C", 7, 17, 0x1F, 0x0F, 0x07},
      {"message", "HLP_NONE", 10, 40, 0x4F, 0x0F, 0x07, "z"},
  };
  // The grey map the program loads for a monochrome choice: 0-6 black,
  // the rest light grey.
  const std::string grey = std::string(7, '\0') + std::string(25, '\x07');
  for (const Cellwise& c : cells) {
    SCOPED_TRACE(c.what);
    for (int mode = 0; mode < 3; ++mode) {
      engine_.colors().set_monochrome(mode == 1);
      engine_.SETCOLORMAP(mode == 2 ? std::optional<std::string_view>(grey) : std::nullopt);
      shots_.clear();
      Press(c.topic, c.keys);
      ASSERT_FALSE(shots_.empty());
      const uint8_t want = mode == 0 ? c.colour : mode == 1 ? c.mono : c.grey_map;
      EXPECT_EQ(shots_[0].attr(c.row, c.col), want) << "mode " << mode << "\n" << shots_[0].Dump();
    }
  }
}

void Put16(std::string* s, int v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8 & 0xFF));
}

// A plane-format file with one topic "PLANE" of h x w cells: characters,
// attributes and option bytes h x w each; byte8 and byte9 the place.
std::vector<uint8_t> PlaneFile(int h, int w, int byte8, int byte9, const std::string& chars,
                               const std::string& attrs, const std::string& options) {
  const std::string first = std::string(1, '\0') + chars + attrs;  // switch 0: no runs
  const std::string second = std::string(1, '\0') + options;
  std::string record;
  Put16(&record, static_cast<int>(first.size()));
  Put16(&record, static_cast<int>(second.size()));
  Put16(&record, 0);
  record += std::string{static_cast<char>(h), static_cast<char>(w), static_cast<char>(byte8),
                        static_cast<char>(byte9), 0};
  record += first + second;
  std::string file;
  Put16(&file, kHelpPlaneSignature);
  Put16(&file, static_cast<int>(6 + record.size()));
  Put16(&file, 0);
  file += record + "PLANE   " + std::string("\x06\x00\x00\x00", 4);
  return {file.begin(), file.end()};
}

TEST_F(HelpWindowTest, PlaneFormatCellsShowThroughAndCastShadows) {
  // At row 2, column 2:
  //   a  b (reverse)  blank (show-through)
  //   c  x (shadow)   blank (show-through and shadow)
  fs_.SetContents("TALMORE.HLP", PlaneFile(2, 3, 0x80 | 2, 2, "ab cx ", "\x1E\x1E\x2A\x1E\x1E\x1E",
                                           std::string("\x00\x02\x60\x00\x20\x20", 6)));
  help_->HELP("TALMORE.HLP");
  const Shot before = Now();
  Press("PLANE", "z{Esc}");
  ASSERT_EQ(shots_.size(), 1u);
  const Shot& s = shots_[0];
  struct Want {
    int row, col;
    uint8_t ch, attr;
  };
  const Want wants[] = {
      {2, 2, 'a', 0x1E},
      {2, 3, 'b', 0x1E},
      {2, 4, before.ch(2, 4), 0x2A},
      {3, 2, 'c', 0x1E},
      {3, 3, 'x', static_cast<uint8_t>(before.attr(3, 3) & 0x07)},
      {3, 4, before.ch(3, 4), static_cast<uint8_t>(before.attr(3, 4) & 0x07)},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(std::to_string(w.row) + "," + std::to_string(w.col));
    EXPECT_EQ(s.ch(w.row, w.col), w.ch);
    EXPECT_EQ(s.attr(w.row, w.col), w.attr);
  }
  EXPECT_EQ(s.ch(2, 5), before.ch(2, 5));
}

TEST_F(HelpWindowTest, AWindowLargerThanTheScreenIsCutAtItsEdges) {
  // 3 x 90 next to a field at row 24, column 70: rows 21-23, columns -4 to 85.
  const int cells = 3 * 90;
  fs_.SetContents("TALMORE.HLP", PlaneFile(3, 90, 0, 0, std::string(cells, 'p'), std::string(cells, '\x1E'),
                                           std::string(cells, '\0')));
  help_->HELP("TALMORE.HLP");
  engine_.set_last_position({24, 70, 1, 5});
  const Shot before = Now();
  Press("PLANE", "z{Esc}");
  ASSERT_EQ(shots_.size(), 1u);
  const Shot& s = shots_[0];
  EXPECT_EQ(s.text(20, 1, 80), before.text(20, 1, 80));
  for (int row = 21; row <= 23; ++row) EXPECT_EQ(s.text(row, 1, 80), std::string(80, 'p')) << row;
  EXPECT_EQ(s.text(24, 1, 80), before.text(24, 1, 80));  // nothing wrapped
}

TEST_F(HelpWindowTest, OtherFunctionKeysCloseTheViewerOnlyWithAHook) {
  const Shot before = Now();
  std::vector<Keycode> hooked;
  bool restored = false;
  keys().function_key = [&](Keycode k) {
    hooked.push_back(k);
    if (k == FKey(2)) restored = Now().cells == before.cells;
    return false;
  };
  Press("HLP_FORM", "{F2}");  // closes: no Esc needed
  EXPECT_EQ(hooked, (std::vector<Keycode>{kF1, FKey(2)}));
  EXPECT_TRUE(restored);
  EXPECT_TRUE(shots_.empty());

  keys().function_key = nullptr;
  Press("HLP_FORM", "{F2}{Esc}");
  EXPECT_EQ(shots_.size(), 1u);  // a beep
  EXPECT_EQ(Now().cells, before.cells);
}

TEST_F(HelpWindowTest, HelpStatementSetsTheFileAndTheDefaultTopic) {
  struct Case {
    const char* file;
    const char* topic;
    const char* want_file;
    const char* want_topic;
  };
  const Case cases[] = {
      {"talmore", "hlp_form", "TALMORE.HLP", "HLP_FORM"},
      {"Other.Txt", "a_much_longer_name", "OTHER.TXT", "A_MUCH_L"},
      {nullptr, "x", "OTHER.TXT", "X       "},  // no file operand: the file stays
      {"talmore.hlp", nullptr, "TALMORE.HLP", "X       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_file);
    help_->HELP(c.file ? std::optional<std::string_view>(c.file) : std::nullopt,
                c.topic ? std::optional<std::string_view>(c.topic) : std::nullopt);
    EXPECT_EQ(help_->file_name(), c.want_file);
    EXPECT_EQ(help_->default_topic(), c.want_topic);
    EXPECT_EQ(keys().CurrentHelpTopic(), c.want_topic);
  }

  // A file operand forgets the index; a topic alone keeps it.
  help_->HELP("TALMORE");
  Press("HLP_FORM", "{Esc}");
  EXPECT_TRUE(help_->file().index_loaded());
  help_->HELP(std::nullopt, "HLP_B");
  EXPECT_TRUE(help_->file().index_loaded());
  help_->HELP("TALMORE");
  EXPECT_FALSE(help_->file().index_loaded());
}

TEST_F(HelpWindowTest, AnAlertedKeyIsItselfInHelp) {
  keys().ALERT(kEsc);  // the reader hands an alerted Esc over as Enter
  Press("HLP_FORM", "{Esc}");
  EXPECT_TRUE(shots_.empty());
}

TEST_F(HelpWindowTest, DestroyingTheHelpTakesItsHookOff) {
  help_.reset();
  EXPECT_FALSE(keys().help);
}

TEST(HelpWindowProgramFileTest, ShowsTheMenuTopicOfTheBuiltHelpFile) {
  VideoBuffer video;
  HeadlessDisplay display(video);
  Errors errors;
  FakeClock clock;
  int beeps = 0;
  std::vector<Cell> shot;
  Speaker speaker(clock, [&] {
    ++beeps;
    shot.assign(video.cells(), video.cells() + VideoBuffer::kCells);
  });
  ScriptedKeyboard keyboard;
  ScreenEngine engine(video, errors, clock, false);
  FieldEntry entry(engine, keyboard, display, speaker);
  PosixFileSystem fs;
  const std::string built = BRAMBLE_HELP_FILE;
  auto help = InstallHelp(engine, entry.keys(), speaker, fs, "/nonexistent:" + built.substr(0, built.rfind('/')));
  help->HELP("TALMORE", "HLP_MENU");
  engine.set_last_position({2, 5, 1, 10});
  keyboard.Push({kF1, 'z', kEsc, '!'});
  EXPECT_EQ(entry.keys().Read(), '!');
  ASSERT_EQ(beeps, 1);
  auto text = [&](int row) {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(shot[(row - 1) * 80 + c - 1].ch);
    return s;
  };
  EXPECT_EQ(static_cast<uint8_t>(text(3)[14]), 0xC9) << text(3);  // row 3, column 15
  EXPECT_NE(text(3).find(" Menus "), std::string::npos) << text(3);
  EXPECT_NE(text(4).find("A menu lists what the program can do."), std::string::npos) << text(4);
}

}  // namespace
}  // namespace bramble
