#include "tools/tool_halt.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "app/checkbook.h"
#include "platform/io_error_text.h"

namespace bramble {
namespace {

bool CheckbookName(const std::string& name) {
  if (name.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "ZEPH"[i]) return false;
  return true;
}

}  // namespace

std::string FailureText(int code, const std::string& error_text, const IoError& e) {
  if (code <= 0 || code > 18 || (e.dos == 0 && e.extended == 0)) return error_text;
  if (e.extended == dos::kDiskFull) return "the disk is full (" + IoErrorText(e) + ")";
  return error_text + " (" + IoErrorText(e) + ")";
}

bool FilesInUse(FileEngine& engine, const std::string& dir) {
  Checkbook cb(engine, dir);
  for (DataFile* f : cb.files()) {
    if (!engine.fs().Exists(f->name())) continue;
    std::unique_ptr<File> probe;
    if (engine.fs().Open(f->name(), Access::kReadWrite, Share::kDenyWrite, &probe) != 0 &&
        engine.fs().LastError().extended == dos::kSharingViolation)
      return true;
  }
  return false;
}

NewFiles::NewFiles(FileSystem& fs, std::string dir) : fs_(fs), dir_(std::move(dir)), before_(Listing()) {}

std::set<std::string> NewFiles::Listing() {
  std::vector<std::string> names;
  std::set<std::string> out;
  if (fs_.List(dir_.empty() ? "." : dir_, &names) != 0) return out;
  for (std::string& name : names)
    if (CheckbookName(name)) out.insert(std::move(name));
  return out;
}

int NewFiles::RemoveNew() {
  int removed = 0;
  for (const std::string& name : Listing()) {
    if (before_.count(name)) continue;
    if (fs_.Delete(dir_.empty() ? name : dir_ + "/" + name) == 0) ++removed;
  }
  return removed;
}

ToolHalt::ToolHalt(FileEngine& engine, HaltHandler& fallback, std::ostream& err, std::function<void(int)> exit)
    : engine_(engine), fallback_(fallback), err_(err), exit_(std::move(exit)) {
  if (!exit_) exit_ = [](int code) { std::exit(code); };
}

void ToolHalt::Halt(int code, const std::string& context, const IoError& dos, const std::string& stored_text) {
  if (!UserCanFix(dos)) fallback_.Halt(code, context, dos, stored_text);
  engine_.CloseAfterHalt();
  err_ << "bramblestock-db: " << (context.empty() ? "" : context + ": ")
       << (dos.extended == dos::kDiskFull ? "the disk is full (" + IoErrorText(dos) + ")" : IoErrorText(dos))
       << "\n";
  if (new_files_ && new_files_->RemoveNew() > 0) err_ << "bramblestock-db: removed the files it had made\n";
  err_.flush();
  exit_(1);
  std::_Exit(1);
}

int ToolHalt::MakingFiles(const std::string& dir, const std::function<int()>& command) {
  NewFiles files(engine_.fs(), dir);
  struct Watch {
    NewFiles*& watched;
    ~Watch() { watched = nullptr; }
  } watch{new_files_};
  new_files_ = &files;
  const int rc = command();
  if (rc != 0) {
    engine_.CloseAfterHalt();
    if (files.RemoveNew() > 0) err_ << "bramblestock-db: removed the files it had made\n";
  }
  return rc;
}

}  // namespace bramble
