#include "tools/unit_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/fake_file_system.h"

namespace bramble::dbtools {
namespace {

// Units read through the cache, wandering and in runs, forwards and
// backwards, are the file's bytes, up to a last unit that ends with the
// file; a unit past the end is an error, not a read outside.
TEST(UnitReaderTest, ReadsTheFilesUnits) {
  std::vector<uint8_t> bytes(7 + 73 * 500 + 40);
  std::mt19937 rng(3);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  FakeFileSystem fs;
  fs.SetContents("F", bytes);
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.Open("F", Access::kRead, Share::kDenyNone, &file), 0);
  for (size_t per_block : {1u, 7u, 64u}) {
    SCOPED_TRACE("blocks of " + std::to_string(per_block));
    UnitReader reader(*file, 7, 73, per_block, 4);
    std::vector<uint64_t> order;
    for (uint64_t n = 0; n < 500; ++n) order.push_back(n);
    for (uint64_t n = 500; n-- > 0;) order.push_back(n);
    for (int i = 0; i < 1000; ++i) order.push_back(rng() % 500);
    for (uint64_t n : order) {
      const uint8_t* unit = reader.Unit(n);
      ASSERT_NE(unit, nullptr) << n;
      ASSERT_TRUE(std::equal(unit, unit + 73, bytes.begin() + 7 + n * 73)) << n;
    }
    EXPECT_EQ(reader.Unit(500), nullptr);
    EXPECT_EQ(reader.error(), dos::kReadFault);
  }
}

}  // namespace
}  // namespace bramble::dbtools
