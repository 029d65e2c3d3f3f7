#ifndef BRAMBLE_FILEENGINE_TESTS_CHANGE_HOOK_FILE_SYSTEM_H_
#define BRAMBLE_FILEENGINE_TESTS_CHANGE_HOOK_FILE_SYSTEM_H_

// A file system seen through a hook that runs before every change the
// program makes to the disk: each write and truncation of a file, and
// each creation, deletion and rename of one. The processes that the
// crash tests kill stop themselves there, at a chosen change, so that a
// kill lands before that change and no other, whatever the load.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bramble {

enum class DiskChange { kWrite, kTruncate, kCreate, kDelete, kRename };

class ChangeHookFileSystem final : public FileSystem {
 public:
  // base: the file system below (not owned).
  explicit ChangeHookFileSystem(FileSystem& base) : base_(base) {}

  // Runs before each change; empty: none.
  std::function<void(DiskChange)> before_change;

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
  IoError LastError() const override { return base_.LastError(); }

  void Before(DiskChange change) {
    if (before_change) before_change(change);
  }

 private:
  int Wrap(int rc, std::unique_ptr<File>* file);

  FileSystem& base_;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_TESTS_CHANGE_HOOK_FILE_SYSTEM_H_
