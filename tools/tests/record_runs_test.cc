#include "tools/record_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/fake_file_system.h"

namespace bramble::dbtools {
namespace {

// Every record size class (one word, several, beyond the word sorts), in
// memory and spilled into runs of one record or of many, sorted and in the
// order added; the records read back, twice, must be the ones added, in
// order, duplicates kept.
TEST(RecordRunsTest, GivesBackWhatWasAdded) {
  struct Case {
    size_t size, count, memory;
    RecordRuns::Order order;
    bool spills;
  };
  const auto kSorted = RecordRuns::Order::kSorted, kAsAdded = RecordRuns::Order::kAsAdded;
  const Case cases[] = {
      {4, 1000, 1 << 20, kSorted, false},  {4, 1000, 8, kSorted, true},      {4, 1000, 200, kSorted, true},
      {22, 700, 1 << 20, kSorted, false},  {22, 700, 100, kSorted, true},    {34, 500, 300, kSorted, true},
      {70, 300, 1 << 20, kSorted, false},  {70, 300, 500, kSorted, true},    {22, 700, 100, kAsAdded, true},
      {22, 700, 1 << 20, kAsAdded, false}, {70, 300, 1, kAsAdded, true},     {22, 0, 100, kSorted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + ", " + std::to_string(c.count) + " records, memory " +
                 std::to_string(c.memory) + (c.order == kSorted ? ", sorted" : ", as added"));
    FakeFileSystem fs;
    ScratchSpace space(fs, "/data", "/tmp");
    RecordRuns runs(&space, c.size, c.memory, c.order);
    std::mt19937 rng(7);
    std::vector<std::string> added;
    for (size_t i = 0; i < c.count; ++i) {
      std::string r(c.size, '\0');
      // Few distinct leading bytes, so that whole words tie and later
      // bytes (and duplicates) decide.
      for (size_t b = 0; b < c.size; ++b) r[b] = static_cast<char>(b + 1 < c.size ? rng() % 3 : rng() % 256);
      if (i % 10 == 9) r = added[rng() % added.size()];
      added.push_back(r);
      ASSERT_TRUE(runs.Add(reinterpret_cast<const uint8_t*>(r.data())));
    }
    std::vector<std::string> expected = added;
    if (c.order == kSorted) std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [](char x, char y) { return uint8_t(x) < uint8_t(y); });
    });
    for (int reading = 0; reading < 2; ++reading) {
      ASSERT_TRUE(runs.StartReading());
      std::vector<std::string> got;
      while (const uint8_t* r = runs.Next()) got.emplace_back(reinterpret_cast<const char*>(r), c.size);
      EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(runs.error(), 0);
    EXPECT_EQ(runs.runs_written() > 0, c.spills);
    EXPECT_EQ(space.created(), c.spills ? 1 : 0);
  }
}

TEST(RecordRunsTest, StopsWhenNoRunCanBeWritten) {
  FakeFileSystem fs;
  ScratchSpace space(fs, "/nowhere", "/nowhere/either");
  RecordRuns runs(&space, 8, 16, RecordRuns::Order::kSorted);
  const uint8_t record[8] = {1};
  EXPECT_TRUE(runs.Add(record));
  EXPECT_FALSE(runs.Add(record));  // the run is full and has nowhere to go
  EXPECT_EQ(runs.error(), dos::kPathNotFound);
  EXPECT_FALSE(runs.Add(record));
  EXPECT_FALSE(runs.StartReading());
  EXPECT_EQ(runs.Next(), nullptr);
}

}  // namespace
}  // namespace bramble::dbtools
