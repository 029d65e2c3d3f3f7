#ifndef BRAMBLE_FILEENGINE_TRANSACTION_LOG_H_
#define BRAMBLE_FILEENGINE_TRANSACTION_LOG_H_

// The undo journal that keeps a multi-file update from being left half
// done.
//
// Invariants:
//  1. Between LOGOUT(name) and LOGOUT(), every byte an engine write is
//     about to overwrite is saved for the before-image file of its data
//     file (a byte that a held write of the same batch covers already had
//     its file's byte saved: the file still holds it), and the
//     before-image files, the transaction log entries that name them, and
//     the names of both (their directories synced after they were
//     created) are on stable storage before the write reaches its file.
//  2. To need few syncs, the writes of a transaction are held back in
//     memory (reads see them) and made in batches: the batch's log
//     entries and before-images are written first and synced in one
//     round, the syncs running at the same time; then its writes are
//     made, each range of bytes once (what grows a file first, the header
//     at offset 0 last). A batch goes out at LOGOUT(), when the held
//     writes grow large,
//     and before a file handle that has held writes is let go of. So a
//     save syncs each journal file once and each written file once,
//     whatever the number of nodes it changes, in two rounds.
//     A stop in the first round may leave a before-image file, or records
//     at its end, whose log entry did not reach the disk; no write was
//     made to their files, so undoing them would change nothing, and
//     ROLLBACK drops them. Records without their log entry whose undo
//     would change something mean the log lost an entry: damage.
//  3. A before-image file grows by pieces of whole records, at most 64 kB
//     each. A piece is begun by writing, where its last 8 bytes go, a
//     cover trailer (start of the piece, its length less 8, entry 0); then
//     the piece is written over it in one call. A process killed in the
//     middle of that call leaves the piece's first pages and the cover at
//     its end (the kernel copies a write page by page, and the trailer that
//     ends a piece never spans two 512-byte blocks, so neither it nor the
//     cover, written alone, is ever written in part): a final trailer with
//     entry 0 that covers exactly the bytes from a record's end to the end
//     of the file marks a piece that was never finished, whose writes were
//     never made, and ROLLBACK drops it. Any other trailer with entry 0
//     outside the heading is damage.
//  4. An append is recorded as a truncation point, so undoing it cuts the
//     file back to its old length.
//  5. LOGOUT() syncs every file written in the transaction (one round,
//     the syncs at the same time) before it deletes the log, so a
//     committed transaction is on disk when the log is gone. Inside a transaction the commits of auto-flush mode are
//     left to LOGOUT(): until then a stop is undone anyway.
//  6. ROLLBACK reads and checks the whole log and every before-image it
//     names before it puts anything back; on any damage it restores
//     nothing and keeps every file. It undoes before-image records newest
//     first; each record is put back and synced before the before-image
//     file is cut in front of it, so an interrupted rollback resumes where
//     it stopped. A key file the log names that is missing gets nothing
//     put back: it is rebuilt from its restored data file before use.
//  7. A halt lets go of the held writes without making them: the files
//     stay as the last batch left them, with that batch's before-images.
//  8. Emptying the log is the commit; the before-image files go after it,
//     then the log. An empty log, or a before-image file that holds only
//     its heading, has nothing to undo, and the next ROLLBACK of that log
//     name deletes it; a before-image file that holds records while its
//     log is missing was not left by a commit: unless undoing it would
//     change nothing (see 2), ROLLBACK keeps it and reports it.
//
// Transaction log (the file named by LOGOUT): one 83-byte entry per file
// written, in the order of each file's first write:
//   offset width field
//   0      2     entry number, from 1
//   2      2     owner: 0 for a data file; for a key file the entry number
//                of its data file
//   4      79    path of the file, zero-terminated (the full path; a path
//                too long for it is stored relative to the log's directory).
//                ROLLBACK finds each file beside the log by its name: the
//                program logs only the files of its own directory.
//
// Before-image file (the data file's path with ".LOG"), shared by the data
// file and its key files:
//   heading  the log's path in 79 bytes, then the trailer (0, 79, 0)
//   records  the saved bytes, then an 8-byte trailer:
//            position (4), count of saved bytes (2; 0: the write was an
//            append, undone by truncating at the position), entry number (2)
// The trailer follows its bytes, so the file is read backwards; the
// heading's trailer, with entry number 0, marks the beginning. While a
// piece of records is written, a cover trailer with entry number 0 stands
// where the piece ends (invariant 3).
//
// States: idle --LOGOUT(name)--> active --LOGOUT()--> idle (committed);
// active --halt or crash--> left on disk --ROLLBACK at the next start-->
// idle (undone).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bramble {

class DataFile;
class FileEngine;
struct RollbackPlan;

// What a ROLLBACK put back, per file.
struct RolledBackFile {
  std::string path;
  uint32_t records = 0;    // before-image records undone
  uint64_t bytes = 0;      // bytes restored
  uint32_t truncations = 0;  // appends undone by cutting the file back
};

class TransactionLog {
 public:
  static constexpr size_t kEntrySize = 83;
  static constexpr size_t kPathSize = 79;
  static constexpr size_t kTrailerSize = 8;
  static constexpr size_t kCopyPiece = 2048;  // bytes copied at a time

