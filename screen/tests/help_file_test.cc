// The help file reader on files built byte by byte here: both formats,
// the link forms, and damaged files, which must give a message and never
// read out of bounds.

#include "screen/help_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_file_system.h"

namespace bramble {
namespace {

// Low byte first, so 0x1234 is stored as 34 12. The masks keep just the low 16 bits.
void Put16(std::string* s, int v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8 & 0xFF));
}

// Low word first, which with Put16 makes the whole value little-endian: 0x12345678 becomes 78 56
// 34 12.
void Put32(std::string* s, uint32_t v) {
  Put16(s, static_cast<int>(v & 0xFFFF));
  Put16(s, static_cast<int>(v >> 16));
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Pads with blanks or cuts, since a name in the index or in a link takes exactly eight bytes and
// has no terminator.
std::string Name8(const std::string& name) {
  std::string n = name;
  n.resize(8, ' ');
  return n;
}

// A topic record from its parts.
std::string Record(int h, int w, int byte8, int byte9, int n, const std::string& links,
                   const std::string& first, const std::string& second) {
  // A record is an 11-byte header, the links, then two data blocks whose sizes stand in the first
  // two words. The sizes are taken from the blocks passed in, so a block of the wrong length still
  // has a matching size, and the mismatch is with h and w. The three words take offsets 0 to 5,
  // which puts byte8 and byte9 at the offsets in their names.
  std::string r;
  Put16(&r, static_cast<int>(first.size()));
  Put16(&r, static_cast<int>(second.size()));
  Put16(&r, 0);
  r += Bytes({h, w, byte8, byte9, n});
  return r + links + first + second;
}

// Six single bytes and the eight-byte name make 14. The highlight attribute comes before the
// normal one.
std::string Link14(int row, int col, int len, int hi, int lo, char key, const std::string& target) {
  return Bytes({row, col, len, hi, lo, key}) + Name8(target);
}

struct NamedRecord {
  std::string name;
  std::string record;
};

// A whole help file: header, the records in order, the index.
std::string HelpBytes(int signature, const std::vector<NamedRecord>& topics) {
  std::string body;
  std::string index;
  for (const NamedRecord& t : topics) {
    index += Name8(t.name);
    // Offsets count from the start of the file, hence the 6 for the signature and the index
    // offset. The size is read before the record is appended, so the offset points at its first
    // byte: a 45-byte first record starts at 6 and the next one at 51.
    Put32(&index, static_cast<uint32_t>(6 + body.size()));
    body += t.record;
  }
  std::string file;
  Put16(&file, signature);
  Put32(&file, static_cast<uint32_t>(6 + body.size()));
  return file + body + index;
}

std::vector<uint8_t> Vec(const std::string& s) { return {s.begin(), s.end()}; }

// A 2 x 3 cell-format topic: "abc" / "de" + 0xFF (the last cell through a
// run of one, as 0xFF cannot start a literal unit), one link on row 2.
std::string CellTopic() {
  // Five literal units of character and attribute, then a run written as 0xFF, character,
  // attribute and count. 5 + 1 cells fill the 2 x 3 window exactly; a block that gives more or
  // fewer is refused.
  const std::string cells = Bytes({'a', 0x70, 'b', 0x70, 'c', 0x70, 'd', 0x1F, 'e', 0x1F}) +
                            Bytes({0xFF, 0xFF, 0x4E, 1});
  const std::string options = Bytes({0, 0, 0x40, 0, 0, 0});
  // The count byte is 2 for a single placed link, as 1 selects the form without a place. The
  // length 9 reaches past the window and the key is in lower case, so loading has to cut the one
  // and raise the other.
  return Record(2, 3, 0, 0, 2, Link14(2, 1, 9, 0x1F, 0x71, 'k', "target"), cells, options);
}

class HelpFileTest : public ::testing::Test {
 protected:
  void Write(const std::string& path, const std::string& bytes) { fs_.SetContents(path, Vec(bytes)); }
  HelpOutcome Load(const std::string& topic, HelpTopic* t) {
    // Each call makes a new HelpFile, so the index is read afresh and a file rewritten between two
    // calls is seen.
    HelpFile file(&fs_, path_);
    file.SetName("talmore");
    return file.Load(topic, t);
  }
  FakeFileSystem fs_;
  std::string path_;
};

TEST_F(HelpFileTest, CellFormatDecodesCellsOptionsAndLinks) {
  Write("TALMORE.HLP", HelpBytes(kHelpCellSignature, {{"HLP_ONE", CellTopic()}}));
  HelpTopic t;
  ASSERT_EQ(Load("hlp_one", &t), HelpOutcome::kShow);
  EXPECT_EQ(t.name, "HLP_ONE ");
  EXPECT_EQ(t.format, HelpFormat::kCell);
  ASSERT_EQ(t.height, 2);
  ASSERT_EQ(t.width, 3);
  EXPECT_FALSE(t.fixed);
  const std::string chars = "abcde\xFF";
  const uint8_t attrs[] = {0x70, 0x70, 0x70, 0x1F, 0x1F, 0x4E};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Plain char may be signed; without the cast 0xFF could compare as -1 and not as 255.
    EXPECT_EQ(t.cells[i].ch, static_cast<uint8_t>(chars[i]));
    EXPECT_EQ(t.cells[i].attr, attrs[i]);
    EXPECT_EQ(t.cells[i].reverse, i == 2);
    EXPECT_FALSE(t.cells[i].show_through);
    EXPECT_FALSE(t.cells[i].shadow);
  }
  ASSERT_EQ(t.links.size(), 1u);
  EXPECT_FALSE(t.placeless_link);
  const HelpLink& l = t.links[0];
  EXPECT_EQ(l.row, 2);
  EXPECT_EQ(l.col, 1);
  EXPECT_EQ(l.length, 3);  // 9 cut to the window
  EXPECT_EQ(l.highlight, 0x1F);
  EXPECT_EQ(l.normal, 0x71);
  EXPECT_EQ(l.hot_key, 'K');
  EXPECT_EQ(l.target, "target  ");
}

