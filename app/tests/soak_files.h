#ifndef BRAMBLE_APP_TESTS_SOAK_FILES_H_
#define BRAMBLE_APP_TESTS_SOAK_FILES_H_

// The file system a soak runs the program on: another file system (the
// real one in a temporary directory, or the in-memory fake) seen through
// a layer that
//   - notes which files were written (and how many writes were made), so
//     that the soak knows what the keys since its last look changed;
//   - fails writes on request, as a disk does: the k-th write from now
//     fails once, with a full disk (ENOSPC: the device-error window asks
//     Retry or Abort) or an I/O error (EIO: no question, a halt); or the
//     disk fills up, and every write that would make a file longer fails
//     with ENOSPC until it is emptied again;
//   - stops the process at a chosen write (the kill trials' child waits
//     there to be killed).
// Every file's bytes can be taken as a disk image, whatever the files
// below are.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bramble {

// Base name -> bytes of every regular file of a directory.
using DiskImage = std::map<std::string, std::vector<uint8_t>>;

class WatchedFileSystem final : public FileSystem {
 public:
  enum class Fault { kDiskFull, kIoError };

  // base: the file system below (not owned). dir: the directory whose
  // files Image() takes (as base names it).
  WatchedFileSystem(FileSystem& base, std::string dir);

  int Open(const std::string& path, Access access, Share share, std::unique_ptr<File>* file) override;
  int Create(const std::string& path, Share share, std::unique_ptr<File>* file) override;
  int CreateNew(const std::string& path, Share share, std::unique_ptr<File>* file) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override { return base_.Exists(path); }
  bool IsDirectory(const std::string& path) override { return base_.IsDirectory(path); }
  std::string Resolve(const std::string& path) override { return base_.Resolve(path); }
  std::string FullPath(const std::string& path) override { return base_.FullPath(path); }
  int List(const std::string& dir, std::vector<std::string>* names) override { return base_.List(dir, names); }
  int CommitAll(const std::vector<File*>& files, const std::vector<std::string>& directories) override;
  std::string CanonicalPath(const std::string& path) override { return base_.CanonicalPath(path); }
  IoError LastError() const override { return injected_ ? last_ : base_.LastError(); }

  // Base names (upper case) of the files written, created, deleted or
  // renamed since the last call; the set is emptied.
  std::set<std::string> TakeChanged();
  int64_t writes() const { return writes_; }  // writes and truncations so far

  // The k-th write from now (k >= 1) fails once.
  void FailNthWrite(int64_t k, Fault fault);
  // While full, a write that would make its file longer fails (ENOSPC).
  void SetDiskFull(bool full) { full_ = full; }
  bool disk_full() const { return full_; }
  // Disarms every fault.
  void ClearFaults();
  // Called before the k-th write from now is made (k >= 1); for the kill
  // trials, whose child waits there. Once.
  void AtNthWrite(int64_t k, std::function<void()> hook);

  // Every regular file of the directory, as it is now (read through the
  // file system below, without denying other openers).
  DiskImage Image();

  // Called after a file was deleted, with its path (the kill trials take
  // the files as a commit leaves them when its journal goes).
  std::function<void(const std::string&)> after_delete;

  // Used by the files this object opens.
  int BeforeWrite(File& file, uint64_t offset, size_t n, bool truncate);

 private:
  int Wrap(int rc, const std::string& path, std::unique_ptr<File>* file);
  int Inject(Fault fault);
  void Note(const std::string& path);

  FileSystem& base_;
  std::string dir_;
  std::set<std::string> changed_;
  int64_t writes_ = 0;
  int64_t fail_at_ = 0;  // writes_ value whose write fails; 0 none
  Fault fail_fault_ = Fault::kDiskFull;
  bool full_ = false;
  int64_t hook_at_ = 0;
  std::function<void()> hook_;
  bool injected_ = false;  // the last failure was one of ours
  IoError last_;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_SOAK_FILES_H_
