// ROLLBACK: a transaction left on disk undone from its before-images,
// newest record first, each record put back before it is cut off. The log
// and every before-image are read and checked whole before the first byte
// is put back: a rollback either restores everything or nothing.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "fileengine/byte_order.h"
#include "fileengine/file_engine.h"
#include "fileengine/file_names.h"
#include "fileengine/transaction_log.h"

namespace bramble {

// One before-image record: the saved bytes at [start, start + count) of
// its before-image file, then its trailer.
struct BeforeImageRecord {
  uint64_t start;
  uint32_t position;
  uint16_t count;  // 0: an append, undone by cutting the file at position
  uint16_t entry;
};

// A file the log names, resolved in the log's own directory.
struct RollbackTarget {
  uint16_t entry = 0;
  uint16_t owner = 0;
  std::string path;
  std::string name;                 // its base name, for messages
  DataFile* data_file = nullptr;    // the program's file object, when open
  File* program_handle = nullptr;   // the program's handle, when open
  uint64_t size = 0;
  // Data files only: the before-image file and its records, newest first.
  std::string before_image_path;
  uint64_t before_image_size = 0;
  std::vector<BeforeImageRecord> records;
  bool has_records = false;         // some record of its group names it
};

struct RollbackPlan {
  bool log_exists = false;
  std::vector<RollbackTarget> targets;
  std::vector<std::string> stale;  // before-images of this log holding nothing to undo
};

namespace {

using std::to_string;

constexpr size_t kHeadingSize = TransactionLog::kPathSize + TransactionLog::kTrailerSize;
constexpr uint64_t kMaxLogBytes = uint64_t{65535} * TransactionLog::kEntrySize;
constexpr uint64_t kMaxRecord = 65535;  // the trailer's count field: no write saves more at once

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The extension of a base name, in upper case ("" without a point).
std::string Extension(const std::string& base) {
  auto dot = base.rfind('.');
  return dot == std::string::npos ? "" : Upper(base.substr(dot + 1));
}

std::string StemOf(const std::string& base) { return Upper(base.substr(0, base.rfind('.'))); }

bool IsKeyExtension(const std::string& ext) {
  auto base36 = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'); };
  return ext.size() == 3 && ext[0] == 'K' && base36(ext[1]) && base36(ext[2]);
}

// The log name a before-image heading holds, or "" when the heading is not
// one (no path ending in its 79 bytes, or a trailer other than 0, 79, 0).
std::string HeadingLog(const uint8_t* heading) {
  const char* p = reinterpret_cast<const char*>(heading);
  const size_t n = strnlen(p, TransactionLog::kPathSize);
  const uint8_t* t = heading + TransactionLog::kPathSize;
  if (n == 0 || n == TransactionLog::kPathSize || GetU32(t) != 0 || GetU16(t + 4) != TransactionLog::kPathSize ||
      GetU16(t + 6) != 0)
    return "";
  return BaseName(std::string(p, n));
}

}  // namespace

int TransactionLog::PlanRollback(const std::string& log_path, RollbackPlan* plan, std::string* problem) {
  FileSystem& fs = engine_.fs();
  const std::string dir = DirectoryOf(log_path);
  const std::string log_name = BaseName(log_path);
  auto fault = [&](const std::string& file, const std::string& what) {
    *problem = file + ": " + what;
    return err::kUnableToRollback;
  };
  auto read_file = [&](const std::string& path, uint64_t at, void* buf, size_t n, uint64_t* size) {
    std::unique_ptr<File> f;
    size_t got = 0;
    if (fs.Open(path, Access::kRead, Share::kDenyNone, &f) != 0 || f->Size(size) != 0) return false;
    std::memset(buf, 0, n);
    return n == 0 || f->ReadAt(at, buf, n, &got) == 0;
  };

  // The before-image files of the directory whose heading names this log.
  struct Found {
    std::string path;
    uint64_t size;
    bool claimed = false;  // a data file of the log owns it
  };
  std::vector<Found> found;
  std::vector<std::string> names;
  if (fs.List(dir, &names) != 0) return fault(log_name, "its directory " + dir + " cannot be listed");
  for (const std::string& name : names) {
    if (Extension(name) != "LOG") continue;
    const std::string path = dir + "/" + name;
    uint8_t heading[kHeadingSize];
    uint64_t size = 0;
    if (!read_file(path, 0, heading, sizeof heading, &size) || size < kHeadingSize) continue;
    if (SameName(HeadingLog(heading), log_name)) found.push_back({path, size});
  }

  plan->log_exists = fs.Exists(log_path) && !fs.IsDirectory(log_path);
  if (!plan->log_exists) {
    // Before-images without their log: a commit empties the log before it
    // deletes them, so ones that still hold records were not left by it.
    for (const Found& f : found) {
      if (f.size > kHeadingSize)
        return fault(BaseName(f.path), "holds before-images of an interrupted update, but its log " + log_name +
                                           " is missing");
      plan->stale.push_back(f.path);
    }
    return 0;
  }

  std::vector<uint8_t> bytes;
  {
    std::unique_ptr<File> log;
    uint64_t size = 0;
    size_t got = 0;
    if (fs.Open(log_path, Access::kRead, Share::kDenyNone, &log) != 0 || log->Size(&size) != 0)
      return fault(log_name, "cannot be read");
    if (size > kMaxLogBytes) return fault(log_name, "is " + to_string(size) + " bytes long, more than a log can be");
    bytes.resize(static_cast<size_t>(size));
    if (log->ReadAt(0, bytes.data(), bytes.size(), &got) != 0 || got != bytes.size())
      return fault(log_name, "cannot be read");
  }

  // An empty log is a committed transaction whose before-image files were
  // being deleted: nothing in them is to be undone.
  if (bytes.empty()) {
    for (const Found& f : found) plan->stale.push_back(f.path);
    return 0;
  }

  // The entries. A partial one at the end was being appended when the
  // program stopped: nothing of it reached a before-image yet (the log is
  // on disk before the before-images it names), which the checks of the
  // before-images below hold it to.
  std::vector<RollbackTarget>& targets = plan->targets;
  for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    RollbackTarget t;
    const uint16_t want = static_cast<uint16_t>(targets.size() + 1);
    t.entry = GetU16(&bytes[at]);
    t.owner = GetU16(&bytes[at + 2]);
    const std::string entry = "entry " + to_string(want);
    if (t.entry != want) return fault(log_name, entry + " is numbered " + to_string(t.entry));
    const char* p = reinterpret_cast<const char*>(&bytes[at + 4]);
    const size_t length = strnlen(p, kPathSize);
    if (length == kPathSize) return fault(log_name, entry + ": its path has no end");
    const std::string stored(p, length);
    t.name = BaseName(stored);
    if (t.name.empty()) return fault(log_name, entry + " names no file");
    if (t.owner != 0 && (t.owner >= t.entry || targets[t.owner - 1u].owner != 0))
      return fault(log_name, entry + " (" + t.name + ") names entry " + to_string(t.owner) + " as its data file");
    // The program logs only the files of its own directory: each is found
    // beside the log by its name, whatever directory the log recorded, so
    // that a copied directory is rolled back in itself.
    t.path = fs.Resolve(dir + "/" + t.name);
    if (!fs.Exists(t.path))
      return fault(log_name, entry + " names " + stored + ", which is not in " + dir + " beside the log");
    t.name = BaseName(t.path);
    for (const RollbackTarget& other : targets)
      if (other.path == t.path) return fault(log_name, entry + " names " + t.name + " a second time");
    if (t.owner != 0) {
      const RollbackTarget& data = targets[t.owner - 1u];
      if (StemOf(t.name) != StemOf(data.name) || !IsKeyExtension(Extension(t.name)))
        return fault(log_name, entry + " names " + t.name + ", which is no key file of " + data.name);
    } else {
      t.before_image_path = CompanionPath(t.path, ".LOG");
      if (SameName(t.before_image_path, t.path) || IsKeyExtension(Extension(t.name)))
        return fault(log_name, entry + " names " + t.name + " as a data file");
    }
    for (DataFile* f : engine_.open_) {
      if (f->path == t.path && f->handle) {
        t.program_handle = f->handle.get();
        t.data_file = f;
      }
      for (int k = 1; k <= f->key_count(); ++k)
        if (f->key(k).path == t.path && f->key(k).handle) t.program_handle = f->key(k).handle.get();
    }
    uint8_t none = 0;
    if (t.program_handle ? t.program_handle->Size(&t.size) != 0 : !read_file(t.path, 0, &none, 0, &t.size))
      return fault(t.name, "cannot be read");
    targets.push_back(std::move(t));
  }

