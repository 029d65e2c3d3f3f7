/*
 * Prints the records of a data file as text lines, either in slot order or in the order of one of
 * its keys. The data file is loaded whole and parsed, and its own field descriptors drive the
 * decoding of each slot. For a key, the leaf chain of the matching key file supplies record
 * numbers, which are looked up in the loaded data. Problems go to the same stream as the records
 * and set the exit code.
 */
#include "tools/db_dump.h"

#include <cstdio>
#include <cstring>

#include "data/date_time.h"
#include "data/decimal.h"
#include "data/dictionary.h"
#include "platform/cp437.h"
#include "platform/io_error_text.h"
#include "tools/key_tree_check.h"

namespace bramble::dbtools {

namespace {

// The bytes 0A and FF give "<hex 0A FF>"; no bytes give "<hex>".
std::string Hex(const uint8_t* p, size_t n) {
  std::string out = "<hex";
  for (size_t i = 0; i < n; ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, " %02X", p[i]);
    out += buf;
  }
  return out + ">";
}

bool IsDateName(const std::string& name) {
  const std::string upper = UpperAscii(name);
  return upper.size() >= 4 && upper.compare(upper.size() - 4, 4, "DATE") == 0;
}

std::string DateText(int32_t day_number) {
  int y, m, d;
  // A number that SplitDayNumber does not accept is shown as it is stored, so the value is not
  // lost.
  if (!SplitDayNumber(day_number, &y, &m, &d)) return std::to_string(day_number);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y);
  return buf;
}

std::string RecordLine(const DataFile& file, uint32_t n) {
  const uint8_t* slot = file.Slot(n);
  // Field offsets count from the record, which begins after the slot's prefix; the status byte
  // tested elsewhere is the slot's first.
  const std::span<const uint8_t> record(slot + kSlotPrefixSize, file.record_length());
  std::string line = std::to_string(n) + ":";
  for (const FieldDesc& field : file.fields)
    line += " " + Cp437ToUtf8(field.name) + "=" + FieldText(field, record);
  return line;
}

