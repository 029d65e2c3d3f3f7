/*
 * Keeps a file system in memory, with DOS share rules and faults that tests can arm. Paths are
 * made absolute and matched to stored names, then OpenNode hands out handles that share a node
 * with the file table. Reads pass through BeforeRead, and writes and truncations through
 * BeforeWrite, where counting, failures, hooks and recording happen before the data changes.
 * Handles point back to the file system without owning it, so it must outlive their use.
 */
#include "platform/fake_file_system.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace bramble {

// The four counters describe the handles now open on the file: how many read, write, deny reading
// and deny writing. OpenNode and Delete judge conflicts from them.
struct FakeFileSystem::Node {
  std::vector<uint8_t> data;
  bool read_only = false;
  int has_read = 0, has_write = 0, denies_read = 0, denies_write = 0;
};

namespace {

bool WantsRead(Access a) { return a != Access::kWrite; }
bool WantsWrite(Access a) { return a != Access::kRead; }
bool DeniesRead(Share s) { return s == Share::kDenyAll || s == Share::kDenyRead; }
bool DeniesWrite(Share s) { return s == Share::kDenyAll || s == Share::kDenyWrite; }

// Needs a path with a slash, which Normalize guarantees: "/data/A" gives "/data", and "/A" gives
// "/" rather than an empty string.
std::string DirOf(const std::string& full) {
  auto slash = full.rfind('/');
  return slash == 0 ? "/" : full.substr(0, slash);
}

class FakeFile final : public File {
 public:
  FakeFile(FakeFileSystem* fs, std::shared_ptr<FakeFileSystem::Node> node, std::string path,
           Access access, Share share)
      : fs_(fs), node_(std::move(node)), path_(std::move(path)), access_(access), share_(share) {
    if (WantsRead(access_)) ++node_->has_read;
    if (WantsWrite(access_)) ++node_->has_write;
    if (DeniesRead(share_)) ++node_->denies_read;
    if (DeniesWrite(share_)) ++node_->denies_write;
  }
  // Must mirror the constructor exactly; a count left behind would make later opens or deletes
  // fail with a sharing violation.
  ~FakeFile() override {
    if (WantsRead(access_)) --node_->has_read;
    if (WantsWrite(access_)) --node_->has_write;
    if (DeniesRead(share_)) --node_->denies_read;
    if (DeniesWrite(share_)) --node_->denies_write;
  }

  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (!WantsRead(access_)) return dos::kAccessDenied;
    int64_t short_read = 0;
    if (int rc = fs_->BeforeRead(&short_read); rc != 0) return rc;
    const auto& d = node_->data;
    // Reading at or past the end is a success with zero bytes, as at end of file.
    if (offset >= d.size()) return 0;
    size_t avail = std::min<size_t>(n, d.size() - static_cast<size_t>(offset));
    // A short read delivers half of what is available, rounded down: 10 bytes become 5, and 1
    // becomes 0. The call still returns success.
    if (short_read && avail > 0) avail /= 2;
    std::memcpy(buf, d.data() + offset, avail);
    *got = avail;
    return 0;
  }

  int WriteAt(uint64_t offset, const void* buf, size_t n) override {
    if (!WantsWrite(access_)) return dos::kAccessDenied;
    size_t keep = n;
    if (int rc = fs_->BeforeWrite(path_, offset, n, false, &keep); rc != 0) return rc;
    const size_t stored = std::min(keep, n);
    auto& d = node_->data;
    // Bytes between the old end and the offset become zero: 2 bytes written at offset 10 of a
    // 4-byte file make 12, with 4 to 9 zero.
    if (stored > 0 && d.size() < offset + stored) d.resize(offset + stored, 0);
    if (stored > 0) std::memcpy(d.data() + offset, buf, stored);
    if (stored < n) {
      // Runs after the kept prefix is stored, so a stop hook that throws leaves the torn state
      // behind for inspection.
      fs_->AfterTornWrite();
    } else if (d.size() < offset + n) {
      // Reached only when n is 0, because a longer write has already grown the data. An empty
      // write past the end extends the file to the offset.
      d.resize(offset + n, 0);
    }
    return 0;
  }

  int Size(uint64_t* size) override {
    *size = node_->data.size();
    return 0;
  }

