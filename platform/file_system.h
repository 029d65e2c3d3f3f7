#ifndef BRAMBLE_PLATFORM_FILE_SYSTEM_H_
#define BRAMBLE_PLATFORM_FILE_SYSTEM_H_

// The file services the run time is built on: the operations of a DOS
// file system (create, open with access and sharing modes, read, write,
// seek, truncate, commit, delete, rename, existence), each answering with
// a DOS error number (0 = success). Operating-system errors are translated
// into DOS numbers here and nowhere else.
//
// DOS error numbers returned (basic codes, as a DOS call returns them):
//   2  file not found          3  path not found      4  too many open files
//   5  access denied (also a sharing conflict, a read-only medium)
//   6  invalid handle          8  insufficient memory
//   14 any failure that has no DOS equivalent (disk full, I/O error, ...)
//   17 not same device
// The extended error of the last failure (32 sharing violation, 39 disk
// full, 19 write-protected, 29/30 write/read fault, ...) and the raw errno
// are kept by the FileSystem object and read with LastError().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bramble {

namespace dos {
inline constexpr int kOk = 0;
inline constexpr int kInvalidFunction = 1;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kUnknownError = 14;
inline constexpr int kNotSameDevice = 17;
// Extended error numbers.
inline constexpr int kWriteProtected = 19;
inline constexpr int kNotReady = 21;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kSharingViolation = 32;
inline constexpr int kDiskFull = 39;
inline constexpr int kFileExists = 80;
}  // namespace dos

enum class Access { kRead, kWrite, kReadWrite };

// Sharing modes: what other openers of the same file are refused.
// kCompat behaves as kDenyNone here.
enum class Share { kCompat, kDenyAll, kDenyWrite, kDenyRead, kDenyNone };

// Detail of the last failed call of a FileSystem or of one of its files.
struct IoError {
  int dos = 0;       // basic DOS error number, as returned
  int extended = 0;  // extended DOS error number
  int sys_errno = 0; // errno behind it (0 for a fake)
  bool writing = false;  // the failed call was a write (for the critical-error window)
};

// An open file. Positions are explicit: every read and write names its
// offset, so no hidden file pointer can drift between callers.
class File {
 public:
  virtual ~File() = default;

  // Reads up to n bytes at offset into buf; *got receives the count read
  // (short at the end of the file). Returns a DOS error number.
  virtual int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) = 0;
  // Writes n bytes at offset (extending the file as needed). A write that
  // cannot store every byte fails. Returns a DOS error number.
  virtual int WriteAt(uint64_t offset, const void* buf, size_t n) = 0;
  // Current length of the file in bytes.
  virtual int Size(uint64_t* size) = 0;
  // Cuts or extends the file to exactly size bytes.
  virtual int Truncate(uint64_t size) = 0;
  // Puts every byte written so far on stable storage (fdatasync).
  virtual int Commit() = 0;
  // Path the file was opened under (after letter-case resolution).
  virtual const std::string& path() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file. Returns a DOS error number; *file is set on
  // success only. Sharing conflicts with other openers (in this process or
  // another) give 5 with extended error 32.
  virtual int Open(const std::string& path, Access access, Share share,
                   std::unique_ptr<File>* file) = 0;
  // Creates the file, or truncates it when it exists, and opens it for
  // reading and writing with the given sharing.
  virtual int Create(const std::string& path, Share share,
                     std::unique_ptr<File>* file) = 0;
  // Creates the file only when no file of that name exists (DOS 80 else).
  virtual int CreateNew(const std::string& path, Share share,
                        std::unique_ptr<File>* file) = 0;
  virtual int Delete(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // True when a regular file of that name exists (letter case resolved).
  virtual bool Exists(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  // The path as found on disk: when the exact name is missing but a name
  // that differs only in letter case exists in the same directory, that
  // name; otherwise the path unchanged.
  virtual std::string Resolve(const std::string& path) = 0;
  // Absolute form of a path (relative paths are taken from the current
  // directory); no letter-case resolution.
  virtual std::string FullPath(const std::string& path) = 0;
  // Names of the regular files in a directory.
  virtual int List(const std::string& dir, std::vector<std::string>* names) = 0;
  // Puts each file on stable storage as File::Commit does, and each
  // directory's entries, so that the names created in it survive a crash.
  // The syncs may run at the same time; the call returns when all are
  // done. Returns 0, or the DOS error of the first failure in the order
  // given (files, then directories).
  virtual int CommitAll(const std::vector<File*>& files, const std::vector<std::string>& directories) = 0;
  // The absolute path a name leads to, with ".", ".." and symbolic links
  // (also a last component that is a link to a missing file) resolved; the
  // last component need not exist. No letter-case resolution.
  virtual std::string CanonicalPath(const std::string& path) { return FullPath(path); }

  // Detail of the last failure of this file system or of a file it opened.
  virtual IoError LastError() const = 0;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_FILE_SYSTEM_H_
