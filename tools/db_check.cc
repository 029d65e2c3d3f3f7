#include "tools/db_check.h"

#include <algorithm>
#include <optional>

#include "data/checkbook_files.h"
#include "data/dictionary.h"
#include "tools/declaration_check.h"
#include "tools/findings.h"
#include "tools/format_reader.h"
#include "tools/key_tree_check.h"
#include "platform/io_error_text.h"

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

// The slot counts, the deleted chain and the first and last live record.
void CheckSlots(const DataFile& file, Findings* f) {
  const DataHeader& h = file.header;
  const uint64_t expected_size = uint64_t{h.data_offset} + uint64_t{h.record_count} * h.slot_length;
  if (file.bytes.size() != expected_size)
    f->Add("file size " + to_string(file.bytes.size()) + " does not match data offset " +
           to_string(h.data_offset) + " + " + to_string(h.record_count) + " records x " +
           to_string(h.slot_length) + " bytes = " + to_string(expected_size));
  const uint32_t slots = file.ReadableSlots();

  uint32_t first = 0, last = 0;
  std::vector<bool> deleted(slots + 1u, false);
  for (uint32_t n = 1; n <= slots; ++n) {
    const uint8_t status = file.Slot(n)[0];
    const uint8_t known = slot_status::kAdded | slot_status::kChanged | slot_status::kDeleted |
                          slot_status::kHeld;
    if (status & ~known) f->Add("record " + to_string(n) + ": status " + to_string(status) + " has unknown bits");
    if (status & slot_status::kDeleted) {
      deleted[n] = true;
      continue;
    }
    if (!(status & slot_status::kAdded))
      f->Add("record " + to_string(n) + ": status " + to_string(status) + " is neither live nor deleted");
    if (first == 0) first = n;
    last = n;
  }

  std::vector<bool> on_chain(slots + 1u, false);
  uint32_t length = 0;
  bool whole = true;  // the chain ended at 0
  for (uint32_t n = h.free_head; n != 0; n = Le32(file.Slot(n) + 1)) {
    if (n > h.record_count) {
      f->Add("deleted chain reaches record " + to_string(n) + ", beyond the record count " +
             to_string(h.record_count));
    } else if (n > slots) {
      f->Add("deleted chain reaches record " + to_string(n) + ", past the end of the file");
    } else if (on_chain[n]) {
      f->Add("deleted chain runs in a cycle at record " + to_string(n));
    } else if (!deleted[n]) {
      f->Add("record " + to_string(n) + " is on the deleted chain but not deleted");
    } else {
      on_chain[n] = true;
      ++length;
      continue;
    }
    whole = false;
    break;
  }
  if (whole && length != h.deleted_count)
    f->Add("deleted chain holds " + to_string(length) + " slots, the deleted count is " +
           to_string(h.deleted_count));
  for (uint32_t n = 1; n <= slots; ++n)
    if (deleted[n] && !on_chain[n]) f->Add("deleted record " + to_string(n) + " is not on the deleted chain");
  if (h.first_live != first)
    f->Add("first live record is " + to_string(h.first_live) + ", expected " + to_string(first));
  if (h.last_live != last)
    f->Add("last live record is " + to_string(h.last_live) + ", expected " + to_string(last));
}