  int Truncate(uint64_t size) override {
    if (!WantsWrite(access_)) return dos::kAccessDenied;
    size_t keep = 0;
    // Passes the new size as the offset with no bytes, so a truncation uses up write budget and
    // can fail like a write, but cannot be torn.
    if (int rc = fs_->BeforeWrite(path_, size, 0, true, &keep); rc != 0) return rc;
    node_->data.resize(size, 0);
    return 0;
  }

  int Commit() override {
    fs_->CountCommit(path_);
    return 0;
  }

  const std::string& path() const override { return path_; }

 private:
  FakeFileSystem* fs_;
  std::shared_ptr<FakeFileSystem::Node> node_;
  std::string path_;
  Access access_;
  Share share_;
};

}  // namespace

// The working directory is the only one known at first; opening a file elsewhere fails with path
// not found until AddDirectory names its directory.
FakeFileSystem::FakeFileSystem(std::string cwd) : cwd_(std::move(cwd)) { dirs_.push_back(cwd_); }

std::string FakeFileSystem::Normalize(const std::string& path) const {
  std::string p = path;
  while (p.rfind("./", 0) == 0) p = p.substr(2);
  if (p.empty() || p[0] != '/') p = cwd_ + "/" + p;
  return p;
}

// An exact name wins; otherwise the file part is compared without case, while the directory must
// match exactly. With no match the path comes back unchanged, so a new file keeps the caller's
// spelling.
std::string FakeFileSystem::ResolveNormalized(const std::string& full) const {
  if (files_.count(full)) return full;
  std::string dir = DirOf(full);
  std::string base = full.substr(full.rfind('/') + 1);
  for (const auto& [name, node] : files_) {
    if (DirOf(name) == dir && strcasecmp(name.substr(name.rfind('/') + 1).c_str(), base.c_str()) == 0)
      return name;
  }
  return full;
}

std::string FakeFileSystem::Resolve(const std::string& path) {
  std::string full = Normalize(path);
  std::string resolved = ResolveNormalized(full);
  if (resolved == full) return path;
  // Keep the caller's form of the directory part.
  auto slash = path.rfind('/');
  std::string base = resolved.substr(resolved.rfind('/') + 1);
  // With "LOG.DAT" stored, "sub/log.dat" comes back as "sub/LOG.DAT".
  return slash == std::string::npos ? base : path.substr(0, slash + 1) + base;
}

std::string FakeFileSystem::FullPath(const std::string& path) { return Normalize(path); }

