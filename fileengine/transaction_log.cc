#include "fileengine/transaction_log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fileengine/byte_order.h"
#include "fileengine/file_engine.h"
#include "fileengine/file_names.h"

namespace bramble {
namespace {

// Saved bytes per before-image record. The trailer's count field holds up
// to 65535; a smaller record leaves a piece room to grow by one trailer.
constexpr size_t kMaxRecord = 32768;
constexpr size_t kMaxHeldBytes = 4u << 20;  // held-back writes beyond this go out
// A piece of a before-image file: whole records, whose length less 8 fits
// the cover's count field, with room for the few bytes that keep its last
// trailer inside one block.
constexpr size_t kMaxPiece = 65535 + TransactionLog::kTrailerSize - 16;
// The trailer that ends a piece never spans two blocks of this size, so
// that the kernel writes it whole or not at all.
constexpr uint64_t kBlock = 512;
constexpr size_t kSeenBytes = 4096;        // a read this large is kept (Held::seen)
// Held ranges inside a file closer than kJoinGap go out as one write of at
// most kJoinSpan bytes, the bytes between them read from the file.
constexpr uint64_t kJoinGap = 512;
constexpr uint64_t kJoinSpan = 65536;

void AppendTrailer(std::vector<uint8_t>* out, uint32_t position, uint16_t count, uint16_t entry) {
  uint8_t t[TransactionLog::kTrailerSize];
  PutU32(t, position);
  PutU16(t + 4, count);
  PutU16(t + 6, entry);
  out->insert(out->end(), t, t + sizeof t);
}

// Makes the piece, to be written at `at`, end with a trailer that lies in
// one block: when it would span two, the last record is split in two
// records (its saved bytes but one, then the last byte), or, with fewer
// than two saved bytes, repeated. Both undo to the same bytes.
void KeepLastTrailerInOneBlock(uint64_t at, std::vector<uint8_t>* piece) {
  constexpr size_t kTrailer = TransactionLog::kTrailerSize;
  const uint64_t tail = (at + piece->size()) % kBlock;
  if (tail == 0 || tail >= kTrailer) return;
  const size_t n = piece->size();
  const uint32_t position = GetU32(&(*piece)[n - 8]);
  const uint16_t count = GetU16(&(*piece)[n - 4]);
  const uint16_t entry = GetU16(&(*piece)[n - 2]);
  const std::vector<uint8_t> last(piece->end() - static_cast<long>(kTrailer + count), piece->end());
  if (count < 2) {
    piece->insert(piece->end(), last.begin(), last.end());
    return;
  }
  piece->resize(n - kTrailer - count);
  piece->insert(piece->end(), last.begin(), last.begin() + count - 1);
  AppendTrailer(piece, position, static_cast<uint16_t>(count - 1), entry);
  piece->push_back(last[count - 1u]);
  AppendTrailer(piece, position + count - 1u, 1, entry);
}

bool ValidLogName(const std::string& name) {
  if (name.empty()) return false;
  std::string base = name.substr(name.rfind('/') + 1);
  if (base.empty() || base.size() > 12) return false;
  for (char c : base) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return false;
  }
  return true;
}

}  // namespace

TransactionLog::TransactionLog(FileEngine& engine) : engine_(engine) {}
TransactionLog::~TransactionLog() = default;

void TransactionLog::Fail(DataFile& owner) {
  engine_.errors().NoteDos(engine_.fs().LastError());
  engine_.Fatal(owner, err::kUnableToLog, "ERROR IN LOGOUT");
}

void TransactionLog::FailWrite(const std::string& name, int code) {
  engine_.errors().NoteDos(engine_.fs().LastError());
  engine_.errors().Fatal(code, name);
}

void TransactionLog::WriteJournal(File& f, uint64_t offset, const void* data, size_t n, const std::string& name) {
  // A full disk or a read-only medium asks Retry or Abort, as the writes
  // the journal protects do: the same bytes at the same place can be
  // written again.
  while (f.WriteAt(offset, data, n) != 0) {
    if (!engine_.errors().RetryDiskWrite(engine_.fs().LastError())) FailWrite(name, err::kUnableToLog);
  }
}

void TransactionLog::Sync(File& f, const std::string& name) {
  ++syncs_;
  if (f.Commit() != 0) FailWrite(name, err::kUnableToLog);
}

std::string TransactionLog::StoredPath(const std::string& full) const {
  if (full.size() < kPathSize) return full;
  // Too long for the entry: relative to the log's directory, where the
  // program keeps its files.
  std::string dir = DirectoryOf(path_) + "/";
  if (full.rfind(dir, 0) == 0) return full.substr(dir.size());
  return full.substr(0, kPathSize - 1);
}

