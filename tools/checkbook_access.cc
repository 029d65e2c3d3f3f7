/*
 * Gets a checkbook's data files open for a command, or says on the output stream why it may not go
 * on. The checks run from the directory down to the single file: files in use, then a log left by
 * an interrupted update, then existence, write access and the engine's own open result for one
 * file after another. The first refusal ends the run; after success the files stay open for the
 * caller.
 */
#include "tools/checkbook_access.h"

#include "fileengine/file_names.h"
#include "platform/io_error_text.h"
#include "tools/maintenance_commands.h"
#include "tools/tool_halt.h"

namespace bramble {
namespace {

// An empty dir means the current directory, so the bare name is used; joining would give "/name",
// a path at the root.
std::string In(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

std::string Shown(const std::string& dir) { return dir.empty() ? "." : dir; }

// The log or a before-image file an interrupted update left, or "".
std::string LeftOverLog(Checkbook& cb, const std::string& dir) {
  FileSystem& fs = cb.engine.fs();
  if (fs.Exists(In(dir, kTransactionLogName))) return kTransactionLogName;
  for (DataFile* f : cb.files())
    if (fs.Exists(CompanionPath(f->name(), ".LOG"))) return std::string(f->decl().short_name) + ".LOG";
  return "";
}

}  // namespace

bool OpenCheckbookFiles(Checkbook& cb, const std::string& dir, const std::vector<DataFile*>& changed,
                        const std::vector<DataFile*>& read, std::ostream& out) {
  FileEngine& engine = cb.engine;
  if (FilesInUse(engine, dir)) {
    out << "the data files in " << Shown(dir) << " are in use by another program; close it first\n";
    return false;
  }
  if (const std::string left = LeftOverLog(cb, dir); !left.empty()) {
    out << "an interrupted update was left in " << left << "; run `bramblestock-db rollback " << Shown(dir)
        << "` first\n";
    return false;
  }
  // Closes everything the engine has open, so a refusal at the third file also closes the first
  // two. The two returns above need no closing, as nothing has been opened here by then.
  auto fail = [&](DataFile& f, const std::string& why) {
    out << f.decl().short_name << ": " << why << "\n";
    engine.CloseAll();
    return false;
  };
  std::vector<std::pair<DataFile*, bool>> files;
  for (DataFile* f : changed) files.emplace_back(f, true);
  for (DataFile* f : read) files.emplace_back(f, false);
  for (auto [f, change] : files) {
    if (!engine.fs().Exists(f->name()))
      return fail(*f, "the file is missing; `bramblestock-db create " + Shown(dir) + "` makes it empty");
    // Opening read-only counts as success further down, so a file to be changed is first tried for
    // writing. The probe is released at the end of this block, before the engine opens the same
    // file.
    if (change) {
      std::unique_ptr<File> probe;
      if (engine.fs().Open(f->name(), Access::kReadWrite, Share::kDenyWrite, &probe) != 0)
        return fail(*f, "cannot be changed: " + IoErrorText(engine.fs().LastError()));
    }
    const int rc = engine.OPEN(*f);
    if (rc == err::kKeyFileMustBeRebuilt || rc == err::kInvalidKeyFile)
      return fail(*f, std::string(ErrorText(rc)) + "; run `bramblestock-db rebuild " + Shown(dir) + "` first");
    if (rc != 0 && rc != err::kFileOpenedReadOnly)
      return fail(*f, FailureText(rc, engine.ERROR(), engine.fs().LastError()));
  }
  return true;
}

}  // namespace bramble
