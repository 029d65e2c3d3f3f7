// The in-memory rank aid: POINTER of a key and SET by rank must give the
// answers of the plain walk along the leaf chain, through long random runs
// of ADD, PUT and DELETE (splits, rotations, leaves that empty and leave
// the chain), in stream mode with cached nodes, and after the tree is
// emptied, rebuilt or rolled back under the aid.

#include <algorithm>
#include <map>
#include <random>

#include "data/checkbook_files.h"
#include "fileengine/key_tree.h"
#include "fileengine/key_value.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

using Record = std::vector<uint8_t>;

// Reads a key file's nodes as they are in the fake file system, so that a
// KeyTree over it walks the leaf chain or builds an aid on its own (no
// engine, no cache).
class DiskPages final : public NodeIo {
 public:
  DiskPages(FakeFileSystem& fs, const std::string& path) : bytes_(fs.Contents(path)) {}
  void GetNode(Key&, uint32_t number, Node* out) override {
    EXPECT_LE((number + 1u) * kNodeSize, bytes_.size());
    std::copy_n(bytes_.begin() + number * kNodeSize, kNodeSize, out->bytes.begin());
    out->number = number;
  }
  void PutNode(Key&, const Node&) override { ADD_FAILURE() << "the walk wrote a node"; }
  bool ReadNodePages(Key&, uint32_t first, uint32_t count, uint8_t* out) override {
    if ((first + count) * kNodeSize > bytes_.size()) return false;
    std::copy_n(bytes_.begin() + first * kNodeSize, count * kNodeSize, out);
    return true;
  }
  bool IsZeroPage(uint32_t number) const {
    const auto page = bytes_.begin() + number * kNodeSize;
    return std::all_of(page, page + kNodeSize, [](uint8_t b) { return b == 0; });
  }
  [[noreturn]] void TreeFault(Key&, int code, const char* context) override { throw Halted{code, context}; }

 private:
  std::vector<uint8_t> bytes_;
};

class RankAidTest : public EngineTest {
 protected:
  RankAidTest() : tran(kZephTran), tra(tran.record()) { EXPECT_EQ(engine.CREATE(tran), 0); }

  // Few distinct values, so that runs of duplicates span several leaves.
  void RandomRecord() {
    static const char* accounts[] = {"1001", "savings", "SAVINGS", "77"};
    tra.ACCOUNT_NO = accounts[rng() % 4];
    tra.DATE = static_cast<int32_t>(70000 + rng() % 6);
    tra.DEP_WITH = rng() % 2 ? "D" : "W";
    tra.CHECK_NO = rng() % 2 ? std::string("DEP") : std::to_string(rng() % 3);
    tra.CANCEL = rng() % 2 ? "Y" : "N";
    tra.PAYEE_NO = static_cast<int32_t>(rng() % 4);
    tra.AMOUNT = 12.5;
    tra.COMMENT = "x";
  }
  uint32_t PickLive() {
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    return it->first;
  }
  void Step(int add_percent, int delete_percent) {
    const int roll = static_cast<int>(rng() % 100);
    if (model.empty() || roll < add_percent) {
      RandomRecord();
      engine.ADD(tran);
      ASSERT_EQ(engine.ERRORCODE(), 0);
      model[static_cast<uint32_t>(engine.POINTER(tran))] = Record(tran.record(), tran.record() + 68);
      return;
    }
    uint32_t n = PickLive();
    engine.GET(tran, static_cast<int32_t>(n));
    ASSERT_EQ(engine.ERRORCODE(), 0);
    if (roll < add_percent + delete_percent) {
      engine.DELETE(tran);
      ASSERT_EQ(engine.ERRORCODE(), 0);
      model.erase(n);
    } else {
      RandomRecord();  // new key values for the same record
      engine.PUT(tran);
      ASSERT_EQ(engine.ERRORCODE(), 0);
      model[n] = Record(tran.record(), tran.record() + 68);
    }
  }

  // The entries of key k in key order: (key value, record number).
  std::vector<std::pair<KeyValue, uint32_t>> Entries(int k) const {
    std::vector<std::pair<KeyValue, uint32_t>> out;
    for (const auto& [n, r] : model) out.push_back({BuildKeyValue(kZephTran, kZephTran.keys[k - 1u], r.data()), n});
    std::sort(out.begin(), out.end());
    return out;
  }

  // Every answer of the aid against the model; against the disk walk too
  // when every node is on disk (auto-flush mode).
  void CheckRanks(bool with_disk_walk) {
    if (model.empty()) return;
    // Inside a transaction the writes reach the files in batches; the walk
    // on disk needs them there.
    if (with_disk_walk && engine.transaction_active()) engine.FLUSH(tran);
    for (int k = 1; k <= 3; ++k) {
      ASSERT_NO_FATAL_FAILURE(CheckRanksOfKey(k, with_disk_walk));
      ASSERT_TRUE(tran.key(k).rank_aid.valid()) << "key " << k;  // the answers came from the aid
      if (with_disk_walk) {
        ASSERT_NO_FATAL_FAILURE(CheckCountsAgainstDisk(tran.key(k)));
      }
    }
  }

