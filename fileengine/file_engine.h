#ifndef BRAMBLE_FILEENGINE_FILE_ENGINE_H_
#define BRAMBLE_FILEENGINE_FILE_ENGINE_H_

// The data file engine: the statements through which procedures open,
// create, close, read and change their data files and keys.
//
// Error reporting has two tiers. A returned error sets ERRORCODE (read
// through errors()) and leaves files and buffers unchanged. A fatal error
// (a corrupt file, an I/O failure, a wrong operand) halts the program
// through Errors::Fatal with the file's name as context, and nothing more
// is written. Every engine write goes through one routine, LoggedWrite,
// which also feeds the transaction log.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fileengine/data_file.h"
#include "fileengine/key_tree.h"
#include "fileengine/transaction_log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "errorstate/errors.h"
#include "errorstate/open_files.h"

namespace bramble {

// The largest block the engine reads or writes at once.
inline constexpr size_t kCopyBlock = 65520;

class FileEngine final : private NodeIo {
 public:
  FileEngine(FileSystem& fs, Clock& clock, Errors& errors, OpenFiles& open_files);
  ~FileEngine() override;
  FileEngine(const FileEngine&) = delete;
  FileEngine& operator=(const FileEngine&) = delete;

  Errors& errors() { return errors_; }
  FileSystem& fs() { return fs_; }
  Clock& clock() { return clock_; }
  OpenFiles& open_files() { return open_files_; }

  // ERRORCODE: 0, a DOS error, 27, 38, 45, 46, 51 or 67. Fatal: 66, 36,
  // 47, 8. On 46 (a key file is missing) and every other failure the file
  // and the key files opened so far are closed again.
  int OPEN(DataFile& file);
  // ERRORCODE: 0, 45, 54 (no create attribute), 66, a DOS error. On
  // success the new, empty file is open. Fatal: 59 during a transaction
  // or with a before-image file left over; write failures.
  int CREATE(DataFile& file);
  // ERRORCODE: 0 or 37 (not open).
  int CLOSE(DataFile& file);
  // Closes every open file at the program's end; an active transaction is
  // committed first.
  void CloseAll();
  // After a fatal error: lets go of every file without writing anything
  // more; an active transaction's log stays for the next start's ROLLBACK.
  void CloseAfterHalt();

  // SET in its six forms.
  void SET(DataFile& file);                 // physical order, at start
  void SET(DataFile& file, int32_t n);      // physical order at record n
  void SET(DataFile& file, Key& key);       // physical order at the record found by key
  void SET(Key& key);                       // key order, at start
  void SET(Key& key, Key& same_key);        // key order at the first entry >= buffer's value
  void SET(Key& key, int32_t n);            // key order at the n-th entry

  void NEXT(DataFile& file);                // 33 at the end
  void PREVIOUS(DataFile& file);            // 33 at the beginning
  void SKIP(DataFile& file, int32_t count);

  void GET(DataFile& file, Key& key);       // 35 when no entry has the value
  void GET(DataFile& file, int32_t n);      // 35 when n is no live record
  void GET(Key& key, int32_t n);            // the n-th entry's record; 35 if none

  void ADD(DataFile& file);                 // 40 when a unique key would repeat
  void PUT(DataFile& file);                 // 40; 33 without a current record
  void DELETE(DataFile& file);              // 33 without a current record

  // EOF and BOF (named so because EOF is a C macro): 1 at the end or the
  // beginning of the sequence, and for a closed or empty file.
  int Eof(DataFile& file);
  int Bof(DataFile& file);
  int32_t POINTER(DataFile& file);          // current record number, 0 if none
  int32_t POINTER(Key& key);                // rank of the current record in key order
  int32_t RECORDS(DataFile& file);          // live records
  int32_t RECORDS(Key& key);                // entries of the key
  void CLEAR(DataFile& file);               // blank strings, zero numbers

  int ERRORCODE() const { return errors_.ERRORCODE(); }
  std::string ERROR() const { return errors_.ERROR(); }

