#include "fileengine/file_engine.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "data/date_time.h"
#include "fileengine/file_names.h"
#include "fileengine/transaction_log.h"

namespace bramble {
namespace {

constexpr Share kShare = Share::kDenyWrite;


// A DOS file name: one to eight characters, optionally a point and one to
// three more, none of them blank, control or one of  " * + , / : ; < = > ? [ \ ] |
bool ValidDosName(const std::string& base) {
  auto dot = base.find('.');
  std::string stem = base.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : base.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : stem + ext) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || std::strchr("\"*+,/:;<=>?[\\]|.", c) != nullptr) return false;
  }
  return true;
}

bool ReservedExtension(const std::string& ext) {
  std::string e;
  for (char c : ext) e.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (e == "MEM" || e == "M00" || e == "LOG" || e == "T00") return true;
  return e.size() == 3 && (e[0] == 'K' || e[0] == 'I') && std::isdigit(static_cast<unsigned char>(e[1])) &&
         std::isdigit(static_cast<unsigned char>(e[2]));
}

}  // namespace

FileEngine::FileEngine(FileSystem& fs, Clock& clock, Errors& errors, OpenFiles& open_files)
    : fs_(fs), clock_(clock), errors_(errors), open_files_(open_files),
      log_(std::make_unique<TransactionLog>(*this)) {}

FileEngine::~FileEngine() = default;

bool FileEngine::transaction_active() const { return log_->active(); }
uint64_t FileEngine::log_syncs() const { return log_->syncs(); }

void FileEngine::Fatal(DataFile& file, int code, const char* operation) {
  errors_.Fatal(code, file.name().empty() ? operation : file.name());
}

void FileEngine::TreeFault(Key& key, int code, const char* context) {
  errors_.Fatal(code, key.file().name().empty() ? std::string(context) : key.file().name());
}

int FileEngine::FormPath(DataFile& file, std::string* path) {
  std::string name = TrimBlanks(file.name());
  auto slash = name.rfind('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.find('.') == std::string::npos) {
    base += ".DAT";
    name += ".DAT";
  }
  if (!ValidDosName(base)) return err::kInvalidFilename;
  if (ReservedExtension(base.substr(base.find('.') + 1))) return err::kInvalidFileExtension;
  *path = fs_.FullPath(name);
  return 0;
}

void FileEngine::Stamp(DataFile& file) {
  // One reading of the clock for both halves, so that the pair is always
  // a moment that happened (two readings can straddle midnight).
  const DateTime now = clock_.Now();
  auto date = static_cast<uint32_t>(DayNumber(now.year, now.month, now.day));
  auto time = static_cast<uint32_t>(TimeNumber(now.hour, now.minute, now.second, now.centisecond));
  // Two header writes never carry the same stamp.
  if (date == file.header.change_date && time <= file.header.change_time) time = file.header.change_time + 1;
  file.header.change_date = date;
  file.header.change_time = time;
}

void FileEngine::WriteHeader(DataFile& file) {
  Stamp(file);
  DataFileHeader h = file.header;
  h.signature = kDataSignature;
  h.attributes = file.decl().attributes;
  h.key_count = static_cast<uint8_t>(file.decl().keys.size());
  h.reserved = 0;
  h.reserved2 = 0;
  auto bytes = h.Encode();
  LoggedWrite(file, 0, *file.handle, 0, bytes.data(), bytes.size());
}

void FileEngine::WriteKeyHeader(Key& key) {
  auto bytes = key.header.Encode();
  LoggedWrite(key.file(), key.number(), *key.handle, 0, bytes.data(), bytes.size());
  key.header_dirty = false;
}

int FileEngine::ReadRaw(File& f, uint64_t offset, void* buf, size_t n, size_t* got) {
  return log_->active() ? log_->Read(f, offset, buf, n, got) : f.ReadAt(offset, buf, n, got);
}

void FileEngine::DropHandle(std::unique_ptr<File>& handle) {
  if (handle && log_->active()) log_->Release(*handle);
  handle.reset();
}

void FileEngine::Commit(DataFile& file) {
  // Inside a transaction the files are synced when it ends.
  if (log_->active()) return;
  if (file.handle && file.handle->Commit() != 0) {
    errors_.NoteDos(fs_.LastError());
    Fatal(file, fs_.LastError().dos, "ERROR IN PUT");
  }
}

