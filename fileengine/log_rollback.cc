// ROLLBACK: a transaction left on disk undone from its before-images,
// newest record first, each record put back before it is cut off. The log
// and every before-image are read and checked whole before the first byte
// is put back: a rollback either restores everything or nothing. What a
// stop in the middle of writing the journal leaves (a piece of a
// before-image never finished, records whose log entry never reached the
// disk) is told from damage and left out.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "fileengine/byte_order.h"
#include "fileengine/file_engine.h"
#include "fileengine/file_names.h"
#include "fileengine/transaction_log.h"
#include "fileengine/undo_simulation.h"

namespace bramble {

// One before-image record: the saved bytes at [start, start + count) of
// its before-image file, then its trailer.
struct BeforeImageRecord {
  uint64_t start;
  uint32_t position;
  uint16_t count;  // 0: an append, undone by cutting the file at position
  uint16_t entry;
  uint64_t end() const { return start + count + TransactionLog::kTrailerSize; }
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
  bool missing = false;             // a key file that is not there: nothing is put back into it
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

std::string RecordAt(uint64_t end) { return "the record ending at offset " + to_string(end); }

// The records of a before-image file of `size` bytes whose heading is
// sound, newest first, read from its end back to the heading. A piece
// that was never finished (its cover the last trailer: entry 0, covering
// exactly the bytes from where the piece began to the end) is left out.
// Returns "" or what is wrong.
std::string ReadRecords(File& bi, uint64_t size, std::vector<BeforeImageRecord>* records) {
  constexpr size_t kTrailer = TransactionLog::kTrailerSize;
  records->clear();
  uint8_t t[kTrailer];
  auto read_trailer = [&](uint64_t end) {
    size_t got = 0;
    return bi.ReadAt(end - kTrailer, t, kTrailer, &got) == 0 && got == kTrailer;
  };
  uint64_t end = size;
  if (end >= kHeadingSize + kTrailer) {
    if (!read_trailer(end)) return "cannot be read";
    const uint64_t start = GetU32(t), count = GetU16(t + 4);
    if (GetU16(t + 6) == 0 && start >= kHeadingSize && start + count + kTrailer == end) end = start;
  }
  while (end > kHeadingSize) {
    if (end - kHeadingSize < kTrailer) return RecordAt(end) + " is cut";
    if (!read_trailer(end)) return "cannot be read";
    BeforeImageRecord r{0, GetU32(t), GetU16(t + 4), GetU16(t + 6)};
    if (r.entry == 0) return RecordAt(end) + " has entry number 0, which only the heading has";
    if (r.count > end - kTrailer - kHeadingSize)
      return RecordAt(end) + " claims " + to_string(r.count) + " saved bytes, more than lie before it";
    r.start = end - kTrailer - r.count;
    records->push_back(r);
    end = r.start;
  }
  return "";
}

// A file whose name says it belongs to a before-image file but that the
// log does not name: a record whose entry the log lost may be its.
struct Candidate {
  std::string path;
  bool data = false;  // a data file (else a key file)
};

bool IsMaintenanceExtension(const std::string& ext) {
  return ext == "T00" || ext == "KTP" || (ext.size() == 3 && ext[0] == 'N' && IsKeyExtension("K" + ext.substr(1)));
}

// The files beside the before-image file bi_path with its stem that no
// target names: key files, and with `with_data` data files too.
std::vector<Candidate> CandidatesOf(FileSystem& fs, const std::string& dir, const std::vector<std::string>& names,
                                    const std::string& bi_path, const std::vector<RollbackTarget>& targets,
                                    bool with_data) {
  std::vector<Candidate> out;
  const std::string stem = StemOf(BaseName(bi_path));
  for (const std::string& name : names) {
    const std::string ext = Extension(name);
    if (StemOf(name) != stem || ext == "LOG" || IsMaintenanceExtension(ext)) continue;
    const bool key = IsKeyExtension(ext);
    if (!key && !with_data) continue;
    const std::string path = fs.Resolve(dir + "/" + name);
    bool named = false;
    for (const RollbackTarget& t : targets) named |= t.path == path;
    if (!named) out.push_back({path, !key});
  }
  return out;
}

// Whether the undo of the newest records of a before-image, simulated in
// memory, would leave every file as it is. `records` are newest first;
// those up to the index `oldest_unlogged` include every one whose entry
// `logged` does not know (nullptr), which each must leave one of
// `candidates` as it is (one candidate per entry; a data file only for
// the lowest of them, as a data file is logged before its keys). Returns
// the number of newest records whose undo changes nothing: at least
// oldest_unlogged + 1, or 0 when there is no such run. The run is measured
// against the files as they are, so after a rollback that was stopped
// between putting a record back and cutting it off, it takes that record
// in too.
size_t UnchangingRun(FileSystem& fs, File& bi, const std::vector<BeforeImageRecord>& records, size_t oldest_unlogged,
                     const std::function<RollbackTarget*(uint16_t)>& logged,
                     const std::vector<Candidate>& candidates) {
  std::vector<std::unique_ptr<File>> opened;
  auto reader = [&](const std::string& path, File* program, uint64_t* size) -> File* {
    File* f = program;
    if (!f) {
      opened.emplace_back();
      if (fs.Open(path, Access::kRead, Share::kDenyNone, &opened.back()) != 0) return nullptr;
      f = opened.back().get();
    }
    return f->Size(size) == 0 ? f : nullptr;
  };
  auto simulation = [](File* f, uint64_t size) {
    return UndoSimulation([f](uint64_t at, uint8_t* buf, size_t n) {
      size_t got = 0;
      return f->ReadAt(at, buf, n, &got) == 0 && got == n;
    }, size);
  };
  std::vector<uint8_t> saved;
  auto apply = [&](UndoSimulation& sim, const BeforeImageRecord& r) {
    if (r.count == 0) {
      sim.Cut(r.position);
      return true;
    }
    saved.resize(r.count);
    size_t got = 0;
    return bi.ReadAt(r.start, saved.data(), saved.size(), &got) == 0 && got == saved.size() &&
           sim.Restore(r.position, saved.data(), saved.size());
  };

  // Each entry the log does not hold, with the candidates its records
  // leave as they are.
  std::vector<uint16_t> unlogged;
  for (size_t i = 0; i <= oldest_unlogged; ++i)
    if (!logged(records[i].entry) && std::find(unlogged.begin(), unlogged.end(), records[i].entry) == unlogged.end())
      unlogged.push_back(records[i].entry);
  std::sort(unlogged.begin(), unlogged.end());
  if (unlogged.size() > candidates.size()) return 0;
  std::vector<std::vector<bool>> fits(unlogged.size(), std::vector<bool>(candidates.size(), false));
  for (size_t c = 0; c < candidates.size(); ++c) {
    uint64_t size = 0;
    File* f = reader(candidates[c].path, nullptr, &size);
    if (!f) continue;
    for (size_t u = 0; u < unlogged.size(); ++u) {
      if (candidates[c].data && u != 0) continue;
      UndoSimulation sim = simulation(f, size);
      bool ok = true;
      for (size_t i = 0; i <= oldest_unlogged && ok; ++i)
        if (records[i].entry == unlogged[u]) ok = apply(sim, records[i]);
      fits[u][c] = ok && sim.unchanged();
    }
  }
  // One candidate for each entry, none for two.
  std::vector<bool> used(candidates.size(), false);
  std::function<bool(size_t)> assign = [&](size_t u) {
    if (u == unlogged.size()) return true;
    for (size_t c = 0; c < candidates.size(); ++c) {
      if (used[c] || !fits[u][c]) continue;
      used[c] = true;
      if (assign(u + 1)) return true;
      used[c] = false;
    }
    return false;
  };
  if (!assign(0)) return 0;

  // The logged files, from the newest record back until the undo leaves
  // them all as they are.
  std::map<RollbackTarget*, UndoSimulation> sims;
  size_t changed = 0;  // simulations not (or no longer) leaving their file as it is
  for (size_t i = 0; i < records.size(); ++i) {
    if (RollbackTarget* t = logged(records[i].entry)) {
      auto it = sims.find(t);
      if (it == sims.end()) {
        uint64_t size = 0;
        File* f = t->missing ? nullptr : reader(t->path, t->program_handle, &size);
        if (!f) return 0;
        it = sims.emplace(t, simulation(f, size)).first;
      }
      const bool was = it->second.unchanged();
      if (!apply(it->second, records[i])) return 0;
      const bool is = it->second.unchanged();
      if (was && !is) ++changed;
      if (!was && is) --changed;
    }
    if (i >= oldest_unlogged && changed == 0) return i + 1;
  }
  return 0;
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

  // A before-image file without an entry in the log: a stop while the
  // first batch of its data file was written (before any write to its
  // files was made) leaves it so, and then its undo changes nothing.
  // Anything else means the log lost its entries, and nothing is undone.
  // `logged` is the number of entries the log holds: records must name
  // entries beyond them.
  auto unchanging = [&](const Found& f, size_t logged, const std::vector<RollbackTarget>& targets) {
    std::unique_ptr<File> bi;
    std::vector<BeforeImageRecord> records;
    if (fs.Open(f.path, Access::kRead, Share::kDenyNone, &bi) != 0 || !ReadRecords(*bi, f.size, &records).empty())
      return false;
    for (const BeforeImageRecord& r : records)
      if (r.entry <= logged) return false;
    return records.empty() ||
           UnchangingRun(fs, *bi, records, records.size() - 1, [](uint16_t) { return nullptr; },
                         CandidatesOf(fs, dir, names, f.path, targets, true)) == records.size();
  };

  plan->log_exists = fs.Exists(log_path) && !fs.IsDirectory(log_path);
  if (!plan->log_exists) {
    // A commit empties the log before it deletes the before-images, so
    // ones that still hold records were not left by it.
    for (const Found& f : found) {
      if (f.size > kHeadingSize && !unchanging(f, 0, {}))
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
  // program stopped, in the same round as the before-images of its batch,
  // before any write of that batch: records that name it are held below to
  // undoing to nothing.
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
    // A key file that its data file has may be missing: the program
    // rebuilds it from the data file, once that is restored, before it
    // uses it.
    if (!fs.Exists(t.path) && t.owner != 0 && !fs.IsDirectory(t.path)) {
      const RollbackTarget& data = targets[t.owner - 1u];
      uint8_t header[kDataHeaderSize] = {};
      size_t got = 0;
      uint64_t ignored = 0;
      const bool read = data.program_handle
                            ? data.program_handle->ReadAt(0, header, sizeof header, &got) == 0 && got == sizeof header
                            : read_file(data.path, 0, header, sizeof header, &ignored);
      const DataFileHeader h = DataFileHeader::Decode(header);
      for (int k = 1; read && h.signature == kDataSignature && k <= h.key_count; ++k)
        t.missing |= SameName(BaseName(KeyFilePath(data.path, k)), t.name);
    }
    if (!fs.Exists(t.path) && !t.missing)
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
    if (!t.missing &&
        (t.program_handle ? t.program_handle->Size(&t.size) != 0 : !read_file(t.path, 0, &none, 0, &t.size)))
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
    std::vector<BeforeImageRecord> records;
    if (std::string what = ReadRecords(*bi, size, &records); !what.empty()) return fault(bi_name, what);
    const BeforeImageRecord* newest_unlogged = nullptr;
    size_t oldest_unlogged = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      const BeforeImageRecord& r = records[i];
      RollbackTarget* owner = target(r.entry);
      if (!owner) {
        if (!newest_unlogged) newest_unlogged = &r;
        oldest_unlogged = i;
        continue;
      }
      if (owner != &data && owner->owner != data.entry)
        return fault(bi_name, RecordAt(r.end()) + " names entry " + to_string(r.entry) + " (" + owner->name +
                                  "), which is not a file of " + data.name);
      owner->has_records = true;
    }
    // Records of entries the log does not hold: a batch whose log entries
    // never reached the disk, and whose writes were never made, is left
    // out; if their undo would change something, the log lost entries.
    size_t unlogged_run = 0;
    if (newest_unlogged) {
      unlogged_run = UnchangingRun(
          fs, *bi, records, oldest_unlogged,
          [&](uint16_t e) { return target(e); },
          CandidatesOf(fs, dir, names, data.before_image_path, targets, false));
      if (unlogged_run == 0)
        return fault(bi_name, RecordAt(newest_unlogged->end()) + " names entry " +
                                  to_string(newest_unlogged->entry) + ", which the log " + log_name +
                                  " does not hold (the log is cut or damaged)");
    }
    data.records.assign(records.begin() + static_cast<long>(unlogged_run), records.end());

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
      if ((&k == &data || k.owner == data.entry) && !k.missing) group.push_back(&k);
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
    if (f.size > kHeadingSize && !unchanging(f, targets.size(), targets))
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
    if (t.missing) continue;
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
      if (t.missing) {
        // Nothing to put back; the record goes as if undone.
        if (bi->Truncate(r.start) != 0 || bi->Commit() != 0) fail(data.before_image_path);
        ++syncs_;
        continue;
      }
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
