// The node cache: which node leaves when room is needed, which changed
// nodes are handed back for writing and in what order, what lookups find,
// and what the shelf gives back, over long random runs checked against
// plain lists kept in order of use; and the shelf seen from the engine:
// the same writes with and without it, and fewer reads.

#include "fileengine/node_cache.h"

#include <algorithm>
#include <list>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "data/checkbook_files.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

Node Page(uint32_t number, uint8_t fill) {
  Node n;
  n.number = number;
  n.bytes.fill(fill);
  return n;
}

// The behaviour the cache must have, kept the simple way.
struct Model {
  struct Entry {
    uint32_t number;
    uint8_t fill;
    bool changed;
  };
  std::list<Entry> lru;  // most recently used first
  size_t capacity = NodeCache::kDefaultCapacity;
  std::list<Entry> shelf;  // nodes that left, newest first
  size_t shelf_capacity = 0;

  std::list<Entry>::iterator At(uint32_t n) {
    return std::find_if(lru.begin(), lru.end(), [&](const Entry& e) { return e.number == n; });
  }
  const Entry* Find(uint32_t n) {
    auto it = At(n);
    if (it == lru.end()) return nullptr;
    lru.splice(lru.begin(), lru, it);
    return &lru.front();
  }
  void Put(uint32_t n, uint8_t fill, bool changed, std::vector<uint32_t>* written) {
    auto it = At(n);
    if (it != lru.end()) {
      it->fill = fill;
      it->changed |= changed;
      lru.splice(lru.begin(), lru, it);
      return;
    }
    lru.push_front({n, fill, changed});
    std::erase_if(shelf, [&](const Entry& e) { return e.number == n; });
    while (lru.size() > capacity) {
      if (lru.back().changed) written->push_back(lru.back().number);
      if (shelf_capacity > 0) {
        if (shelf.size() >= shelf_capacity) shelf.pop_back();
        shelf.push_front({lru.back().number, lru.back().fill, false});
      }
      lru.pop_back();
    }
  }
  std::optional<uint8_t> TakeShelved(uint32_t n) {
    auto it = std::find_if(shelf.begin(), shelf.end(), [&](const Entry& e) { return e.number == n; });
    if (it == shelf.end()) return std::nullopt;
    uint8_t fill = it->fill;
    shelf.erase(it);
    return fill;
  }
};

TEST(NodeCacheTest, LeastRecentlyUsedLeavesAndChangedOnesAreWrittenFirst) {
  NodeCache cache;
  cache.set_capacity(3);
  std::vector<uint32_t> written;
  auto write = [&](const Node& n) { written.push_back(n.number); };
  cache.Put(Page(1, 1), true, write);
  cache.Put(Page(2, 2), false, write);
  cache.Put(Page(3, 3), true, write);
  ASSERT_NE(cache.Find(1), nullptr);  // 1 is now the most recently used: 2 goes next
  cache.Put(Page(4, 4), false, write);
  EXPECT_TRUE(written.empty());       // 2 was clean
  EXPECT_EQ(cache.Find(2), nullptr);
  cache.Put(Page(5, 5), false, write);
  EXPECT_EQ(written, std::vector<uint32_t>{3});
  // Replacing a cached node needs no room and keeps its mark.
  cache.Put(Page(1, 9), false, write);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.Find(1)->bytes[0], 9);
  std::vector<Node> changed = cache.TakeChanged();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].number, 1u);
  EXPECT_FALSE(cache.HasChanged());

  // A smaller capacity pushes out as many as needed at the next new node,
  // oldest first.
  cache.Put(Page(4, 4), true, write);
  cache.Put(Page(5, 5), true, write);
  cache.set_capacity(1);
  written.clear();
  cache.Put(Page(6, 6), false, write);
  EXPECT_EQ(written, (std::vector<uint32_t>{4, 5}));
  EXPECT_EQ(cache.size(), 1u);

  cache.Clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.Find(6), nullptr);
}

