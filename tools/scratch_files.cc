#include "tools/scratch_files.h"

namespace bramble::dbtools {

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Names already taken (by another check running at the same time) are
// skipped; after this many the directory is taken to refuse new files.
constexpr int kNameTries = 1000;

}  // namespace

ScratchFile::ScratchFile(FileSystem& fs, std::string path, std::unique_ptr<File> file, bool named)
    : fs_(fs), path_(std::move(path)), file_(std::move(file)), named_(named) {}

ScratchFile::~ScratchFile() {
  file_.reset();
  if (named_) fs_.Delete(path_);
}

ScratchSpace::ScratchSpace(FileSystem& fs, std::string near_dir, std::string fallback_dir)
    : fs_(fs), near_dir_(near_dir.empty() ? "." : std::move(near_dir)), fallback_dir_(std::move(fallback_dir)) {}

int ScratchSpace::TryIn(const std::string& dir, std::unique_ptr<ScratchFile>* file) {
  int rc = dos::kFileExists;
  for (int tries = 0; tries < kNameTries && rc == dos::kFileExists; ++tries) {
    const std::string path = Join(dir, "bramblestock-check-" + std::to_string(next_name_++) + ".tmp");
    std::unique_ptr<File> handle;
    rc = fs_.CreateNew(path, Share::kDenyAll, &handle);
    if (rc != 0) continue;
    // Dropping the name of the open file leaves nothing to clean up later;
    // a file system that refuses it gets the name removed on close.
    const bool named = fs_.Delete(path) != 0;
    *file = std::make_unique<ScratchFile>(fs_, path, std::move(handle), named);
    ++created_;
    return 0;
  }
  return rc;
}

int ScratchSpace::Create(std::unique_ptr<ScratchFile>* file) {
  if (!near_refused_) {
    if (TryIn(near_dir_, file) == 0) return 0;
    near_refused_ = true;
  }
  const int rc = TryIn(fallback_dir_, file);
  refused_ = rc != 0;
  return rc;
}

}  // namespace bramble::dbtools