void FileEngine::LoggedWrite(DataFile& owner, int key_number, File& target, uint64_t offset,
                             const void* data, size_t n) {
  if (log_->active()) {
    log_->Write(owner, key_number, target, offset, data, n);
    return;
  }
  // A full disk or a read-only medium can be put right: ask, then retry.
  while (target.WriteAt(offset, data, n) != 0) {
    if (!errors_.RetryDiskWrite(fs_.LastError())) Fatal(owner, fs_.LastError().dos, "ERROR IN WRITE");
  }
}

void FileEngine::LoggedTruncate(DataFile& owner, int key_number, File& target, uint64_t size) {
  if (log_->active()) {
    log_->Truncate(owner, key_number, target, size);
    return;
  }
  if (target.Truncate(size) != 0) {
    errors_.NoteDos(fs_.LastError());
    Fatal(owner, fs_.LastError().dos, "ERROR IN WRITE");
  }
}

int FileEngine::OpenKeyFile(Key& key) {
  std::unique_ptr<File> handle;
  Access access = key.file().read_only() ? Access::kRead : Access::kReadWrite;
  if (int rc = fs_.Open(key.path, access, kShare, &handle); rc != 0) {
    errors_.NoteDos(fs_.LastError());
    return rc == dos::kFileNotFound ? err::kKeyFileMustBeRebuilt : rc;
  }
  uint8_t page[kKeyHeaderSize];
  size_t got = 0;
  if (int rc = ReadRaw(*handle, 0, page, sizeof page, &got); rc != 0) {
    errors_.NoteDos(fs_.LastError());
    return rc;
  }
  if (got < kKeyHeaderSize) return err::kInvalidKeyFile;
  KeyFileHeader h = KeyFileHeader::Decode(page);
  // A tree of depth d has at least d nodes, and every node the header
  // counts lies in the file.
  uint64_t size = 0;
  if (int rc = log_->active() ? log_->Size(*handle, &size) : handle->Size(&size); rc != 0) {
    errors_.NoteDos(fs_.LastError());
    return rc;
  }
  if (h.entry_size != key.entry_size() || h.depth == 0 || h.depth > h.nodes || h.root == 0 || h.root > h.nodes ||
      h.last_leaf == 0 || h.last_leaf > h.nodes || size < (uint64_t{h.nodes} + 1) * kNodeSize)
    return err::kInvalidKeyFile;
  key.header = h;
  key.handle = std::move(handle);
  key.header_dirty = false;
  key.hint_valid = false;
  key.node_cache.Clear();
  key.node_cache.set_shelf_capacity(node_shelf_);
  key.DropRankAid();
  // The root copy: read through the disk path (not the copy itself).
  key.root.number = 0;
  Node root;
  size_t n = 0;
  if (ReadRaw(*key.handle, uint64_t{h.root} * kNodeSize, root.bytes.data(), kNodeSize, &n) != 0 || n != kNodeSize ||
      !SoundNode(key, root)) {
    DropHandle(key.handle);
    return err::kInvalidKeyFile;
  }
  root.number = h.root;
  key.root = root;
  open_files_.Add(key.path, OpenFiles::Kind::kKey);
  return 0;
}

void FileEngine::CloseKeyFile(Key& key) {
  if (!key.handle) return;
  if (!key.file().auto_flush && !key.file().read_only()) {
    WriteBackNodeCache(key);
    WriteKeyHeader(key);
  }
  key.node_cache.Clear();
  key.DropRankAid();
  DropHandle(key.handle);
  open_files_.Remove(key.path);
}

void FileEngine::CloseHandles(DataFile& file) {
  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    if (key.handle) {
      DropHandle(key.handle);
      open_files_.Remove(key.path);
    }
  }
  if (file.handle) {
    DropHandle(file.handle);
    open_files_.Remove(file.path);
  }
  file.open_mode = 0;
  open_.erase(std::remove(open_.begin(), open_.end(), &file), open_.end());
}

void FileEngine::ReadHeader(DataFile& file, const char* operation) {
  uint8_t bytes[kDataHeaderSize];
  size_t got = 0;
  if (ReadRaw(*file.handle, 0, bytes, sizeof bytes, &got) != 0) {
    errors_.NoteDos(fs_.LastError());
    Fatal(file, fs_.LastError().dos, operation);
  }
  DataFileHeader h = DataFileHeader::Decode(bytes);
  if (got < kDataHeaderSize || h.signature != kDataSignature) Fatal(file, err::kInvalidDataFile, operation);
  uint32_t keep_time = file.header.change_time, keep_date = file.header.change_date;
  file.header = h;
  // A stamp written by this program in the same centisecond stays ahead.
  if (h.change_date == keep_date && h.change_time < keep_time) file.header.change_time = keep_time;
}

