#ifndef BRAMBLE_PLATFORM_FAKE_FILE_SYSTEM_H_
#define BRAMBLE_PLATFORM_FAKE_FILE_SYSTEM_H_

// An in-memory FileSystem for tests, with the same sharing rules and
// letter-case resolution as the real one, and fault injection:
//   - fail the n-th read or write from now with a chosen DOS error;
//   - return a short read on the n-th read;
//   - after a budget of writes, call a hook (a test uses it to simulate a
//     crash: the hook throws, and the bytes written so far are the disk);
//   - tear a write as a process killed in the middle of a long write
//     leaves it: only its first bytes stored, then a stop.
// Counters of reads, writes and commits let tests and benchmarks see what
// an operation cost; a record of events (creations, writes, syncs,
// deletions, renames, in order) lets tests check what reached stable
// storage before what.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bramble {

class FakeFileSystem final : public FileSystem {
 public:
  explicit FakeFileSystem(std::string cwd = "/data");

  int Open(const std::string& path, Access access, Share share,
           std::unique_ptr<File>* file) override;
  int Create(const std::string& path, Share share, std::unique_ptr<File>* file) override;
  int CreateNew(const std::string& path, Share share, std::unique_ptr<File>* file) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::string Resolve(const std::string& path) override;
  std::string FullPath(const std::string& path) override;
  int List(const std::string& dir, std::vector<std::string>* names) override;
  // Syncs in order, as one round of events.
  int CommitAll(const std::vector<File*>& files, const std::vector<std::string>& directories) override;
  std::string CanonicalPath(const std::string& path) override;
  IoError LastError() const override { return last_; }

  // Direct access to contents, by path (relative to the current directory).
  bool HasFile(const std::string& path);
  std::vector<uint8_t> Contents(const std::string& path);
  void SetContents(const std::string& path, std::vector<uint8_t> bytes);
  // Names of all files (full paths), sorted.
  std::vector<std::string> AllFiles() const;
  // Makes a directory known (the current directory always exists).
  void AddDirectory(const std::string& path);
  // Marks a file read-only: opens for writing fail with 5.
  void SetReadOnly(const std::string& path, bool read_only);

  // Fault injection. n counts from 1: FailNthWrite(1, e) fails the next write.
  void FailNthRead(int n, int dos_error = dos::kUnknownError);
  void FailNthWrite(int n, int dos_error = dos::kUnknownError, int extended = dos::kWriteFault);
  void ShortNthRead(int n);
  // After `writes` more successful writes, the next write calls hook before
  // anything is written. Truncations count as writes.
  void SetWriteBudget(int64_t writes, std::function<void()> hook);
  // Calls hook before every write and truncation from now on, before
  // anything is written (a test takes the disk as a stop there leaves it),
  // until ClearFaults.
  void BeforeEachWrite(std::function<void()> hook);
  // What a write (or truncation) is about to do.
  struct PendingWrite {
    const std::string& path;  // full path
    uint64_t offset;          // a truncation: the new size
    size_t size;              // bytes to write (0 for a truncation)
    bool truncate;
  };
  // Before every write, keep(w) says how many of its bytes reach the file.
  // All of them (w.size or more) lets it go on; fewer tears it: only that
  // many of its first bytes are stored, the file growing to their end and
  // no further, and then stop() is called, which ends the run (it throws).
  // keep also sees each truncation, which is never torn (its answer is
  // ignored). Stays in force until a write is torn or ClearFaults.
  void SetTearing(std::function<size_t(const PendingWrite&)> keep, std::function<void()> stop);
  void ClearFaults();

  int64_t reads() const { return reads_; }
  int64_t writes() const { return writes_; }
  int64_t commits() const { return commits_; }

  struct Event {
    enum class Kind { kCreate, kWrite, kSync, kSyncDirectory, kDelete, kRename };
    Kind kind;
    std::string path;  // full path (a rename: the new one)
    int round;         // syncs: the syncs of one CommitAll share their round
    uint64_t offset = 0;  // writes: where (a truncation: the new size)
    uint64_t size = 0;    // writes: how many bytes (0 for a truncation)
  };
  // Starts (or stops) recording events; starting forgets earlier ones.
  void RecordEvents(bool on);
  const std::vector<Event>& events() const { return events_; }

  // Used by the files this object opens.
  struct Node;
  int BeforeRead(int64_t* short_read);
  // Returns an error, or 0 with *keep set to the bytes the write may store
  // (size unless it is torn).
  int BeforeWrite(const std::string& path, uint64_t offset, size_t size, bool truncate, size_t* keep);
  // After a torn write stored its part.
  void AfterTornWrite();
  void CountCommit(const std::string& path);

 private:
  std::string Normalize(const std::string& path) const;
  std::string ResolveNormalized(const std::string& full) const;
  int OpenNode(const std::string& full, Access access, Share share, bool create, bool truncate,
               std::unique_ptr<File>* file);
  int Fail(int dos_error, int extended, bool writing);

  std::string cwd_;
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::vector<std::string> dirs_;
  IoError last_;

  int64_t reads_ = 0, writes_ = 0, commits_ = 0;
  int fail_read_at_ = 0, fail_read_error_ = 0;
  int fail_write_at_ = 0, fail_write_error_ = 0, fail_write_extended_ = 0;
  int short_read_at_ = 0;
  int64_t write_budget_ = -1;
  std::function<void()> budget_hook_;
  std::function<void()> each_write_hook_;
  std::function<size_t(const PendingWrite&)> tear_keep_;
  std::function<void()> tear_stop_;
  bool recording_ = false;
  int round_ = 0;
  std::vector<Event> events_;
  void Record(Event::Kind kind, const std::string& path, int round = 0, uint64_t offset = 0, uint64_t size = 0);
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_FAKE_FILE_SYSTEM_H_