// A hand-written plane-format topic, 2 x 3, with runs in the first block
// and none in the second.
TEST_F(HelpFileTest, PlaneFormatDecodesPlanesAndShowThroughShadow) {
  // Characters "xx" + ' ' + "y" + "  ", then attributes 0x1E x3, 0x07 x3.
  const std::string first = Bytes({1, 0, 'x', 2, ' ', 'y', ' ', ' ', 0, 0x1E, 3, 0, 0x07, 3});
  //                      cell: 1     2     3     4     5     6
  const std::string second = Bytes({0, 0x02, 0x00, 0x20, 0x60, 0x22, 0x60});
  // The first byte of a block tells whether it has runs. In the first block 0 then marks a run of
  // value and count, so 'x' twice and four literals make six characters. In the second, 0x02 is
  // reverse and 0x20 lets a blank show through, with a shadow unless 0x40 is set too. Cells 4 and
  // 6 both hold 0x60, but y is not blank, so only cell 6 shows through. In byte8 the 0x80 marks a
  // fixed place and the low bits give row 5.
  const std::string rec = Record(2, 3, 0x80 | 5, 12, 0, "", first, second);
  Write("TALMORE.HLP", HelpBytes(kHelpPlaneSignature, {{"P", rec}}));
  HelpTopic t;
  ASSERT_EQ(Load("P", &t), HelpOutcome::kShow);
  EXPECT_EQ(t.format, HelpFormat::kPlane);
  EXPECT_TRUE(t.fixed);
  EXPECT_EQ(t.row, 5);
  EXPECT_EQ(t.col, 12);
  struct Want {
    char ch;
    uint8_t attr;
    bool reverse, show_through, shadow;
  } want[] = {
      {'x', 0x1E, true, false, false},  {'x', 0x1E, false, false, false},
      {' ', 0x1E, false, true, true},   {'y', 0x07, false, false, false},
      {' ', 0x07, true, true, true},    {' ', 0x07, false, true, false},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.cells[i].ch, static_cast<uint8_t>(want[i].ch));
    EXPECT_EQ(t.cells[i].attr, want[i].attr);
    EXPECT_EQ(t.cells[i].reverse, want[i].reverse);
    EXPECT_EQ(t.cells[i].show_through, want[i].show_through);
    EXPECT_EQ(t.cells[i].shadow, want[i].shadow);
  }
  // A shadow keeps the text's basic colour and drops background and intensity, so 0x4E becomes
  // 0x06.
  EXPECT_EQ(HelpShadowAttribute(0x1F), 0x07);
  EXPECT_EQ(HelpShadowAttribute(0x4E), 0x06);
}