  void CheckRanksOfKey(int k, bool with_disk_walk = false) {
    Key& key = tran.key(k);
    std::vector<std::pair<KeyValue, uint32_t>> entries = Entries(k);
    ASSERT_EQ(engine.RECORDS(key), static_cast<int32_t>(entries.size()));
    for (int i = 0; i < 12; ++i) {
      uint32_t n = PickLive();
      engine.GET(tran, static_cast<int32_t>(n));
      ASSERT_EQ(engine.ERRORCODE(), 0);
      auto at = std::find_if(entries.begin(), entries.end(), [n](const auto& e) { return e.second == n; });
      const auto expected = static_cast<int32_t>(at - entries.begin() + 1);
      ASSERT_EQ(engine.POINTER(key), expected) << "key " << k << ", record " << n;
      if (with_disk_walk) {
        DiskPages disk(fs, key.path);
        ASSERT_EQ(KeyTree(key, disk).Rank(n), static_cast<uint32_t>(expected)) << "key " << k << ", record " << n;
      }
      const auto rank = static_cast<int32_t>(1 + rng() % entries.size());
      engine.SET(key, rank);
      engine.NEXT(tran);
      ASSERT_EQ(engine.ERRORCODE(), 0);
      ASSERT_EQ(static_cast<uint32_t>(engine.POINTER(tran)), entries[rank - 1u].second)
          << "key " << k << ", rank " << rank;
    }
  }

  // The counts the aid kept up through every change are those of an aid
  // built afresh from the pages on disk, node for node (inner nodes too).
  void CheckCountsAgainstDisk(Key& key) {
    ASSERT_TRUE(key.rank_aid.valid());
    const RankAid kept = key.rank_aid;
    key.DropRankAid();
    DiskPages disk(fs, key.path);
    KeyTree(key, disk).PrepareRankAid();
    ASSERT_TRUE(key.rank_aid.valid());
    for (uint32_t n = 1; n <= key.header.nodes; ++n) {
      if (disk.IsZeroPage(n)) continue;  // left the tree
      ASSERT_EQ(kept.count(n), key.rank_aid.count(n)) << "node " << n;
      ASSERT_EQ(kept.parent(n), key.rank_aid.parent(n)) << "node " << n;
    }
  }

  void Run(int steps, int add_percent, int delete_percent, bool with_disk_walk) {
    for (int i = 1; i <= steps; ++i) {
      ASSERT_NO_FATAL_FAILURE(Step(add_percent, delete_percent));
      if (i % 40 == 0) {
        ASSERT_NO_FATAL_FAILURE(CheckRanks(with_disk_walk));
      }
    }
  }

  DataFile tran;
  TraRecord tra;
  std::map<uint32_t, Record> model;  // live record number -> record
  std::mt19937 rng{20261223};
};

TEST_F(RankAidTest, MatchesTheWalkThroughGrowthShrinkingAndChanges) {
  ASSERT_NO_FATAL_FAILURE(Run(1600, 80, 10, true));  // growth: splits and rotations
  ASSERT_NO_FATAL_FAILURE(Run(1400, 5, 85, true));   // shrinking: leaves empty and leave the chain
  ASSERT_NO_FATAL_FAILURE(Run(1200, 40, 30, true));  // mixed, with key changes by PUT
}

TEST_F(RankAidTest, MatchesInStreamModeWithCachedNodes) {
  ASSERT_NO_FATAL_FAILURE(Run(800, 80, 10, true));
  engine.STREAM(tran);
  for (int k = 1; k <= 3; ++k) engine.CACHE(tran.key(k), 1);
  ASSERT_NO_FATAL_FAILURE(Run(1200, 45, 40, false));
  engine.FLUSH(tran);
  ASSERT_NO_FATAL_FAILURE(CheckRanks(true));
}

TEST_F(RankAidTest, FollowsTheTreeWhenItIsEmptiedRebuiltOrRolledBack) {
  ASSERT_NO_FATAL_FAILURE(Run(600, 80, 10, true));
  while (!model.empty()) {
    ASSERT_NO_FATAL_FAILURE(Step(0, 100));  // the tree empties
  }
  ASSERT_NO_FATAL_FAILURE(Run(400, 90, 5, true));

  engine.BUILD(tran);  // packed leaves, new node numbers
  ASSERT_EQ(engine.ERRORCODE(), 0);
  ASSERT_NO_FATAL_FAILURE(CheckRanks(true));

  const std::map<uint32_t, Record> before = model;
  engine.LOGOUT("ZEPHTEMP");
  ASSERT_NO_FATAL_FAILURE(Run(200, 60, 30, true));
  engine.ROLLBACK("ZEPHTEMP");  // the key files return to their state at LOGOUT
  ASSERT_EQ(engine.ERRORCODE(), 0);
  model = before;
  ASSERT_NO_FATAL_FAILURE(CheckRanks(true));
  ASSERT_NO_FATAL_FAILURE(Run(200, 50, 30, true));
}

// A key file whose parent fields do not describe its tree (here a leaf
// names the wrong parent) gets no aid: the walk along the leaf chain
// answers, with the same ranks.
TEST_F(RankAidTest, WalksWhenTheParentFieldsDoNotFitTheTree) {
  ASSERT_NO_FATAL_FAILURE(Run(900, 100, 0, true));
  Key& key = tran.key(1);
  ASSERT_GE(key.header.depth, 3);
  engine.CLOSE(tran);
  std::vector<uint8_t> bytes = fs.Contents(key.path);
  DiskPages disk(fs, key.path);
  EntryPos first;
  ASSERT_TRUE(KeyTree(key, disk).First(&first));
  const uint32_t leaf = first.leaf.number, wrong = key.header.root;
  ASSERT_NE(first.leaf.parent(), wrong);
  PutU32(&bytes[leaf * kNodeSize + 9], wrong);
  fs.SetContents(key.path, bytes);
  ASSERT_EQ(engine.OPEN(tran), 0);
  ASSERT_NO_FATAL_FAILURE(CheckRanksOfKey(1));
  EXPECT_FALSE(key.rank_aid.valid());
}

}  // namespace
}  // namespace bramble
