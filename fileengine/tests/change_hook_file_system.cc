/*
 * Passes file operations to the file system below and calls the hook just before those that change
 * the disk. Files opened or created here come back wrapped, so that later writes and truncations
 * also go through Before. Reads, sizes and commits pass without a hook. The wrapper refers back to
 * its file system, which must therefore outlive the files.
 */
#include "fileengine/tests/change_hook_file_system.h"

namespace bramble {
namespace {

class HookedFile final : public File {
 public:
  HookedFile(ChangeHookFileSystem& fs, std::unique_ptr<File> base) : fs_(fs), base_(std::move(base)) {}
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override { return base_->ReadAt(offset, buf, n, got); }
  int WriteAt(uint64_t offset, const void* buf, size_t n) override {
    // The hook runs before the base call, so a process that ends inside it leaves this write
    // undone.
    fs_.Before(DiskChange::kWrite);
    return base_->WriteAt(offset, buf, n);
  }
  int Size(uint64_t* size) override { return base_->Size(size); }
  int Truncate(uint64_t size) override {
    fs_.Before(DiskChange::kTruncate);
    return base_->Truncate(size);
  }
  int Commit() override { return base_->Commit(); }
  const std::string& path() const override { return base_->path(); }
  File& base() { return *base_; }

 private:
  ChangeHookFileSystem& fs_;
  std::unique_ptr<File> base_;
};

}  // namespace

int ChangeHookFileSystem::Wrap(int rc, std::unique_ptr<File>* file) {
  // On failure there is no file to wrap, and the base's code goes back unchanged.
  if (rc == 0) *file = std::make_unique<HookedFile>(*this, std::move(*file));
  return rc;
}

int ChangeHookFileSystem::Open(const std::string& path, Access access, Share share, std::unique_ptr<File>* file) {
  return Wrap(base_.Open(path, access, share, file), file);
}

int ChangeHookFileSystem::Create(const std::string& path, Share share, std::unique_ptr<File>* file) {
  // The hook runs before the outcome is known, so a creation that then fails has been announced
  // too.
  Before(DiskChange::kCreate);
  return Wrap(base_.Create(path, share, file), file);
}

int ChangeHookFileSystem::CreateNew(const std::string& path, Share share, std::unique_ptr<File>* file) {
  Before(DiskChange::kCreate);
  return Wrap(base_.CreateNew(path, share, file), file);
}

int ChangeHookFileSystem::Delete(const std::string& path) {
  Before(DiskChange::kDelete);
  return base_.Delete(path);
}

int ChangeHookFileSystem::Rename(const std::string& from, const std::string& to) {
  Before(DiskChange::kRename);
  return base_.Rename(from, to);
}

int ChangeHookFileSystem::CommitAll(const std::vector<File*>& files, const std::vector<std::string>& directories) {
  std::vector<File*> inner;
  inner.reserve(files.size());
  // The base gets its own files, not the wrappers. The cast is unchecked: each pointer must come
  // from a file that this class wrapped.
  for (File* f : files) inner.push_back(&static_cast<HookedFile*>(f)->base());
  return base_.CommitAll(inner, directories);
}

}  // namespace bramble