  // Reads the live records in record order into the buffer, a block of
  // slots at a time, until `matches` (looking at the buffer) says yes: that
  // record is then the current record and the answer is true. False when
  // no record matched. The file's sequence is left where it was.
  bool FindRecord(DataFile& file, const std::function<bool()>& matches);

  // File maintenance. PACK and BUILD first verify the data file (as
  // VerifyDataFile does) and change nothing when it is unsound: PACK and
  // BUILD(file) halt with its error, BUILD(key) returns it as ERRORCODE.
  void PACK(DataFile& file);
  void BUILD(DataFile& file);
  void BUILD(Key& key);
  // Whether the header of a data file agrees with its descriptors, its
  // size and its slots, so that PACK and BUILD can trust it. Reads the file
  // (through its handle when it is open, else opened for reading alone)
  // and changes nothing. Returns 0; or 36 (the file disagrees with itself),
  // 47 (it does not match the declaration), 27 (a refused file), a DOS
  // error (it cannot be read), with *problem saying what is wrong.
  int VerifyDataFile(DataFile& file, std::string* problem);
  void STREAM(DataFile& file);
  void FLUSH(DataFile& file);
  // CACHE with the amount omitted, or with an amount (non-positive: release).
  void CACHE(DataFile& file);
  void CACHE(DataFile& file, int32_t amount);
  void CACHE(Key& key, int32_t amount);
  void UNCACHE(DataFile& file);
  void UNCACHE(Key& key);

  // Transaction log.
  void LOGOUT(const std::string& name);     // begins a transaction
  void LOGOUT();                            // ends (commits) it
  // Undoes a left-over transaction. The log and every before-image it
  // names are checked whole first (as CheckRollback does); on any damage
  // nothing is restored, every log file is kept, and the program halts
  // with 65 and a context that names the damaged file.
  void ROLLBACK(const std::string& name);
  // What ROLLBACK(name) would find, without changing anything: 0 when it
  // can undo the transaction (or has nothing to do), else 65 with
  // *problem naming the damaged file and what is wrong with it.
  int CheckRollback(const std::string& name, std::string* problem);
  // What the last ROLLBACK restored.
  const std::vector<RolledBackFile>& rolled_back() const;
  bool transaction_active() const;
  // Syncs of journal files made so far (for measurements).
  uint64_t log_syncs() const;

  // Sort memory of BUILD in bytes (pairs beyond it go through the .KTP
  // file); tests make it small.
  void set_sort_memory(size_t bytes) { sort_memory_ = bytes; }
  // Memory offered to CACHE, in bytes.
  void set_cache_memory(size_t bytes) { cache_memory_ = bytes; }
  // Nodes each key file keeps on its cache's shelf (copies of nodes pushed
  // out, to read them again without the disk), for key files opened from
  // now on; 0 turns the shelf off. Only speed depends on it.
  void set_node_shelf(size_t nodes) { node_shelf_ = nodes; }

  // Halts with the file's name as context (or the operation's text when
  // the file has none). Never returns.
  [[noreturn]] void Fatal(DataFile& file, int code, const char* operation);

  // Reads through the writes an active transaction holds back.
  int ReadRaw(File& f, uint64_t offset, void* buf, size_t n, size_t* got);
  // Lets go of a file handle; writes held back for it are made first.
  void DropHandle(std::unique_ptr<File>& handle);

  // The one write routine of the engine: saves the before-image when a
  // transaction is active, then writes. A failure is fatal.
  void LoggedWrite(DataFile& owner, int key_number, File& target, uint64_t offset, const void* data,
                   size_t n);
  void LoggedTruncate(DataFile& owner, int key_number, File& target, uint64_t size);

 private:
  friend class TransactionLog;

  // NodeIo.
  void GetNode(Key& key, uint32_t number, Node* out) override;
  const Node& ReadNode(Key& key, uint32_t number) override;
  Node& EditNode(Key& key, uint32_t number) override;
  void PutNode(Key& key, const Node& node) override;
  [[noreturn]] void TreeFault(Key& key, int code, const char* context) override;
  bool ReadNodePages(Key& key, uint32_t first, uint32_t count, uint8_t* out) override;

