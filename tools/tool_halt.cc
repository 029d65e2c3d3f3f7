/*
 * Cleans up and reports when a command of the companion tool fails. MakingFiles lists the
 * checkbook files before the command runs and keeps that list within reach of Halt while it does.
 * A command that returns non-zero is cleaned up after by MakingFiles itself, while a fatal error
 * the user can fix is cleaned up after inside Halt, which does not return. Both close the engine's
 * files before deleting what is new.
 */
#include "tools/tool_halt.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "app/checkbook.h"
#include "data/string_functions.h"
#include "platform/io_error_text.h"

namespace bramble {
namespace {

// A file the tool's commands make: a data file, a key file, or the new
// key, sort and copy files of a rebuild or pack. The transaction log and
// its before-image files are the program's, never the tool's.
bool MadeByTheTool(const std::string& name) {
  const std::string upper = UPPER(name);
  if (upper.rfind("ZEPH", 0) != 0 || upper == "ZEPHTEMP") return false;
  const size_t dot = upper.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = upper.substr(dot + 1);
  // ZEPHPAY.K02 and zephsys.n01 pass; ZEPHTRAN.LOG fails, as LOG begins with neither K nor N.
  return ext == "DAT" || ext == "KTP" || ext == "T00" ||
         (ext.size() == 3 && (ext[0] == 'K' || ext[0] == 'N') && std::isalnum(static_cast<unsigned char>(ext[1])) &&
          std::isalnum(static_cast<unsigned char>(ext[2])));
}

}  // namespace

std::string FailureText(int code, const std::string& error_text, const IoError& e) {
  // An IoError beside a code outside 1 to 18 is ignored, so an invalid key file gives its plain
  // text even when e holds access denied.
  if (code <= 0 || code > 18 || (e.dos == 0 && e.extended == 0)) return error_text;
  if (e.extended == dos::kDiskFull) return "the disk is full (" + IoErrorText(e) + ")";
  return error_text + " (" + IoErrorText(e) + ")";
}

bool FilesInUse(FileEngine& engine, const std::string& dir) {
  Checkbook cb(engine, dir);
  for (DataFile* f : cb.files()) {
    if (!engine.fs().Exists(f->name())) continue;
    std::unique_ptr<File> probe;
    // Only a sharing violation counts as in use; a file that fails to open for another reason is
    // passed over.
    if (engine.fs().Open(f->name(), Access::kReadWrite, Share::kDenyWrite, &probe) != 0 &&
        engine.fs().LastError().extended == dos::kSharingViolation)
      return true;
  }
  return false;
}

// Listing() reads fs_ and dir_, so both must stay declared ahead of before_.
NewFiles::NewFiles(FileSystem& fs, std::string dir) : fs_(fs), dir_(std::move(dir)), before_(Listing()) {}

std::set<std::string> NewFiles::Listing() {
  std::vector<std::string> names;
  std::set<std::string> out;
  if (fs_.List(dir_.empty() ? "." : dir_, &names) != 0) return out;
  for (std::string& name : names)
    if (MadeByTheTool(name)) out.insert(std::move(name));
  return out;
}

int NewFiles::RemoveNew() {
  const std::set<std::string> now = Listing();
  // Files that appeared while another program works in the directory may
  // be that program's: then they all stay.
  for (const std::string& name : now) {
    // Old data files are probed too, and all before the first deletion, so a busy directory loses
    // nothing.
    if (UPPER(name).ends_with(".DAT")) {
      std::unique_ptr<File> probe;
      if (fs_.Open(Path(name), Access::kReadWrite, Share::kDenyWrite, &probe) != 0 &&
          fs_.LastError().extended == dos::kSharingViolation)
        return 0;
    }
  }
  int removed = 0;
  for (const std::string& name : now) {
    if (before_.count(name)) continue;
    if (fs_.Delete(Path(name)) == 0) ++removed;
  }
  return removed;
}

ToolHalt::ToolHalt(FileEngine& engine, HaltHandler& fallback, std::ostream& err, std::function<void(int)> exit)
    : engine_(engine), fallback_(fallback), err_(err), exit_(std::move(exit)) {
  if (!exit_) exit_ = [](int code) { std::exit(code); };
}

void ToolHalt::Halt(int code, const std::string& context, const IoError& dos, const std::string& stored_text) {
  if (!UserCanFix(dos)) fallback_.Halt(code, context, dos, stored_text);
  // Read before the close, which may end the transaction.
  const bool updating = engine_.transaction_active();
  engine_.CloseAfterHalt();
  err_ << "bramblestock-db: " << (context.empty() ? "" : context + ": ")
       << (dos.extended == dos::kDiskFull ? "the disk is full (" + IoErrorText(dos) + ")" : IoErrorText(dos))
       << "\n";
  if (updating)
    err_ << "bramblestock-db: the update was cut short: `bramblestock-db rollback` or the program's next start "
            "undoes what it had written\n";
  if (new_files_ && new_files_->RemoveNew() > 0) err_ << "bramblestock-db: removed the files it had made\n";
  err_.flush();
  exit_(1);
  // Reached only if exit_ returns; keeps the promise of [[noreturn]].
  std::_Exit(1);
}

int ToolHalt::MakingFiles(const std::string& dir, const std::function<int()>& command) {
  NewFiles files(engine_.fs(), dir);
  // Clears new_files_ on a return and on a throw alike, and before files is destroyed, so Halt
  // never sees a dangling pointer.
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
