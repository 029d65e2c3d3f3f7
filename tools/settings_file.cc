#include "tools/settings_file.h"

#include <cstring>

#include "data/checkbook_files.h"
#include "data/date_time.h"
#include "fileengine/data_file_header.h"

namespace bramble {
namespace {

// The empty file: header and the three field descriptors.
int CreateSettingsFile(FileEngine& engine, const std::string& path) {
  std::vector<uint8_t> descriptors = DescriptorArea(kZephDef);
  DataFileHeader h;
  h.attributes = kZephDef.attributes;
  h.field_count = static_cast<uint16_t>(kZephDef.fields.size());
  h.slot_length = static_cast<uint16_t>(kZephDef.slot_length());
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
  DefRecord def(file.record());
  if (int rc = engine.OPEN(file); rc != 0) return rc;
  engine.GET(file, 1);
  const bool found = engine.ERRORCODE() == 0;
  def.TITLE = title;
  def.COLOR_MODE = mono ? "M" : "C";
  if (found) engine.PUT(file);
  else engine.ADD(file);
  int rc = engine.ERRORCODE();
  engine.CLOSE(file);
  return rc;
}

}  // namespace bramble