  explicit TransactionLog(FileEngine& engine);
  ~TransactionLog();

  bool active() const { return handle_ != nullptr; }
  // Number of syncs of journal files made so far (for measurements).
  uint64_t syncs() const { return syncs_; }

  void Begin(const std::string& name);
  // Commits: syncs the written files, deletes the log and before-images.
  void End();
  // After a halt: closes the log and keeps it for the next start.
  void Abandon();
  void Rollback(const std::string& name);
  // What Rollback(name) would find, changing nothing: 0, or 65 with
  // *problem naming the damaged file and what is wrong.
  int CheckRollback(const std::string& name, std::string* problem);
  // The files the last Rollback restored (empty when there was no log).
  const std::vector<RolledBackFile>& rolled_back() const { return rolled_back_; }

  // The engine's write routine during a transaction: saves the
  // before-image and holds the write back (see invariant 2).
  void Write(DataFile& owner, int key_number, File& target, uint64_t offset, const void* data, size_t n);
  void Truncate(DataFile& owner, int key_number, File& target, uint64_t size);
  // Reads and sizes a file as the held-back writes leave it.
  int Read(File& f, uint64_t offset, void* buf, size_t n, size_t* got);
  int Size(File& f, uint64_t* size);
  // Makes the held-back writes (before a handle to f is let go of).
  void Release(File& f);
  // Makes every held-back write and syncs the written files (FLUSH).
  void Checkpoint() { Flush(true); }

 private:
  struct Registered {
    uint16_t entry;
    uint16_t owner;        // 0 for a data file
    std::string path;
    std::unique_ptr<File> before_image;  // data files only, once created
    std::string before_image_path;
    std::vector<uint8_t> pending;        // before-image records not yet written
    std::vector<size_t> pending_ends;    // where each of them ends in `pending`
    std::string owner_name;              // for error reports
  };
  // Writes held back for one file, in the order they were made.
  struct Held {
    File* file;
    std::string owner_name;
    struct Op {
      bool truncate;
      uint64_t offset;  // a truncation: the new size
      std::vector<uint8_t> bytes;
    };
    uint64_t base_size;  // the file's size before the first held write
    uint64_t size;       // the file's size as the held writes leave it
    // The bytes the held writes leave, by range (start -> bytes; the
    // ranges do not overlap): a read takes them from here, and the batch
    // writes each range once. From a held truncation on, the writes are
    // kept in their order instead (ops; the ranges held so far first).
    std::map<uint64_t, std::vector<uint8_t>> ranges;
    bool in_order = false;
    std::vector<Op> ops;
    // The bytes the last large read found on disk (seen_at: where they
    // begin): a file with held writes is not written before they are
    // made, so smaller reads inside them need no read of the file.
    std::vector<uint8_t> seen;
    uint64_t seen_at = 0;
  };

  // Saves the before-image of a write of n bytes at offset.
  void SaveBeforeImage(DataFile& owner, int key_number, File& target, uint64_t offset, size_t n);
  Held& HeldFor(File& f, DataFile& owner);
  Held* FindHeld(File& f);
  // Adds a held write or truncation to h.
  static void Hold(Held& h, Held::Op op);
  // Whether the held ranges of f cover the n bytes at offset.
  bool HeldCovers(File& f, uint64_t offset, size_t n);
  // Writes the pending log entries and before-images and syncs them (one
  // round), then makes the held writes; with sync_targets also syncs
  // every written file (a second round).
  void Flush(bool sync_targets);
  // Writes a piece of a journal file; a failure that the user cannot put
  // right is the fatal error 49, named `name`.
  void WriteJournal(File& f, uint64_t offset, const void* data, size_t n, const std::string& name);
  void Sync(File& f, const std::string& name);
  // Syncs the files and directories at the same time; a failure is the
  // fatal error 49, named after the file that fails (else after `name`).
  void SyncRound(const std::vector<File*>& files, const std::vector<std::string>& directories,
                 const std::string& name);
  // A journal file was created: its directory is synced in the next round.
  void NoteCreated(const std::string& path);
  [[noreturn]] void FailWrite(const std::string& name, int code);
  // Appends the pending records of r to its before-image file, piece by
  // piece, each after its cover (see invariant 3).
  void WriteRecords(Registered& r);

  Registered& Register(DataFile& owner, int key_number, File& target);
  // Reads and checks the log at log_path and the before-image files of its
  // directory, and fills *plan with what the undo is to do. Returns 0, or
  // 65 with *problem naming the damaged file. Changes nothing.
  int PlanRollback(const std::string& log_path, RollbackPlan* plan, std::string* problem);
  [[noreturn]] void Fail(DataFile& owner);
  std::string StoredPath(const std::string& full) const;

  FileEngine& engine_;
  std::unique_ptr<File> handle_;
  std::string path_;
  uint64_t log_end_ = 0;
  std::vector<uint8_t> pending_log_;  // log entries not yet written
  std::vector<std::unique_ptr<Registered>> registered_;
  std::vector<Held> held_;
  size_t held_bytes_ = 0;
  std::vector<File*> to_sync_;  // files written since their last sync
  std::vector<std::string> directories_to_sync_;  // holding journal files created since the last round
  uint64_t syncs_ = 0;
  std::vector<RolledBackFile> rolled_back_;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_TRANSACTION_LOG_H_
