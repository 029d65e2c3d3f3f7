/*
 * Checks what CheckKeyTree reports on key files that the fixture writer builds and a test then
 * alters. UniqueKey keeps the descriptor, the entries and the file image together, so a case can
 * change the entries, the image or both. CheckKeyTree gets the image and the entries expected from
 * the records, and its findings are compared as text.
 */
#include "tools/key_tree_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "tools/tests/file_writer.h"

namespace bramble::dbtools {
namespace {

using fixture::PutLe32;

// A unique two-byte key over 100 values, four leaves of 30 and fewer.
struct UniqueKey {
  KeyDesc key{"T:CODE_KEY", 0x20, 2, {{3, 1, 0, 2}}};
  std::vector<KeyPair> entries;
  fixture::KeyImage image;

  UniqueKey() {
    // The values count up in base 26, AA for record 1, BA for 27 and DV for 100, so they are
    // distinct and already sorted.
    for (uint32_t n = 1; n <= 100; ++n)
      entries.push_back({{static_cast<uint8_t>('A' + (n - 1) / 26), static_cast<uint8_t>('A' + (n - 1) % 26)}, n});
    image = fixture::WriteKeyFile(key, entries, {30, 0});
  }
};

TEST(CheckKeyTreeTest, JudgesShapesTheFixtureWriterCannotMake) {
  struct Case {
    const char* name;
    std::function<void(UniqueKey&)> change;
    const char* report;  // "" when the key must check clean
  };
  // Changing the entries does not change the image, so such a case writes it again; the others
  // patch its bytes. The leaves are nodes 1 to 4 under root node 5, and the first byte of a node
  // is its entry count. With the depth set to 1 the root is taken for a leaf, and its 4 entries
  // stand against the 100 of the header.
  const Case cases[] = {
      {"sound", [](UniqueKey&) {}, ""},
      {"a value twice in a key without duplicates",
       [](UniqueKey& k) {
         k.entries[41].value = k.entries[40].value;
         k.image = fixture::WriteKeyFile(k.key, k.entries, {30, 0});
       },
       "key value \"BO\" repeats (records 41 and 42) in a key without duplicates"},
      {"emptied by removals, last leaf left 0",
       [](UniqueKey& k) {
         k.entries.clear();
         k.image = fixture::WriteKeyFile(k.key, k.entries);
         PutLe32(k.image.bytes, 12, 0);
       },
       ""},
      {"an empty leaf still linked",
       [](UniqueKey& k) { fixture::NodeAt(k.image.bytes, k.image.levels[1][1])[0] = 0; },
       "node 2 (child of node 5) is empty but part of the tree"},
      {"a depth below the tree's",
       [](UniqueKey& k) { fixture::PutLe16(k.image.bytes, 33, 1); },
       "entry count is 100, the leaves hold 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueKey k;
    c.change(k);
    Findings findings;
    const std::vector<KeyPair> sorted = [&] {
      std::vector<KeyPair> s = k.entries;
      std::sort(s.begin(), s.end());
      return s;
    }();
    CheckKeyTree(k.key, k.image.bytes, &sorted, &findings);
    std::string all;
    for (const std::string& line : findings.lines()) all += line + "\n";
    if (*c.report == 0) {
      EXPECT_TRUE(findings.empty()) << all;
    } else {
      // One change may bring several findings, so the expected one is looked for among them all.
      EXPECT_NE(all.find(c.report), std::string::npos) << all;
    }
  }
}

// The leaves are compared with the live records' entries as a set: a
// leaf chain out of order names the disorder, not the entries on either
// side of it.
TEST(CheckKeyTreeTest, ComparesTheLeavesWithTheRecordsWhateverTheirOrder) {
  struct Case {
    const char* name;
    bool extra_record;  // the records need one entry more than the leaves hold
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"swapped", false, {"entries out of order at node 1 entry 4: record 3 key \"AC\" follows record 4 key \"AD\""}},
      {"swapped, and an entry missing",
       true,
       {"entries out of order at node 1 entry 4: record 3 key \"AC\" follows record 4 key \"AD\"",
        "entry missing: record 101 key \"DW\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueKey k;
    // Index 2 is the third entry of node 1. An entry is 6 bytes here, a two-byte value and a
    // record number, so the swap exchanges AC and AD.
    uint8_t* a = fixture::EntryAt(k.image.bytes, 1, 2, k.key);
    std::swap_ranges(a, a + 6, a + 6);
    // DW comes after DV, so the expected entries stay sorted.
    if (c.extra_record) k.entries.push_back({{'D', 'W'}, 101});
    Findings findings;
    CheckKeyTree(k.key, k.image.bytes, &k.entries, &findings);
    // Compares the whole list, so AC or AD reported as missing would fail as well.
    EXPECT_EQ(findings.lines(), c.findings);
  }
}

}  // namespace
}  // namespace bramble::dbtools
