// File maintenance: PACK, STREAM, FLUSH, CACHE and UNCACHE (BUILD is in
// key_build.cc).

#include <algorithm>
#include <cstring>

#include "fileengine/file_engine.h"
#include "fileengine/file_names.h"
#include "fileengine/key_tree.h"
#include "fileengine/transaction_log.h"

namespace bramble {

void FileEngine::OpenForMaintenance(DataFile& file, const char* operation) {
  if (!file.is_open()) {
    if (int rc = OpenFile(file, false); rc != 0 && rc != err::kFileOpenedReadOnly) Fatal(file, rc, operation);
  }
  if (file.read_only()) Fatal(file, err::kExclusiveAccessRequired, operation);
}

void FileEngine::RequireSound(DataFile& file, const char* operation) {
  std::string problem;
  if (int rc = VerifyDataFile(file, &problem); rc != 0) {
    errors_.Set(rc);
    Fatal(file, rc, operation);
  }
}

void FileEngine::RemoveLeftOvers(DataFile& file) {
  std::vector<std::string> paths = {CompanionPath(file.path, ".T00"), CompanionPath(file.path, ".KTP")};
  for (int k = 1; k <= file.key_count(); ++k) paths.push_back(NewKeyFilePath(file.path, k));
  for (const std::string& p : paths)
    if (fs_.Exists(p)) fs_.Delete(p);
}

void FileEngine::PACK(DataFile& file) {
  errors_.Clear();
  OpenForMaintenance(file, "ERROR IN PACK");
  if (log_->active() || fs_.Exists(CompanionPath(file.path, ".LOG")))
    Fatal(file, err::kLogoutAlreadyActive, "ERROR IN PACK");
  RequireSound(file, "ERROR IN PACK");
  DataFileHeader& h = file.header;
  if (h.deleted_count > 0) {
    const std::string temp_path = CompanionPath(file.path, ".T00");
    std::unique_ptr<File> temp;
    if (int rc = fs_.Create(temp_path, Share::kDenyAll, &temp); rc != 0) {
      errors_.NoteDos(fs_.LastError());
      Fatal(file, rc, "ERROR IN PACK");
    }
    auto fail = [&](int code) {
      temp.reset();
      fs_.Delete(temp_path);  // the original stays as it was
      Fatal(file, code, "ERROR IN PACK");
    };
    auto read = [&](uint64_t at, uint8_t* p, size_t n) {
      size_t got = 0;
      if (ReadRaw(*file.handle, at, p, n, &got) != 0) {
        errors_.NoteDos(fs_.LastError());
        fail(fs_.LastError().dos);
      }
      if (got != n) fail(err::kInvalidDataFile);
    };
    auto write = [&](uint64_t at, const uint8_t* p, size_t n) {
      if (temp->WriteAt(at, p, n) != 0) {
        errors_.NoteDos(fs_.LastError());
        fail(fs_.LastError().dos);
      }
    };
    std::vector<uint8_t> block(h.data_offset);
    read(0, block.data(), block.size());
    write(0, block.data(), block.size());
    const size_t slot = h.slot_length;
    const uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, kCopyBlock / slot));
    std::vector<uint8_t> out;
    uint32_t kept = 0;
    uint64_t at = h.data_offset;
    for (uint32_t first = 1; first <= h.record_count; first += per_block) {
      uint32_t count = std::min(per_block, h.record_count - first + 1);
      block.resize(count * slot);
      read(SlotOffset(file, first), block.data(), block.size());
      out.clear();
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = &block[i * slot];
        if (p[0] & slot_status::kDeleted) continue;
        p[0] = static_cast<uint8_t>(p[0] & ~slot_status::kHeld);
        out.insert(out.end(), p, p + slot);
        ++kept;
      }
      write(at, out.data(), out.size());
      at += out.size();
    }
    DataFileHeader packed = h;
    packed.record_count = packed.last_live = kept;
    packed.deleted_count = 0;
    packed.free_head = 0;
    packed.first_live = kept > 0 ? 1 : 0;
    h = packed;
    Stamp(file);
    packed.change_time = h.change_time;
    packed.change_date = h.change_date;
    packed.attributes = file.decl().attributes;
    packed.reserved = 0;
    packed.reserved2 = 0;
    auto header = packed.Encode();
    write(0, header.data(), header.size());
    // The copy is complete and on disk before it replaces the original.
    if (temp->Commit() != 0) {
      errors_.NoteDos(fs_.LastError());
      fail(fs_.LastError().dos);
    }
    temp.reset();
    // The old key files point at the old record numbers: they go before the
    // copy takes the data file's place, so that a stop from here on leaves
    // keys that must be rebuilt, never keys that look sound and are wrong.
    for (int k = 1; k <= file.key_count(); ++k) {
      Key& key = file.key(k);
      if (key.handle) open_files_.Remove(key.path);
      DropHandle(key.handle);
      fs_.Delete(key.path);
    }
    const std::string path = file.path;
    DropHandle(file.handle);
    open_files_.Remove(path);
    if (int rc = fs_.Rename(temp_path, path); rc != 0) {
      errors_.NoteDos(fs_.LastError());
      Fatal(file, rc, "ERROR IN PACK");
    }
    if (int rc = fs_.Open(path, Access::kReadWrite, Share::kDenyWrite, &file.handle); rc != 0) {
      errors_.NoteDos(fs_.LastError());
      Fatal(file, rc, "ERROR IN PACK");
    }
    open_files_.Add(path, OpenFiles::Kind::kData);
    file.cache = RecordWindow{};
  }
  file.current = 0;
  file.flags.current_valid = false;
  file.sequence_kind = 0;
  for (int k = 1; k <= file.key_count(); ++k) {
    if (BuildKey(file, file.key(k)) != 0) Fatal(file, err::kInsufficientMemory, "ERROR IN PACK");
  }
}

