#include "tools/scratch_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fake_file_system.h"
#include "platform/posix_file_system.h"

namespace bramble::dbtools {
namespace {

// On a POSIX file system a temporary file has no name from the start, so
// that even a check killed midway leaves nothing behind; it works all the
// same.
TEST(ScratchSpaceTest, LeavesNoNameOnAPosixFileSystem) {
  char tmpl[] = "/tmp/bramble-scratch-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  PosixFileSystem fs;
  ScratchSpace space(fs, dir, "/tmp");
  std::unique_ptr<ScratchFile> a, b;
  ASSERT_EQ(space.Create(&a), 0);
  ASSERT_EQ(space.Create(&b), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ASSERT_EQ(a->file().WriteAt(0, "abc", 3), 0);
  ASSERT_EQ(b->file().WriteAt(0, "xy", 2), 0);
  char got[4] = {};
  size_t n = 0;
  ASSERT_EQ(a->file().ReadAt(0, got, 3, &n), 0);
  EXPECT_EQ(std::string(got, n), "abc");
  a.reset();
  b.reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

// A file system that keeps the names of open files (as DOS does) gets them
// removed when the files go; a directory that takes no file sends them to
// the fallback.
TEST(ScratchSpaceTest, RemovesNamesKeptOpenAndFallsBack) {
  FakeFileSystem fs;
  fs.AddDirectory("/scratch");
  ScratchSpace space(fs, "/missing", "/scratch");
  std::unique_ptr<ScratchFile> file;
  ASSERT_EQ(space.Create(&file), 0);
  ASSERT_EQ(fs.AllFiles().size(), 1u);
  EXPECT_EQ(fs.AllFiles()[0].rfind("/scratch/", 0), 0u);
  file.reset();
  EXPECT_TRUE(fs.AllFiles().empty());
  EXPECT_EQ(space.dir(), "/scratch");
  EXPECT_FALSE(space.refused());
}

}  // namespace
}  // namespace bramble::dbtools