int FileEngine::OPEN(DataFile& file) { return OpenFile(file, true); }

int FileEngine::OpenFile(DataFile& file, bool with_keys) {
  errors_.Clear();
  if (file.is_open()) {
    errors_.Set(err::kFileAlreadyOpen);
    return err::kFileAlreadyOpen;
  }
  std::string path;
  if (int rc = FormPath(file, &path); rc != 0) {
    if (rc == err::kInvalidFileExtension) Fatal(file, rc, "ERROR IN OPEN");
    errors_.Set(rc);
    return rc;
  }
  bool read_only = false;
  std::unique_ptr<File> handle;
  if (fs_.Open(path, Access::kReadWrite, kShare, &handle) != 0) {
    if (int rc = fs_.Open(path, Access::kRead, kShare, &handle); rc != 0) {
      errors_.NoteDos(fs_.LastError());
      errors_.Set(rc);
      return rc;
    }
    read_only = true;
  }
  file.path = handle->path();
  if (!open_files_.Add(file.path, OpenFiles::Kind::kData)) {
    errors_.Set(err::kFileAlreadyOpen);
    return err::kFileAlreadyOpen;
  }
  file.handle = std::move(handle);
  file.open_mode = read_only ? 0x81 : 0x01;
  open_.push_back(&file);

  ReadHeader(file, "ERROR IN OPEN");
  // A file that another program holds locked: wait for it a while; a lock
  // that stays is left over from a stop and is ignored.
  for (int tries = 0; tries < 10 && (file.header.attributes & file_attr::kLocked || file.header.reserved != 0);
       ++tries) {
    clock_.SleepMs(100);
    ReadHeader(file, "ERROR IN OPEN");
  }
  if (file.header.attributes & file_attr::kRefused) {
    CloseHandles(file);
    errors_.Set(err::kDataFileMismatch);
    return err::kDataFileMismatch;
  }
  const FileDecl& decl = file.decl();
  constexpr uint16_t kCompared = file_attr::kMemo | file_attr::kReuse;
  if (file.header.slot_length != decl.slot_length() || file.header.key_count != decl.keys.size() ||
      (file.header.attributes & kCompared) != (decl.attributes & kCompared) ||
      file.header.data_offset < kDataHeaderSize)
    Fatal(file, err::kInvalidRecordDeclaration, "ERROR IN OPEN");

  file.current = 0;
  file.sequence_pointer = 0;
  file.current_prefix.fill(0);
  file.sequence_kind = 0;
  file.sequence_key = nullptr;
  file.leaf_index = 0;
  file.cache = RecordWindow{};
  file.flags = SequenceFlags{};
  file.auto_flush = true;
  file.last_op = LastOp::kNone;
  if (!read_only) RemoveLeftOvers(file);

  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    key.path = fs_.Resolve(KeyFilePath(file.path, k));
    if (!with_keys) continue;
    if (int rc = OpenKeyFile(key); rc != 0) {
      CloseHandles(file);
      errors_.Set(rc);
      return rc;
    }
  }
  if (read_only) {
    errors_.Set(err::kFileOpenedReadOnly);
    return err::kFileOpenedReadOnly;
  }
  return 0;
}

void FileEngine::CreateKeyFile(DataFile& file, Key& key) {
  std::unique_ptr<File>& handle = key.handle;
  if (int rc = fs_.Create(key.path, kShare, &handle); rc != 0) {
    errors_.NoteDos(fs_.LastError());
    Fatal(file, rc, "ERROR IN CREATE");
  }
  KeyFileHeader h;
  h.flags = key.decl().flags;
  h.capacity = key.capacity();
  h.components = static_cast<uint8_t>(key.decl().components.size());
  h.entry_size = static_cast<uint16_t>(key.entry_size());
  std::vector<uint8_t> image(2 * kNodeSize, 0);
  auto header = h.Encode();
  std::memcpy(image.data(), header.data(), header.size());
  LoggedWrite(file, key.number(), *handle, 0, image.data(), image.size());
}

