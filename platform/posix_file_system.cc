/*
 * Gives the program DOS-style file access over POSIX calls, with sharing modes, file names matched
 * without regard to letter case, and DOS error codes. An open goes through Resolve to OpenFd,
 * which takes and tests byte locks before it may empty the file, then hands out a PosixFile that
 * owns the descriptor. Failures are recorded in last_, which the open files share with their file
 * system; a success leaves it as it was. CommitAll spreads a group of syncs over SyncWorkers
 * threads, while error recording stays on the calling thread.
 */
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>

namespace bramble {
namespace {

// The sharing locks sit near the top of the signed 64-bit offset range, far from the data; a lock
// may lie past the end of a file. Programs sharing files must agree on this base and on the byte
// numbers, or their locks never meet.
constexpr off_t kLockBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
enum LockByte : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

// These locks belong to the open file description, not to the process: two opens inside one
// program conflict just as opens in two programs do, and closing one leaves the other's locks in
// place. The call does not wait for a lock. Zeroing the struct matters, since l_pid must be 0 for
// these commands.
int SetLock(int fd, short type, off_t byte) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + byte;
  fl.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// True when another open file description holds a lock on the byte.
bool HeldByOther(int fd, off_t byte) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  // Asking about a write lock finds both read and write locks of others, while our own never
  // count. The kernel sets l_type to F_UNLCK when the byte is free.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + byte;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Read-write access passes both access tests and kDenyAll both deny tests, so one open can hold up
// to four lock bytes.
bool WantsRead(Access a) { return a != Access::kWrite; }
bool WantsWrite(Access a) { return a != Access::kRead; }
bool DeniesRead(Share s) { return s == Share::kDenyAll || s == Share::kDenyRead; }
bool DeniesWrite(Share s) { return s == Share::kDenyAll || s == Share::kDenyWrite; }

std::string DirName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Splits ENOENT into "path not found" and "file not found". The stat here can change errno, so
// callers save theirs first.
bool ParentMissing(const std::string& path) {
  struct stat st;
  std::string dir = DirName(path);
  return stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// fdatasync (fsync for a directory), repeated when interrupted. Returns 0
// or the errno. Devices and pipes cannot be synced, nor can some file
// systems sync a directory; that is no failure of the data.
int SyncFd(int fd, bool directory) {
  int rc;
  do {
    rc = directory ? fsync(fd) : fdatasync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

// Owns the descriptor and closes it, which also lets go of the sharing locks. It records errors
// through a plain pointer to the file system, which must therefore outlive it.
class PosixFile final : public File {
 public:
  PosixFile(PosixFileSystem* fs, int fd, std::string path)
      : fs_(fs), fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { close(fd_); }

  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
      ssize_t r = pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return fs_->Fail(errno, false);
      }
      // End of file is a success with a short count, so the caller has to look at got to notice
      // it.
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return 0;
  }

  int WriteAt(uint64_t offset, const void* buf, size_t n) override {
    size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
      ssize_t w = pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return fs_->Fail(errno, true);
      }
      // A write that makes no progress is reported as a full disk; retrying it could loop forever.
      if (w == 0) return fs_->Fail(ENOSPC, true);
      done += static_cast<size_t>(w);
    }
    return 0;
  }

  int Size(uint64_t* size) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return fs_->Fail(errno, false);
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }

  int Truncate(uint64_t size) override {
    int rc;
    do {
      rc = ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : fs_->Fail(errno, true);
  }

  int Commit() override {
    // Counted before the sync, so a failed commit counts too.
    fs_->CountCommit();
    const int err = SyncFd(fd_, false);
    return err == 0 ? 0 : fs_->Fail(err, true);
  }

  const std::string& path() const override { return path_; }
  int fd() const { return fd_; }

 private:
  PosixFileSystem* fs_;
  int fd_;
  std::string path_;
};

}  // namespace

// Threads that take the syncs of one CommitAll between them. Each Run hands
// out its tasks to whichever thread is free, the caller's included, and
// returns when all are done.
class PosixFileSystem::SyncWorkers {
 public:
  struct Task {
    int fd;
    bool directory;
    int error = 0;  // errno of the sync, 0 when it succeeded
  };