void TransactionLog::Begin(const std::string& name) {
  Errors& errors = engine_.errors();
  errors.Clear();
  if (active()) errors.Fatal(err::kLogoutAlreadyActive, "ERROR IN LOGOUT");
  std::string trimmed = TrimBlanks(name);
  if (!ValidLogName(trimmed)) errors.Fatal(err::kInvalidFilename, "ERROR IN LOGOUT");
  FileSystem& fs = engine_.fs();
  std::string full = fs.FullPath(trimmed);
  if (fs.Exists(full) || fs.IsDirectory(full)) errors.Fatal(err::kUnableToLog, "ERROR IN LOGOUT");
  std::unique_ptr<File> handle;
  if (fs.CreateNew(full, Share::kDenyAll, &handle) != 0) {
    errors.NoteDos(fs.LastError());
    errors.Fatal(err::kUnableToLog, "ERROR IN LOGOUT");
  }
  if (!engine_.open_files().Add(full, OpenFiles::Kind::kLog)) {
    handle.reset();
    fs.Delete(full);
    errors.Fatal(err::kFileAlreadyOpen, "ERROR IN LOGOUT");
  }
  handle_ = std::move(handle);
  path_ = full;
  log_end_ = 0;
  pending_log_.clear();
  registered_.clear();
  held_.clear();
  held_bytes_ = 0;
  to_sync_.clear();
  directories_to_sync_.clear();
  NoteCreated(full);
}

TransactionLog::Registered& TransactionLog::Register(DataFile& owner, int key_number, File& target) {
  const std::string path = target.path();
  for (auto& r : registered_)
    if (r->path == path) return *r;
  uint16_t owner_entry = 0;
  if (key_number != 0) owner_entry = Register(owner, 0, *owner.handle).entry;

  auto reg = std::make_unique<Registered>();
  reg->entry = static_cast<uint16_t>(registered_.size() + 1);
  reg->owner = owner_entry;
  reg->path = path;
  reg->owner_name = owner.name();
  uint8_t entry[kEntrySize] = {};
  PutU16(entry, reg->entry);
  PutU16(entry + 2, reg->owner);
  std::string stored = StoredPath(path);
  std::memcpy(entry + 4, stored.data(), std::min(stored.size(), kPathSize - 1));
  pending_log_.insert(pending_log_.end(), entry, entry + sizeof entry);
  if (key_number == 0) reg->before_image_path = CompanionPath(path, ".LOG");
  registered_.push_back(std::move(reg));
  return *registered_.back();
}

TransactionLog::Held* TransactionLog::FindHeld(File& f) {
  for (Held& h : held_)
    if (h.file == &f) return &h;
  return nullptr;
}

TransactionLog::Held& TransactionLog::HeldFor(File& f, DataFile& owner) {
  if (Held* h = FindHeld(f)) return *h;
  Held h{&f, owner.name(), 0, 0, {}, false, {}, {}, 0};
  if (f.Size(&h.base_size) != 0) Fail(owner);
  h.size = h.base_size;
  held_.push_back(std::move(h));
  return held_.back();
}

void TransactionLog::Hold(Held& h, Held::Op op) {
  if (op.truncate && !h.in_order) {
    for (auto& [start, bytes] : h.ranges) h.ops.push_back({false, start, std::move(bytes)});
    h.ranges.clear();
    h.in_order = true;
  }
  if (h.in_order) {
    h.size = op.truncate ? op.offset : std::max<uint64_t>(h.size, op.offset + op.bytes.size());
    h.ops.push_back(std::move(op));
    return;
  }
  if (op.bytes.empty()) return;
  const uint64_t from = op.offset, to = op.offset + op.bytes.size();
  h.size = std::max(h.size, to);
  auto it = h.ranges.upper_bound(from);
  if (it != h.ranges.begin() && std::prev(it)->first + std::prev(it)->second.size() > from) --it;
  if (it != h.ranges.end() && it->first <= from && it->first + it->second.size() >= to) {
    // Inside a range held already (a header, a node written again).
    std::memcpy(it->second.data() + (from - it->first), op.bytes.data(), op.bytes.size());
    return;
  }
  // The ranges it overlaps are joined with it.
  uint64_t start = from, end = to;
  for (auto j = it; j != h.ranges.end() && j->first < to; ++j) {
    start = std::min(start, j->first);
    end = std::max<uint64_t>(end, j->first + j->second.size());
  }
  std::vector<uint8_t> joined(static_cast<size_t>(end - start));
  while (it != h.ranges.end() && it->first < to) {
    std::memcpy(joined.data() + (it->first - start), it->second.data(), it->second.size());
    it = h.ranges.erase(it);
  }
  std::memcpy(joined.data() + (from - start), op.bytes.data(), op.bytes.size());
  h.ranges.emplace(start, std::move(joined));
}

