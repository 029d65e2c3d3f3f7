// BUILD: key files rebuilt from their data file, the pairs sorted in
// memory or through the .KTP file, the tree written packed from the leaves
// up.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <queue>

#include "fileengine/file_engine.h"
#include "fileengine/file_names.h"
#include "fileengine/key_value.h"
#include "fileengine/transaction_log.h"

namespace bramble {
namespace {

// Sorted (key value, record number) pairs, held as fixed-size byte images
// so that they can go to and come back from the sort file unchanged.
class PairRun {
 public:
  explicit PairRun(size_t key_length) : kl_(key_length), pair_(key_length + 4) {}
  size_t pair_size() const { return pair_; }
  size_t size() const { return bytes_.size() / pair_; }
  void Add(const uint8_t* value, uint32_t record) {
    size_t at = bytes_.size();
    bytes_.resize(at + pair_);
    std::memcpy(&bytes_[at], value, kl_);
    PutU32(&bytes_[at + kl_], record);
  }
  void Sort() {
    // Pairs of up to 32 bytes are sorted as words that compare as the
    // pairs do (big-endian, the record number last); longer ones through
    // an index.
    switch ((pair_ + 7) / 8) {
      case 1: return SortAsWords<1>();
      case 2: return SortAsWords<2>();
      case 3: return SortAsWords<3>();
      case 4: return SortAsWords<4>();
      default: break;
    }
    std::vector<uint32_t> order(size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return Less(At(a), At(b)); });
    std::vector<uint8_t> sorted(bytes_.size());
    for (size_t i = 0; i < order.size(); ++i) std::memcpy(&sorted[i * pair_], At(order[i]), pair_);
    bytes_.swap(sorted);
  }
  const uint8_t* At(size_t i) const { return &bytes_[i * pair_]; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }
  bool Less(const uint8_t* a, const uint8_t* b) const {
    int c = std::memcmp(a, b, kl_);
    if (c != 0) return c < 0;
    return GetU32(a + kl_) < GetU32(b + kl_);
  }

 private:
  // The pair as W words: the key value's bytes, then the record number
  // big-endian, then zeros, read eight bytes to a word from the first.
  template <size_t W>
  std::array<uint64_t, W> Words(const uint8_t* p) const {
    uint8_t b[W * 8] = {};
    std::memcpy(b, p, kl_);
    const uint32_t r = GetU32(p + kl_);
    b[kl_] = static_cast<uint8_t>(r >> 24);
    b[kl_ + 1] = static_cast<uint8_t>(r >> 16);
    b[kl_ + 2] = static_cast<uint8_t>(r >> 8);
    b[kl_ + 3] = static_cast<uint8_t>(r);
    std::array<uint64_t, W> w;
    for (size_t i = 0; i < W; ++i) w[i] = BigEndianWord(b + i * 8);
    return w;
  }
  static uint64_t BigEndianWord(const uint8_t* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
  }
  template <size_t W>
  void SortAsWords() {
    std::vector<std::array<uint64_t, W>> words(size());
    for (size_t i = 0; i < words.size(); ++i) words[i] = Words<W>(At(i));
    std::sort(words.begin(), words.end());
    for (size_t i = 0; i < words.size(); ++i) {
      uint8_t b[W * 8];
      for (size_t k = 0; k < W; ++k) {
        uint64_t x = words[i][k];
        if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
        std::memcpy(b + k * 8, &x, 8);
      }
      uint8_t* p = &bytes_[i * pair_];
      std::memcpy(p, b, kl_);
      PutU32(p + kl_, uint32_t{b[kl_]} << 24 | uint32_t{b[kl_ + 1]} << 16 | uint32_t{b[kl_ + 2]} << 8 | b[kl_ + 3]);
    }
  }

  size_t kl_, pair_;
  std::vector<uint8_t> bytes_;
};

// Writes the packed tree of a key from its pairs in order: leaves filled to
// capacity (the last may be short), then each level above with one entry
// per node below, until a single root remains. Node numbers go level by
// level from the leaves up, so every node's next, previous and parent are
// known before it is written.
class TreeWriter {
 public:
  TreeWriter(FileEngine& engine, DataFile& file, Key& key, uint32_t entries)
      : engine_(engine), file_(file), key_(key), es_(key.entry_size()), cap_(key.capacity()),
        entries_(entries) {
    uint32_t count = std::max<uint32_t>(1, (entries + cap_ - 1) / cap_);
    level_start_.push_back(1);
    level_size_.push_back(count);
    while (count > 1) {
      level_start_.push_back(level_start_.back() + count);
      count = (count + cap_ - 1) / cap_;
      level_size_.push_back(count);
    }
    leaf_.number = 1;
  }

