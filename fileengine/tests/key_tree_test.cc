// Key files: the shape of the tree after insertions and removals, entry
// order, null values and case folding. Every scenario ends with the
// independent checker of the formats.

#include <sstream>

#include "data/checkbook_files.h"
#include "fileengine/byte_order.h"
#include "fileengine/key_node.h"
#include "fileengine/tests/engine_fixture.h"
#include "tools/db_check.h"

namespace bramble {
namespace {

// One 18-byte string key with duplicates: 22 entries per node, as the
// transaction date key.
const FileDecl kWide{"WIDE.DAT",
                     "WIDE",
                     "WID",
                     22,
                     file_attr::kCreate | file_attr::kReuse,
                     true,
                     {{"WID:NAME", type_code::kString, 0, 18}, {"WID:N", type_code::kLong, 18, 4}},
                     {{"WID:NAME_KEY", key_flag::kDuplicates | key_flag::kNoCase, {1}}}};

// Works on a file with a single key, so that each ADD or DELETE changes just one tree. Records are
// numbered in the order they are added, and the tests use those numbers until a deleted slot is
// reused.
class KeyTreeTest : public EngineTest {
 protected:
  // EXPECT is used because ASSERT returns from the function and cannot stand in a constructor.
  KeyTreeTest() : wide(kWide) { EXPECT_EQ(engine.CREATE(wide), 0); }

  // The ASSERT leaves only this helper, not the calling test, so a test goes on after a failed
  // add.
  void Add(const std::string& name, int32_t n = 0) {
    Assign(kWide.fields[0].Bind(wide.record()), Value::Text(name));
    Assign(kWide.fields[1].Bind(wide.record()), Value::Long(n));
    engine.ADD(wide);
    ASSERT_EQ(engine.ERRORCODE(), 0) << name;
  }
  // DELETE works on the current record, so GET by record number has to come first.
  void Delete(uint32_t record) {
    engine.GET(wide, static_cast<int32_t>(record));
    ASSERT_EQ(engine.ERRORCODE(), 0);
    engine.DELETE(wide);
    ASSERT_EQ(engine.ERRORCODE(), 0);
  }
  // The zero padding makes text order equal to number order: K0009 sorts before K0010, where K9
  // would sort after K10.
  static std::string Name(int i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "K%04d", i);
    return buf;
  }