// Loads and parses a data file; on failure writes why and returns false.
bool Load(FileSystem& fs, const std::string& path, DataFile* file, std::ostream& out) {
  std::vector<uint8_t> bytes;
  if (int rc = LoadFile(fs, path, &bytes); rc != 0) {
    out << "dump: cannot read " << path << " (" << IoErrorText(IoError{rc}) << ")\n";
    return false;
  }
  if (std::string error = ParseDataFile(std::move(bytes), file); !error.empty()) {
    out << "dump: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace

std::string FieldText(const FieldDesc& field, std::span<const uint8_t> record) {
  // This must come before the pointer is formed, since the descriptors come from the file and may
  // point past the record. A field that ends exactly at the record's end passes.
  if (size_t{field.offset} + field.width > record.size()) return "<outside the record>";
  const uint8_t* p = record.data() + field.offset;
  const size_t w = field.width;
  switch (field.type) {
    case type_code::kString:
    case type_code::kGroup: {
      // Only blanks at the end are dropped; a field of blanks alone becomes "".
      size_t n = w;
      while (n > 0 && p[n - 1] == ' ') --n;
      return "\"" + Cp437ToUtf8({reinterpret_cast<const char*>(p), n}) + "\"";
    }
    case type_code::kLong:
      // A width that does not fit leaves the switch and ends in the hex form, here and in the
      // cases below.
      if (w != 4) break;
      {
        const auto v = static_cast<int32_t>(Le32(p));
        return IsDateName(field.name) ? DateText(v) : std::to_string(v);
      }
    case type_code::kShort:
      if (w != 2) break;
      return std::to_string(static_cast<int16_t>(Le16(p)));
    case type_code::kByte:
      if (w != 1) break;
      return std::to_string(p[0]);
    case type_code::kReal: {
      if (w != 8) break;
      double v;
      // Copied rather than cast, because a field may start at an address not aligned for a double.
      std::memcpy(&v, p, 8);
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.14g", v);
      return buf;
    }
    case type_code::kDecimal:
      // A decimal without digits, or one whose width disagrees with its digit counts, must not
      // reach DecimalText.
      if (field.digits + field.decimals == 0 ||
          w != static_cast<size_t>(DecimalWidth(field.digits, field.decimals)))
        break;
      return DecimalText(p, field.digits, field.decimals);
    default:
      break;
  }
  return Hex(p, w);
}

}  // namespace bramble::dbtools

namespace bramble {

using dbtools::DataFile;
using dbtools::KeyDesc;
using dbtools::KeyPair;

int DumpFile(FileSystem& fs, const std::string& path, const std::string& key_name, std::ostream& out) {
  DataFile file;
  if (!dbtools::Load(fs, path, &file, out)) return 1;
  const uint32_t slots = file.ReadableSlots();
  if (key_name.empty()) {
    for (uint32_t n = 1; n <= slots; ++n)
      if (!(file.Slot(n)[0] & dbtools::slot_status::kDeleted)) out << dbtools::RecordLine(file, n) << "\n";
    return 0;
  }

  // The search ends with k equal to the number of keys when no name matches, which the next test
  // relies on.
  size_t k = 0;
  while (k < file.keys.size() && dbtools::UpperAscii(file.keys[k].name) != dbtools::UpperAscii(key_name)) ++k;
  if (k == file.keys.size()) {
    out << "dump: " << path << " has no key " << key_name << " (keys:";
    for (const KeyDesc& key : file.keys) out << " " << Cp437ToUtf8(key.name);
    out << (file.keys.empty() ? " none)\n" : ")\n");
    return 2;
  }
  // Key files are numbered from 1 while k counts from 0, so the first key uses number 1.
  const std::string key_path = dbtools::KeyFileName(path, static_cast<int>(k + 1));
  std::vector<uint8_t> key_bytes;
  if (int rc = dbtools::LoadFile(fs, key_path, &key_bytes); rc != 0) {
    out << "dump: cannot read " << key_path << " (" << IoErrorText(IoError{rc}) << ")\n";
    return 1;
  }
  std::vector<KeyPair> pairs;
  // An error is held back until the pairs gathered before it have been shown.
  const std::string error = dbtools::ReadLeafChain(file.keys[k], key_bytes, &pairs);
  int code = 0;
  for (const KeyPair& pair : pairs) {
    // The range tests come first because Slot may be asked only for numbers from 1 to slots. With
    // 10 slots, pairs for records 0 and 11 are reported without touching a slot, and the walk goes
    // on.
    if (pair.record == 0 || pair.record > slots || (file.Slot(pair.record)[0] & dbtools::slot_status::kDeleted)) {
      out << pair.record << ": <no live record for key \"" << dbtools::PrintableKey(pair.value) << "\">\n";
      code = 1;
      continue;
    }
    out << dbtools::RecordLine(file, pair.record) << "\n";
  }
  if (!error.empty()) {
    out << "dump: " << key_path << ": " << error << "\n";
    code = 1;
  }
  return code;
}

int RunDumpCommand(FileSystem& fs, const std::vector<std::string>& args, std::ostream& out) {
  std::string path, key;
  bool bad = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--key") {
      // A missing or empty name and a second --key lead to the usage message. The name itself may
      // begin with '-', as it is taken without the option test below.
      if (i + 1 == args.size() || !key.empty() || args[i + 1].empty()) {
        bad = true;
        break;
      }
      key = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      out << "dump: unknown option " << args[i] << "\n";
      bad = true;
      break;
    } else if (path.empty()) {
      path = args[i];
    } else {
      bad = true;
      break;
    }
  }
  if (bad || path.empty()) {
    out << "usage: bramblestock-db dump FILE [--key NAME]\n";
    return 2;
  }
  return DumpFile(fs, path, key, out);
}

}  // namespace bramble