// The entries a key must hold, built from the live records, sorted; none
// when a component cannot be built (reported on the data file).
std::optional<std::vector<KeyPair>> ExpectedEntries(const DataFile& file, const KeyDesc& key, Findings* f) {
  std::vector<KeyPair> pairs;
  const uint32_t slots = file.ReadableSlots();
  for (uint32_t n = 1; n <= slots; ++n) {
    const uint8_t* slot = file.Slot(n);
    if (slot[0] & slot_status::kDeleted) continue;
    KeyPair pair{{}, n};
    bool is_null = false;
    std::string error = BuildKeyValue(key, {slot + kSlotPrefixSize, file.record_length()}, &pair.value, &is_null);
    if (!error.empty()) {
      f->Add("key " + PrintableKey({reinterpret_cast<const uint8_t*>(key.name.data()), key.name.size()}) + ": " + error + "; its entries are not compared with the records");
      return std::nullopt;
    }
    if (!is_null || (key.flags & key_flag::kNulls)) pairs.push_back(std::move(pair));
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Finds a file of the listing by name, letter case ignored.
std::optional<std::string> Find(const std::vector<std::string>& names, const std::string& wanted) {
  const std::string upper = UpperAscii(wanted);
  for (const std::string& name : names)
    if (UpperAscii(name) == upper) return name;
  return std::nullopt;
}

enum class Outcome { kSound, kViolations, kNotDataFile };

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

// Checks one data file and its key files.
Outcome CheckOne(FileSystem& fs, const std::string& dir, const std::string& name,
              const std::vector<std::string>& names, std::ostream& out) {
  const FileDecl* decl = CheckbookDeclaration(name);
  std::vector<uint8_t> bytes;
  const int rc = LoadFile(fs, Join(dir, name), &bytes);
  Findings f;
  if (rc != 0) {
    f.Add("cannot be read (" + IoErrorText(fs.LastError()) + ")");
    Print(name, f, out);
    return Outcome::kViolations;
  }
  if (bytes.size() < 2 || Le16(bytes.data()) != kDataSignature) {
    // Only a checkbook file must be a data file; other *.DAT files are not ours.
    if (!decl) return Outcome::kNotDataFile;
  }
  DataFile file;
  if (std::string error = ParseDataFile(std::move(bytes), &file); !error.empty()) {
    f.Add(error);
    Print(name, f, out);
    return Outcome::kViolations;
  }
  const bool free_descriptors = decl && !decl->declares_fields;
  CheckLayout(file, !free_descriptors, &f);
  if (decl) CheckAgainstDeclaration(file, *decl, &f);
  CheckSlots(file, &f);
  std::vector<std::optional<std::vector<KeyPair>>> expected;
  for (const KeyDesc& key : file.keys) expected.push_back(ExpectedEntries(file, key, &f));
  Print(name, f, out);
  bool sound = f.empty();

  for (size_t k = 0; k < file.keys.size(); ++k) {
    const std::string wanted = KeyFileName(name, static_cast<int>(k + 1));
    const std::optional<std::string> found = Find(names, wanted);
    Findings kf;
    if (!found) {
      kf.Add("missing");
      Print(wanted, kf, out);
      sound = false;
      continue;
    }
    std::vector<uint8_t> key_bytes;
    if (int krc = LoadFile(fs, Join(dir, *found), &key_bytes); krc != 0)
      kf.Add("cannot be read (" + IoErrorText(fs.LastError()) + ")");
    else
      CheckKeyTree(file.keys[k], key_bytes, expected[k] ? &*expected[k] : nullptr, &kf);
    Print(*found, kf, out);
    sound = sound && kf.empty();
  }
  return sound ? Outcome::kSound : Outcome::kViolations;
}

}  // namespace
}  // namespace bramble::dbtools

namespace bramble {

int CheckDirectory(FileSystem& fs, const std::string& dir, std::ostream& out) {
  std::vector<std::string> names;
  if (fs.List(dir.empty() ? "." : dir, &names) != 0) {
    out << "cannot list the directory " << dir << " (" << IoErrorText(fs.LastError()) << ")\n";
    return 2;
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return dbtools::UpperAscii(a) < dbtools::UpperAscii(b); });
  bool sound = true;
  bool any = false;
  std::vector<std::string> stems;  // of the data files found
  for (const std::string& name : names) {
    if (!dbtools::EndsWithDat(name)) continue;
    const dbtools::Outcome outcome = dbtools::CheckOne(fs, dir, name, names, out);
    any = any || outcome != dbtools::Outcome::kNotDataFile;
    sound = sound && outcome != dbtools::Outcome::kViolations;
    if (outcome != dbtools::Outcome::kNotDataFile) stems.push_back(dbtools::UpperAscii(name.substr(0, name.size() - 4)));
  }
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