int FileEngine::CREATE(DataFile& file) {
  errors_.Clear();
  std::string path;
  if (int rc = FormPath(file, &path); rc != 0) {
    errors_.Set(rc);
    return rc;
  }
  const FileDecl& decl = file.decl();
  if (!(decl.attributes & file_attr::kCreate) || !decl.declares_fields) {
    errors_.Set(err::kNoCreateAttribute);
    return err::kNoCreateAttribute;
  }
  if (log_->active() || fs_.Exists(CompanionPath(path, ".LOG"))) Fatal(file, err::kLogoutAlreadyActive, "ERROR IN CREATE");
  if (file.is_open()) CLOSE(file);

  // The data file is made under a temporary name and takes its own when
  // it and its key files are complete on disk: a stop while it is made
  // leaves no data file, and the next start makes it again.
  const std::string temp_path = CompanionPath(path, ".T00");
  std::unique_ptr<File> handle;
  if (fs_.Exists(path)) {
    // A file that is in use is not replaced, nor are its key files touched.
    if (int rc = fs_.Open(path, Access::kReadWrite, kShare, &handle); rc != 0) {
      errors_.NoteDos(fs_.LastError());
      errors_.Set(rc);
      return rc;
    }
    handle.reset();
  }
  if (int rc = fs_.Create(temp_path, kShare, &handle); rc != 0) {
    errors_.NoteDos(fs_.LastError());
    errors_.Set(rc);
    return rc;
  }
  file.path = path;
  file.handle = std::move(handle);
  open_.push_back(&file);  // so that a halt while it is made lets go of it too
  std::vector<uint8_t> descriptors = DescriptorArea(decl);
  DataFileHeader& h = file.header;
  h = DataFileHeader{};
  h.field_count = static_cast<uint16_t>(decl.fields.size());
  h.slot_length = static_cast<uint16_t>(decl.slot_length());
  h.data_offset = static_cast<uint32_t>(kDataHeaderSize + descriptors.size());
  std::memset(h.record_name.data(), ' ', 12);
  std::memcpy(h.record_name.data(), "RECORD", 6);
  std::memset(h.memo_name.data(), ' ', 12);
  std::memset(h.file_prefix.data(), ' ', 3);
  std::memcpy(h.file_prefix.data(), decl.prefix.data(), std::min<size_t>(3, decl.prefix.size()));
  std::memset(h.record_prefix.data(), ' ', 3);
  WriteHeader(file);
  LoggedWrite(file, 0, *file.handle, kDataHeaderSize, descriptors.data(), descriptors.size());
  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    key.path = fs_.Resolve(KeyFilePath(file.path, k));
    CreateKeyFile(file, key);
  }
  std::vector<File*> made = {file.handle.get()};
  for (int k = 1; k <= file.key_count(); ++k) made.push_back(file.key(k).handle.get());
  if (fs_.CommitAll(made, {}) != 0) {
    errors_.NoteDos(fs_.LastError());
    Fatal(file, fs_.LastError().dos, "ERROR IN CREATE");
  }
  CloseHandles(file);
  if (int rc = fs_.Rename(temp_path, path); rc != 0) {
    errors_.NoteDos(fs_.LastError());
    errors_.Set(rc);
    return rc;
  }
  (void)fs_.CommitAll({}, {DirectoryOf(path)});  // the name lasts too; without it the next start makes the file again
  return OPEN(file);
}

int FileEngine::CLOSE(DataFile& file) {
  errors_.Clear();
  if (!file.is_open()) {
    errors_.Set(err::kFileNotOpen);
    return err::kFileNotOpen;
  }
  file.cache = RecordWindow{};
  file.sequence_kind = 0;
  file.sequence_key = nullptr;
  if (!file.auto_flush && !file.read_only() && file.handle) Commit(file);
  for (int k = 1; k <= file.key_count(); ++k) CloseKeyFile(file.key(k));
  CloseHandles(file);
  file.auto_flush = true;
  return 0;
}

void FileEngine::CloseAll() {
  if (log_->active()) LOGOUT();
  while (!open_.empty()) CLOSE(*open_.back());
}

void FileEngine::CloseAfterHalt() {
  log_->Abandon();
  while (!open_.empty()) CloseHandles(*open_.back());
}