TEST(NodeCacheTest, RandomRunsAgreeWithTheModel) {
  // Node numbers drawn from ranges that collide in the lookup table and
  // from a dense range, with capacities from one node up.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    NodeCache cache;
    Model model;
    const size_t capacity = seed % 4 == 0 ? 1 : 2 + rng() % 40;
    cache.set_capacity(capacity);
    model.capacity = capacity;
    const size_t shelf = seed % 2 == 0 ? 0 : 1 + rng() % 30;
    cache.set_shelf_capacity(shelf);
    model.shelf_capacity = shelf;
    const uint32_t spread = seed % 3 == 0 ? 4096 : 1;
    std::vector<uint32_t> written, expected;
    auto write = [&](const Node& n) {
      written.push_back(n.number);
      EXPECT_EQ(n.bytes[7], model.At(n.number)->fill) << "seed " << seed;
    };
    for (int step = 0; step < 20000; ++step) {
      const uint32_t n = 1 + (rng() % 80) * spread;
      const int roll = static_cast<int>(rng() % 100);
      if (roll < 45) {
        const Model::Entry* want = model.Find(n);
        const Node* got = cache.Find(n);
        ASSERT_EQ(got != nullptr, want != nullptr) << "seed " << seed << " step " << step << " node " << n;
        if (got) {
          ASSERT_EQ(got->bytes[0], want->fill);
        } else {
          // A miss: the shelf has the node as it last left, or nothing; a
          // node taken back comes in as a clean node read from disk would.
          std::optional<uint8_t> shelved = model.TakeShelved(n);
          written.clear();
          expected.clear();
          if (shelved) {
            std::list<Model::Entry> before = model.lru;
            std::list<Model::Entry> shelf_before = model.shelf;
            model.Put(n, *shelved, false, &expected);
            std::swap(model.lru, before);
            std::swap(model.shelf, shelf_before);
            const Node* back = cache.Recall(n, write);
            std::swap(model.lru, before);
            std::swap(model.shelf, shelf_before);
            ASSERT_NE(back, nullptr) << "seed " << seed << " step " << step;
            ASSERT_EQ(back->number, n);
            ASSERT_EQ(back->bytes[0], *shelved);
          } else {
            ASSERT_EQ(cache.Recall(n, write), nullptr) << "seed " << seed << " step " << step;
          }
          ASSERT_EQ(written, expected) << "seed " << seed << " step " << step;
        }
      } else if (roll < 97) {
        const auto fill = static_cast<uint8_t>(rng());
        const bool changed = rng() % 2;
        written.clear();
        expected.clear();
        // The model drops after it is told; the cache hands back first.
        std::list<Model::Entry> before = model.lru;
        model.Put(n, fill, changed, &expected);
        std::swap(model.lru, before);
        const Node& kept = cache.Put(Page(n, fill), changed, write);
        std::swap(model.lru, before);
        ASSERT_EQ(kept.number, n);
        ASSERT_EQ(written, expected) << "seed " << seed << " step " << step;
      } else if (roll < 99) {
        std::vector<uint32_t> want;
        for (Model::Entry& e : model.lru)
          if (e.changed) want.push_back(e.number), e.changed = false;
        std::sort(want.begin(), want.end());
        std::vector<uint32_t> got;
        for (const Node& x : cache.TakeChanged()) got.push_back(x.number);
        ASSERT_EQ(got, want);
      } else {
        const size_t c = 1 + rng() % 40;
        cache.set_capacity(c);
        model.capacity = c;
      }
      ASSERT_EQ(cache.size(), model.lru.size());
      ASSERT_EQ(cache.shelved(), model.shelf.size());
    }
    std::vector<uint32_t> order, want;
    cache.ForEach([&](const Node& x) { order.push_back(x.number); });
    for (const Model::Entry& e : model.lru) want.push_back(e.number);
    EXPECT_EQ(order, want) << "seed " << seed;
  }
}

// One engine over its own in-memory disk, with the transaction file.
struct Side {
  explicit Side(size_t shelf) : engine(fs, clock, errors, open_files), tran(kZephTran), tra(tran.record()) {
    errors.set_halt_handler(&halt);
    engine.set_node_shelf(shelf);
    EXPECT_EQ(engine.CREATE(tran), 0);
  }
  void Add(std::mt19937& rng, int i) {
    static const char* accounts[] = {"1001", "1002", "savings", "77"};
    tra.ACCOUNT_NO = accounts[rng() % 4];
    tra.DATE = static_cast<int32_t>(70000 + i / 7);
    tra.DEP_WITH = "W";
    tra.CHECK_NO = rng() % 5 == 0 ? std::string("DEP") : std::to_string(1000 + i);
    tra.CANCEL = "N";
    tra.PAYEE_NO = static_cast<int32_t>(rng() % 300);  // inserts all over the payee key
    tra.AMOUNT = 1.5;
    tra.COMMENT = "x";
    engine.ADD(tran);
    EXPECT_EQ(engine.ERRORCODE(), 0);
  }
  FakeFileSystem fs;
  FakeClock clock;
  Errors errors;
  OpenFiles open_files;
  ThrowingHalt halt;
  FileEngine engine;
  DataFile tran;
  TraRecord tra;
};

TEST(NodeShelfTest, SameWritesAtTheSameTimesWithFewerReads) {
  Side with(NodeCache::kShelfCapacity), without(0);
  std::mt19937 rng_with(5), rng_without(5);
  auto same_disk = [&](const char* when) {
    EXPECT_EQ(with.fs.writes(), without.fs.writes()) << when;
    EXPECT_EQ(with.fs.commits(), without.fs.commits()) << when;
    for (const char* f : {"ZEPHTRAN.DAT", "ZEPHTRAN.K01", "ZEPHTRAN.K02", "ZEPHTRAN.K03"})
      ASSERT_EQ(with.fs.Contents(f), without.fs.Contents(f)) << f << " " << when;
  };
  // Stream mode over far more leaves than the cache holds, so that
  // changed nodes are pushed out, written, and read back again.
  for (Side* s : {&with, &without}) s->engine.STREAM(s->tran);
  for (int i = 0; i < 6000; ++i) {
    with.Add(rng_with, i);
    without.Add(rng_without, i);
    if (i % 500 == 0) same_disk("while adding");
  }
  EXPECT_LT(with.fs.reads(), without.fs.reads() / 2);
  for (Side* s : {&with, &without}) {
    for (int32_t n = 3; n <= 6000; n += 7) {
      s->engine.GET(s->tran, n);
      s->tra.PAYEE_NO = static_cast<int32_t>(n % 301);
      s->engine.PUT(s->tran);
      EXPECT_EQ(s->engine.ERRORCODE(), 0);
    }
    s->engine.FLUSH(s->tran);
  }
  same_disk("after the changes in stream mode");
  // Auto-flush mode and a logged save: nodes come back from the shelf
  // while every write goes to disk at once or through the log.
  for (Side* s : {&with, &without}) {
    for (int32_t n = 5; n <= 6000; n += 97) {
      s->engine.GET(s->tran, n);
      s->engine.DELETE(s->tran);
    }
    s->engine.LOGOUT("ZEPHTEMP");
    s->engine.GET(s->tran, 4);
    s->tra.PAYEE_NO = 299;
    s->engine.PUT(s->tran);
    s->engine.LOGOUT();
    s->engine.CLOSE(s->tran);
  }
  same_disk("at the end");
}

}  // namespace
}  // namespace bramble