  // Opening and closing pieces.
  int OpenFile(DataFile& file, bool with_keys);
  int FormPath(DataFile& file, std::string* path);
  int OpenKeyFile(Key& key);
  void CreateKeyFile(DataFile& file, Key& key);
  void CloseKeyFile(Key& key);
  void CloseHandles(DataFile& file);
  void EnsureOpen(DataFile& file, const char* operation);
  void EnsureKeys(DataFile& file, const char* operation);
  void ReadHeader(DataFile& file, const char* operation);
  void WriteHeader(DataFile& file);
  void WriteKeyHeader(Key& key);
  void KeyChanged(Key& key);
  void Stamp(DataFile& file);
  void Commit(DataFile& file);
  void CheckKeyOwner(DataFile& file, Key& key);

  // Slots.
  void ReadSlot(DataFile& file, uint32_t n, uint8_t* prefix, uint8_t* record, const char* op);
  uint8_t SlotStatus(DataFile& file, uint32_t n, const char* op);
  void WriteSlot(DataFile& file, uint32_t n, const uint8_t* prefix, const uint8_t* record);
  uint64_t SlotOffset(const DataFile& file, uint32_t n) const;
  // Fills the read-ahead window from slot n, unless a window holds it.
  void ReadAhead(DataFile& file, uint32_t n);

  // Sequences.
  // The common start of SET: physical order without a key, key order with
  // one; false (both ends reached) when there is nothing to walk.
  bool BeginSequence(DataFile& file, Key* key);
  // A position n cut to 1..count: beyond count EOF, below 1 BOF.
  uint32_t CutPosition(DataFile& file, int32_t n, uint32_t count);
  void RebuildSavedValues(DataFile& file);
  bool Reseek(DataFile& file, Key& key, EntryPos* pos);
  void SetKeyPosition(DataFile& file, Key& key, const EntryPos& pos);
  void KeyOrderStep(DataFile& file, bool forward);
  void PhysicalStep(DataFile& file, bool forward);
  void UpdateSequenceEnds(DataFile& file, Key& key);
  void SkipPhysical(DataFile& file, int32_t count);
  void SkipKeyOrder(DataFile& file, int32_t count);

  // Maintenance pieces.
  int BuildKey(DataFile& file, Key& key);
  void OpenForMaintenance(DataFile& file, const char* operation);
  // Halts with the data file's error (as VerifyDataFile finds it) before
  // PACK or BUILD(file) changes anything.
  void RequireSound(DataFile& file, const char* operation);
  // Deletes what an interrupted PACK or BUILD left beside a data file that
  // is now held for this program alone: the copy of PACK (.T00), the new
  // key files of BUILD (.N01 ...) and its sort file (.KTP). The data file
  // is there, so the copy never took its place, and key files are rebuilt
  // from it; no rollback needs any of them (neither is ever logged).
  void RemoveLeftOvers(DataFile& file);
  void LoadRecordCache(DataFile& file);
  void WriteBackNodeCache(Key& key);
  void WriteNode(Key& key, const Node& node);
  // Keeps the node in the key's cache and returns the cached copy.
  Node& CacheNode(Key& key, const Node& node, bool changed);
  // A node read from disk is sound when its entry count fits the node.
  bool SoundNode(const Key& key, const Node& node) const;
  // Node `number` where the engine holds it: the root copy or the cache
  // (read in from the shelf or the disk as needed). Failures are fatal.
  Node& HeldNode(Key& key, uint32_t number);

  FileSystem& fs_;
  Clock& clock_;
  Errors& errors_;
  OpenFiles& open_files_;
  std::unique_ptr<TransactionLog> log_;
  size_t sort_memory_ = 8u << 20;
  size_t cache_memory_ = 4u << 20;
  size_t node_shelf_ = NodeCache::kShelfCapacity;
  std::vector<DataFile*> open_;  // files this engine has open
  Node node_scratch_;             // a node page as read from disk, before the cache takes it
};

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_FILE_ENGINE_H_