  void Add(const uint8_t* value, uint32_t record) {
    if (leaf_.count() == cap_) FlushLeaf();
    if (written_ == 0 && leaf_.count() == 0) first_record_ = record;
    last_record_ = record;
    uint8_t* e = leaf_.entry(leaf_.count(), es_);
    PutU32(e, record);
    std::memcpy(e + 4, value, key_.length());
    leaf_.set_count(leaf_.count() + 1);
  }

  void Finish() {
    FlushLeaf();
    // Inner levels from the greatest keys of the level below.
    for (size_t level = 1; level < level_size_.size(); ++level) {
      std::vector<uint8_t> below = std::move(maxima_);
      maxima_.clear();
      uint32_t children = level_size_[level - 1];
      for (uint32_t i = 0; i < level_size_[level]; ++i) {
        Node n;
        n.number = level_start_[level] + i;
        uint32_t first_child = i * static_cast<uint32_t>(cap_);
        uint32_t last_child = std::min(children, first_child + static_cast<uint32_t>(cap_));
        for (uint32_t c = first_child; c < last_child; ++c) {
          uint8_t* e = n.entry(n.count(), es_);
          PutU32(e, level_start_[level - 1] + c);
          std::memcpy(e + 4, &below[c * key_.length()], key_.length());
          n.set_count(n.count() + 1);
        }
        Link(n, level, i);
        maxima_.insert(maxima_.end(), n.key(n.count() - 1, es_), n.key(n.count() - 1, es_) + key_.length());
        Write(n);
      }
    }
    // A fresh header: nothing of the old file's survives, reserved bytes
    // included.
    KeyFileHeader& h = key_.header;
    h = KeyFileHeader{};
    h.root = level_start_.back();
    h.entries = entries_;
    h.nodes = level_start_.back();
    h.last_leaf = level_size_[0];
    h.first_record = entries_ ? first_record_ : 0;
    h.last_record = entries_ ? last_record_ : 0;
    h.flags = key_.decl().flags;
    h.capacity = static_cast<uint8_t>(cap_);
    h.components = static_cast<uint8_t>(key_.decl().components.size());
    h.entry_size = static_cast<uint16_t>(es_);
    h.depth = static_cast<uint16_t>(level_size_.size());
    WritePending();
    std::vector<uint8_t> page(kNodeSize, 0);
    auto bytes = h.Encode();
    std::memcpy(page.data(), bytes.data(), bytes.size());
    engine_.LoggedWrite(file_, key_.number(), *key_.handle, 0, page.data(), page.size());
  }

 private:
  void Link(Node& n, size_t level, uint32_t i) {
    n.set_prev(i == 0 ? 0 : n.number - 1);
    n.set_next(i + 1 == level_size_[level] ? 0 : n.number + 1);
    n.set_parent(level + 1 < level_size_.size() ? level_start_[level + 1] + i / static_cast<uint32_t>(cap_) : 0);
  }
  void FlushLeaf() {
    if (written_ > 0 && leaf_.count() == 0) return;
    if (written_ == level_size_[0]) return;
    Link(leaf_, 0, written_);
    if (leaf_.count() > 0)
      maxima_.insert(maxima_.end(), leaf_.key(leaf_.count() - 1, es_), leaf_.key(leaf_.count() - 1, es_) + key_.length());
    Write(leaf_);
    ++written_;
    leaf_.Clear();
    leaf_.number = written_ + 1;
  }
  // Nodes are written in runs of consecutive numbers, one write per run.
  void Write(const Node& n) {
    if (!pending_.empty() && (n.number != pending_first_ + pending_.size() / kNodeSize || pending_.size() >= kRunBytes))
      WritePending();
    if (pending_.empty()) pending_first_ = n.number;
    pending_.insert(pending_.end(), n.bytes.begin(), n.bytes.end());
    if (n.number == level_start_.back()) key_.root = n;
  }
  void WritePending() {
    if (pending_.empty()) return;
    engine_.LoggedWrite(file_, key_.number(), *key_.handle, uint64_t{pending_first_} * kNodeSize, pending_.data(),
                        pending_.size());
    pending_.clear();
  }
  static constexpr size_t kRunBytes = 64 * kNodeSize;

