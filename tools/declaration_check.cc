/*
 * Compares a parsed data file with itself and with the checkbook's built-in declarations, adding a
 * line to the findings for each mismatch. CheckLayout needs no declaration: it tests header values
 * and whether fields, keys and record length agree with one another. CheckAgainstDeclaration then
 * holds the file to the declaration that CheckbookDeclaration found by name. The two share the
 * work on attributes: the lock bit is reported by the first and, where fields are declared, masked
 * out by the second.
 */
#include "tools/declaration_check.h"

#include <cstdio>
#include <string>

#include "data/checkbook_files.h"
#include "data/decimal.h"

namespace bramble::dbtools {

namespace {

using std::to_string;

// At least two digits are shown, so 5 becomes "0x05"; larger values take as many as they need.
std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

// A text read from the file, made safe to print.
std::string Show(const std::string& text) {
  return PrintableKey(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Header names are compared with their trailing blanks, so "RECORD" at width 12 gets six of them.
// A text longer than the width would be cut.
std::string Padded(std::string_view text, size_t width) {
  std::string s(text);
  s.resize(width, ' ');
  return s;
}

// Either kind of slash ends the directory part, and the last one counts; a path without one is
// returned whole.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The width a field of this type must have, or 0 when any width will do.
unsigned TypeWidth(const FieldDesc& f) {
  switch (f.type) {
    case type_code::kLong: return 4;
    case type_code::kShort: return 2;
    case type_code::kByte: return 1;
    case type_code::kReal: return 8;
    // The one width here that depends on the descriptor itself: it follows from the digits and
    // decimals stored in the file.
    case type_code::kDecimal: return static_cast<unsigned>(DecimalWidth(f.digits, f.decimals));
    default: return 0;
  }
}

// The properties are tested independently, so one field can add several findings. The label uses
// the declared name, which stays readable when the descriptor's own name is damaged.
void CheckField(const FieldDesc& got, const FieldDecl& want, size_t i, Findings* f) {
  const std::string name = "field " + to_string(i + 1) + " (" + std::string(want.name) + ")";
  if (got.name != want.name) f->Add(name + ": descriptor names it \"" + Show(got.name) + "\"");
  if (got.type != want.type)
    f->Add(name + ": type " + to_string(got.type) + ", declared " + to_string(want.type));
  if (got.offset != want.offset || got.width != want.width)
    f->Add(name + ": offset " + to_string(got.offset) + " width " + to_string(got.width) + ", declared " +
           to_string(want.offset) + " width " + to_string(want.width));
  if (got.digits != want.digits || got.decimals != want.decimals)
    f->Add(name + ": digits " + to_string(got.digits) + "." + to_string(got.decimals) + ", declared " +
           to_string(want.digits) + "." + to_string(want.decimals));
  if (got.array_no != 0 || got.picture_no != 0) f->Add(name + ": array or picture number is not 0");
}

void CheckKey(const KeyDesc& got, const KeyDecl& want, const FileDecl& decl, size_t i, Findings* f) {
  const std::string name = "key " + to_string(i + 1) + " (" + std::string(want.name) + ")";
  if (got.name != want.name) f->Add(name + ": descriptor names it \"" + Show(got.name) + "\"");
  if (got.flags != want.flags)
    f->Add(name + ": flags " + Hex(got.flags) + ", declared " + Hex(want.flags));
  unsigned length = 0;
  // Components hold field numbers from 1, hence the minus 1: component value 3 reads fields[2].
  // The declared key length is the sum of those fields' widths.
  for (uint16_t field_no : want.components) length += decl.fields[field_no - 1u].width;
  if (got.length != length)
    f->Add(name + ": key length " + to_string(got.length) + ", declared " + to_string(length));
  if (got.components.size() != want.components.size()) {
    f->Add(name + ": " + to_string(got.components.size()) + " components, declared " +
           to_string(want.components.size()));
    // The loop below indexes both component lists by the same c, so lists of different sizes must
    // not reach it.
    return;
  }
  for (size_t c = 0; c < want.components.size(); ++c) {
    const FieldDecl& field = decl.fields[want.components[c] - 1u];
    const KeyComponent& k = got.components[c];
    // The component's copy of type, offset and width is compared with the declared field, not with
    // the file's own descriptor; CheckLayout does the latter.
    if (k.type != field.type || k.field_no != want.components[c] || k.offset != field.offset ||
        k.width != field.width)
      f->Add(name + ": component " + to_string(c + 1) + " is not " + std::string(field.name));
  }
}

}  // namespace

// The directory part and letter case are ignored, and a null result means the file is not one of
// the checkbook's. The caller then skips the comparison with a declaration.
const FileDecl* CheckbookDeclaration(const std::string& name) {
  const std::string upper = UpperAscii(BaseName(name));
  for (const FileDecl* decl : CheckbookFiles())
    if (upper == decl->name) return decl;
  return nullptr;
}

void CheckLayout(const DataFile& file, bool descriptors, Findings* f) {
  const DataHeader& h = file.header;
  if (h.attributes & file_attr::kRefused) f->Add("attributes " + Hex(h.attributes) + " mark the file as refused");
  // The attribute bit and the header byte are two marks of one state, so both together still make
  // one finding.
  if ((h.attributes & file_attr::kLocked) || h.reserved71 != 0) f->Add("the header marks the file as locked");
  if (h.reserved83 != 0) f->Add("header bytes 83 and 84 are not zero");
  // Centiseconds since midnight plus 1: 1 to 8,640,000.
  if (h.change_time == 0 || h.change_time > 8640000)
    f->Add("change time " + to_string(h.change_time) + " is no time of day");
  // The descriptors must run right up to the data, which is tested only in files without pictures
  // and arrays.
  if (h.picture_count == 0 && h.array_count == 0 && file.descriptor_end != h.data_offset)
    f->Add("descriptors end at offset " + to_string(file.descriptor_end) + " but the data offset is " +
           to_string(h.data_offset));
  // The caller passes false for a file whose declaration leaves its fields open; the header tests
  // above still apply to it.
  if (!descriptors) return;

  const size_t record_length = file.record_length();
  for (size_t i = 0; i < file.fields.size(); ++i) {
    const FieldDesc& d = file.fields[i];
    const std::string name = "field " + to_string(i + 1) + " (" + Show(d.name) + ")";
    // The end may equal the record length: in a record of 14 bytes, offset 10 with width 4 fits
    // and width 5 does not.
    if (size_t{d.offset} + d.width > record_length)
      f->Add(name + " at offset " + to_string(d.offset) + " width " + to_string(d.width) +
             " lies outside the record of " + to_string(record_length) + " bytes");
    const unsigned width = TypeWidth(d);
    // TypeWidth gives 0 for types of free width, so a width of 0 has to be caught separately.
    if ((width != 0 && d.width != width) || d.width == 0)
      f->Add(name + ": width " + to_string(d.width) + " does not fit its type " + to_string(d.type));
  }
  for (size_t i = 0; i < file.keys.size(); ++i) {
    const KeyDesc& k = file.keys[i];
    const std::string name = "key " + to_string(i + 1) + " (" + Show(k.name) + ")";
    if (k.components.empty()) f->Add(name + " has no components");
    unsigned length = 0;
    for (size_t c = 0; c < k.components.size(); ++c) {
      const KeyComponent& comp = k.components[c];
      // Added before the field number is tested, so a component with a bad number still counts
      // towards the length. Widths 4 and 12 require a key length of 16.
      length += comp.width;
      if (comp.field_no == 0 || comp.field_no > file.fields.size()) {
        f->Add(name + ": component " + to_string(c + 1) + " names field " + to_string(comp.field_no) +
               " of " + to_string(file.fields.size()));
        // Without this the lookup below would index outside the fields; number 0 would wrap round
        // to a huge index.
        continue;
      }
      const FieldDesc& d = file.fields[comp.field_no - 1u];
      if (comp.type != d.type || comp.offset != d.offset || comp.width != d.width)
        f->Add(name + ": component " + to_string(c + 1) + " does not match field " + Show(d.name));
    }
    if (k.length != length)
      f->Add(name + ": key length " + to_string(k.length) + " is not the sum of its components, " +
             to_string(length));
  }
}

void CheckAgainstDeclaration(const DataFile& file, const FileDecl& decl, Findings* f) {
  const DataHeader& h = file.header;
  if (h.slot_length != decl.slot_length())
    f->Add("slot length " + to_string(h.slot_length) + ", declared " + to_string(decl.slot_length()));
  if (h.key_count != decl.keys.size())
    f->Add("key count " + to_string(h.key_count) + ", declared " + to_string(decl.keys.size()));
  // For a declaration without fields these two bits are the only attributes compared; other bits
  // may differ.
  constexpr uint16_t kCompared = file_attr::kMemo | file_attr::kReuse;
  if (h.picture_count != 0 || h.array_count != 0) f->Add("picture or array count is not 0");
  // Such a file is free in its names, fields and key descriptors, so the comparison ends after the
  // slot length, the counts above and these bits.
  if (!decl.declares_fields) {
    if ((h.attributes & kCompared) != (decl.attributes & kCompared))
      f->Add("attributes " + Hex(h.attributes) + " do not match the declared " + Hex(decl.attributes));
    return;
  }
  // The lock mark is reported by CheckLayout; every other bit must be the
  // declared one.
  if ((h.attributes & ~file_attr::kLocked) != decl.attributes)
    f->Add("attributes " + Hex(h.attributes) + ", declared " + Hex(decl.attributes));
  if (h.field_count != decl.fields.size())
    f->Add("field count " + to_string(h.field_count) + ", declared " + to_string(decl.fields.size()));
  if (h.record_name != Padded("RECORD", 12)) f->Add("record name is \"" + Show(h.record_name) + "\"");
  if (h.file_prefix != decl.prefix)
    f->Add("file prefix is \"" + Show(h.file_prefix) + "\", declared \"" + std::string(decl.prefix) + "\"");
  if (h.memo_name != Padded("", 12) || h.record_prefix != Padded("", 3) || h.memo_length != 0 ||
      h.memo_width != 0)
    f->Add("memo name, record prefix or memo sizes are not blank");
  // Both bounds are needed because a wrong field count was reported above without stopping the
  // check. With 5 fields declared and 3 found, the first 3 are compared.
  for (size_t i = 0; i < decl.fields.size() && i < file.fields.size(); ++i)
    CheckField(file.fields[i], decl.fields[i], i, f);
  // The same holds for keys: those present on both sides are compared by position, so two swapped
  // keys are reported as mismatches at both places.
  for (size_t i = 0; i < decl.keys.size() && i < file.keys.size(); ++i)
    CheckKey(file.keys[i], decl.keys[i], decl, i, f);
}

}  // namespace bramble::dbtools