void FileEngine::EnsureOpen(DataFile& file, const char* operation) {
  int saved = errors_.code();
  if (!file.is_open()) {
    if (int rc = OPEN(file); rc != 0 && rc != err::kFileOpenedReadOnly) Fatal(file, rc, operation);
  }
  EnsureKeys(file, operation);
  errors_.Set(saved);
}

void FileEngine::EnsureKeys(DataFile& file, const char* operation) {
  // Maintenance opens a file without its key files; they open when needed.
  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    if (key.handle) continue;
    if (int rc = OpenKeyFile(key); rc != 0) Fatal(file, rc, operation);
  }
}

void FileEngine::CheckKeyOwner(DataFile& file, Key& key) {
  if (&key.file() != &file) Fatal(file, err::kKeyFileMismatch, "ERROR IN SET");
}

void FileEngine::GetNode(Key& key, uint32_t number, Node* out) { *out = ReadNode(key, number); }

const Node& FileEngine::ReadNode(Key& key, uint32_t number) { return HeldNode(key, number); }

// The node is changed where it is held, and PutNode then finds it there.
Node& FileEngine::EditNode(Key& key, uint32_t number) { return HeldNode(key, number); }

bool FileEngine::SoundNode(const Key& key, const Node& node) const {
  // Every node the tree code reads from disk passes here, so that it never
  // looks at an entry beyond the node. Its links are checked where they
  // are followed (HeldNode): a tree half changed by an interrupted update
  // may name a node its older header does not count yet, and start-up
  // reads such a tree (to cache it) before the rollback puts it right.
  return node.count() <= key.capacity();
}

Node& FileEngine::HeldNode(Key& key, uint32_t number) {
  if (number == 0 || number > key.header.nodes) TreeFault(key, err::kInvalidKeyFile, "ERROR IN GETNODE");
  if (number == key.header.root && key.root.number == number) return key.root;
  if (Node* cached = key.node_cache.Find(number)) return *cached;
  // A changed node pushed out to make room goes to disk first.
  auto write_back = [&](const Node& evicted) { WriteNode(key, evicted); };
  if (Node* shelved = key.node_cache.Recall(number, write_back)) return *shelved;
  Node& read = node_scratch_;
  size_t got = 0;
  if (ReadRaw(*key.handle, uint64_t{number} * kNodeSize, read.bytes.data(), kNodeSize, &got) != 0) {
    errors_.NoteDos(fs_.LastError());
    TreeFault(key, err::kInvalidKeyFile, "ERROR IN GETNODE");
  }
  if (got != kNodeSize || !SoundNode(key, read)) TreeFault(key, err::kInvalidKeyFile, "ERROR IN GETNODE");
  read.number = number;
  return CacheNode(key, read, false);
}

Node& FileEngine::CacheNode(Key& key, const Node& node, bool changed) {
  // A changed node pushed out to make room goes to disk first.
  return key.node_cache.Put(node, changed, [&](const Node& evicted) { WriteNode(key, evicted); });
}

bool FileEngine::ReadNodePages(Key& key, uint32_t first, uint32_t count, uint8_t* out) {
  if (!key.handle || first == 0 || count == 0 || first + uint64_t{count} - 1 > key.header.nodes) return false;
  size_t got = 0;
  const size_t n = size_t{count} * kNodeSize;
  return ReadRaw(*key.handle, uint64_t{first} * kNodeSize, out, n, &got) == 0 && got == n;
}

void FileEngine::PutNode(Key& key, const Node& node) {
  if (node.number == 0 || node.number > key.header.nodes) TreeFault(key, err::kInvalidKeyFile, "ERROR IN PUTNODE");
  if (node.number == key.header.root && &node != &key.root) key.root = node;
  if (!key.file().auto_flush && !key.file().read_only()) {
    // Stream mode: the node is written back at FLUSH, UNCACHE or CLOSE.
    CacheNode(key, node, true);
    return;
  }
  CacheNode(key, node, false);
  WriteNode(key, node);
}

void FileEngine::WriteNode(Key& key, const Node& node) {
  LoggedWrite(key.file(), key.number(), *key.handle, uint64_t{node.number} * kNodeSize, node.bytes.data(),
              kNodeSize);
}

uint64_t FileEngine::SlotOffset(const DataFile& file, uint32_t n) const {
  return file.header.data_offset + uint64_t{n - 1} * file.header.slot_length;
}

}  // namespace bramble
