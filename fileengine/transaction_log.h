#ifndef BRAMBLE_FILEENGINE_TRANSACTION_LOG_H_
#define BRAMBLE_FILEENGINE_TRANSACTION_LOG_H_

// The undo journal that keeps a multi-file update from being left half
// done.
//
// Invariants:
//  1. Between LOGOUT(name) and LOGOUT(), every byte an engine write is
//     about to overwrite is appended to the before-image file of its data
//     file, and that file is on stable storage before the write is made.
//  2. A file is entered in the transaction log (and the log synced) before
//     its before-image file is created, and that before any write to it.
//  3. An append is recorded as a truncation point, so undoing it cuts the
//     file back to its old length.
//  4. LOGOUT() syncs every file written in the transaction before it
//     deletes the log, so a committed transaction is on disk when the log
//     is gone.
//  5. ROLLBACK undoes before-image records newest first; each record is
//     put back and synced before the before-image file is cut in front of
//     it, so an interrupted rollback resumes where it stopped.
//  6. Deleting the log is the commit; the before-image files go after it.
//     One left behind by a stop in between holds nothing to undo, and the
//     next ROLLBACK of that log name deletes it.
//
// Transaction log (the file named by LOGOUT): one 83-byte entry per file
// written, in the order of each file's first write:
//   offset width field
//   0      2     entry number, from 1
//   2      2     owner: 0 for a data file; for a key file the entry number
//                of its data file
//   4      79    path of the file, zero-terminated (the full path; a path
//                too long for it is stored relative to the log's directory)
//
// Before-image file (the data file's path with ".LOG"), shared by the data
// file and its key files:
//   heading  the log's path in 79 bytes, then the trailer (0, 79, 0)
//   records  the saved bytes, then an 8-byte trailer:
//            position (4), count of saved bytes (2; 0: the write was an
//            append, undone by truncating at the position), entry number (2)
// The trailer follows its bytes, so the file is read backwards; the
// heading's trailer, with entry number 0, marks the beginning.
//
// States: idle --LOGOUT(name)--> active --LOGOUT()--> idle (committed);
// active --halt or crash--> left on disk --ROLLBACK at the next start-->
// idle (undone).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bramble {

class DataFile;
class FileEngine;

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
  // The files the last Rollback restored (empty when there was no log).
  const std::vector<RolledBackFile>& rolled_back() const { return rolled_back_; }

  // Called by the engine's write routine before each write of target.
  void SaveBeforeImage(DataFile& owner, int key_number, File& target, uint64_t offset, size_t n);
  void SaveTruncation(DataFile& owner, int key_number, File& target, uint64_t size);

 private:
  struct Registered {
    uint16_t entry;
    uint16_t owner;        // 0 for a data file
    std::string path;
    File* target;          // the engine's handle of the file
    std::unique_ptr<File> before_image;  // data files only
    std::string before_image_path;
  };

  Registered& Register(DataFile& owner, int key_number, File& target);
  // A before-image file outlives its log only when the program stopped
  // between deleting the log and deleting it at a commit: nothing in it is
  // left to undo. Deletes those of the open data files whose heading names
  // log_path, so that CREATE and PACK are not refused on their account.
  void RemoveStaleBeforeImages(const std::string& log_path);
  void Append(Registered& data_entry, const std::vector<uint8_t>& bytes);
  void Sync(File& f, DataFile& owner);
  [[noreturn]] void Fail(DataFile& owner);
  std::string StoredPath(const std::string& full) const;

  FileEngine& engine_;
  std::unique_ptr<File> handle_;
  std::string path_;
  uint64_t log_end_ = 0;
  std::vector<std::unique_ptr<Registered>> registered_;
  uint64_t syncs_ = 0;
  std::vector<RolledBackFile> rolled_back_;
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_TRANSACTION_LOG_H_
