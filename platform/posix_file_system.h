#ifndef BRAMBLE_PLATFORM_POSIX_FILE_SYSTEM_H_
#define BRAMBLE_PLATFORM_POSIX_FILE_SYSTEM_H_

// FileSystem over POSIX calls.
//
// Sharing modes are enforced with open-file-description read locks on four
// bytes far past any real data (they never touch file contents):
//
//   offset          held by every opener that ...
//   kLockBase + 0   has read access
//   kLockBase + 1   has write access
//   kLockBase + 2   denies read to others  (deny-read, deny-all)
//   kLockBase + 3   denies write to others (deny-write, deny-all)
//
// CommitAll runs its syncs on worker threads of this object (started on
// first use, as many as the largest group asked for less one, the calling
// thread taking a sync too), so that syncs of several files overlap.
//
// An open takes its own bytes, then tests the bytes that conflict with its
// request (write access against byte 3, deny-write against byte 1, ...)
// and gives up when another opener holds one. Locks belong to the open
// file description, so two opens in the same process conflict exactly as
// two programs do, and every lock goes away when the file is closed or the
// process dies. Write-only opens take no part (no read lock is possible).

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace bramble {

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem();
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  int Open(const std::string& path, Access access, Share share,
           std::unique_ptr<File>* file) override;
  int Create(const std::string& path, Share share,
             std::unique_ptr<File>* file) override;
  int CreateNew(const std::string& path, Share share,
                std::unique_ptr<File>* file) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::string Resolve(const std::string& path) override;
  std::string FullPath(const std::string& path) override;
  int List(const std::string& dir, std::vector<std::string>* names) override;
  int CommitAll(const std::vector<File*>& files, const std::vector<std::string>& directories) override;
  std::string CanonicalPath(const std::string& path) override;
  IoError LastError() const override { return last_; }

  // Records a failure (also used by the files this object opened).
  int Fail(int sys_errno, bool writing);
  int FailSharing();

  // Files synced (Commit, and each file of a CommitAll), directories
  // synced, and rounds of syncs (a Commit or a CommitAll each).
  uint64_t commit_count() const { return commits_; }
  uint64_t directory_sync_count() const { return directory_syncs_; }
  uint64_t sync_round_count() const { return sync_rounds_; }
  void CountCommit() {
    ++commits_;
    ++sync_rounds_;
  }

 private:
  class SyncWorkers;
  int OpenFd(const std::string& path, int flags, Access access, Share share,
             std::unique_ptr<File>* file);
  IoError last_;
  uint64_t commits_ = 0, directory_syncs_ = 0, sync_rounds_ = 0;
  std::unique_ptr<SyncWorkers> workers_;
};

// Translates errno into the basic DOS error number (see file_system.h).
int DosErrorFromErrno(int sys_errno, bool missing_parent);
// Translates errno into the extended DOS error number.
int ExtendedErrorFromErrno(int sys_errno, bool writing);

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_POSIX_FILE_SYSTEM_H_
