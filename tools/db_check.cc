#include "tools/db_check.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "data/checkbook_files.h"
#include "data/dictionary.h"
#include "tools/declaration_check.h"
#include "tools/findings.h"
#include "tools/format_reader.h"
#include "tools/key_tree_check.h"
#include "platform/io_error_text.h"
#include "tools/scratch_files.h"
#include "tools/slot_scan.h"
#include "tools/unit_reader.h"

namespace bramble::dbtools {

namespace {

using std::to_string;

bool EndsWithDat(const std::string& name) {
  return name.size() > 4 && UpperAscii(name.substr(name.size() - 4)) == ".DAT";
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void Print(const std::string& name, const Findings& f, std::ostream& out) {
  if (f.empty()) {
    out << name << " ok\n";
    return;
  }
  for (const std::string& line : f.lines()) out << name << ": " << line << "\n";
  if (f.dropped() != 0) out << name << ": ... and " << f.dropped() << " more violations\n";
}

// Finds a file of the listing by name, letter case ignored.
std::optional<std::string> Find(const std::vector<std::string>& names, const std::string& wanted) {
  const std::string upper = UpperAscii(wanted);
  for (const std::string& name : names)
    if (UpperAscii(name) == upper) return name;
  return std::nullopt;
}

// Ordered by weight: a file's outcome is the heaviest of its parts'.
enum class Outcome { kNotDataFile, kSound, kViolations, kNotChecked };

// The key file's pages are read in blocks of this many, so many blocks
// kept.
constexpr size_t kPagesPerBlock = 16;
constexpr size_t kPageBlocks = 128;

// Why a file of the directory is one that an interrupted operation left,
// or "" when it is not. `stems` are the names of the directory's data
// files without ".DAT", in upper case: a ".N01" file is a rebuild's only
// beside a data file of its name.
std::string LeftOverReason(const std::string& name, const std::vector<std::string>& stems) {
  const std::string upper = UpperAscii(name);
  if (upper == "ZEPHTEMP") return "the log of an interrupted update; run `bramblestock-db rollback` on the directory";
  const size_t dot = upper.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string ext = upper.substr(dot + 1), stem = upper.substr(0, dot);
  if (ext == "LOG")
    return "before-images of an interrupted update; run `bramblestock-db rollback` on the directory";
  const char* removed = "; the next start of the program, rebuild or pack removes it";
  if (ext == "T00") return std::string("the copy of an interrupted pack") + removed;
  if (ext == "KTP") return std::string("the sort file of an interrupted rebuild") + removed;
  auto base36 = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
  if (ext.size() == 3 && ext[0] == 'N' && base36(ext[1]) && base36(ext[2]) &&
      std::find(stems.begin(), stems.end(), stem) != stems.end())
    return std::string("a key file of an interrupted rebuild") + removed;
  return "";
}

// What the check of one directory shares between its files.
struct Context {
  FileSystem& fs;
  const std::string& dir;
  const std::vector<std::string>& names;
  const CheckOptions& options;
  ScratchSpace& scratch;
  std::ostream& out;
};

// The finding of a file whose check needed a temporary file that failed.
std::string NotChecked(const Context& c, int rc) {
  const ScratchSpace& s = c.scratch;
  const std::string why = s.refused() ? "no temporary file can be made in " + s.near_dir() + " nor in " + s.fallback_dir()
                                      : "a temporary file in " + s.dir() + " could not be written or read";
  return "cannot be checked: " + why + " (" + IoErrorText(IoError{rc}) + ")";
}

// Checks key file k of a data file whose slots were scanned.
Outcome CheckKeyFile(const Context& c, const DataFile& file, const std::string& name, size_t k, SlotScan& scan) {
  const std::string wanted = KeyFileName(name, static_cast<int>(k + 1));
  const std::optional<std::string> found = Find(c.names, wanted);
  Findings kf;
  if (!found) {
    kf.Add("missing");
    Print(wanted, kf, c.out);
    return Outcome::kViolations;
  }
  std::unique_ptr<File> handle;
  uint64_t size = 0;
  int rc = c.fs.Open(Join(c.dir, *found), Access::kRead, Share::kDenyNone, &handle);
  if (rc == 0) rc = handle->Size(&size);
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kKeyPageSize)));
  size_t got = 0;
  if (rc == 0) rc = ReadFully(*handle, 0, head.data(), head.size(), &got);
  if (rc == 0 && got != head.size()) rc = dos::kReadFault;
  KeyCheckFailure failure;
  if (rc == 0) {
    UnitReader pages(*handle, 0, kKeyPageSize, kPagesPerBlock, kPageBlocks);
    const SortRoom room{&c.scratch, c.options.sort_memory};
    failure = CheckKeyTree(file.keys[k], {size, head, &pages}, scan.Expected(k), room, &kf);
    if (!failure.any() && scan.Expected(k) && scan.Failure(k) != 0) failure.scratch = scan.Failure(k);
    rc = failure.key_file;
  }
  scan.Release(k);
  if (rc != 0 || failure.scratch != 0) {
    kf.Clear();
    kf.Add(rc != 0 ? "cannot be read (" + IoErrorText(IoError{rc}) + ")" : NotChecked(c, failure.scratch));
  }
  Print(*found, kf, c.out);
  if (failure.scratch != 0 && rc == 0) return Outcome::kNotChecked;
  return kf.empty() ? Outcome::kSound : Outcome::kViolations;
}