  ~SyncWorkers() {
    {
      // Setting the flag under the lock keeps a worker from missing it between its test and its
      // wait. The threads must be joined before the members they use are destroyed.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Run(std::vector<Task>& tasks) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The caller works too, so three tasks need two threads. New threads block on the mutex, held
    // here, until the group is set up. Threads stay for later groups.
    while (threads_.size() + 1 < tasks.size() && threads_.size() < kMaxThreads)
      threads_.emplace_back([this] { Work(); });
    tasks_ = &tasks;
    next_ = done_ = 0;
    // The number tells a worker that a group is new, so a stray wakeup does not count as work.
    ++generation_;
    wake_.notify_all();
    TakeTasks(lock);
    // The tasks belong to the caller, so Run may not return while a thread still writes to one.
    finished_.wait(lock, [&] { return done_ == tasks.size(); });
    // A worker that wakes late finds no group and goes back to waiting.
    tasks_ = nullptr;
  }

 private:
  static constexpr size_t kMaxThreads = 8;

  // Syncs tasks until none is left to take; the lock is let go of during
  // each sync.
  void TakeTasks(std::unique_lock<std::mutex>& lock) {
    while (tasks_ != nullptr && next_ < tasks_->size()) {
      // The index is taken under the lock, so each task goes to one thread, which alone writes its
      // error while unlocked.
      Task& t = (*tasks_)[next_++];
      lock.unlock();
      t.error = SyncFd(t.fd, t.directory);
      lock.lock();
      if (++done_ == tasks_->size()) finished_.notify_all();
    }
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t seen = 0;
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      TakeTasks(lock);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<std::thread> threads_;
  std::vector<Task>* tasks_ = nullptr;  // the running group, while Run runs
  size_t next_ = 0, done_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

PosixFileSystem::PosixFileSystem() = default;
PosixFileSystem::~PosixFileSystem() = default;

// Returns 0 or the DOS code of the first failure in list order. The syncs run in no fixed order,
// so nothing may rely on files reaching the disk before directories.
int PosixFileSystem::CommitAll(const std::vector<File*>& files, const std::vector<std::string>& directories) {
  std::vector<SyncWorkers::Task> tasks;
  for (File* f : files) {
    if (auto* p = dynamic_cast<PosixFile*>(f)) {
      tasks.push_back({p->fd(), false});
    } else if (int rc = f->Commit(); rc != 0) {
      return rc;
    }
  }
  int rc = 0;
  for (const std::string& d : directories) {
    int fd;
    do {
      fd = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // One directory that cannot be opened cancels the whole group of syncs; those already opened
    // are still closed below.
    if (fd < 0) {
      rc = Fail(errno, true);
      break;
    }
    tasks.push_back({fd, true});
  }
  if (rc == 0 && !tasks.empty()) {
    ++sync_rounds_;
    // Each directory added exactly one task, so the rest are files: 5 tasks with 2 directories
    // count as 3 commits.
    commits_ += tasks.size() - directories.size();
    directory_syncs_ += directories.size();
    // A single sync gains nothing from threads, so none are started for it.
    if (tasks.size() == 1) {
      tasks[0].error = SyncFd(tasks[0].fd, tasks[0].directory);
    } else {
      if (!workers_) workers_ = std::make_unique<SyncWorkers>();
      workers_->Run(tasks);
    }
    // Workers only store an errno in their task. Fail runs here, after all are done, because last_
    // has no lock of its own.
    for (const SyncWorkers::Task& t : tasks) {
      if (t.error != 0) {
        rc = Fail(t.error, true);
        break;
      }
    }
  }
  // Only the directory descriptors were opened here; the others belong to their PosixFile.
  for (const SyncWorkers::Task& t : tasks)
    if (t.directory) close(t.fd);
  return rc;
}

int DosErrorFromErrno(int sys_errno, bool missing_parent) {
  switch (sys_errno) {
    case 0: return 0;
    case ENOENT: return missing_parent ? dos::kPathNotFound : dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EWOULDBLOCK: return dos::kAccessDenied;
    case EBADF: return dos::kInvalidHandle;
    case ENOMEM: return dos::kInsufficientMemory;
    case EXDEV: return dos::kNotSameDevice;
    case EEXIST: return dos::kFileExists;
    // ENOSPC also ends here, so a full disk shows as kDiskFull only in the extended code.
    default: return dos::kUnknownError;
  }
}

int ExtendedErrorFromErrno(int sys_errno, bool writing) {
  switch (sys_errno) {
    case EROFS: return dos::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::kDiskFull;
    case EIO: return writing ? dos::kWriteFault : dos::kReadFault;
    case ENXIO:
    case ENODEV: return dos::kNotReady;
    default: return DosErrorFromErrno(sys_errno, false);
  }
}

// Returns the plain DOS code so that callers can record and return in one step. It assumes the
// parent directory exists; callers that must tell the difference fill last_ themselves.
int PosixFileSystem::Fail(int sys_errno, bool writing) {
  last_.sys_errno = sys_errno;
  last_.writing = writing;
  last_.dos = DosErrorFromErrno(sys_errno, false);
  last_.extended = ExtendedErrorFromErrno(sys_errno, writing);
  return last_.dos;
}

int PosixFileSystem::FailSharing() {
  last_.sys_errno = EWOULDBLOCK;
  last_.writing = false;
  last_.dos = dos::kAccessDenied;
  // Only the extended code tells a sharing refusal from a missing permission, as both give
  // kAccessDenied.
  last_.extended = dos::kSharingViolation;
  return last_.dos;
}

// An exact match wins; otherwise the first entry equal but for case is taken, in directory order.
// "data/SALES.DAT" becomes "data/sales.dat" if that is on disk. Only the last component is matched
// this way, and a name not found comes back unchanged, so a create uses the caller's spelling.
std::string PosixFileSystem::Resolve(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return path;
  std::string dir = DirName(path);
  std::string base = BaseName(path);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return path;
  std::string found;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  if (found.empty()) return path;
  auto slash = path.rfind('/');
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

// Makes a path absolute by text alone: in /home, "././a.txt" gives "/home/a.txt", while ".." parts
// and links stay as they are.
std::string PosixFileSystem::FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return path;
  std::string cwd = buf;
  if (cwd != "/") cwd += '/';
  std::string rel = path;
  while (rel.rfind("./", 0) == 0) rel = rel.substr(2);
  return cwd + rel;
}

std::string PosixFileSystem::CanonicalPath(const std::string& path) {
  std::string p = FullPath(path);
  // Follow a last component that is a symbolic link, even a dangling one:
  // creating through it would create its target.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char target[PATH_MAX];
    // readlink adds no terminating zero, so one byte is kept for it.
    const ssize_t n = readlink(p.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = '\0';
    // A relative target counts from the directory of the link, not from the current one.
    p = target[0] == '/' ? std::string(target) : DirName(p) + "/" + target;
  }
  char buf[PATH_MAX];
  if (realpath(p.c_str(), buf) != nullptr) return buf;
  // The file itself may not exist yet, so its directory is resolved and the name put back. For the
  // root the slash is dropped first, to avoid "//name".
  if (realpath(DirName(p).c_str(), buf) == nullptr) return p;
  const std::string dir = buf;
  return (dir == "/" ? "" : dir) + "/" + BaseName(p);
}

int PosixFileSystem::OpenFd(const std::string& path, int flags, Access access, Share share,
                            std::unique_ptr<File>* file) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    last_.sys_errno = err;
    last_.writing = false;
    last_.dos = DosErrorFromErrno(err, err == ENOENT && ParentMissing(path));
    last_.extended = ExtendedErrorFromErrno(err, false);
    // The extended mapping assumes an existing parent, so the finer answer is copied over it.
    if (err == ENOENT) last_.extended = last_.dos;
    return last_.dos;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return Fail(EISDIR, false);
  }
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A read lock needs a descriptor open for reading, so write-only opens neither take nor test
  // these locks.
  if (regular && access != Access::kWrite) {
    // Take our own bytes first, then look for conflicting ones. Two
    // openers that race can at worst both be refused; they can never both
    // get in.
    bool locked = true;
    if (WantsRead(access)) locked &= SetLock(fd, F_RDLCK, kHasRead) == 0;
    if (WantsWrite(access)) locked &= SetLock(fd, F_RDLCK, kHasWrite) == 0;
    if (DeniesRead(share)) locked &= SetLock(fd, F_RDLCK, kDeniesRead) == 0;
    if (DeniesWrite(share)) locked &= SetLock(fd, F_RDLCK, kDeniesWrite) == 0;
    // A file system without these locks gets no sharing enforcement.
    if (locked) {
      // Each side looks for the opposite byte of the other. A reader that denies writing holds
      // bytes 0 and 3; a later read-write open finds byte 3 held and is refused.
      bool conflict = (WantsRead(access) && HeldByOther(fd, kDeniesRead)) ||
                      (WantsWrite(access) && HeldByOther(fd, kDeniesWrite)) ||
                      (DeniesRead(share) && HeldByOther(fd, kHasRead)) ||
                      (DeniesWrite(share) && HeldByOther(fd, kHasWrite));
      if (conflict) {
        close(fd);  // drops our locks
        return FailSharing();
      }
    }
  }
  // With O_EXCL the file is new and already empty. Devices and pipes are not truncated.
  if (regular && (flags & O_CREAT) && !(flags & O_EXCL) && ftruncate(fd, 0) != 0) {
    // Creating opens empty the file only after the sharing test passed.
    int err = errno;
    close(fd);
    return Fail(err, true);
  }
  *file = std::make_unique<PosixFile>(this, fd, path);
  return 0;
}

int PosixFileSystem::Open(const std::string& path, Access access, Share share,
                          std::unique_ptr<File>* file) {
  int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  return OpenFd(Resolve(path), flags, access, share, file);
}

int PosixFileSystem::Create(const std::string& path, Share share, std::unique_ptr<File>* file) {
  // O_TRUNC is left out: the file is emptied only once the sharing test
  // shows that nobody else may object.
  return OpenFd(Resolve(path), O_RDWR | O_CREAT, Access::kReadWrite, share, file);
}

int PosixFileSystem::CreateNew(const std::string& path, Share share,
                               std::unique_ptr<File>* file) {
  std::string resolved = Resolve(path);
  // A different spelling means a file equal but for case exists, which O_EXCL would not notice. An
  // exact match is left to O_EXCL, whose test and creation are one step.
  if (resolved != path) {
    last_ = IoError{dos::kFileExists, dos::kFileExists, EEXIST, false};
    return dos::kFileExists;
  }
  return OpenFd(path, O_RDWR | O_CREAT | O_EXCL, Access::kReadWrite, share, file);
}

int PosixFileSystem::Delete(const std::string& path) {
  std::string resolved = Resolve(path);
  if (unlink(resolved.c_str()) != 0) {
    int err = errno;
    last_.sys_errno = err;
    last_.writing = true;
    last_.dos = DosErrorFromErrno(err, err == ENOENT && ParentMissing(resolved));
    last_.extended = ExtendedErrorFromErrno(err, true);
    return last_.dos;
  }
  return 0;
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  std::string src = Resolve(from);
  // Resolving the target too makes the rename replace a file spelled in another case instead of
  // leaving both.
  std::string dst = Resolve(to);
  if (rename(src.c_str(), dst.c_str()) != 0) {
    int err = errno;
    last_.sys_errno = err;
    last_.writing = true;
    last_.dos = DosErrorFromErrno(err, err == ENOENT && ParentMissing(src));
    last_.extended = ExtendedErrorFromErrno(err, true);
    return last_.dos;
  }
  return 0;
}

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat st;
  // Links are followed, and a directory or device does not count as existing.
  return stat(Resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int PosixFileSystem::List(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    int err = errno;
    // A missing directory is turned into ENOTDIR so that Fail reports kPathNotFound, not
    // kFileNotFound.
    return Fail(err == ENOENT ? ENOTDIR : err, false);
  }
  while (struct dirent* e = readdir(d)) {
    std::string full = dir + "/" + e->d_name;
    struct stat st;
    // Names are added without their directory and in directory order, unsorted; links to regular
    // files are included.
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names->push_back(e->d_name);
  }
  closedir(d);
  return 0;
}

}  // namespace bramble