int TransactionLog::Size(File& f, uint64_t* size) {
  Held* h = FindHeld(f);
  if (!h) return f.Size(size);
  *size = h->size;
  return 0;
}

int TransactionLog::Read(File& f, uint64_t offset, void* buf, size_t n, size_t* got) {
  Held* h = FindHeld(f);
  if (!h) return f.ReadAt(offset, buf, n, got);
  auto* out = static_cast<uint8_t*>(buf);
  if (HeldCovers(f, offset, n)) {
    auto it = std::prev(h->ranges.upper_bound(offset));
    std::memcpy(out, it->second.data() + (offset - it->first), n);
    *got = n;
    return 0;
  }
  size_t base_got = 0;
  if (offset >= h->seen_at && offset + n <= h->seen_at + h->seen.size()) {
    std::memcpy(out, h->seen.data() + (offset - h->seen_at), n);
    base_got = n;
  } else {
    if (int rc = f.ReadAt(offset, buf, n, &base_got); rc != 0) return rc;
    if (n >= kSeenBytes && base_got == n) {
      h->seen.assign(out, out + n);
      h->seen_at = offset;
    }
  }
  std::memset(out + base_got, 0, n - base_got);
  const uint64_t end = offset + n;
  *got = h->size <= offset ? 0 : static_cast<size_t>(std::min<uint64_t>(n, h->size - offset));
  if (!h->in_order) {
    // The held ranges over the part read.
    auto it = h->ranges.upper_bound(offset);
    if (it != h->ranges.begin() && std::prev(it)->first + std::prev(it)->second.size() > offset) --it;
    for (; it != h->ranges.end() && it->first < end; ++it) {
      const uint64_t from = std::max(it->first, offset);
      const uint64_t to = std::min<uint64_t>(it->first + it->second.size(), end);
      std::memcpy(out + (from - offset), it->second.data() + (from - it->first), to - from);
    }
    return 0;
  }
  // Replay the held writes over the part read, in their order.
  for (const Held::Op& op : h->ops) {
    if (op.truncate) {
      if (op.offset < end) {
        uint64_t from = std::max(op.offset, offset);
        std::memset(out + (from - offset), 0, end - from);
      }
      continue;
    }
    const uint64_t op_end = op.offset + op.bytes.size();
    const uint64_t from = std::max(op.offset, offset), to = std::min(op_end, end);
    if (from < to) std::memcpy(out + (from - offset), op.bytes.data() + (from - op.offset), to - from);
  }
  return 0;
}

bool TransactionLog::HeldCovers(File& f, uint64_t offset, size_t n) {
  Held* h = FindHeld(f);
  if (!h || h->in_order || n == 0) return false;
  auto it = h->ranges.upper_bound(offset);
  if (it == h->ranges.begin()) return false;
  --it;
  return it->first + it->second.size() >= offset + n;
}

void TransactionLog::SaveBeforeImage(DataFile& owner, int key_number, File& target, uint64_t offset, size_t n) {
  // Bytes a held write of this batch covers had their before-image saved
  // by that write.
  if (HeldCovers(target, offset, n)) return;
  Registered& reg = Register(owner, key_number, target);
  Registered& data_entry = reg.owner == 0 ? reg : *registered_[reg.owner - 1u];
  uint64_t end = 0;
  if (Size(target, &end) != 0) Fail(owner);
  std::vector<uint8_t>& records = data_entry.pending;
  const size_t before = records.size();
  if (offset < end) {
    // The bytes about to be overwritten, in records the count field holds.
    uint64_t overlap = std::min<uint64_t>(n, end - offset);
    for (uint64_t done = 0; done < overlap;) {
      size_t count = static_cast<size_t>(std::min<uint64_t>(overlap - done, kMaxRecord));
      size_t at = records.size();
      records.resize(at + count);
      size_t got = 0;
      if (Read(target, offset + done, &records[at], count, &got) != 0 || got != count) Fail(owner);
      AppendTrailer(&records, static_cast<uint32_t>(offset + done), static_cast<uint16_t>(count), reg.entry);
      data_entry.pending_ends.push_back(records.size());
      done += count;
    }
  }
  if (offset + n > end) {
    AppendTrailer(&records, static_cast<uint32_t>(end), 0, reg.entry);
    data_entry.pending_ends.push_back(records.size());
  }
  held_bytes_ += records.size() - before;
}