  FileEngine& engine_;
  DataFile& file_;
  Key& key_;
  size_t es_;
  int cap_;
  uint32_t entries_;
  std::vector<uint32_t> level_start_, level_size_;
  Node leaf_;
  uint32_t written_ = 0;
  uint32_t first_record_ = 0, last_record_ = 0;
  std::vector<uint8_t> maxima_;  // greatest key of each node of the level just written
  std::vector<uint8_t> pending_;  // pages not yet written, of nodes pending_first_ ...
  uint32_t pending_first_ = 0;
};

// Reads sorted runs back from the sort file and merges them.
class RunMerger {
 public:
  RunMerger(File& file, size_t pair, std::vector<std::pair<uint64_t, uint64_t>> runs, size_t memory,
            const PairRun& order)
      : file_(file), pair_(pair), order_(order) {
    size_t per_run = std::max<size_t>(1, memory / std::max<size_t>(1, runs.size()) / pair_);
    for (auto& [start, count] : runs) cursors_.push_back({start, count, {}, 0, per_run});
  }

  // Calls emit for every pair in order; false on a read failure.
  template <typename Emit>
  bool Merge(Emit emit) {
    auto greater = [&](size_t a, size_t b) { return order_.Less(Head(b), Head(a)); };
    std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
    for (size_t i = 0; i < cursors_.size(); ++i) {
      if (!Refill(cursors_[i])) return false;
      if (!cursors_[i].buffer.empty()) heap.push(i);
    }
    while (!heap.empty()) {
      size_t i = heap.top();
      heap.pop();
      emit(Head(i));
      Cursor& c = cursors_[i];
      c.at += pair_;
      if (c.at == c.buffer.size() && !Refill(c)) return false;
      if (c.at < c.buffer.size()) heap.push(i);
    }
    return true;
  }

 private:
  struct Cursor {
    uint64_t next;       // file offset of the next unread pair
    uint64_t remaining;  // pairs not yet read
    std::vector<uint8_t> buffer;
    size_t at;
    size_t per_read;
  };
  const uint8_t* Head(size_t i) const { return &cursors_[i].buffer[cursors_[i].at]; }
  bool Refill(Cursor& c) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(c.remaining, c.per_read));
    c.buffer.resize(n * pair_);
    c.at = 0;
    if (n == 0) return true;
    size_t got = 0;
    if (file_.ReadAt(c.next, c.buffer.data(), c.buffer.size(), &got) != 0 || got != c.buffer.size()) return false;
    c.next += c.buffer.size();
    c.remaining -= n;
    return true;
  }

  File& file_;
  size_t pair_;
  const PairRun& order_;
  std::vector<Cursor> cursors_;
};

}  // namespace

