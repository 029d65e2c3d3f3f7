#include "tools/maintenance_commands.h"

#include <array>
#include <cctype>
#include <vector>

#include "app/checkbook.h"
#include "data/string_functions.h"
#include "fileengine/file_names.h"
#include "platform/io_error_text.h"
#include "tools/tool_halt.h"

namespace bramble {
namespace {

std::string In(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

std::string Shown(const std::string& dir) { return dir.empty() ? "." : dir; }

// True (with a message) when one of the files cannot be changed now:
// another program has it open, or it cannot be opened for writing (a
// read-only file system, a file the user may not write). The message
// names the file and says which.
bool CannotChange(FileEngine& engine, const std::vector<DataFile*>& files, std::ostream& out) {
  for (DataFile* f : files) {
    if (!engine.fs().Exists(f->name())) continue;
    std::unique_ptr<File> probe;
    if (engine.fs().Open(f->name(), Access::kReadWrite, Share::kDenyWrite, &probe) == 0) continue;
    const IoError e = engine.fs().LastError();
    if (e.extended == dos::kSharingViolation)
      out << f->decl().short_name << ": the file is in use by another program; close it first\n";
    else
      out << f->decl().short_name << ": cannot be changed: " << IoErrorText(e) << "\n";
    return true;
  }
  return false;
}

std::vector<DataFile*> All(Checkbook& cb) {
  std::array<DataFile*, 6> files = cb.files();
  return {files.begin(), files.end()};
}

// True (with a message) when an interrupted update left its log or a
// before-image file: rebuilding or packing a file it wrote would leave the
// before-images pointing at bytes that moved.
bool LogLeftOver(FileEngine& engine, Checkbook& cb, const std::string& dir, std::ostream& out) {
  std::string left;
  if (engine.fs().Exists(In(dir, kTransactionLogName))) left = kTransactionLogName;
  for (DataFile* f : cb.files()) {
    if (!left.empty()) break;
    const std::string name(f->decl().short_name);
    if (engine.fs().Exists(In(dir, name + ".LOG"))) left = name + ".LOG";
  }
  if (left.empty()) return false;
  out << "an interrupted update was left in " << left << "; run `bramblestock-db rollback "
      << (dir.empty() ? "." : dir) << "` first\n";
  return true;
}

// True when the data file can be trusted for a rebuild or a pack; else
// says why not, and what to do instead.
bool Sound(FileEngine& engine, DataFile& f, const char* action, std::ostream& out) {
  std::string problem;
  if (engine.VerifyDataFile(f, &problem) == 0) return true;
  const std::string name(f.decl().short_name);
  out << name << ": not " << action << ": " << problem << "; nothing was changed. `bramblestock-db check` lists "
      << "what else is wrong; restore " << name << ".DAT from a backup\n";
  return false;
}

// The given files that exist.
std::vector<std::string> Present(FileEngine& engine, const std::vector<std::string>& paths) {
  std::vector<std::string> present;
  for (const std::string& p : paths)
    if (engine.fs().Exists(p)) present.push_back(engine.fs().Resolve(p));
  return present;
}

// What an interrupted pack or rebuild may have left beside a data file.
std::vector<std::string> LeftOvers(FileEngine& engine, DataFile& f) {
  const std::string data = f.name();
  std::vector<std::string> paths = {CompanionPath(data, ".T00"), CompanionPath(data, ".KTP")};
  for (int k = 1; k <= f.key_count(); ++k) paths.push_back(NewKeyFilePath(data, k));
  return Present(engine, paths);
}

// Names the files of `were` that are gone now.
void ReportRemoved(FileEngine& engine, const std::vector<std::string>& were, const char* why, std::ostream& out) {
  for (const std::string& p : were)
    if (!engine.fs().Exists(p)) out << p.substr(p.rfind('/') + 1) << ": removed, " << why << "\n";
}

constexpr const char* kMaintenanceLeftOver = "left over from an interrupted pack or rebuild";

// The files a command applies to: all that exist, or the named one.
std::vector<DataFile*> Selected(Checkbook& cb, const std::string& name, std::ostream& out, bool* ok) {
  std::vector<DataFile*> chosen;
  std::string wanted = UPPER(name);
  if (wanted.size() > 4 && wanted.substr(wanted.size() - 4) == ".DAT") wanted.resize(wanted.size() - 4);
  for (DataFile* f : cb.files()) {
    if (!wanted.empty() && wanted != f->decl().short_name) continue;
    if (!cb.engine.fs().Exists(f->name())) {
      if (!wanted.empty()) out << f->decl().short_name << ": FILE NOT FOUND\n";
      continue;
    }
    chosen.push_back(f);
  }
  *ok = !chosen.empty() || wanted.empty();
  if (chosen.empty() && !wanted.empty() && *ok == false && out) {
    bool known = false;
    for (DataFile* f : cb.files()) known |= wanted == f->decl().short_name;
    if (!known) out << name << ": not one of the checkbook's data files\n";
  }
  return chosen;
}

// Opens a file for maintenance: missing or damaged key files are fine
// (they are about to be rebuilt); any other failure is reported, with the
// system's reason when the file system gave one.
bool OpenForTool(FileEngine& engine, DataFile& f, std::ostream& out) {
  int rc = engine.OPEN(f);
  if (rc == 0 || rc == err::kKeyFileMustBeRebuilt || rc == err::kInvalidKeyFile) return true;
  out << f.decl().short_name << ": " << FailureText(rc, engine.ERROR(), engine.fs().LastError()) << "\n";
  return false;
}

}  // namespace

int CreateCommand(FileEngine& engine, const std::string& dir, std::ostream& out) {
  Checkbook cb(engine, dir);
  FileSystem& fs = engine.fs();
  if (FilesInUse(engine, dir)) {
    out << "the data files in " << Shown(dir) << " are in use by another program; close it first\n";
    return 1;
  }
  int failures = 0;
  for (DataFile* f : cb.files()) {
    if (!(f->decl().attributes & file_attr::kCreate)) continue;
    if (fs.Exists(f->name())) {
      out << "left " << f->name() << " as it is\n";
      for (int k = 1; k <= f->key_count(); ++k)
        if (!fs.Exists(KeyFilePath(f->name(), k)))
          out << "  " << KeyFilePath(f->name(), k) << " is missing: the program's start rebuilds it\n";
      continue;
    }
    if (engine.CREATE(*f) != 0) {
      out << f->name() << ": " << FailureText(engine.ERRORCODE(), engine.ERROR(), fs.LastError()) << "\n";
      ++failures;
      break;
    }
    out << "created " << f->name() << "\n";
    engine.CLOSE(*f);
  }
  if (!failures && !fs.Exists(cb.DEF_FILE.name()))
    out << cb.DEF_FILE.name() << " is missing: the program cannot start without it; make it with\n"
        << "  bramblestock-db settings " << Shown(dir) << " --title TEXT\n";
  return failures ? 1 : 0;
}

int RebuildCommand(FileEngine& engine, const std::string& dir, const std::string& name, std::ostream& out) {
  Checkbook cb(engine, dir);
  bool ok = true;
  std::vector<DataFile*> files = Selected(cb, name, out, &ok);
  if (!ok) return 1;
  if (files.empty()) {
    out << "nothing to rebuild: " << Shown(dir) << " holds no data files\n";
    return 1;
  }
  std::vector<DataFile*> keyed;
  for (DataFile* f : files)
    if (f->key_count() > 0) keyed.push_back(f);
  if (keyed.empty()) {
    out << "nothing to rebuild: " << (name.empty() ? Shown(dir) + " holds no data files with key files"
                                                   : std::string(files.front()->decl().short_name) + " has no key files")
        << "\n";
    return 1;
  }
  if (CannotChange(engine, keyed, out) || LogLeftOver(engine, cb, dir, out)) return 1;
  // A file that cannot be rebuilt is reported, and the others still are.
  bool all = true;
  for (DataFile* f : files) {
    if (f->key_count() == 0) continue;
    if (!Sound(engine, *f, "rebuilt", out)) {
      all = false;
      continue;
    }
    const std::vector<std::string> left = LeftOvers(engine, *f);
    if (!OpenForTool(engine, *f, out)) {
      all = false;
      continue;
    }
    ReportRemoved(engine, left, kMaintenanceLeftOver, out);
    engine.BUILD(*f);
    out << f->decl().short_name << ": rebuilt " << f->key_count() << " key file" << (f->key_count() > 1 ? "s" : "")
        << " over " << engine.RECORDS(*f) << " records\n";
    engine.CLOSE(*f);
  }
  return all ? 0 : 1;
}

int PackCommand(FileEngine& engine, const std::string& dir, const std::string& name, std::ostream& out) {
  Checkbook cb(engine, dir);
  if (name.empty()) {
    out << "pack needs the name of a data file\n";
    return 1;
  }
  bool ok = true;
  std::vector<DataFile*> files = Selected(cb, name, out, &ok);
  if (!ok || files.empty()) return 1;
  if (CannotChange(engine, files, out) || LogLeftOver(engine, cb, dir, out)) return 1;
  DataFile& f = *files.front();
  if (!Sound(engine, f, "packed", out)) return 1;
  const std::vector<std::string> left = LeftOvers(engine, f);
  if (!OpenForTool(engine, f, out)) return 1;
  ReportRemoved(engine, left, kMaintenanceLeftOver, out);
  const uint32_t before = f.header.record_count;
  engine.PACK(f);
  out << f.decl().short_name << ": packed " << before << " slots into " << f.header.record_count << "\n";
  engine.CLOSE(f);
  return 0;
}

int RollbackCommand(FileEngine& engine, const std::string& dir, std::ostream& out) {
  Checkbook cb(engine, dir);
  std::string problem;
  if (engine.CheckRollback(In(dir, kTransactionLogName), &problem) != 0) {
    out << kTransactionLogName << ": " << ErrorText(err::kUnableToRollback) << ": " << problem
        << "; nothing was restored and every log file was kept\n";
    return 1;
  }
  if (!engine.fs().Exists(In(dir, kTransactionLogName))) {
    // Before-image files that hold nothing to undo go.
    std::vector<std::string> logs;
    for (DataFile* f : cb.files()) logs.push_back(CompanionPath(f->name(), ".LOG"));
    logs = Present(engine, logs);
    engine.ROLLBACK(In(dir, kTransactionLogName));
    out << "no interrupted update to roll back\n";
    ReportRemoved(engine, logs, "it held nothing to undo", out);
    return 0;
  }
  if (CannotChange(engine, All(cb), out)) return 1;
  engine.ROLLBACK(In(dir, kTransactionLogName));
  if (engine.rolled_back().empty()) out << "the interrupted update had written nothing\n";
  for (const RolledBackFile& r : engine.rolled_back()) {
    std::string base = r.path.substr(r.path.rfind('/') + 1);
    out << base << ": restored " << r.bytes << " bytes in " << (r.records - r.truncations) << " places";
    if (r.truncations) out << ", cut back " << r.truncations << " appended part" << (r.truncations > 1 ? "s" : "");
    out << "\n";
  }
  return 0;
}

}  // namespace bramble
