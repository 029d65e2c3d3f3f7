// The program that the purge crash test kills: in DIR, starts as the
// program does and runs the deletion of old transactions of account 1001
// up to kCutOff, the program's own run, on real files. From the first pack
// on it counts the changes it is about to make to the disk (each write,
// truncation, creation, deletion and rename of a file); before change
// number STOP it writes "at STOP\n" to the file descriptor FD and waits
// there, so that the parent's SIGKILL lands before that change and no
// other. When the run ends first it writes "done N\n" (N: the changes
// counted) and exits with 0.
//
// Usage: fileengine_purge_child DIR FD STOP
// Exit codes: 0 the run ended, 2 usage or a file that cannot be used,
// 3 the run was refused (a halt ends with 255).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/purge_run.h"
#include "fileengine/tests/crash_harness.h"
#include "platform/posix_file_system.h"

namespace bramble {
namespace {

// A file system that stops before its STOP-th change once it is armed.
class PausingFileSystem final : public FileSystem {
 public:
  PausingFileSystem(FileSystem& real, int fd, long stop) : real_(real), fd_(fd), stop_(stop) {}

  void Arm() { armed_ = true; }
  long changes() const { return changes_; }
  // Before a change: waits for the kill at the chosen one.
  void Change() {
    if (!armed_ || ++changes_ != stop_) return;
    const std::string line = "at " + std::to_string(stop_) + "\n";
    if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(2);
    for (;;) pause();
  }

  class PausingFile final : public File {
   public:
    PausingFile(PausingFileSystem& fs, std::unique_ptr<File> real) : fs_(fs), real_(std::move(real)) {}
    int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
      return real_->ReadAt(offset, buf, n, got);
    }
    int WriteAt(uint64_t offset, const void* buf, size_t n) override {
      fs_.Change();
      return real_->WriteAt(offset, buf, n);
    }
    int Size(uint64_t* size) override { return real_->Size(size); }
    int Truncate(uint64_t size) override {
      fs_.Change();
      return real_->Truncate(size);
    }
    int Commit() override { return real_->Commit(); }
    const std::string& path() const override { return real_->path(); }
    File* real() { return real_.get(); }

   private:
    PausingFileSystem& fs_;
    std::unique_ptr<File> real_;
  };

  int Open(const std::string& path, Access access, Share share, std::unique_ptr<File>* file) override {
    return Wrap(real_.Open(path, access, share, file), file);
  }
  int Create(const std::string& path, Share share, std::unique_ptr<File>* file) override {
    Change();
    return Wrap(real_.Create(path, share, file), file);
  }
  int CreateNew(const std::string& path, Share share, std::unique_ptr<File>* file) override {
    Change();
    return Wrap(real_.CreateNew(path, share, file), file);
  }
  int Delete(const std::string& path) override {
    Change();
    return real_.Delete(path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Change();
    return real_.Rename(from, to);
  }
  bool Exists(const std::string& path) override { return real_.Exists(path); }
  bool IsDirectory(const std::string& path) override { return real_.IsDirectory(path); }
  std::string Resolve(const std::string& path) override { return real_.Resolve(path); }
  std::string FullPath(const std::string& path) override { return real_.FullPath(path); }
  int List(const std::string& dir, std::vector<std::string>* names) override { return real_.List(dir, names); }
  int CommitAll(const std::vector<File*>& files, const std::vector<std::string>& directories) override {
    std::vector<File*> real;
    for (File* f : files) real.push_back(static_cast<PausingFile*>(f)->real());
    return real_.CommitAll(real, directories);
  }
  std::string CanonicalPath(const std::string& path) override { return real_.CanonicalPath(path); }
  IoError LastError() const override { return real_.LastError(); }

 private:
  int Wrap(int rc, std::unique_ptr<File>* file) {
    if (rc == 0) *file = std::make_unique<PausingFile>(*this, std::move(*file));
    return rc;
  }

  FileSystem& real_;
  int fd_;
  long stop_;
  bool armed_ = false;
  long changes_ = 0;
};

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DIR FD STOP\n", argv[0]);
    return 2;
  }
  const int fd = std::atoi(argv[2]);
  const long stop = std::atol(argv[3]);
  if (chdir(argv[1]) != 0) {
    std::perror(argv[0]);
    return 2;
  }
  bramble::PosixFileSystem posix;
  bramble::PausingFileSystem fs(posix, fd, stop);
  bramble::CheckbookRun checkbook(fs, nullptr);
  if (int rc = checkbook.Start(); rc != 0) {
    std::fprintf(stderr, "%s: start failed with %d\n", argv[0], rc);
    return 2;
  }
  const bramble::PurgeOutcome outcome = bramble::PurgeOldTransactions(
      {checkbook.engine, checkbook.tran, checkbook.pay, checkbook.acn, bramble::kLogName}, "1001", bramble::kCutOff,
      [&](std::string_view phase) {
        if (phase == bramble::kPurgePackingTransactions) fs.Arm();
      });
  if (outcome != bramble::PurgeOutcome::kDone) return 3;
  checkbook.Close();
  const std::string line = "done " + std::to_string(fs.changes()) + "\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 2;
  return 0;
}