void TransactionLog::Write(DataFile& owner, int key_number, File& target, uint64_t offset, const void* data,
                           size_t n) {
  SaveBeforeImage(owner, key_number, target, offset, n);
  Held& h = HeldFor(target, owner);
  const auto* p = static_cast<const uint8_t*>(data);
  Hold(h, {false, offset, std::vector<uint8_t>(p, p + n)});
  held_bytes_ += n;
  if (held_bytes_ > kMaxHeldBytes) Flush(false);
}

void TransactionLog::Truncate(DataFile& owner, int key_number, File& target, uint64_t size) {
  uint64_t end = 0;
  if (Size(target, &end) != 0) Fail(owner);
  if (size < end) {
    SaveBeforeImage(owner, key_number, target, size, static_cast<size_t>(end - size));
  } else if (size > end) {
    SaveBeforeImage(owner, key_number, target, end, static_cast<size_t>(size - end));
  }
  Hold(HeldFor(target, owner), {true, size, {}});
}

void TransactionLog::SyncRound(const std::vector<File*>& files, const std::vector<std::string>& directories,
                               const std::string& name) {
  if (files.empty() && directories.empty()) return;
  syncs_ += files.size() + directories.size();
  if (engine_.fs().CommitAll(files, directories) == 0) return;
  // The report names the file that fails when synced on its own.
  for (File* f : files)
    if (f->Commit() != 0) FailWrite(f->path(), err::kUnableToLog);
  FailWrite(name, err::kUnableToLog);
}

void TransactionLog::Flush(bool sync_targets) {
  FileSystem& fs = engine_.fs();
  // 1. The new log entries and before-images are written, then synced
  //    together with the directories of journal files created since the
  //    last round, so that their names last too.
  std::vector<File*> journal;
  if (!pending_log_.empty()) {
    WriteJournal(*handle_, log_end_, pending_log_.data(), pending_log_.size(), path_);
    log_end_ += pending_log_.size();
    pending_log_.clear();
    journal.push_back(handle_.get());
  }
  for (auto& r : registered_) {
    if (r->owner != 0 || (r->before_image && r->pending.empty())) continue;
    if (!r->before_image) {
      // A new before-image file gets its heading first, in a write of its
      // own: the file is then empty or begins with it.
      if (fs.Create(r->before_image_path, Share::kDenyAll, &r->before_image) != 0)
        FailWrite(r->owner_name, err::kUnableToLog);
      NoteCreated(r->before_image_path);
      std::vector<uint8_t> heading(kPathSize, 0);
      const std::string log_stored = StoredPath(path_);
      std::memcpy(heading.data(), log_stored.data(), std::min(log_stored.size(), kPathSize - 1));
      AppendTrailer(&heading, 0, static_cast<uint16_t>(kPathSize), 0);
      WriteJournal(*r->before_image, 0, heading.data(), heading.size(), r->owner_name);
    }
    WriteRecords(*r);
    journal.push_back(r->before_image.get());
  }
  SyncRound(journal, directories_to_sync_, DirectoryOf(path_));
  directories_to_sync_.clear();
  // 2. Then the writes they protect: each held range once, or every write
  //    in its order after a truncation. The ranges go as a file's
  //    header would have it: what grows the file first, the header (at
  //    offset 0) last, so that a stop in between never leaves a header
  //    that counts more than the file holds (the start must open the
  //    files before its ROLLBACK puts them right).
  for (Held& h : held_) {
    auto make = [&](bool truncate, uint64_t offset, const std::vector<uint8_t>& bytes) {
      for (;;) {
        int rc = truncate ? h.file->Truncate(offset) : h.file->WriteAt(offset, bytes.data(), bytes.size());
        if (rc == 0) break;
        if (!engine_.errors().RetryDiskWrite(fs.LastError())) FailWrite(h.owner_name, rc);
      }
    };
    for (const auto& [start, bytes] : h.ranges)
      if (start + bytes.size() > h.base_size) make(false, start, bytes);
    std::vector<uint8_t> span;
    for (auto it = h.ranges.begin(); it != h.ranges.end();) {
      auto in_place = [&](auto r) { return r->first != 0 && r->first + r->second.size() <= h.base_size; };
      if (!in_place(it)) {
        ++it;
        continue;
      }
      // The ranges near this one: the bytes between them are as on disk
      // (no held write covers them), so they are read and written back.
      auto last = it;
      for (auto next = std::next(it); next != h.ranges.end() && in_place(next) &&
                                      next->first - (last->first + last->second.size()) <= kJoinGap &&
                                      next->first + next->second.size() - it->first <= kJoinSpan;
           ++next)
        last = next;
      const auto end = std::next(last);
      const uint64_t from = it->first;
      span.resize(static_cast<size_t>(last->first + last->second.size() - from));
      size_t got = 0;
      if (last != it && h.file->ReadAt(from, span.data(), span.size(), &got) == 0 && got == span.size()) {
        for (auto r = it; r != end; ++r)
          std::memcpy(span.data() + (r->first - from), r->second.data(), r->second.size());
        make(false, from, span);
      } else {
        for (auto r = it; r != end; ++r) make(false, r->first, r->second);
      }
      it = end;
    }
    if (auto header = h.ranges.find(0); header != h.ranges.end() && header->second.size() <= h.base_size)
      make(false, 0, header->second);
    for (const Held::Op& op : h.ops) make(op.truncate, op.offset, op.bytes);
    if (std::find(to_sync_.begin(), to_sync_.end(), h.file) == to_sync_.end()) to_sync_.push_back(h.file);
  }
  held_.clear();
  held_bytes_ = 0;
  if (!sync_targets) return;
  // 3. Every written file, in one round.
  SyncRound(to_sync_, {}, path_);
  to_sync_.clear();
}