// Checks one data file and its key files.
Outcome CheckOne(const Context& c, const std::string& name) {
  const FileDecl* decl = CheckbookDeclaration(name);
  Findings f;
  std::unique_ptr<File> handle;
  uint64_t size = 0;
  std::vector<uint8_t> head;
  int rc = c.fs.Open(Join(c.dir, name), Access::kRead, Share::kDenyNone, &handle);
  if (rc == 0) rc = handle->Size(&size);
  if (rc == 0) rc = ReadDataHead(*handle, size, &head);
  if (rc != 0) {
    f.Add("cannot be read (" + IoErrorText(IoError{rc}) + ")");
    Print(name, f, c.out);
    return Outcome::kViolations;
  }
  if (head.size() < 2 || Le16(head.data()) != kDataSignature) {
    // Only a checkbook file must be a data file; other *.DAT files are not ours.
    if (!decl) return Outcome::kNotDataFile;
  }
  DataFile file;
  if (std::string error = ParseDataFile(std::move(head), size, &file); !error.empty()) {
    f.Add(error);
    Print(name, f, c.out);
    return Outcome::kViolations;
  }
  const bool free_descriptors = decl && !decl->declares_fields;
  CheckLayout(file, !free_descriptors, &f);
  if (decl) CheckAgainstDeclaration(file, *decl, &f);
  SlotScan scan(file, *handle, &c.scratch, c.options.sort_memory);
  if (const ScanFailure failure = scan.Run(&f); failure.any()) {
    f.Clear();
    f.Add(failure.data_file ? "cannot be read (" + IoErrorText(IoError{failure.data_file}) + ")"
                            : NotChecked(c, failure.scratch));
    Print(name, f, c.out);
    return failure.data_file ? Outcome::kViolations : Outcome::kNotChecked;
  }
  Print(name, f, c.out);
  Outcome outcome = f.empty() ? Outcome::kSound : Outcome::kViolations;
  for (size_t k = 0; k < file.keys.size(); ++k) outcome = std::max(outcome, CheckKeyFile(c, file, name, k, scan));
  return outcome;
}

}  // namespace
}  // namespace bramble::dbtools

namespace bramble {

CheckOptions DefaultCheckOptions() {
  CheckOptions options;
  const char* tmp = std::getenv("TMPDIR");
  options.temp_dir = tmp && *tmp ? tmp : "/tmp";
  return options;
}

int CheckDirectory(FileSystem& fs, const std::string& dir, std::ostream& out) {
  return CheckDirectory(fs, dir, DefaultCheckOptions(), out);
}

int CheckDirectory(FileSystem& fs, const std::string& dir, const CheckOptions& options, std::ostream& out) {
  std::vector<std::string> names;
  if (fs.List(dir.empty() ? "." : dir, &names) != 0) {
    out << "cannot list the directory " << dir << " (" << IoErrorText(fs.LastError()) << ")\n";
    return 2;
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return dbtools::UpperAscii(a) < dbtools::UpperAscii(b); });
  dbtools::ScratchSpace scratch(fs, dir, options.temp_dir);
  const dbtools::Context context{fs, dir, names, options, scratch, out};
  dbtools::Outcome worst = dbtools::Outcome::kSound;
  bool any = false;
  std::vector<std::string> stems;  // of the data files found
  for (const std::string& name : names) {
    if (!dbtools::EndsWithDat(name)) continue;
    const dbtools::Outcome outcome = dbtools::CheckOne(context, name);
    if (outcome == dbtools::Outcome::kNotDataFile) continue;
    any = true;
    worst = std::max(worst, outcome);
    stems.push_back(dbtools::UpperAscii(name.substr(0, name.size() - 4)));
  }
  bool sound = worst == dbtools::Outcome::kSound;
  // A checkbook file's name taken by a directory: the listing holds
  // regular files only, so the file would silently be left out.
  for (const FileDecl* decl : CheckbookFiles()) {
    const std::string name(decl->name);
    if (!fs.IsDirectory(dbtools::Join(dir, name))) continue;
    out << name << ": is a directory, not a data file\n";
    any = true;
    sound = false;
  }
  for (const std::string& name : names) {
    const std::string why = dbtools::LeftOverReason(name, stems);
    if (why.empty()) continue;
    out << name << ": " << why << "\n";
    sound = false;
  }
  if (!any) out << "no data files in " << dir << "\n";
  if (worst == dbtools::Outcome::kNotChecked) return 2;
  return sound ? 0 : 1;
}

int RunCheckCommand(FileSystem& fs, const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    out << "usage: bramblestock-db check DIR\n";
    return 2;
  }
  if (!fs.IsDirectory(args[0])) {
    out << "check: " << args[0] << " is not a directory\n";
    return 2;
  }
  const int rc = CheckDirectory(fs, args[0], out);
  // The program cannot start without the settings file.
  const std::string settings = dbtools::Join(args[0], std::string(kZephDef.name));
  if (rc != 2 && !fs.Exists(settings)) {
    out << settings << " is missing: the program cannot start here; make it with\n"
        << "  bramblestock-db settings " << args[0] << " --title TEXT\n";
    return 1;
  }
  return rc;
}

}  // namespace bramble