void FileEngine::STREAM(DataFile& file) {
  errors_.Clear();
  EnsureOpen(file, "ERROR IN STREAM");
  file.auto_flush = false;
}

void FileEngine::FLUSH(DataFile& file) {
  errors_.Clear();
  if (!file.is_open()) return;
  const bool was_streaming = !file.auto_flush;
  file.auto_flush = true;
  if (file.read_only()) return;
  Commit(file);
  if (was_streaming) {
    for (int k = 1; k <= file.key_count(); ++k) {
      Key& key = file.key(k);
      if (!key.handle) continue;
      WriteBackNodeCache(key);
      WriteKeyHeader(key);
      if (!transaction_active() && key.handle->Commit() != 0) {
        errors_.NoteDos(fs_.LastError());
        Fatal(file, fs_.LastError().dos, "ERROR IN FLUSH");
      }
    }
  }
  // Inside a transaction FLUSH puts what it holds back on disk as well.
  if (transaction_active()) log_->Checkpoint();
}

// Writes the changed cached nodes to disk; the cache stays.
void FileEngine::WriteBackNodeCache(Key& key) {
  for (const Node& n : key.node_cache.TakeChanged()) WriteNode(key, n);
}

void FileEngine::CACHE(DataFile& file) { CACHE(file, 1); }

void FileEngine::CACHE(DataFile& file, int32_t amount) {
  EnsureOpen(file, "ERROR IN CACHE");
  file.cache = RecordWindow{};
  if (amount <= 0) return;
  LoadRecordCache(file);
}

void FileEngine::LoadRecordCache(DataFile& file) {
  const size_t slot = file.header.slot_length;
  uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(cache_memory_ / slot, file.header.record_count));
  if (count == 0) return;
  RecordWindow w;
  w.slots.resize(count * slot);
  const uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, kCopyBlock / slot));
  for (uint32_t first = 1; first <= count; first += per_block) {
    uint32_t n = std::min(per_block, count - first + 1);
    size_t got = 0;
    uint8_t* dest = &w.slots[(first - 1) * slot];
    if (ReadRaw(*file.handle, SlotOffset(file, first), dest, n * slot, &got) != 0 || got != n * slot) {
      errors_.NoteDos(fs_.LastError());
      Fatal(file, fs_.LastError().dos ? fs_.LastError().dos : err::kInvalidDataFile, "ERROR IN CACHE");
    }
  }
  w.first = 1;
  w.last = count;
  file.cache = std::move(w);
}

void FileEngine::CACHE(Key& key, int32_t amount) {
  DataFile& file = key.file();
  EnsureOpen(file, "ERROR IN CACHE");
  UNCACHE(key);
  if (amount <= 0 || key.header.depth < 2 || key.header.nodes < 2) return;
  // Room for the inner nodes of the tree, loaded level by level from the
  // root, and for the leaves used most recently.
  key.node_cache.set_capacity(std::min<size_t>(NodeCache::kMaxCapacity, cache_memory_ / kNodeSize));
  std::vector<uint32_t> level = {key.header.root};
  size_t loaded = 0;
  for (int depth = key.header.depth; depth > 1 && loaded < key.node_cache.capacity(); --depth) {
    std::vector<uint32_t> below;
    for (uint32_t n : level) {
      if (loaded >= key.node_cache.capacity()) break;
      Node node;
      GetNode(key, n, &node);
      ++loaded;
      // A child number beyond the file is left out (a tree half changed by
      // an interrupted update is rolled back after start-up caches it).
      if (depth > 2)
        for (int i = 0; i < node.count(); ++i)
          if (uint32_t child = node.pointer(i, key.entry_size()); child >= 1 && child <= key.header.nodes)
            below.push_back(child);
    }
    level.swap(below);
  }
  // A cached key is one the program pages through: its ranks are ready
  // before the first page is asked for.
  KeyTree(key, *this).PrepareRankAid();
}

void FileEngine::UNCACHE(DataFile& file) {
  file.cache = RecordWindow{};
}

void FileEngine::UNCACHE(Key& key) {
  if (key.handle && !key.file().auto_flush) WriteBackNodeCache(key);
  key.node_cache.Clear();
  key.node_cache.set_capacity(NodeCache::kDefaultCapacity);
}

}  // namespace bramble