TEST_F(HelpFileTest, OneLinkFormHasNoPlace) {
  const std::string cells = Bytes({0xFF, ' ', 0x70, 4});
  // Attribute, key and name take 10 bytes, with no row, column or length. The count of 1 in the
  // record selects this form, and the link reads back with row 0.
  const std::string link = Bytes({0x71, 'm'}) + Name8("MORE");
  Write("TALMORE.HLP", HelpBytes(kHelpCellSignature, {{"A", Record(2, 2, 0, 0, 1, link, cells, Bytes({0, 0, 0, 0}))}}));
  HelpTopic t;
  ASSERT_EQ(Load("A", &t), HelpOutcome::kShow);
  EXPECT_TRUE(t.placeless_link);
  ASSERT_EQ(t.links.size(), 1u);
  EXPECT_EQ(t.links[0].row, 0);
  EXPECT_EQ(t.links[0].normal, 0x71);
  EXPECT_EQ(t.links[0].hot_key, 'M');
  EXPECT_EQ(t.links[0].target, "MORE    ");
  EXPECT_EQ(t.cells.size(), 4u);
}

// A file that fails at the index gives "No help is available".
TEST_F(HelpFileTest, BadHeaderOrIndexGivesNoHelp) {
  const std::string good = HelpBytes(kHelpCellSignature, {{"HLP_ONE", CellTopic()}});
  // Replaces bytes 2 to 5 in a copy. The good file has its index at 51 and is 63 bytes long, so
  // the cases below try 64, just past the end, and 63, where no entry is left.
  auto with_index_offset = [&](uint32_t offset) {
    std::string f = good;
    std::string o;
    Put32(&o, offset);
    f.replace(2, 4, o);
    return f;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong signature", Bytes({0xDF, 0x49}) + good.substr(2)},
      {"index offset 6", with_index_offset(6)},
      {"index offset 0", with_index_offset(0)},
      {"index offset past the end", with_index_offset(static_cast<uint32_t>(good.size() + 1))},
      {"empty index", with_index_offset(static_cast<uint32_t>(good.size()))},
      {"index shorter than one entry", good.substr(0, good.size() - 1)},
      {"shorter than the header", good.substr(0, 5)},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("TALMORE.HLP", c.bytes);
    HelpTopic t;
    const HelpOutcome o = Load("HLP_ONE", &t);
    EXPECT_EQ(o, HelpOutcome::kNoHelp);
    EXPECT_STREQ(HelpMessageText(o), "No help is available");
  }
}

