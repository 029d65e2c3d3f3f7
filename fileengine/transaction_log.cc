#include "fileengine/transaction_log.h"

#include <algorithm>
#include <cstring>

#include "fileengine/byte_order.h"
#include "fileengine/file_engine.h"
#include "fileengine/file_names.h"

namespace bramble {
namespace {

constexpr size_t kPiece = 2048;      // bytes copied at a time
constexpr size_t kMaxRecord = 65535;  // the trailer's count field
constexpr size_t kMaxHeldBytes = 4u << 20;  // held-back writes beyond this go out

void AppendTrailer(std::vector<uint8_t>* out, uint32_t position, uint16_t count, uint16_t entry) {
  uint8_t t[TransactionLog::kTrailerSize];
  PutU32(t, position);
  PutU16(t + 4, count);
  PutU16(t + 6, entry);
  out->insert(out->end(), t, t + sizeof t);
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string DirOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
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

void TransactionLog::Sync(File& f, const std::string& name) {
  ++syncs_;
  if (f.Commit() != 0) FailWrite(name, err::kUnableToLog);
}

std::string TransactionLog::StoredPath(const std::string& full) const {
  if (full.size() < kPathSize) return full;
  // Too long for the entry: relative to the log's directory, where the
  // program keeps its files.
  std::string dir = DirOf(path_) + "/";
  if (full.rfind(dir, 0) == 0) return full.substr(dir.size());
  return full.substr(0, kPathSize - 1);
}

void TransactionLog::Begin(const std::string& name) {
  Errors& errors = engine_.errors();
  errors.Clear();
  if (active()) errors.Fatal(err::kLogoutAlreadyActive, "ERROR IN LOGOUT");
  std::string trimmed = Trim(name);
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
  if (key_number == 0) {
    reg->before_image_path = CompanionPath(path, ".LOG");
    std::vector<uint8_t> heading(kPathSize, 0);
    std::string log_stored = StoredPath(path_);
    std::memcpy(heading.data(), log_stored.data(), std::min(log_stored.size(), kPathSize - 1));
    AppendTrailer(&heading, 0, static_cast<uint16_t>(kPathSize), 0);
    reg->pending = std::move(heading);
  }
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
  Held h{&f, owner.name(), {}, 0};
  if (f.Size(&h.base_size) != 0) Fail(owner);
  held_.push_back(std::move(h));
  return held_.back();
}

int TransactionLog::Size(File& f, uint64_t* size) {
  Held* h = FindHeld(f);
  if (!h) return f.Size(size);
  uint64_t s = h->base_size;
  for (const Held::Op& op : h->ops) s = op.truncate ? op.offset : std::max<uint64_t>(s, op.offset + op.bytes.size());
  *size = s;
  return 0;
}

int TransactionLog::Read(File& f, uint64_t offset, void* buf, size_t n, size_t* got) {
  Held* h = FindHeld(f);
  if (!h) return f.ReadAt(offset, buf, n, got);
  auto* out = static_cast<uint8_t*>(buf);
  size_t base_got = 0;
  if (int rc = f.ReadAt(offset, buf, n, &base_got); rc != 0) return rc;
  std::memset(out + base_got, 0, n - base_got);
  // Replay the held writes over the part read, in their order.
  uint64_t size = h->base_size;
  const uint64_t end = offset + n;
  for (const Held::Op& op : h->ops) {
    if (op.truncate) {
      size = op.offset;
      if (op.offset < end) {
        uint64_t from = std::max(op.offset, offset);
        std::memset(out + (from - offset), 0, end - from);
      }
      continue;
    }
    const uint64_t op_end = op.offset + op.bytes.size();
    size = std::max(size, op_end);
    const uint64_t from = std::max(op.offset, offset), to = std::min(op_end, end);
    if (from < to) std::memcpy(out + (from - offset), op.bytes.data() + (from - op.offset), to - from);
  }
  *got = size <= offset ? 0 : static_cast<size_t>(std::min<uint64_t>(n, size - offset));
  return 0;
}

void TransactionLog::SaveBeforeImage(DataFile& owner, int key_number, File& target, uint64_t offset, size_t n) {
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
      done += count;
    }
  }
  if (offset + n > end) AppendTrailer(&records, static_cast<uint32_t>(end), 0, reg.entry);
  held_bytes_ += records.size() - before;
}

void TransactionLog::Write(DataFile& owner, int key_number, File& target, uint64_t offset, const void* data,
                           size_t n) {
  SaveBeforeImage(owner, key_number, target, offset, n);
  Held& h = HeldFor(target, owner);
  const auto* p = static_cast<const uint8_t*>(data);
  h.ops.push_back({false, offset, std::vector<uint8_t>(p, p + n)});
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
  HeldFor(target, owner).ops.push_back({true, size, {}});
}

void TransactionLog::Flush(bool sync_targets) {
  FileSystem& fs = engine_.fs();
  // 1. The log entries, then the before-image files they name, reach the
  //    disk: a before-image file is never on disk without its entry.
  if (!pending_log_.empty()) {
    if (handle_->WriteAt(log_end_, pending_log_.data(), pending_log_.size()) != 0) FailWrite(path_, err::kUnableToLog);
    log_end_ += pending_log_.size();
    pending_log_.clear();
    Sync(*handle_, path_);
  }
  std::vector<Registered*> written;
  for (auto& r : registered_) {
    if (r->pending.empty()) continue;
    if (!r->before_image && fs.Create(r->before_image_path, Share::kDenyAll, &r->before_image) != 0)
      FailWrite(r->owner_name, err::kUnableToLog);
    uint64_t end = 0;
    if (r->before_image->Size(&end) != 0 || r->before_image->WriteAt(end, r->pending.data(), r->pending.size()) != 0)
      FailWrite(r->owner_name, err::kUnableToLog);
    r->pending.clear();
    written.push_back(r.get());
  }
  for (Registered* r : written) Sync(*r->before_image, r->owner_name);
  // 2. Then the writes they protect.
  for (Held& h : held_) {
    for (const Held::Op& op : h.ops) {
      for (;;) {
        int rc = op.truncate ? h.file->Truncate(op.offset) : h.file->WriteAt(op.offset, op.bytes.data(), op.bytes.size());
        if (rc == 0) break;
        engine_.errors().NoteDos(fs.LastError());
        CriticalError critical;
        if (DiskCriticalError(fs.LastError(), &critical) && engine_.errors().AskCritical(critical)) continue;
        FailWrite(h.owner_name, rc);
      }
    }
    if (std::find(to_sync_.begin(), to_sync_.end(), h.file) == to_sync_.end()) to_sync_.push_back(h.file);
  }
  held_.clear();
  held_bytes_ = 0;
  if (!sync_targets) return;
  for (File* f : to_sync_) Sync(*f, f->path());
  to_sync_.clear();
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
  handle_.reset();
  engine_.open_files().Remove(path_);
  fs.Delete(path_);
  for (auto& r : registered_) {
    if (!r->before_image) continue;
    r->before_image.reset();
    fs.Delete(r->before_image_path);
  }
  registered_.clear();
}

void TransactionLog::Abandon() {
  handle_.reset();
  engine_.open_files().Remove(path_);
  registered_.clear();
  pending_log_.clear();
  held_.clear();
  held_bytes_ = 0;
  to_sync_.clear();
}

void TransactionLog::RemoveStaleBeforeImages(const std::string& log_path) {
  FileSystem& fs = engine_.fs();
  const std::string dir = DirOf(log_path) + "/";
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
  std::string log_path = active() ? path_ : fs.FullPath(Trim(name));
  if (active()) {
    // What the program has in memory is on disk with its before-images
    // before the transaction is undone from the disk.
    Flush(false);
    Abandon();
  }
  if (Trim(name).empty() && log_path.empty()) return;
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
  const std::string dir = DirOf(log_path) + "/";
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
        std::vector<uint8_t> piece(kPiece);
        for (size_t done = 0; done < count; done += kPiece) {
          size_t len = std::min<size_t>(kPiece, count - done);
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
    file.read_ahead = RecordWindow{};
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
}

// ---------------------------------------------------------------------------
// The engine's statements.

void FileEngine::LOGOUT(const std::string& name) { log_->Begin(name); }

void FileEngine::LOGOUT() {
  errors_.Clear();
  log_->End();
}

void FileEngine::ROLLBACK(const std::string& name) { log_->Rollback(name); }

const std::vector<RolledBackFile>& FileEngine::rolled_back() const { return log_->rolled_back(); }

}  // namespace bramble