  auto target = [&](uint16_t entry) -> RollbackTarget* {
    return entry >= 1 && entry <= targets.size() ? &targets[entry - 1u] : nullptr;
  };

  for (RollbackTarget& data : targets) {
    if (data.owner != 0) continue;
    for (Found& f : found)
      if (f.path == data.before_image_path) f.claimed = true;
    if (!fs.Exists(data.before_image_path)) continue;  // entered, but nothing written yet
    const std::string bi_name = BaseName(data.before_image_path);
    std::unique_ptr<File> bi;
    if (fs.Open(data.before_image_path, Access::kRead, Share::kDenyNone, &bi) != 0 ||
        bi->Size(&data.before_image_size) != 0)
      return fault(bi_name, "cannot be read");
    const uint64_t size = data.before_image_size;
    if (size == 0) continue;  // created, and stopped before its first write
    auto read = [&](uint64_t at, uint8_t* buf, size_t n) {
      size_t got = 0;
      return bi->ReadAt(at, buf, n, &got) == 0 && got == n;
    };
    uint8_t heading[kHeadingSize];
    if (size < kHeadingSize) return fault(bi_name, "is cut inside its heading (" + to_string(size) + " bytes)");
    if (!read(0, heading, sizeof heading)) return fault(bi_name, "cannot be read");
    const std::string named = HeadingLog(heading);
    if (named.empty()) return fault(bi_name, "its heading is damaged");
    if (!SameName(named, log_name)) return fault(bi_name, "its heading names the log " + named + ", not " + log_name);

    // The records, from the end back to the heading.
    for (uint64_t end = size; end > kHeadingSize;) {
      const std::string where = "the record ending at offset " + to_string(end);
      if (end - kHeadingSize < kTrailerSize) return fault(bi_name, where + " is cut");
      uint8_t t[kTrailerSize];
      if (!read(end - kTrailerSize, t, sizeof t)) return fault(bi_name, "cannot be read");
      BeforeImageRecord r{0, GetU32(t), GetU16(t + 4), GetU16(t + 6)};
      if (r.entry == 0) return fault(bi_name, where + " has entry number 0, which only the heading has");
      RollbackTarget* owner = target(r.entry);
      if (!owner)
        return fault(bi_name, where + " names entry " + to_string(r.entry) + ", which the log " + log_name +
                                  " does not hold (the log is cut or damaged)");
      if (owner != &data && owner->owner != data.entry)
        return fault(bi_name, where + " names entry " + to_string(r.entry) + " (" + owner->name +
                                  "), which is not a file of " + data.name);
      if (r.count > end - kTrailerSize - kHeadingSize)
        return fault(bi_name, where + " claims " + to_string(r.count) + " saved bytes, more than lie before it");
      r.start = end - kTrailerSize - r.count;
      owner->has_records = true;
      data.records.push_back(r);
      end = r.start;
    }

    // A file's entry comes with its first before-image, so within one
    // before-image file the key files that have records are the ones
    // logged first: a later one with records and an earlier without means
    // records were lost.
    const RollbackTarget* without = nullptr;
    for (const RollbackTarget& k : targets) {
      if (k.owner != data.entry) continue;
      if (!k.has_records) {
        if (!without) without = &k;
      } else if (without) {
        return fault(bi_name, "holds no before-image of " + without->name + ", logged before " + k.name +
                                  " of which it holds some (records were lost)");
      }
    }

    // What the files of this before-image will be once it is undone: no
    // record may leave one longer than it is and than its header says, nor
    // shorter than its header says.
    std::vector<RollbackTarget*> group;
    for (RollbackTarget& k : targets)
      if (&k == &data || k.owner == data.entry) group.push_back(&k);
    for (RollbackTarget* g : group) {
      const size_t header_size = g->owner == 0 ? kDataHeaderSize : kKeyHeaderSize;
      std::vector<uint8_t> header(header_size, 0);
      uint64_t ignored = 0;
      if (g->program_handle) {
        size_t got = 0;
        if (g->program_handle->ReadAt(0, header.data(), header.size(), &got) != 0) return fault(g->name, "cannot be read");
      } else if (!read_file(g->path, 0, header.data(), header.size(), &ignored)) {
        return fault(g->name, "cannot be read");
      }
      // The file never held more than it holds now or than its appends
      // in the transaction made it (each at most a record long): saved
      // bytes beyond that cannot be its own.
      uint64_t limit = g->size;
      for (const BeforeImageRecord& r : data.records)
        if (target(r.entry) == g && r.count == 0) limit = std::max<uint64_t>(limit, uint64_t{r.position} + kMaxRecord);
      uint64_t final_size = g->size;
      for (const BeforeImageRecord& r : data.records) {  // newest first: the oldest write lands last
        if (target(r.entry) != g) continue;
        if (r.count != 0 && uint64_t{r.position} + r.count > limit)
          return fault(bi_name, "a record restores " + g->name + " up to offset " +
                                    std::to_string(uint64_t{r.position} + r.count) +
                                    ", beyond anything the file held (" + std::to_string(g->size) + " bytes)");
        if (r.count == 0) {
          final_size = std::min<uint64_t>(final_size, r.position);
          continue;
        }
        final_size = std::max<uint64_t>(final_size, uint64_t{r.position} + r.count);
        if (r.position < header_size) {
          const size_t n = std::min<size_t>(header_size - r.position, r.count);
          if (!read(r.start, &header[r.position], n)) return fault(bi_name, "cannot be read");
        }
      }
      // What the header will say, when it is one the engine can open.
      uint64_t declared = 0;
      if (final_size >= header_size) {
        if (g->owner == 0) {
          const DataFileHeader h = DataFileHeader::Decode(header.data());
          if (h.signature == kDataSignature)
            declared = uint64_t{h.data_offset} + uint64_t{h.record_count} * h.slot_length;
        } else {
          const KeyFileHeader h = KeyFileHeader::Decode(header.data());
          const Key* key = nullptr;
          for (DataFile* f : engine_.open_)
            for (int k = 1; k <= f->key_count(); ++k)
              if (f->key(k).path == g->path) key = &f->key(k);
          if (h.depth >= 1 && h.depth <= h.nodes && h.root >= 1 && h.root <= h.nodes && h.last_leaf >= 1 &&
              h.last_leaf <= h.nodes && (!key || h.entry_size == key->entry_size()))
            declared = (uint64_t{h.nodes} + 1) * kNodeSize;
        }
      }
      const std::string undone = "undone, it would leave " + g->name + " " + to_string(final_size) + " bytes long";
      if (declared == 0) return fault(bi_name, undone + ", without a valid header");
      if (final_size < declared)
        return fault(bi_name, undone + ", shorter than its header says (" + to_string(declared) + ")");
      if (final_size > std::max(g->size, declared))
        return fault(bi_name, undone + ", longer than it is (" + to_string(g->size) + ") and than its header says (" +
                                  to_string(declared) + ")");
    }
  }

