/*
 * Puts a layer over a lower file system by wrapping the files it opens, so that their writes and
 * truncations go through BeforeWrite first. That function runs a due hook, then decides between a
 * made-up failure and letting the write through, and it counts and notes only what it lets
 * through. The write counter is shared by all open files, and faults and hooks are armed against
 * it. The wrapped files keep a reference to this object, so it must outlive them.
 */
#include "app/tests/soak_files.h"

#include <cerrno>

#include "fileengine/file_names.h"

namespace bramble {
namespace {

// Folds ASCII letters only, so "tmp/dates.dat" and "DATES.DAT" both give "DATES.DAT" and count as
// one changed file.
std::string UpperBase(const std::string& path) {
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return base;
}

class WatchedFile final : public File {
 public:
  WatchedFile(WatchedFileSystem& fs, std::unique_ptr<File> base) : fs_(fs), base_(std::move(base)) {}
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override { return base_->ReadAt(offset, buf, n, got); }
  int WriteAt(uint64_t offset, const void* buf, size_t n) override {
    if (int rc = fs_.BeforeWrite(*base_, offset, n, false); rc != 0) return rc;
    return base_->WriteAt(offset, buf, n);
  }
  int Size(uint64_t* size) override { return base_->Size(size); }
  int Truncate(uint64_t size) override {
    // The new size travels as the offset with a length of 0; the flag exempts truncation from the
    // full-disk check.
    if (int rc = fs_.BeforeWrite(*base_, size, 0, true); rc != 0) return rc;
    return base_->Truncate(size);
  }
  int Commit() override { return base_->Commit(); }
  const std::string& path() const override { return base_->path(); }
  File& base() { return *base_; }

 private:
  WatchedFileSystem& fs_;
  std::unique_ptr<File> base_;
};

}  // namespace

WatchedFileSystem::WatchedFileSystem(FileSystem& base, std::string dir) : base_(base), dir_(std::move(dir)) {}

// Runs after the lower call has returned. On failure *file stays as the lower file system left it;
// on success the wrapper takes ownership of the lower file.
int WatchedFileSystem::Wrap(int rc, const std::string& path, std::unique_ptr<File>* file) {
  injected_ = false;
  if (rc != 0) return rc;
  (void)path;
  *file = std::make_unique<WatchedFile>(*this, std::move(*file));
  return 0;
}

int WatchedFileSystem::Open(const std::string& path, Access access, Share share, std::unique_ptr<File>* file) {
  return Wrap(base_.Open(path, access, share, file), path, file);
}

int WatchedFileSystem::Create(const std::string& path, Share share, std::unique_ptr<File>* file) {
  // Noted before the outcome is known, so a failed create is also reported as a change.
  Note(path);
  return Wrap(base_.Create(path, share, file), path, file);
}

int WatchedFileSystem::CreateNew(const std::string& path, Share share, std::unique_ptr<File>* file) {
  Note(path);
  return Wrap(base_.CreateNew(path, share, file), path, file);
}

int WatchedFileSystem::Delete(const std::string& path) {
  injected_ = false;
  Note(path);
  const int rc = base_.Delete(path);
  if (rc == 0 && after_delete) after_delete(path);
  return rc;
}

int WatchedFileSystem::Rename(const std::string& from, const std::string& to) {
  injected_ = false;
  Note(from);
  Note(to);
  return base_.Rename(from, to);
}

int WatchedFileSystem::CommitAll(const std::vector<File*>& files, const std::vector<std::string>& directories) {
  injected_ = false;
  std::vector<File*> inner;
  inner.reserve(files.size());
  // The lower file system must get its own file objects back. The unchecked cast holds only for
  // files opened through this layer.
  for (File* f : files) inner.push_back(&static_cast<WatchedFile*>(f)->base());
  return base_.CommitAll(inner, directories);
}

void WatchedFileSystem::Note(const std::string& path) { changed_.insert(UpperBase(path)); }

std::set<std::string> WatchedFileSystem::TakeChanged() {
  std::set<std::string> out;
  out.swap(changed_);
  return out;
}

void WatchedFileSystem::FailNthWrite(int64_t k, Fault fault) {
  // With 41 writes made, k = 1 gives 42, the number BeforeWrite computes for the next write.
  fail_at_ = writes_ + k;
  fail_fault_ = fault;
}

void WatchedFileSystem::ClearFaults() {
  // Write numbers start at 1, so 0 matches none. A hook that is armed stays armed.
  fail_at_ = 0;
  full_ = false;
}

void WatchedFileSystem::AtNthWrite(int64_t k, std::function<void()> hook) {
  hook_at_ = writes_ + k;
  hook_ = std::move(hook);
}

int WatchedFileSystem::Inject(Fault fault) {
  injected_ = true;
  last_ = IoError{};
  last_.writing = true;
  if (fault == Fault::kDiskFull) {
    last_.dos = dos::kUnknownError;
    last_.extended = dos::kDiskFull;
    last_.sys_errno = ENOSPC;
  } else {
    last_.dos = dos::kUnknownError;
    last_.extended = dos::kWriteFault;
    last_.sys_errno = EIO;
  }
  return last_.dos;
}

int WatchedFileSystem::BeforeWrite(File& file, uint64_t offset, size_t n, bool truncate) {
  injected_ = false;
  // Stored only when the write is let through, so a retry after an injected failure gets the same
  // number again.
  const int64_t number = writes_ + 1;
  if (hook_ && number == hook_at_) {
    // Disarmed before it runs, so a write made inside the hook can't start it again.
    std::function<void()> hook = std::move(hook_);
    hook_ = nullptr;
    hook();
  }
  if (fail_at_ != 0 && number == fail_at_) {
    fail_at_ = 0;
    return Inject(fail_fault_);
  }
  if (full_ && !truncate) {
    uint64_t size = 0;
    // For a file of 100 bytes, 10 bytes at offset 90 pass and 11 fail. Overwriting in place still
    // works on a full disk.
    if (file.Size(&size) == 0 && offset + n > size) return Inject(Fault::kDiskFull);
  }
  writes_ = number;
  Note(file.path());
  return 0;
}

DiskImage WatchedFileSystem::Image() {
  DiskImage image;
  std::vector<std::string> names;
  // Goes to the lower file system directly, so taking an image counts no write. Files that can't
  // be opened or read are left out.
  if (base_.List(dir_, &names) != 0) return image;
  for (const std::string& name : names) {
    const std::string path = dir_ + "/" + name;
    std::unique_ptr<File> f;
    if (base_.Open(path, Access::kRead, Share::kDenyNone, &f) != 0) continue;
    uint64_t size = 0;
    if (f->Size(&size) != 0) continue;
    std::vector<uint8_t> bytes(size);
    size_t got = 0;
    if (size > 0 && f->ReadAt(0, bytes.data(), bytes.size(), &got) != 0) continue;
    bytes.resize(got);
    image[name] = std::move(bytes);
  }
  return image;
}

}  // namespace bramble