int FileEngine::BuildKey(DataFile& file, Key& key) {
  // Outside a transaction the new tree is written under a name of its own
  // and takes the old key file's place only when it is complete, so that a
  // stop in the middle leaves the old file (or none) instead of half a
  // tree. Inside a transaction the old file is emptied through the logged
  // path, so that a rollback puts it back.
  if (key.handle) {
    DropHandle(key.handle);
    open_files_.Remove(key.path);
  }
  key.node_cache.Clear();
  key.DropRankAid();
  const bool in_place = log_->active();
  const std::string build_path = in_place ? key.path : NewKeyFilePath(file.path, key.number());
  std::unique_ptr<File> handle;
  if (in_place && fs_.Exists(key.path)) {
    if (int rc = fs_.Open(key.path, Access::kReadWrite, Share::kDenyWrite, &handle); rc != 0) {
      errors_.NoteDos(fs_.LastError());
      return rc;
    }
  } else if (int rc = fs_.Create(build_path, Share::kDenyWrite, &handle); rc != 0) {
    errors_.NoteDos(fs_.LastError());
    return rc;
  }
  key.handle = std::move(handle);
  auto abandon = [&](int rc) {
    if (!in_place) {
      DropHandle(key.handle);
      fs_.Delete(build_path);
    }
    return rc;
  };
  if (in_place) LoggedTruncate(file, key.number(), *key.handle, 0);

  std::vector<uint8_t> saved(file.record(), file.record() + file.record_length());
  PairRun run(key.length());
  const size_t max_pairs = std::max<size_t>(1, sort_memory_ / run.pair_size());
  std::vector<std::pair<uint64_t, uint64_t>> runs;  // offset and pair count in the sort file
  std::unique_ptr<File> sort_file;
  const std::string sort_path = CompanionPath(key.path, ".KTP");
  uint64_t sort_end = 0;
  bool sort_failed = false;
  auto spill = [&] {
    run.Sort();
    if (!sort_file && fs_.Create(sort_path, Share::kDenyAll, &sort_file) != 0) {
      sort_failed = true;
      return;
    }
    if (sort_file->WriteAt(sort_end, run.bytes().data(), run.bytes().size()) != 0) sort_failed = true;
    runs.push_back({sort_end, run.size()});
    sort_end += run.bytes().size();
    run.Clear();
  };

  uint32_t entries = 0;
  const size_t slot = file.header.slot_length;
  const uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, kCopyBlock / slot));
  std::vector<uint8_t> block;
  KeyValue value;
  for (uint32_t first = 1; first <= file.header.record_count && !sort_failed; first += per_block) {
    uint32_t count = std::min(per_block, file.header.record_count - first + 1);
    block.resize(count * slot);
    size_t got = 0;
    if (ReadRaw(*file.handle, SlotOffset(file, first), block.data(), block.size(), &got) != 0) {
      errors_.NoteDos(fs_.LastError());
      std::memcpy(file.record(), saved.data(), saved.size());
      return abandon(fs_.LastError().dos);
    }
    if (got != block.size()) {
      std::memcpy(file.record(), saved.data(), saved.size());
      return abandon(err::kInvalidDataFile);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = &block[i * slot];
      if (p[0] & slot_status::kDeleted) continue;
      const uint8_t* record = p + kSlotPrefixSize;
      if (!key.stores_nulls() && IsNullKey(file.decl(), key.decl(), record)) continue;
      BuildKeyValueInto(file.decl(), key.decl(), record, &value);
      run.Add(value.data(), first + i);
      ++entries;
      if (run.size() >= max_pairs) spill();
    }
  }
  std::memcpy(file.record(), saved.data(), saved.size());
  file.flags.current_valid = false;

  TreeWriter writer(*this, file, key, entries);
  if (!sort_failed && runs.empty()) {
    run.Sort();
    for (size_t i = 0; i < run.size(); ++i) writer.Add(run.At(i), GetU32(run.At(i) + key.length()));
  } else if (!sort_failed) {
    if (run.size() > 0) spill();
    RunMerger merger(*sort_file, run.pair_size(), runs, sort_memory_, run);
    if (!sort_failed &&
        !merger.Merge([&](const uint8_t* p) { writer.Add(p, GetU32(p + key.length())); }))
      sort_failed = true;
  }
  if (sort_file) {
    sort_file.reset();
    fs_.Delete(sort_path);
  }
  if (sort_failed) {
    errors_.NoteDos(fs_.LastError());
    return abandon(err::kInvalidKeyDeclaration);
  }
  writer.Finish();
  if (!in_place) {
    // The new tree is whole and on disk before it replaces the old one.
    if (key.handle->Commit() != 0) {
      errors_.NoteDos(fs_.LastError());
      return abandon(fs_.LastError().dos);
    }
    DropHandle(key.handle);
    if (int rc = fs_.Rename(build_path, key.path); rc != 0) {
      errors_.NoteDos(fs_.LastError());
      return abandon(rc);
    }
  }
  DropHandle(key.handle);
  return OpenKeyFile(key);
}

void FileEngine::BUILD(DataFile& file) {
  errors_.Clear();
  OpenForMaintenance(file, "ERROR IN BUILD");
  RequireSound(file, "ERROR IN BUILD");
  for (int k = 1; k <= file.key_count(); ++k) {
    if (int rc = BuildKey(file, file.key(k)); rc != 0) {
      errors_.Set(rc);
      Fatal(file, rc, "ERROR IN BUILD");
    }
  }
}

void FileEngine::BUILD(Key& key) {
  errors_.Clear();
  DataFile& file = key.file();
  OpenForMaintenance(file, "ERROR IN BUILD");
  std::string problem;
  if (int rc = VerifyDataFile(file, &problem); rc != 0) {
    errors_.Set(rc);
    return;
  }
  if (int rc = BuildKey(file, key); rc != 0) errors_.Set(rc);
}

}  // namespace bramble
