/*
 * Tests PosixFileSystem on real files and FakeFileSystem on contents set by the tests: both give
 * DOS error numbers as return codes, with a finer extended code in LastError(). One table of
 * sharing rules runs through both by way of CheckSharing(); the other tests are particular to one
 * of them, such as sharing across fork() or injected failures. The Posix tests declare their
 * TempDir before the file system and the handles, so that these are destroyed before the directory
 * is removed.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/fake_file_system.h"
#include "platform/posix_file_system.h"
#include "platform/signal_state.h"

namespace bramble {
namespace {

class TempDir {
 public:
  TempDir() {
    // A writable array, not a pointer to a literal, because mkdtemp() replaces the X characters in
    // place.
    char tmpl[] = "/tmp/bramble-fs-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The temporary stream is flushed and closed at the end of the statement, so the text is on file
// before the caller opens it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Both file systems must agree on the sharing rules; each case opens a
// first handle and then tries a second one.
struct SharingCase {
  Access first_access;
  Share first_share;
  Access second_access;
  Share second_share;
  bool second_allowed;
};

// Each handle's share mode is held against the other's access, in both directions. In the second
// row the newcomer only reads, but it denies writing while the first handle can write, so it is
// refused; in the third it denies nothing and gets in. The row with kDenyAll in second place fails
// because the first handle is already reading.
const SharingCase kSharingCases[] = {
    {Access::kReadWrite, Share::kDenyWrite, Access::kReadWrite, Share::kDenyWrite, false},
    {Access::kReadWrite, Share::kDenyWrite, Access::kRead, Share::kDenyWrite, false},
    {Access::kReadWrite, Share::kDenyWrite, Access::kRead, Share::kDenyNone, true},
    {Access::kRead, Share::kDenyWrite, Access::kRead, Share::kDenyWrite, true},
    {Access::kRead, Share::kDenyWrite, Access::kReadWrite, Share::kDenyNone, false},
    {Access::kReadWrite, Share::kDenyAll, Access::kRead, Share::kDenyNone, false},
    {Access::kRead, Share::kDenyNone, Access::kReadWrite, Share::kDenyAll, false},
    {Access::kReadWrite, Share::kDenyNone, Access::kReadWrite, Share::kDenyNone, true},
};

template <typename Fs>
void CheckSharing(Fs& fs, const std::string& path) {
  for (const auto& c : kSharingCases) {
    // Declared inside the loop so that both handles close before the next row opens the same path.
    std::unique_ptr<File> a, b;
    ASSERT_EQ(fs.Open(path, c.first_access, c.first_share, &a), 0);
    int rc = fs.Open(path, c.second_access, c.second_share, &b);
    if (c.second_allowed) {
      EXPECT_EQ(rc, 0) << "case " << (&c - kSharingCases);
    } else {
      // The return code alone could also mean a read-only file or a directory; the extended code
      // shows that sharing was the cause.
      EXPECT_EQ(rc, dos::kAccessDenied) << "case " << (&c - kSharingCases);
      EXPECT_EQ(fs.LastError().extended, dos::kSharingViolation);
    }
  }
}

TEST(PosixFileSystemTest, SharingModesAreEnforcedBetweenOpeners) {
  TempDir dir;
  WriteFile(dir / "A.DAT", "abc");
  PosixFileSystem fs;
  CheckSharing(fs, dir / "A.DAT");
}

TEST(FakeFileSystemTest, SharingModesAreEnforcedBetweenOpeners) {
  FakeFileSystem fs;
  fs.SetContents("A.DAT", {1, 2, 3});
  CheckSharing(fs, "A.DAT");
}

TEST(PosixFileSystemTest, SharingIsEnforcedAgainstAnotherProcess) {
  TempDir dir;
  WriteFile(dir / "A.DAT", "abc");
  PosixFileSystem fs;
  std::unique_ptr<File> held;
  ASSERT_EQ(fs.Open(dir / "A.DAT", Access::kReadWrite, Share::kDenyWrite, &held), 0);
  pid_t pid = fork();
  if (pid == 0) {
    PosixFileSystem child;
    std::unique_ptr<File> f;
    int rc = child.Open(dir / "A.DAT", Access::kRead, Share::kDenyWrite, &f);
    // A failed expectation in the child would not reach the parent's test run, so the verdict
    // travels as the exit status. _exit() also skips destructors and exit hooks: the child's copy
    // of dir would otherwise delete the directory the parent is still using.
    _exit(rc == dos::kAccessDenied && child.LastError().extended == dos::kSharingViolation ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PosixFileSystemTest, CreateDoesNotEmptyAFileThatIsHeld) {
  TempDir dir;
  WriteFile(dir / "A.DAT", "keep me");
  PosixFileSystem fs;
  std::unique_ptr<File> held, again;
  ASSERT_EQ(fs.Open(dir / "A.DAT", Access::kReadWrite, Share::kDenyWrite, &held), 0);
  // Emptying the file has to wait until the sharing check has passed. If Create() truncated while
  // opening, it would still return the error, but the size below would be 0 and not the 7 bytes of
  // "keep me".
  EXPECT_EQ(fs.Create(dir / "A.DAT", Share::kDenyWrite, &again), dos::kAccessDenied);
  uint64_t size = 0;
  ASSERT_EQ(held->Size(&size), 0);
  EXPECT_EQ(size, 7u);
}

TEST(PosixFileSystemTest, ResolvesNamesThatDifferInLetterCase) {
  TempDir dir;
  WriteFile(dir / "zephdef.dat", "x");
  PosixFileSystem fs;
  EXPECT_TRUE(fs.Exists(dir / "ZEPHDEF.DAT"));
  EXPECT_EQ(fs.Resolve(dir / "ZEPHDEF.DAT"), dir / "zephdef.dat");
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.Open(dir / "ZEPHDEF.DAT", Access::kRead, Share::kDenyNone, &f), 0);
  f.reset();
  // Creating under the upper-case name reuses the existing file.
  ASSERT_EQ(fs.Create(dir / "ZEPHDEF.DAT", Share::kDenyWrite, &f), 0);
  f.reset();
  // Fails only when the two names are two separate files. On a file system that ignores letter
  // case both names exist, but equivalent() finds them to be one file.
  EXPECT_FALSE(std::filesystem::exists(dir / "ZEPHDEF.DAT") &&
               std::filesystem::exists(dir / "zephdef.dat") &&
               !std::filesystem::equivalent(dir / "ZEPHDEF.DAT", dir / "zephdef.dat"));
  EXPECT_EQ(fs.Delete(dir / "ZEPHDEF.DAT"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "zephdef.dat"));
}

TEST(PosixFileSystemTest, ReportsDosErrorNumbers) {
  TempDir dir;
  PosixFileSystem fs;
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.Open(dir / "NONE.DAT", Access::kRead, Share::kDenyNone, &f), dos::kFileNotFound);
  // A missing directory on the way gives a different number from a missing last name, as in the
  // line before.
  EXPECT_EQ(fs.Open(dir / "NODIR/NONE.DAT", Access::kRead, Share::kDenyNone, &f),
            dos::kPathNotFound);
  EXPECT_EQ(fs.Open(dir.path(), Access::kRead, Share::kDenyNone, &f), dos::kAccessDenied);
  EXPECT_EQ(fs.Delete(dir / "NONE.DAT"), dos::kFileNotFound);
  WriteFile(dir / "X", "x");
  EXPECT_EQ(fs.CreateNew(dir / "X", Share::kDenyAll, &f), dos::kFileExists);

  // Several errno values share one DOS number: EACCES and EROFS both give 5, ENOSPC and EIO both
  // give 14. The extended codes checked after the loop tell a full disk and a write-protected one
  // apart.
  struct Mapping {
    int sys_errno;
    int dos;
  } const mappings[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5}, {EROFS, 5},
                        {EBADF, 6},  {ENOMEM, 8},  {EXDEV, 17}, {ENOSPC, 14}, {EIO, 14}};
  for (const auto& m : mappings) EXPECT_EQ(DosErrorFromErrno(m.sys_errno, false), m.dos) << m.sys_errno;
  EXPECT_EQ(ExtendedErrorFromErrno(ENOSPC, true), dos::kDiskFull);
  EXPECT_EQ(ExtendedErrorFromErrno(EROFS, true), dos::kWriteProtected);
}

// Writes past a file-size limit of 4 KiB, as the program runs (SIGXFSZ
// ignored), and exits 0 when the write failed as a write to a full disk.
[[noreturn]] void WritePastTheFileSizeLimit(const std::string& path) {
  SignalState::IgnoreFileSizeSignal();
  // The hard limit is lowered too, which an unprivileged process cannot take back, so this must
  // run in the death test's own child process. Exit codes 3 to 6 show which step went wrong.
  const rlimit limit{4096, 4096};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  PosixFileSystem fs;
  std::unique_ptr<File> f;
  if (fs.Create(path, Share::kDenyNone, &f) != 0) std::_Exit(4);
  const std::string block(8192, 'x');
  // The system may accept the first 4096 of the 8192 bytes as a short write; EFBIG then comes only
  // when the rest is tried, so WriteAt() must not take the short count for success.
  if (f->WriteAt(0, block.data(), block.size()) == 0) std::_Exit(5);
  const IoError e = fs.LastError();
  std::_Exit(e.sys_errno == EFBIG && e.extended == dos::kDiskFull && e.writing ? 0 : 6);
}

// Under a file-size limit a write past it fails like a write to a full
// disk, and the process lives on (by default SIGXFSZ would end it).
TEST(PosixFileSystemDeathTest, AWritePastTheFileSizeLimitIsAFullDisk) {
  TempDir dir;
  EXPECT_EXIT(WritePastTheFileSizeLimit(dir / "BIG.DAT"), ::testing::ExitedWithCode(0), "");
}

TEST(PosixFileSystemTest, ReadWriteTruncateAndCommit) {
  TempDir dir;
  PosixFileSystem fs;
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.Create(dir / "F", Share::kDenyAll, &f), 0);
  // Writing 4 bytes at offset 4 of an empty file leaves a gap before them and makes the size 8.
  // The read at offset 6 asks for 16 bytes, meets the end after 2 and still succeeds.
  ASSERT_EQ(f->WriteAt(4, "abcd", 4), 0);
  uint64_t size = 0;
  ASSERT_EQ(f->Size(&size), 0);
  EXPECT_EQ(size, 8u);
  char buf[16] = {};
  size_t got = 0;
  ASSERT_EQ(f->ReadAt(6, buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buf, 2), "cd");
  ASSERT_EQ(f->Truncate(5), 0);
  ASSERT_EQ(f->Size(&size), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(f->Commit(), 0);
  EXPECT_EQ(fs.commit_count(), 1u);
}

// Groups of syncs of every size up to more than the worker threads, one
// after another on the same workers, then a directory that is not there.
TEST(PosixFileSystemTest, CommitAllSyncsGroupsOfFilesAndDirectories) {
  TempDir dir;
  PosixFileSystem fs;
  std::vector<std::unique_ptr<File>> files(12);
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(fs.Create(dir / ("F" + std::to_string(i)), Share::kDenyAll, &files[i]), 0);
    ASSERT_EQ(files[i]->WriteAt(0, "data", 4), 0);
  }
  // Groups of 1 to 12 files add up to 78 file syncs, while the 12 calls count one directory sync
  // and one round each. The counters are compared before the call with the missing directory,
  // which could change them.
  uint64_t synced = 0;
  for (size_t n = 1; n <= files.size(); ++n) {
    std::vector<File*> group;
    for (size_t i = 0; i < n; ++i) group.push_back(files[i].get());
    ASSERT_EQ(fs.CommitAll(group, {dir.path()}), 0) << n << " files";
    synced += n;
  }
  EXPECT_EQ(fs.commit_count(), synced);
  EXPECT_EQ(fs.directory_sync_count(), files.size());
  EXPECT_EQ(fs.sync_round_count(), files.size());
  EXPECT_EQ(fs.CommitAll({files[0].get()}, {dir / "missing"}), dos::kFileNotFound);
  EXPECT_EQ(fs.CommitAll({}, {}), 0);
}

TEST(FakeFileSystemTest, InjectsFailuresShortReadsAndAWriteBudget) {
  FakeFileSystem fs;
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.Create("F", Share::kDenyAll, &f), 0);
  ASSERT_EQ(f->WriteAt(0, "12345678", 8), 0);

  // Counting starts at this call, so the write above is not included: "a" passes, "b" fails, and
  // "c" passes again because the failure is used up.
  fs.FailNthWrite(2, dos::kUnknownError, dos::kDiskFull);
  EXPECT_EQ(f->WriteAt(0, "a", 1), 0);
  EXPECT_EQ(f->WriteAt(0, "b", 1), dos::kUnknownError);
  EXPECT_EQ(fs.LastError().extended, dos::kDiskFull);
  EXPECT_EQ(f->WriteAt(0, "c", 1), 0);

  char buf[8];
  size_t got = 0;
  // A short read halves the count, 4 of 8 bytes, yet returns 0, so a caller has to look at got and
  // not just at the return code.
  fs.ShortNthRead(1);
  EXPECT_EQ(f->ReadAt(0, buf, 8, &got), 0);
  EXPECT_EQ(got, 4u);
  fs.FailNthRead(1);
  EXPECT_NE(f->ReadAt(0, buf, 8, &got), 0);

  int hook_calls = 0;
  // With a budget of 1, writing "d" uses it up without calling the hook. Writing "e" goes over it
  // and runs the hook once, and because this hook returns, the byte is still written.
  fs.SetWriteBudget(1, [&] { ++hook_calls; });
  EXPECT_EQ(f->WriteAt(0, "d", 1), 0);
  EXPECT_EQ(hook_calls, 0);
  EXPECT_EQ(f->WriteAt(0, "e", 1), 0);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(fs.Contents("F")[0], 'e');
}

TEST(FakeFileSystemTest, ResolvesLetterCaseAndRefusesReadOnlyWrites) {
  FakeFileSystem fs;
  fs.SetContents("zephsys.dat", {1});
  EXPECT_TRUE(fs.Exists("ZEPHSYS.DAT"));
  EXPECT_EQ(fs.Resolve("ZEPHSYS.DAT"), "zephsys.dat");
  // Set through the upper-case name, the mark must land on the stored lower-case file; it then
  // blocks opening for writing but not for reading.
  fs.SetReadOnly("ZEPHSYS.DAT", true);
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.Open("ZEPHSYS.DAT", Access::kReadWrite, Share::kDenyWrite, &f), dos::kAccessDenied);
  EXPECT_EQ(fs.Open("ZEPHSYS.DAT", Access::kRead, Share::kDenyWrite, &f), 0);
  EXPECT_EQ(fs.Open("NOPE/X.DAT", Access::kRead, Share::kDenyWrite, &f), dos::kPathNotFound);
}

}  // namespace
}  // namespace bramble