std::string FakeFileSystem::CanonicalPath(const std::string& path) {
  // No links here: only "." and ".." to take out.
  std::vector<std::string> parts;
  const std::string full = Normalize(path);
  size_t i = 0;
  while (i < full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    const std::string part = full.substr(i, j - i);
    if (part == "..") {
      // A ".." at the root is dropped: "/data/a/../b" gives "/data/b", and "/.." gives "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

int FakeFileSystem::Fail(int dos_error, int extended, bool writing) {
  last_ = IoError{dos_error, extended, 0, writing};
  return dos_error;
}

int FakeFileSystem::BeforeRead(int64_t* short_read) {
  ++reads_;
  // Counts down to one failure: armed with 3, two reads pass, the third fails, and zero disarms
  // it. A read failed here does not advance the short-read countdown.
  if (fail_read_at_ > 0 && --fail_read_at_ == 0) return Fail(fail_read_error_, dos::kReadFault, false);
  if (short_read_at_ > 0 && --short_read_at_ == 0) *short_read = 1;
  return 0;
}

void FakeFileSystem::RecordEvents(bool on) {
  recording_ = on;
  // Switching recording off also empties the list, so events must be fetched first.
  events_.clear();
}

void FakeFileSystem::Record(Event::Kind kind, const std::string& path, int round, uint64_t offset, uint64_t size) {
  if (recording_) events_.push_back({kind, path, round, offset, size});
}

void FakeFileSystem::CountCommit(const std::string& path) {
  ++commits_;
  Record(Event::Kind::kSync, path, ++round_);
}

int FakeFileSystem::CommitAll(const std::vector<File*>& files, const std::vector<std::string>& directories) {
  // All files and directories of one call share a round number, whereas CountCommit takes a new
  // one per file.
  const int round = ++round_;
  for (File* f : files) {
    ++commits_;
    Record(Event::Kind::kSync, Normalize(f->path()), round);
  }
  for (const std::string& d : directories) Record(Event::Kind::kSyncDirectory, Normalize(d), round);
  return 0;
}

int FakeFileSystem::BeforeWrite(const std::string& path, uint64_t offset, size_t size, bool truncate,
                                size_t* keep) {
  *keep = size;
  // A write failed here returns before the budget, the hooks, the counter and the event list see
  // it.
  if (fail_write_at_ > 0 && --fail_write_at_ == 0)
    return Fail(fail_write_error_, fail_write_extended_, true);
  if (write_budget_ == 0) {
    // Disarmed and moved out before the call, because the hook may throw. With a budget of 2, two
    // writes pass and the third runs the hook before storing anything; if the hook returns, that
    // write goes on.
    write_budget_ = -1;
    auto hook = std::move(budget_hook_);
    budget_hook_ = nullptr;
    if (hook) hook();
  } else if (write_budget_ > 0) {
    --write_budget_;
  }
  if (each_write_hook_) each_write_hook_();
  ++writes_;
  Record(Event::Kind::kWrite, path, 0, offset, size);
  // The keep function is asked again for later writes until it returns less than a write's size;
  // only then does AfterTornWrite disarm it.
  if (tear_keep_) {
    const size_t wanted = tear_keep_(PendingWrite{path, offset, size, truncate});
    if (!truncate) *keep = wanted;
  }
  return 0;
}

void FakeFileSystem::AfterTornWrite() {
  auto stop = std::move(tear_stop_);
  // Both functions are cleared before the hook runs, so they stay disarmed even if it throws.
  tear_keep_ = nullptr;
  tear_stop_ = nullptr;
  if (stop) stop();
}

void FakeFileSystem::SetTearing(std::function<size_t(const PendingWrite&)> keep, std::function<void()> stop) {
  tear_keep_ = std::move(keep);
  tear_stop_ = std::move(stop);
}

int FakeFileSystem::OpenNode(const std::string& full, Access access, Share share, bool create,
                             bool truncate, std::unique_ptr<File>* file) {
  std::string dir = DirOf(full);
  if (std::find(dirs_.begin(), dirs_.end(), dir) == dirs_.end())
    return Fail(dos::kPathNotFound, dos::kPathNotFound, false);
  if (IsDirectory(full)) return Fail(dos::kAccessDenied, dos::kAccessDenied, false);
  auto it = files_.find(full);
  if (it == files_.end()) {
    if (!create) return Fail(dos::kFileNotFound, dos::kFileNotFound, false);
    it = files_.emplace(full, std::make_shared<Node>()).first;
    Record(Event::Kind::kCreate, full);
  }
  Node& n = *it->second;
  if (WantsWrite(access) && n.read_only) return Fail(dos::kAccessDenied, dos::kAccessDenied, false);
  // Sharing is checked both ways: the new access against what open handles deny, and the new
  // denials against the access they hold.
  bool conflict = (WantsRead(access) && n.denies_read) || (WantsWrite(access) && n.denies_write) ||
                  (DeniesRead(share) && n.has_read) || (DeniesWrite(share) && n.has_write);
  if (conflict) return Fail(dos::kAccessDenied, dos::kSharingViolation, false);
  // Comes after all the checks, so a refused open leaves the contents intact. It bypasses
  // BeforeWrite and is not counted as a write.
  if (truncate) n.data.clear();
  *file = std::make_unique<FakeFile>(this, it->second, full, access, share);
  return 0;
}

int FakeFileSystem::Open(const std::string& path, Access access, Share share,
                         std::unique_ptr<File>* file) {
  return OpenNode(ResolveNormalized(Normalize(path)), access, share, false, false, file);
}

int FakeFileSystem::Create(const std::string& path, Share share, std::unique_ptr<File>* file) {
  return OpenNode(ResolveNormalized(Normalize(path)), Access::kReadWrite, share, true, true, file);
}

int FakeFileSystem::CreateNew(const std::string& path, Share share, std::unique_ptr<File>* file) {
  std::string full = Normalize(path);
  // The first test catches a file whose name differs only in case, the second an exact match.
  if (ResolveNormalized(full) != full || files_.count(full))
    return Fail(dos::kFileExists, dos::kFileExists, false);
  return OpenNode(full, Access::kReadWrite, share, true, true, file);
}

int FakeFileSystem::Delete(const std::string& path) {
  std::string full = ResolveNormalized(Normalize(path));
  auto it = files_.find(full);
  if (it == files_.end()) return Fail(dos::kFileNotFound, dos::kFileNotFound, true);
  const Node& n = *it->second;
  if (n.has_read || n.has_write) return Fail(dos::kAccessDenied, dos::kSharingViolation, true);
  files_.erase(it);
  Record(Event::Kind::kDelete, full);
  return 0;
}

int FakeFileSystem::Rename(const std::string& from, const std::string& to) {
  std::string src = ResolveNormalized(Normalize(from));
  std::string dst = ResolveNormalized(Normalize(to));
  auto it = files_.find(src);
  if (it == files_.end()) return Fail(dos::kFileNotFound, dos::kFileNotFound, true);
  // As on POSIX, an existing destination is replaced (unless it is open).
  if (auto d = files_.find(dst); d != files_.end() && d != it) {
    if (d->second->has_read || d->second->has_write) return Fail(dos::kAccessDenied, dos::kSharingViolation, true);
    files_.erase(d);
  }
  // Contents and open counts move with the node, so handles opened under the old name go on
  // working. The copy keeps it alive across the erase.
  auto node = it->second;
  files_.erase(it);
  files_[dst] = node;
  Record(Event::Kind::kRename, dst);
  return 0;
}

bool FakeFileSystem::Exists(const std::string& path) {
  return files_.count(ResolveNormalized(Normalize(path))) > 0;
}

bool FakeFileSystem::IsDirectory(const std::string& path) {
  std::string full = Normalize(path);
  return std::find(dirs_.begin(), dirs_.end(), full) != dirs_.end();
}

int FakeFileSystem::List(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  std::string full = Normalize(dir);
  // Normalize would turn "." into the working directory plus "/.", which is not a known directory.
  if (dir == "." || dir.empty()) full = cwd_;
  if (!IsDirectory(full)) return Fail(dos::kPathNotFound, dos::kPathNotFound, false);
  for (const auto& [name, node] : files_)
    if (DirOf(name) == full) names->push_back(name.substr(name.rfind('/') + 1));
  return 0;
}

bool FakeFileSystem::HasFile(const std::string& path) { return Exists(path); }

std::vector<uint8_t> FakeFileSystem::Contents(const std::string& path) {
  auto it = files_.find(ResolveNormalized(Normalize(path)));
  // A missing file and an empty one both give an empty vector; HasFile tells them apart.
  return it == files_.end() ? std::vector<uint8_t>{} : it->second->data;
}

void FakeFileSystem::SetContents(const std::string& path, std::vector<uint8_t> bytes) {
  std::string full = ResolveNormalized(Normalize(path));
  // Reuses an existing node, so open handles see the new bytes. Share rules, faults, counters and
  // events are not involved.
  auto& node = files_[full];
  if (!node) node = std::make_shared<Node>();
  node->data = std::move(bytes);
}

std::vector<std::string> FakeFileSystem::AllFiles() const {
  std::vector<std::string> names;
  for (const auto& [name, node] : files_) names.push_back(name);
  return names;
}

void FakeFileSystem::AddDirectory(const std::string& path) { dirs_.push_back(Normalize(path)); }

void FakeFileSystem::SetReadOnly(const std::string& path, bool read_only) {
  auto it = files_.find(ResolveNormalized(Normalize(path)));
  // Only OpenNode looks at the flag, so handles already open for writing can still write.
  if (it != files_.end()) it->second->read_only = read_only;
}

void FakeFileSystem::FailNthRead(int n, int dos_error) {
  fail_read_at_ = n;
  fail_read_error_ = dos_error;
}

void FakeFileSystem::FailNthWrite(int n, int dos_error, int extended) {
  fail_write_at_ = n;
  fail_write_error_ = dos_error;
  fail_write_extended_ = extended;
}

void FakeFileSystem::ShortNthRead(int n) { short_read_at_ = n; }

void FakeFileSystem::SetWriteBudget(int64_t writes, std::function<void()> hook) {
  write_budget_ = writes;
  budget_hook_ = std::move(hook);
}

void FakeFileSystem::BeforeEachWrite(std::function<void()> hook) { each_write_hook_ = std::move(hook); }

// Leaves the read, write and commit counts and the recorded events alone, so they can still be
// examined after a simulated stop.
void FakeFileSystem::ClearFaults() {
  fail_read_at_ = fail_write_at_ = short_read_at_ = 0;
  write_budget_ = -1;
  budget_hook_ = nullptr;
  each_write_hook_ = nullptr;
  tear_keep_ = nullptr;
  tear_stop_ = nullptr;
}

}  // namespace bramble