  // Decodes the bytes on the disk at this moment. The result is a copy, so it must be fetched
  // again after a change.
  KeyFileHeader Header() { return KeyFileHeader::Decode(fs.Contents("WIDE.K01").data()); }
  Node NodeAt(uint32_t n) {
    Node node;
    std::vector<uint8_t> b = fs.Contents("WIDE.K01");
    // The header fills the first 512 bytes, so node n starts at n * 512 and node 1 is the first
    // real one. The number must belong to a node in the file; it is not checked.
    std::copy(b.begin() + n * 512, b.begin() + n * 512 + 512, node.bytes.begin());
    node.number = n;
    return node;
  }
  std::string KeyText(const Node& n, int i) {
    std::string s(reinterpret_cast<const char*>(n.key(i, 22)), 18);
    // For an all-blank key the search returns npos, and npos + 1 wraps to 0, which gives an empty
    // string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // The entries in key order, as "NAME/record".
  std::vector<std::string> Walk() {
    std::vector<std::string> out;
    // SET by key places the engine before the first entry, and NEXT then follows the key until it
    // reports an error. The names come from the data records, so they keep their case, and the
    // walk overwrites the record buffer and the current position.
    engine.SET(wide.key(1));
    for (;;) {
      engine.NEXT(wide);
      if (engine.ERRORCODE() != 0) break;
      std::string s = Load(kWide.fields[0].Bind(wide.record())).text();
      out.push_back(s.substr(0, s.find_last_not_of(' ') + 1) + "/" + std::to_string(engine.POINTER(wide)));
    }
    return out;
  }
  void ExpectSound() {
    std::ostringstream out;
    EXPECT_EQ(CheckDirectory(fs, "/data", out), 0) << out.str();
  }

  DataFile wide;
};

// The 23rd entry does not split the full leaf in halves: it goes alone into a new leaf, and a root
// is added above both. That makes three nodes, and files filled in key order stay compact.
TEST_F(KeyTreeTest, AscendingAddsFillEveryLeafButTheLast) {
  for (int i = 1; i <= 23; ++i) Add(Name(i));
  KeyFileHeader h = Header();
  EXPECT_EQ(h.depth, 2);
  EXPECT_EQ(h.entries, 23u);
  EXPECT_EQ(h.nodes, 3u);
  Node root = NodeAt(h.root);
  ASSERT_EQ(root.count(), 2);
  Node first = NodeAt(root.pointer(0, 22)), second = NodeAt(root.pointer(1, 22));
  EXPECT_EQ(first.count(), 22);
  EXPECT_EQ(second.count(), 1);
  EXPECT_EQ(h.last_leaf, second.number);
  // An entry in a parent carries the greatest key of its child, so a search can choose the first
  // child whose key is not smaller.
  EXPECT_EQ(KeyText(root, 0), Name(22));
  EXPECT_EQ(KeyText(root, 1), Name(23));
  EXPECT_EQ(first.next(), second.number);
  EXPECT_EQ(second.prev(), first.number);
  EXPECT_EQ(first.parent(), root.number);
  EXPECT_EQ(second.parent(), root.number);
  EXPECT_EQ(h.first_record, 1u);
  EXPECT_EQ(h.last_record, 23u);
  ExpectSound();
}

// "A" belongs at the front, so the shortcut for ascending adds does not apply. The 23 entries are
// divided into 12 and 11.
TEST_F(KeyTreeTest, SmallerThanAllIntoAFullFirstLeafSplitsIt) {
  for (int i = 1; i <= 22; ++i) Add(Name(i));
  Add("A");  // record 23
  KeyFileHeader h = Header();
  Node root = NodeAt(h.root);
  ASSERT_EQ(root.count(), 2);
  Node left = NodeAt(root.pointer(0, 22)), right = NodeAt(root.pointer(1, 22));
  ASSERT_EQ(left.count(), 12);  // the new entry and the 11 smallest
  EXPECT_EQ(KeyText(left, 0), "A");
  EXPECT_EQ(KeyText(left, 1), Name(1));
  EXPECT_EQ(KeyText(left, 11), Name(11));
  ASSERT_EQ(right.count(), 11);
  EXPECT_EQ(KeyText(right, 0), Name(12));
  EXPECT_EQ(left.number, 2u);   // the new node goes before the old one
  EXPECT_EQ(right.number, 1u);
  EXPECT_EQ(left.prev(), 0u);
  EXPECT_EQ(left.next(), right.number);
  // These are record numbers, not positions: "A" was added last but is now first in key order.
  EXPECT_EQ(h.first_record, 23u);
  EXPECT_EQ(KeyText(root, 0), Name(11));
  ExpectSound();
}

TEST_F(KeyTreeTest, AFullLeafPassesItsFirstEntryToAPreviousLeafWithRoom) {
  // The leaves hold K0002 to K0044 and K0046 to K0088. Record 3 is K0006, so its removal leaves 21
  // entries in the first leaf, and K0061 belongs in the second.
  for (int i = 1; i <= 44; ++i) Add(Name(i * 2));  // leaves of 22 and 22
  Delete(3);                                        // room in the first leaf
  Add(Name(61));                                    // into the full second leaf
  KeyFileHeader h = Header();
  EXPECT_EQ(h.nodes, 3u);  // no split
  Node root = NodeAt(h.root);
  Node first = NodeAt(root.pointer(0, 22)), second = NodeAt(root.pointer(1, 22));
  EXPECT_EQ(first.count(), 22);
  EXPECT_EQ(KeyText(first, 21), Name(46));  // moved over from the second leaf
  EXPECT_EQ(KeyText(root, 0), Name(46));    // the parent knows the new greatest key
  EXPECT_EQ(second.count(), 22);
  ExpectSound();
}

TEST_F(KeyTreeTest, DuplicatesAreOrderedByRecordNumber) {
  Add("B");  // 1
  Add("X");  // 2
  Add("X");  // 3
  Add("X");  // 4
  Delete(2);
  Add("A");  // reuses 2
  Delete(2);
  // Equal keys are ordered by record number and not by time of adding, so this newest entry must
  // go in front of 3 and 4.
  Add("X");  // reuses 2 again, after 3 and 4 were added
  EXPECT_EQ(Walk(), (std::vector<std::string>{"B/1", "X/2", "X/3", "X/4"}));
  // GET by a duplicate value takes the lowest record number.
  Assign(kWide.fields[0].Bind(wide.record()), Value::Text("x"));
  engine.GET(wide, wide.key(1));
  EXPECT_EQ(engine.POINTER(wide), 2);
  ExpectSound();
}

TEST_F(KeyTreeTest, DuplicatesAcrossLeafBoundariesStayFindable) {
  // Records 11 to 60 share one key. At 22 entries per leaf these 50 equal entries need at least
  // three leaves, so a search by key alone does not settle where an entry is.
  for (int i = 0; i < 60; ++i) Add(i < 10 ? Name(i) : "SAME");
  for (uint32_t r = 59; r >= 20; r -= 3) Delete(r);
  // Takes a freed record number between 20 and 59, so the new entry belongs inside the run of
  // equal keys and not at its end.
  Add("SAME");
  std::vector<std::string> w = Walk();
  EXPECT_EQ(w.size(), 47u);  // 60 added, 14 deleted, one more added
  for (size_t i = 1; i < w.size(); ++i) {
    auto slash_a = w[i - 1].find('/'), slash_b = w[i].find('/');
    // Record numbers must rise only between neighbours with the same name; where the name changes
    // they may fall.
    if (w[i - 1].substr(0, slash_a) == w[i].substr(0, slash_b)) {
      EXPECT_LT(std::stoi(w[i - 1].substr(slash_a + 1)), std::stoi(w[i].substr(slash_b + 1))) << i;
    }
  }
  ExpectSound();
}

TEST_F(KeyTreeTest, RemovingALeafUnlinksItAndRemovingAllLeavesAnEmptyRoot) {
  for (int i = 1; i <= 23; ++i) Add(Name(i));
  Delete(23);  // the last leaf held only this entry
  KeyFileHeader h = Header();
  EXPECT_EQ(h.depth, 1);  // the root with one entry collapsed
  EXPECT_EQ(h.nodes, 3u);  // nodes are never reused
  EXPECT_EQ(h.last_leaf, h.root);
  EXPECT_EQ(h.last_record, 22u);
  // Node 2 was the leaf that held K0023. It is filled with zeros and stays in the file, which is
  // why the node count is still 3.
  Node gone = NodeAt(2);
  EXPECT_TRUE(std::all_of(gone.bytes.begin(), gone.bytes.end(), [](uint8_t b) { return b == 0; }));
  ExpectSound();

  for (uint32_t r = 1; r <= 22; ++r) Delete(r);
  h = Header();
  EXPECT_EQ(h.entries, 0u);
  EXPECT_EQ(h.last_leaf, h.root);  // never 0: the next add needs it
  EXPECT_EQ(h.first_record, 0u);
  EXPECT_EQ(h.last_record, 0u);
  EXPECT_EQ(engine.RECORDS(wide), 0);
  ExpectSound();
  Add("AGAIN");
  // The slot freed last is reused first, so the new record gets number 22.
  EXPECT_EQ(Walk(), std::vector<std::string>{"AGAIN/22"});
  ExpectSound();
}

TEST_F(KeyTreeTest, ManyRandomChangesKeepTheTreeSound) {
  // The fixed seed makes each run perform the same changes, so a failure can be repeated. The
  // unsigned arithmetic wraps around by design of the language.
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  std::vector<uint32_t> live;
  for (int step = 0; step < 1500; ++step) {
    // Below 40 records it only adds; above that about two steps in three add, so the tree grows
    // while entries keep leaving it. With 400 possible names, duplicates are certain to arise.
    if (live.size() < 40 || next() % 3 != 0) {
      Add(Name(static_cast<int>(next() % 400)));
      live.push_back(static_cast<uint32_t>(engine.POINTER(wide)));
    } else {
      size_t i = next() % live.size();
      Delete(live[i]);
      live.erase(live.begin() + static_cast<long>(i));
    }
  }
  // Two levels hold at most 22 * 22 = 484 entries, fewer when leaves are partly filled; a third
  // level shows that splits have also reached the inner nodes.
  EXPECT_GE(Header().depth, 3);
  EXPECT_EQ(Walk().size(), live.size());
  ExpectSound();
}

using CheckbookKeyTest = EngineTest;

TEST_F(CheckbookKeyTest, NullValuesHaveNoEntry) {
  DataFile sys(kZephSys), std_file(kZephStdt);
  ASSERT_EQ(engine.CREATE(sys), 0);
  ASSERT_EQ(engine.CREATE(std_file), 0);
  SysRecord s(sys.record());
  s.ACCOUNT_NO = "1001";
  s.ORDER_LIST = 0;
  engine.ADD(sys);
  s.ACCOUNT_NO = "1002";
  s.ORDER_LIST = 2;
  engine.ADD(sys);
  EXPECT_EQ(engine.RECORDS(sys), 2);
  // RECORDS of the file counts records, while RECORDS of a key counts its entries. The first
  // record has order 0, which is null, so only the second is in this key.
  EXPECT_EQ(engine.RECORDS(sys.key(2)), 1);
  s.ORDER_LIST = 0;  // a change to null removes the entry
  engine.PUT(sys);
  EXPECT_EQ(engine.RECORDS(sys.key(2)), 0);
  s.ORDER_LIST = 0;
  s.ACCOUNT_NO = "1003";
  engine.ADD(sys);  // two null values never collide in a unique key
  EXPECT_EQ(engine.ERRORCODE(), 0);

  StdRecord t(std_file.record());
  // A blank string counts as null just as a zero number does.
  t.DEP_WITH = " ";
  t.COMMENT = "blank kind";
  engine.ADD(std_file);
  EXPECT_EQ(engine.RECORDS(std_file.key(1)), 0);
  engine.GET(std_file, 1);
  engine.DELETE(std_file);  // nothing to remove from the key
  EXPECT_EQ(engine.ERRORCODE(), 0);
}

TEST_F(CheckbookKeyTest, CaseInsensitiveKeysFoldOnlyTheKeyValue) {
  DataFile pay(kZephPay);
  ASSERT_EQ(engine.CREATE(pay), 0);
  PayRecord p(pay.record());
  p.PAYEE_NO = 1;
  p.PAYEE = "corner grocery";
  engine.ADD(pay);
  ASSERT_EQ(engine.ERRORCODE(), 0);
  std::vector<uint8_t> k = fs.Contents("ZEPHPAY.K01");
  // Node 1 starts at 512; its 13-byte head and the 4-byte record number of the first entry come
  // before the key text.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&k[512 + 13 + 4]), 14), "CORNER GROCERY");

  engine.CLEAR(pay);
  p.PAYEE = "CORNER GROCERY";
  engine.GET(pay, pay.key(1));
  ASSERT_EQ(engine.ERRORCODE(), 0);
  // GET replaced the upper-case search value with the stored record, which kept its own case.
  EXPECT_EQ(p.PAYEE.Text().substr(0, 14), "corner grocery");

  // The number is new, so it is the payee that collides: both spellings fold to the same key.
  p.PAYEE_NO = 2;
  p.PAYEE = "Corner Grocery";
  engine.ADD(pay);
  EXPECT_EQ(engine.ERRORCODE(), err::kDuplicateKey);
  EXPECT_EQ(engine.RECORDS(pay), 1);
}

TEST_F(CheckbookKeyTest, BlankCheckNumbersSortBeforeDigits) {
  DataFile tran(kZephTran);
  ASSERT_EQ(engine.CREATE(tran), 0);
  TraRecord t(tran.record());
  t.ACCOUNT_NO = "1001";
  t.DATE = 70000;
  t.CHECK_NO = "101";
  engine.ADD(tran);
  // Account and date stay the same, so the check number decides the order, and a blank sorts below
  // any digit.
  t.CHECK_NO = "";
  t.DEP_WITH = "D";
  engine.ADD(tran);
  engine.SET(tran.key(1));
  engine.NEXT(tran);
  EXPECT_EQ(engine.POINTER(tran), 2);
  // For the file, POINTER gives the record number; for the key, it gives the position in key
  // order. The second record added is therefore at position 1.
  EXPECT_EQ(engine.POINTER(tran.key(1)), 1);
}

}  // namespace
}  // namespace bramble
