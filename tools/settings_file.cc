/*
 * Writes the title and colour mode into the settings file of a directory, creating the file when
 * there is none. SettingsCommand refuses if the files are in use, then calls WriteSettings and
 * turns its code into a message and an exit code. TitleToCp437 is a separate step for the caller,
 * since the title must be in the stored code page before it is written.
 */
#include "tools/settings_file.h"

#include <cstdio>
#include <cstring>

#include "app/checkbook.h"
#include "data/checkbook_files.h"
#include "data/date_time.h"
#include "fileengine/data_file_header.h"
#include "platform/cp437.h"
#include "platform/io_error_text.h"
#include "tools/tool_halt.h"

namespace bramble {
namespace {

// The empty file: header and the three field descriptors.
int CreateSettingsFile(FileEngine& engine, const std::string& path) {
  std::vector<uint8_t> descriptors = DescriptorArea(kZephDef);
  DataFileHeader h;
  h.attributes = kZephDef.attributes;
  h.field_count = static_cast<uint16_t>(kZephDef.fields.size());
  h.slot_length = static_cast<uint16_t>(kZephDef.slot_length());
  // Records start right behind the header and the descriptor area, the order in which image is put
  // together below.
  h.data_offset = static_cast<uint32_t>(kDataHeaderSize + descriptors.size());
  std::memset(h.record_name.data(), ' ', 12);
  std::memcpy(h.record_name.data(), "RECORD", 6);
  std::memset(h.memo_name.data(), ' ', 12);
  std::memcpy(h.file_prefix.data(), "DEF", 3);
  std::memset(h.record_prefix.data(), ' ', 3);
  h.change_date = static_cast<uint32_t>(Today(engine.clock()));
  h.change_time = static_cast<uint32_t>(TimeOfDay(engine.clock()));
  std::vector<uint8_t> image(kDataHeaderSize);
  auto header = h.Encode();
  std::memcpy(image.data(), header.data(), header.size());
  image.insert(image.end(), descriptors.begin(), descriptors.end());
  std::unique_ptr<File> f;
  if (int rc = engine.fs().CreateNew(path, Share::kDenyAll, &f); rc != 0) return rc;
  if (int rc = f->WriteAt(0, image.data(), image.size()); rc != 0) return rc;
  return f->Commit();
}

}  // namespace

int WriteSettings(FileEngine& engine, const std::string& dir, const std::string& title, bool mono) {
  const std::string path = (dir.empty() ? std::string() : dir + "/") + std::string(kZephDef.name);
  if (!engine.fs().Exists(path))
    if (int rc = CreateSettingsFile(engine, path); rc != 0) return rc;
  DataFile file(kZephDef, path);
  // Bound to the file's record buffer, so the assignments to def below are what PUT or ADD stores.
  DefRecord def(file.record());
  if (int rc = engine.OPEN(file); rc != 0) {
    if (file.is_open()) engine.CLOSE(file);  // opened for reading only
    return rc;
  }
  engine.GET(file, 1);
  // ERRORCODE tells of the latest operation, so it is read straight after GET. A newly created
  // file has no record 1, which leads to ADD.
  const bool found = engine.ERRORCODE() == 0;
  def.TITLE = title;
  def.COLOR_MODE = mono ? "M" : "C";
  if (found) engine.PUT(file);
  else engine.ADD(file);
  // Taken before CLOSE, so that the caller gets the result of PUT or ADD.
  int rc = engine.ERRORCODE();
  engine.CLOSE(file);
  return rc;
}

bool TitleToCp437(const std::string& utf8, std::string* cp437, std::string* problem) {
  const std::optional<std::u32string> code_points = Utf8CodePoints(utf8);
  if (!code_points) {
    *problem = "the title is not UTF-8 text";
    return false;
  }
  cp437->clear();
  for (char32_t cp : *code_points) {
    const int byte = UnicodeToCp437(cp);
    if (byte < 0) {
      std::string shown;
      // Control characters are named by their code alone; the euro sign, absent from CP437, is
      // shown as '€' (U+20AC).
      if (cp >= 0x20 && cp != 0x7F) AppendUtf8(cp, &shown);
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      *problem = "the title cannot hold " + (shown.empty() ? std::string() : "'" + shown + "' ") + "(" + code +
                 "): the settings file stores the characters of code page 437";
      return false;
    }
    cp437->push_back(static_cast<char>(byte));
  }
  // Checked after the conversion, when each character is one byte: an accented letter that takes
  // two bytes in UTF-8 counts once, and 45 characters still fit.
  if (cp437->size() > kTitleLength) {
    *problem = "the title has " + std::to_string(cp437->size()) + " characters; at most " +
               std::to_string(kTitleLength) + " fit";
    return false;
  }
  return true;
}

int SettingsCommand(FileEngine& engine, const std::string& dir, const std::string& title, bool mono,
                    std::ostream& out) {
  Checkbook cb(engine, dir);
  if (FilesInUse(engine, dir)) {
    out << "the data files in " << (dir.empty() ? "." : dir) << " are in use by another program; close it first\n";
    return 1;
  }
  if (int rc = WriteSettings(engine, dir, title, mono); rc != 0) {
    // This code says only that the file opened for reading, so the reason is taken from the file
    // system's last error.
    if (rc == err::kFileOpenedReadOnly)
      out << cb.DEF_FILE.name() << ": cannot be changed: " << IoErrorText(engine.fs().LastError()) << "\n";
    else
      out << cb.DEF_FILE.name() << ": " << FailureText(rc, std::string(ErrorText(rc)), engine.fs().LastError()) << "\n";
    return 1;
  }
  out << "wrote " << cb.DEF_FILE.name() << "\n";
  return 0;
}

}  // namespace bramble