void TransactionLog::WriteRecords(Registered& r) {
  uint64_t at = 0;
  if (r.before_image->Size(&at) != 0) FailWrite(r.owner_name, err::kUnableToLog);
  std::vector<uint8_t> piece;
  for (size_t from = 0, e = 0; e < r.pending_ends.size();) {
    // As many whole records as a piece holds (one at least, which always fits).
    size_t to = r.pending_ends[e++];
    while (e < r.pending_ends.size() && r.pending_ends[e] - from <= kMaxPiece) to = r.pending_ends[e++];
    piece.assign(r.pending.begin() + static_cast<long>(from), r.pending.begin() + static_cast<long>(to));
    KeepLastTrailerInOneBlock(at, &piece);
    // The cover's position field holds where the piece begins.
    if (at > UINT32_MAX) FailWrite(r.owner_name, err::kUnableToLog);
    std::vector<uint8_t> cover;
    AppendTrailer(&cover, static_cast<uint32_t>(at), static_cast<uint16_t>(piece.size() - kTrailerSize), 0);
    WriteJournal(*r.before_image, at + piece.size() - kTrailerSize, cover.data(), cover.size(), r.owner_name);
    WriteJournal(*r.before_image, at, piece.data(), piece.size(), r.owner_name);
    at += piece.size();
    from = to;
  }
  r.pending.clear();
  r.pending_ends.clear();
}

void TransactionLog::NoteCreated(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  if (std::find(directories_to_sync_.begin(), directories_to_sync_.end(), dir) == directories_to_sync_.end())
    directories_to_sync_.push_back(dir);
}

void TransactionLog::Release(File& f) {
  if (FindHeld(f)) Flush(false);
  auto it = std::find(to_sync_.begin(), to_sync_.end(), &f);
  if (it != to_sync_.end()) {
    Sync(f, f.path());
    to_sync_.erase(it);
  }
}

void TransactionLog::End() {
  if (!active()) return;
  FileSystem& fs = engine_.fs();
  // Every file written in the transaction reaches the disk before the log
  // that could undo it goes away.
  Flush(true);
  // The commit: an empty log has nothing to undo, so the before-image
  // files can go before the log does.
  while (handle_->Truncate(0) != 0) {
    if (!engine_.errors().RetryDiskWrite(fs.LastError())) FailWrite(path_, err::kUnableToLog);
  }
  handle_.reset();
  engine_.open_files().Remove(path_);
  for (auto& r : registered_) {
    if (!r->before_image) continue;
    r->before_image.reset();
    fs.Delete(r->before_image_path);
  }
  registered_.clear();
  fs.Delete(path_);
}

void TransactionLog::Abandon() {
  handle_.reset();
  engine_.open_files().Remove(path_);
  registered_.clear();
  pending_log_.clear();
  held_.clear();
  held_bytes_ = 0;
  to_sync_.clear();
  directories_to_sync_.clear();
}

// ---------------------------------------------------------------------------
// The engine's statements.

void FileEngine::LOGOUT(const std::string& name) { log_->Begin(name); }

void FileEngine::LOGOUT() {
  errors_.Clear();
  log_->End();
}

void FileEngine::ROLLBACK(const std::string& name) { log_->Rollback(name); }

int FileEngine::CheckRollback(const std::string& name, std::string* problem) {
  return log_->CheckRollback(name, problem);
}

const std::vector<RolledBackFile>& FileEngine::rolled_back() const { return log_->rolled_back(); }

}  // namespace bramble