  for (const Found& f : found) {
    if (f.claimed) continue;
    if (f.size > kHeadingSize)
      return fault(BaseName(f.path), "holds before-images of " + log_name +
                                         ", which has no entry for its data file (the log is cut or damaged)");
    plan->stale.push_back(f.path);
  }
  return 0;
}

int TransactionLog::CheckRollback(const std::string& name, std::string* problem) {
  problem->clear();
  RollbackPlan plan;
  return PlanRollback(engine_.fs().FullPath(TrimBlanks(name)), &plan, problem);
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

  RollbackPlan plan;
  std::string problem;
  if (PlanRollback(log_path, &plan, &problem) != 0) errors.Fatal(err::kUnableToRollback, problem);
  auto fail = [&](const std::string& file) {
    errors.NoteDos(fs.LastError());
    errors.Fatal(err::kUnableToRollback, BaseName(file) + ": cannot be restored");
  };

  // The files the program does not have open are opened for the undo.
  std::vector<std::unique_ptr<File>> opened;
  for (RollbackTarget& t : plan.targets) {
    if (!t.program_handle) {
      opened.emplace_back();
      if (fs.Open(t.path, Access::kReadWrite, Share::kDenyWrite, &opened.back()) != 0) fail(t.path);
      t.program_handle = opened.back().get();
    }
    if (t.data_file) t.data_file->last_op = LastOp::kRollback;
  }

  for (RollbackTarget& data : plan.targets) {
    if (data.records.empty()) continue;
    std::unique_ptr<File> bi;
    if (fs.Open(data.before_image_path, Access::kReadWrite, Share::kDenyAll, &bi) != 0) fail(data.before_image_path);
    std::vector<uint8_t> piece(kCopyPiece);
    for (const BeforeImageRecord& r : data.records) {
      RollbackTarget& t = plan.targets[r.entry - 1u];
      File& file = *t.program_handle;
      RolledBackFile* summary = nullptr;
      for (RolledBackFile& s : rolled_back_)
        if (s.path == t.path) summary = &s;
      if (!summary) {
        rolled_back_.push_back({t.path});
        summary = &rolled_back_.back();
      }
      ++summary->records;
      summary->bytes += r.count;
      if (r.count == 0) {
        // An append undone: the file is cut back to where it ended. One
        // whose append never reached it is not lengthened.
        ++summary->truncations;
        uint64_t size = 0;
        if (file.Size(&size) != 0 || file.Truncate(std::min<uint64_t>(size, r.position)) != 0) fail(t.path);
      } else {
        for (size_t done = 0; done < r.count; done += kCopyPiece) {
          const size_t len = std::min<size_t>(kCopyPiece, r.count - done);
          size_t got = 0;
          if (bi->ReadAt(r.start + done, piece.data(), len, &got) != 0 || got != len) fail(data.before_image_path);
          if (file.WriteAt(r.position + done, piece.data(), len) != 0) fail(t.path);
        }
      }
      // The restored bytes are on disk before the record that holds them
      // is cut off.
      if (file.Commit() != 0) fail(t.path);
      if (bi->Truncate(r.start) != 0 || bi->Commit() != 0) fail(data.before_image_path);
      syncs_ += 2;
    }
  }

  // The program's own file objects see the restored files.
  for (RollbackTarget& t : plan.targets) {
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
      if (engine_.OpenKeyFile(key) != 0) errors.Fatal(err::kUnableToRollback, BaseName(key.path) + ": cannot be reopened");
    }
  }

  opened.clear();
  for (const RollbackTarget& t : plan.targets)
    if (t.owner == 0 && fs.Exists(t.before_image_path)) fs.Delete(t.before_image_path);
  for (const std::string& path : plan.stale) fs.Delete(path);
  if (plan.log_exists) fs.Delete(log_path);
}

}  // namespace bramble
