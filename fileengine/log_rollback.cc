// ROLLBACK: a transaction left on disk undone from its before-images,
// newest record first, each record put back before it is cut off.

#include <cstring>

#include "fileengine/byte_order.h"
#include "fileengine/file_engine.h"
#include "fileengine/file_names.h"
#include "fileengine/transaction_log.h"

namespace bramble {

void TransactionLog::RemoveStaleBeforeImages(const std::string& log_path) {
  FileSystem& fs = engine_.fs();
  const std::string dir = DirectoryOf(log_path) + "/";
  for (DataFile* file : engine_.open_) {
    const std::string bi_path = CompanionPath(file->path, ".LOG");
    if (!fs.Exists(bi_path)) continue;
    std::unique_ptr<File> bi;
    char heading[kPathSize + 1] = {};
    size_t got = 0;
    if (fs.Open(bi_path, Access::kRead, Share::kDenyAll, &bi) != 0 || bi->ReadAt(0, heading, kPathSize, &got) != 0 ||
        got != kPathSize)
      continue;
    bi.reset();
    std::string named(heading, strnlen(heading, kPathSize));
    if (named == log_path || dir + named == log_path) fs.Delete(bi_path);
  }
}

void TransactionLog::Rollback(const std::string& name) {
  Errors& errors = engine_.errors();
  FileSystem& fs = engine_.fs();
  errors.Clear();
  rolled_back_.clear();
  std::string log_path = active() ? path_ : fs.FullPath(TrimBlanks(name));
  if (active()) {
    // What the program has in memory is on disk with its before-images
    // before the transaction is undone from the disk.
    Flush(false);
    Abandon();
  }
  if (TrimBlanks(name).empty() && log_path.empty()) return;
  if (!fs.Exists(log_path) || fs.IsDirectory(log_path)) {
    RemoveStaleBeforeImages(log_path);
    return;
  }
  auto fail = [&]() {
    errors.NoteDos(fs.LastError());
    errors.Fatal(err::kUnableToRollback, log_path);
  };

  std::unique_ptr<File> log;
  if (fs.Open(log_path, Access::kReadWrite, Share::kDenyAll, &log) != 0) fail();
  uint64_t size = 0;
  if (log->Size(&size) != 0) fail();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t got = 0;
  if (log->ReadAt(0, bytes.data(), bytes.size(), &got) != 0 || got != bytes.size()) fail();

  struct Target {
    uint16_t entry, owner;
    std::string path;
    File* file = nullptr;           // the handle used to undo
    std::unique_ptr<File> opened;   // when the program did not have it open
    DataFile* data_file = nullptr;  // the program's file object, when open
    std::unique_ptr<File> before_image;
    std::string before_image_path;
  };
  std::vector<Target> targets;
  const std::string dir = DirectoryOf(log_path) + "/";
  // A partial entry at the end was being appended when the program stopped;
  // nothing was written to its file yet.
  for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    Target t;
    t.entry = GetU16(&bytes[at]);
    t.owner = GetU16(&bytes[at + 2]);
    const char* p = reinterpret_cast<const char*>(&bytes[at + 4]);
    t.path.assign(p, strnlen(p, kPathSize));
    if (t.path.empty() || t.path[0] != '/') t.path = dir + t.path;
    for (DataFile* f : engine_.open_) {
      if (f->path == t.path) {
        t.file = f->handle.get();
        t.data_file = f;
      }
      for (int k = 1; k <= f->key_count(); ++k)
        if (f->key(k).path == t.path && f->key(k).handle) t.file = f->key(k).handle.get();
    }
    if (!t.file) {
      if (fs.Open(t.path, Access::kReadWrite, Share::kDenyWrite, &t.opened) != 0) fail();
      t.file = t.opened.get();
    }
    if (t.owner == 0) {
      t.before_image_path = CompanionPath(t.path, ".LOG");
      // Entered in the log but stopped before its before-image existed:
      // nothing was written to it.
      if (fs.Exists(t.before_image_path) &&
          fs.Open(t.before_image_path, Access::kReadWrite, Share::kDenyAll, &t.before_image) != 0)
        fail();
    }
    targets.push_back(std::move(t));
  }
  for (Target& t : targets)
    if (t.data_file) t.data_file->last_op = LastOp::kRollback;

  auto find = [&](uint16_t entry) -> Target* {
    for (Target& t : targets)
      if (t.entry == entry) return &t;
    return nullptr;
  };
  for (Target& owner : targets) {
    if (!owner.before_image) continue;
    File& bi = *owner.before_image;
    for (;;) {
      uint64_t bi_size = 0;
      if (bi.Size(&bi_size) != 0) fail();
      // Stopped before its heading was complete: the heading is on disk
      // before any record, and a record before its write, so nothing was
      // written to this file's targets.
      if (bi_size < kPathSize + kTrailerSize) break;
      uint8_t t[kTrailerSize];
      if (bi.ReadAt(bi_size - kTrailerSize, t, sizeof t, &got) != 0 || got != sizeof t) fail();
      uint32_t position = GetU32(t);
      uint16_t count = GetU16(t + 4);
      uint16_t entry = GetU16(t + 6);
      if (entry == 0) break;
      Target* target = find(entry);
      if (!target || bi_size < kPathSize + 2 * kTrailerSize + count) fail();
      uint64_t start = bi_size - kTrailerSize - count;
      RolledBackFile* summary = nullptr;
      for (RolledBackFile& r : rolled_back_)
        if (r.path == target->path) summary = &r;
      if (!summary) {
        rolled_back_.push_back({target->path});
        summary = &rolled_back_.back();
      }
      ++summary->records;
      summary->bytes += count;
      if (count == 0) {
        ++summary->truncations;
        if (target->file->Truncate(position) != 0) fail();
      } else {
        std::vector<uint8_t> piece(TransactionLog::kCopyPiece);
        for (size_t done = 0; done < count; done += TransactionLog::kCopyPiece) {
          size_t len = std::min<size_t>(TransactionLog::kCopyPiece, count - done);
          if (bi.ReadAt(start + done, piece.data(), len, &got) != 0 || got != len) fail();
          if (target->file->WriteAt(position + done, piece.data(), len) != 0) fail();
        }
      }
      // The restored bytes are on disk before the record that holds them
      // is cut off.
      if (target->file->Commit() != 0 || bi.Truncate(start) != 0 || bi.Commit() != 0) fail();
      syncs_ += 2;
    }
  }

  // The program's own file objects see the restored files.
  for (Target& t : targets) {
    if (!t.data_file) continue;
    DataFile& file = *t.data_file;
    engine_.ReadHeader(file, "ERROR IN ROLLBACK");
    file.current = 0;
    file.flags.current_valid = false;
    file.sequence_kind = 0;
    file.cache = RecordWindow{};
    for (int k = 1; k <= file.key_count(); ++k) {
      Key& key = file.key(k);
      if (!key.handle) continue;
      key.handle.reset();
      engine_.open_files().Remove(key.path);
      if (engine_.OpenKeyFile(key) != 0) errors.Fatal(err::kUnableToRollback, key.path);
    }
  }

  for (Target& t : targets) {
    t.opened.reset();
    if (t.before_image) {
      t.before_image.reset();
      fs.Delete(t.before_image_path);
    }
  }
  log.reset();
  fs.Delete(log_path);
  // A before-image file synced in the same round as a log entry that did
  // not reach the disk names this log but is not in it: nothing was
  // written to its files.
  RemoveStaleBeforeImages(log_path);
}

}  // namespace bramble
