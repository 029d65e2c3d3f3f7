// The node cache: which node leaves when room is needed, which changed
// nodes are handed back for writing and in what order, and what lookups
// find, over long random runs checked against a plain list kept in order
// of use.

#include "fileengine/node_cache.h"

#include <algorithm>
#include <list>
#include <random>

#include <gtest/gtest.h>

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
    while (lru.size() > capacity) {
      if (lru.back().changed) written->push_back(lru.back().number);
      lru.pop_back();
    }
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
    }
    std::vector<uint32_t> order, want;
    cache.ForEach([&](const Node& x) { order.push_back(x.number); });
    for (const Model::Entry& e : model.lru) want.push_back(e.number);
    EXPECT_EQ(order, want) << "seed " << seed;
  }
}

}  // namespace
}  // namespace bramble