// A damaged topic record gives "No help for this topic can be found";
// the other topics of the file still show.
TEST_F(HelpFileTest, BadTopicRecordGivesNoTopic) {
  // This block and the next one fit a 2 x 3 window, so a case built on them differs from a good
  // record in one respect.
  const std::string ok_options = Bytes({0, 0, 0, 0, 0, 0});
  const std::string ok_cells = Bytes({0xFF, 'a', 0x70, 6});
  struct Case {
    const char* what;
    std::string record;
  } cases[] = {
      {"cells short by one unit", Record(2, 3, 0, 0, 0, "", Bytes({0xFF, 'a', 0x70, 5}), ok_options)},
      {"cells long by one unit", Record(2, 3, 0, 0, 0, "", Bytes({0xFF, 'a', 0x70, 6, 'b', 0x70}), ok_options)},
      {"huge run", Record(2, 3, 0, 0, 0, "", Bytes({0xFF, 'a', 0x70, 255}), ok_options)},
      {"options short", Record(2, 3, 0, 0, 0, "", ok_cells, Bytes({0, 0, 0, 0}))},
      {"options long", Record(2, 3, 0, 0, 0, "", ok_cells, Bytes({0, 0, 0, 0, 0, 0, 0, 0}))},
      {"run cut off", Record(2, 3, 0, 0, 0, "", Bytes({0xFF, 'a', 0x70}), ok_options)},
      {"half a unit", Record(2, 3, 0, 0, 0, "", ok_cells + "a", ok_options)},
      {"zero height", Record(0, 3, 0, 0, 0, "", "", "")},
      {"zero width", Record(2, 0, 0, 0, 0, "", "", "")},
      {"link below the window", Record(2, 3, 0, 0, 2, Link14(3, 1, 1, 0, 0, 'X', "B"), ok_cells, ok_options)},
      {"link right of the window", Record(2, 3, 0, 0, 2, Link14(1, 4, 1, 0, 0, 'X', "B"), ok_cells, ok_options)},
      {"link at row 0", Record(2, 3, 0, 0, 2, Link14(0, 1, 1, 0, 0, 'X', "B"), ok_cells, ok_options)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // GOOD comes after the damaged record and is still found, as its place comes from the index
    // and not from the record before it.
    Write("TALMORE.HLP", HelpBytes(kHelpCellSignature, {{"BAD", c.record}, {"GOOD", CellTopic()}}));
    HelpTopic t;
    EXPECT_EQ(Load("BAD", &t), HelpOutcome::kNoTopic);
    EXPECT_EQ(Load("GOOD", &t), HelpOutcome::kShow);
  }
  // Records cut by the end of the file (the index moved to the front).
  const std::string record = CellTopic();
  // The cuts leave nothing, part of the 11-byte header, the header alone, and all but the last
  // byte.
  for (size_t keep : {size_t{0}, size_t{5}, size_t{11}, record.size() - 1}) {
    SCOPED_TRACE(keep);
    std::string f;
    Put16(&f, kHelpCellSignature);
    // An index offset of 6 is refused, so one filler byte moves the index to 7. Its single 12-byte
    // entry then ends at 19, where the record starts.
    Put32(&f, 7);
    f += "x" + Name8("CUT");
    Put32(&f, 19);
    f += record.substr(0, keep);
    Write("TALMORE.HLP", f);
    HelpTopic t;
    EXPECT_EQ(Load("CUT", &t), HelpOutcome::kNoTopic);
  }
}

TEST_F(HelpFileTest, TopicLookup) {
  Write("TALMORE.HLP", HelpBytes(kHelpCellSignature, {{"HLP_ONE", CellTopic()}, {"35", CellTopic()}}));
  HelpTopic t;
  EXPECT_EQ(Load("HLP_TWO", &t), HelpOutcome::kNoTopic);
  EXPECT_STREQ(HelpMessageText(HelpOutcome::kNoTopic), "No help for this topic can be found");
  // An empty or blank name is no error: it gives kNothing, which has no message text, and not
  // kNoTopic.
  EXPECT_EQ(Load("", &t), HelpOutcome::kNothing);
  EXPECT_EQ(Load("        ", &t), HelpOutcome::kNothing);
  EXPECT_EQ(HelpMessageText(HelpOutcome::kNothing), nullptr);
  EXPECT_EQ(Load("35      ", &t), HelpOutcome::kShow);
  EXPECT_EQ(Load("Hlp_One", &t), HelpOutcome::kShow);
}

TEST_F(HelpFileTest, FileIsFoundInCurrentDirectoryThenPath) {
  const std::string bytes = HelpBytes(kHelpCellSignature, {{"HLP_ONE", CellTopic()}});
  fs_.AddDirectory("/opt/a");
  fs_.AddDirectory("/opt/b");
  // Colons separate the directories; the empty elements are passed over and the trailing slash
  // does no harm.
  path_ = ":/opt/a::/opt/b/";
  HelpTopic t;
  EXPECT_EQ(Load("HLP_ONE", &t), HelpOutcome::kFileNotFound);
  EXPECT_STREQ(HelpMessageText(HelpOutcome::kFileNotFound), "Help file cannot be found");
  Write("/opt/b/TALMORE.HLP", bytes);
  EXPECT_EQ(Load("HLP_ONE", &t), HelpOutcome::kShow);
  // The current directory comes first: a bad file there is the one read.
  Write("TALMORE.HLP", "bad");
  EXPECT_EQ(Load("HLP_ONE", &t), HelpOutcome::kNoHelp);

  HelpFile file(&fs_, path_);
  file.SetName("other.hlp");
  EXPECT_EQ(file.Locate(), "");
  file.SetName("/opt/b/talmore");
  EXPECT_EQ(file.Locate(), "/opt/b/TALMORE.HLP");

  // The installation's data folder comes last.
  fs_.AddDirectory("/usr/share/bramblestock");
  Write("/usr/share/bramblestock/TALMORE.HLP", bytes);
  HelpFile installed(&fs_, "/opt/a", "/usr/share/bramblestock");
  installed.SetName("TALMORE");
  EXPECT_EQ(installed.Locate(), "TALMORE.HLP");  // the current directory first
  // With this copy gone and none yet in /opt/a, the search gets as far as the data folder. The
  // copy written to /opt/a afterwards wins over it again.
  ASSERT_EQ(fs_.Delete("TALMORE.HLP"), 0);
  EXPECT_EQ(installed.Locate(), "/usr/share/bramblestock/TALMORE.HLP");
  Write("/opt/a/TALMORE.HLP", bytes);
  EXPECT_EQ(installed.Locate(), "/opt/a/TALMORE.HLP");
}

TEST_F(HelpFileTest, IndexIsKeptWithTheLinkChosenUntilTheNameChanges) {
  Write("TALMORE.HLP", HelpBytes(kHelpCellSignature, {{"HLP_ONE", CellTopic()}}));
  // One HelpFile serves the whole test, unlike in the Load helper, because the index and the
  // remembered links live in it.
  HelpFile file(&fs_, "");
  file.SetName("TALMORE");
  HelpTopic t;
  ASSERT_EQ(file.Load("HLP_ONE", &t), HelpOutcome::kShow);
  EXPECT_EQ(file.LastLink("HLP_ONE"), 0);
  file.RememberLink("hlp_one", 1);
  file.RememberLink("NOSUCH", 1);
  EXPECT_EQ(file.LastLink("HLP_ONE"), 1);
  // The index was read once: a file replaced later keeps the old index and
  // its remembered link, and its records are still read within bounds.
  Write("TALMORE.HLP", HelpBytes(kHelpCellSignature, {{"HLP_TWO", CellTopic()}}));
  // The old offset 6 still points at a whole record, since the new file has the same layout, so
  // HLP_ONE loads although the file no longer lists it.
  EXPECT_EQ(file.Load("HLP_ONE", &t), HelpOutcome::kShow);
  EXPECT_EQ(file.Load("HLP_TWO", &t), HelpOutcome::kNoTopic);
  EXPECT_EQ(file.LastLink("HLP_ONE"), 1);
  // Setting the name drops the index and the remembered links even when the name is the same as
  // before.
  file.SetName("TALMORE");
  EXPECT_FALSE(file.index_loaded());
  EXPECT_EQ(file.Load("HLP_TWO", &t), HelpOutcome::kShow);
  EXPECT_EQ(file.LastLink("HLP_ONE"), 0);
}

TEST(HelpNamesTest, TopicAndFileNames) {
  EXPECT_EQ(HelpTopicName("hlp_form"), "HLP_FORM");
  EXPECT_EQ(HelpTopicName("35"), "35      ");
  EXPECT_EQ(HelpTopicName("hlp_formulas"), "HLP_FORM");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"talmore", "TALMORE.HLP"},
      {"talmore.hlp", "TALMORE.HLP"},
      {"help.txt", "HELP.TXT"},
      {"/usr/share/bramble/talmore", "/usr/share/bramble/TALMORE.HLP"},
      {"./dir.d/x", "./dir.d/X.HLP"},
  };
  // A dot counts as an extension only after the last slash, so ./dir.d/x still gets .HLP. The
  // directory part keeps its case while the file name is raised.
  for (const Case& c : cases) EXPECT_EQ(HelpFileName(c.in), c.out) << c.in;
  EXPECT_EQ(HelpFileName(std::string(100, 'a')), std::string(78, 'A') + ".HLP");
}

}  // namespace
}  // namespace bramble
