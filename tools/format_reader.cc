/*
 * Decodes data files and key files from raw bytes into plain structures, and builds key values
 * from records. Data arrives either whole, through LoadFile, or as header and descriptors alone,
 * through ReadDataHead; either can feed ParseDataFile, which fills the DataFile that ReadableSlots
 * and Slot work from. Key files are decoded by ParseKeyHeader and, one page at a time,
 * ParseKeyNode. Reading functions return an error code with 0 for success, while ParseDataFile and
 * BuildKeyValue return a message that is empty on success.
 */
#include "tools/format_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/dictionary.h"

namespace bramble::dbtools {

namespace {

constexpr uint8_t kTypeLong = type_code::kLong;
constexpr uint8_t kTypeByte = type_code::kByte;
constexpr uint8_t kTypeString = type_code::kString;
constexpr uint8_t kTypeReal = type_code::kReal;
constexpr uint8_t kTypeShort = type_code::kShort;
constexpr uint8_t kTypeGroup = type_code::kGroup;
constexpr uint8_t kTypeDecimal = type_code::kDecimal;
constexpr uint8_t kFlagNoCase = key_flag::kNoCase;

std::string Text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Strips blanks and NULs from the end only; those inside or in front of the name stay.
std::string Trimmed(const uint8_t* p, size_t n) {
  std::string s = Text(p, n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

// Putting the value together byte by byte makes the result independent of the host's byte order
// and of the alignment of p.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads in a loop because one ReadAt may deliver less than asked. After a nonzero return the
// contents of bytes are not meaningful: a failed read leaves the vector at its full size.
int LoadFile(FileSystem& fs, const std::string& path, std::vector<uint8_t>* bytes,
             uint64_t max_bytes) {
  bytes->clear();
  std::unique_ptr<File> file;
  int rc = fs.Open(path, Access::kRead, Share::kDenyNone, &file);
  if (rc != 0) return rc;
  uint64_t size = 0;
  rc = file->Size(&size);
  if (rc != 0) return rc;
  // Tested before the resize, so an oversized file costs no allocation.
  if (size > max_bytes) return dos::kInsufficientMemory;
  bytes->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes->size()) {
    size_t got = 0;
    rc = file->ReadAt(done, bytes->data() + done, bytes->size() - done, &got);
    if (rc != 0) return rc;
    if (got == 0) break;  // the file shrank under us: keep what was read
    done += got;
  }
  bytes->resize(done);
  return 0;
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Reaching the end of the file is not an error: the result is 0 and *got is less than n, so
// callers must look at both.
int ReadFully(File& file, uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    size_t part = 0;
    if (int rc = file.ReadAt(offset + *got, buf + *got, n - *got, &part); rc != 0) return rc;
    if (part == 0) break;
    *got += part;
  }
  return 0;
}

// The slots that lie completely inside the file, at most record_count. The first test prevents a
// division by zero and a wrapped subtraction. With 1000 bytes, data offset 200 and slot length
// 100, 8 fit, so a record count of 10 yields 8.
uint32_t DataFile::ReadableSlots() const {
  if (header.slot_length < kSlotPrefixSize || header.data_offset > file_size) return 0;
  uint64_t fit = (file_size - header.data_offset) / header.slot_length;
  return static_cast<uint32_t>(fit < header.record_count ? fit : header.record_count);
}

// Slots count from 1. There is no range check: n must be from 1 to ReadableSlots(), and bytes must
// hold the slot, which is not so when only the head was loaded.
const uint8_t* DataFile::Slot(uint32_t n) const {
  return bytes.data() + header.data_offset + static_cast<size_t>(n - 1) * header.slot_length;
}

std::string ParseDataFile(std::vector<uint8_t> bytes, DataFile* file) {
  // Taken before the move, which may leave the vector empty.
  const uint64_t size = bytes.size();
  return ParseDataFile(std::move(bytes), size, file);
}

// Reads in two steps, because the data offset that bounds the descriptors is itself in the header.
// A file shorter than the header is no error here; the short head is returned and ParseDataFile
// rejects it.
int ReadDataHead(File& file, uint64_t size, std::vector<uint8_t>* head) {
  // The descriptors of the most fields and keys a header can count.
  constexpr uint64_t kLongestHead = kDataHeaderSize + 65535u * 27u + 255u * (19u + 255u * 6u);
  head->resize(static_cast<size_t>(std::min<uint64_t>(size, kDataHeaderSize)));
  size_t got = 0;
  if (int rc = ReadFully(file, 0, head->data(), head->size(), &got); rc != 0) return rc;
  head->resize(got);
  if (got < kDataHeaderSize) return 0;
  // The rest up to the data offset: no descriptor lies beyond it.
  const uint64_t data_offset = Le32(head->data() + 21);
  // The lower bound of kDataHeaderSize matters when the data offset points into the header:
  // without it head would shrink below got and the remaining length would wrap around.
  const uint64_t end = std::min(size, std::max<uint64_t>(kDataHeaderSize, std::min(data_offset, kLongestHead)));
  head->resize(static_cast<size_t>(end));
  size_t rest = 0;
  if (int rc = ReadFully(file, got, head->data() + got, head->size() - got, &rest); rc != 0) return rc;
  head->resize(got + rest);
  return 0;
}

// file_size is passed separately because head may be just the start of the file. On failure *file
// keeps what was decoded up to that point, so the header can be filled although a message is
// returned.
std::string ParseDataFile(std::vector<uint8_t> head, uint64_t file_size, DataFile* file) {
  *file = DataFile{};
  file->bytes = std::move(head);
  file->file_size = file_size;
  const std::vector<uint8_t>& b = file->bytes;
  if (b.size() < kDataHeaderSize) return "shorter than a data-file header";
  const uint8_t* p = b.data();
  DataHeader& h = file->header;
  h.signature = Le16(p);
  if (h.signature != kDataSignature) return "not a data file (wrong signature)";
  h.attributes = Le16(p + 2);
  h.key_count = p[4];
  h.record_count = Le32(p + 5);
  h.deleted_count = Le32(p + 9);
  h.field_count = Le16(p + 13);
  h.picture_count = Le16(p + 15);
  h.array_count = Le16(p + 17);
  h.slot_length = Le16(p + 19);
  h.data_offset = Le32(p + 21);
  h.last_live = Le32(p + 25);
  h.first_live = Le32(p + 29);
  h.free_head = Le32(p + 33);
  h.record_name = Text(p + 37, 12);
  h.memo_name = Text(p + 49, 12);
  h.file_prefix = Text(p + 61, 3);
  h.record_prefix = Text(p + 64, 3);
  h.memo_length = Le16(p + 67);
  h.memo_width = Le16(p + 69);
  h.reserved71 = Le32(p + 71);
  h.change_time = Le32(p + 75);
  h.change_date = Le32(p + 79);
  h.reserved83 = Le16(p + 83);
  if (h.slot_length < kSlotPrefixSize) return "slot length " + std::to_string(h.slot_length) + " below 5";

  // Descriptors must lie before the data offset and inside the file.
  const size_t limit = h.data_offset < b.size() ? h.data_offset : b.size();
  size_t at = kDataHeaderSize;
  // Written as a subtraction so that no sum can overflow; n > limit is tested first to keep limit
  // - n from wrapping. With limit 100 and at 85, a 27-byte descriptor is past the end, since 85 >
  // 73.
  auto past = [&](size_t n) { return n > limit || at > limit - n; };
  for (uint16_t i = 0; i < h.field_count; ++i) {
    if (past(27)) return "field descriptors run past the data offset or the end of the file";
    const uint8_t* d = p + at;
    FieldDesc f;
    f.type = d[0];
    f.name = Trimmed(d + 1, 16);
    f.offset = Le16(d + 17);
    f.width = Le16(d + 19);
    f.digits = d[21];
    f.decimals = d[22];
    f.array_no = Le16(d + 23);
    f.picture_no = Le16(d + 25);
    file->fields.push_back(std::move(f));
    at += 27;
  }
  for (uint8_t i = 0; i < h.key_count; ++i) {
    if (past(19)) return "key descriptors run past the data offset or the end of the file";
    const uint8_t* d = p + at;
    KeyDesc k;
    const uint8_t components = d[0];
    k.name = Trimmed(d + 1, 16);
    k.flags = d[17];
    k.length = d[18];
    at += 19;
    // One test covers all components of the key, so the loop below can read them unchecked.
    if (past(6u * components)) return "key descriptors run past the data offset or the end of the file";
    for (uint8_t c = 0; c < components; ++c) {
      const uint8_t* e = p + at;
      k.components.push_back({e[0], Le16(e + 1), Le16(e + 3), e[5]});
      at += 6;
    }
    file->keys.push_back(std::move(k));
  }
  file->descriptor_end = at;
  return "";
}

bool ParseKeyHeader(std::span<const uint8_t> b, KeyHeader* h) {
  if (b.size() < kKeyHeaderUsed) return false;
  const uint8_t* p = b.data();
  h->root = Le32(p);
  h->entry_count = Le32(p + 4);
  h->node_count = Le32(p + 8);
  h->last_leaf = Le32(p + 12);
  h->last_record = Le32(p + 16);
  h->first_record = Le32(p + 20);
  h->zero24 = Le32(p + 24);
  h->flags = p[28];
  h->capacity = p[29];
  h->component_count = p[30];
  h->entry_size = Le16(p + 31);
  h->depth = Le16(p + 33);
  return true;
}

// Page 0 is refused, and so is a page that is not completely present, because the division drops a
// partial last page.
bool ParseKeyNode(std::span<const uint8_t> b, uint32_t n, size_t key_length, KeyNode* node) {
  *node = KeyNode{};
  if (n == 0 || n >= b.size() / kKeyPageSize) return false;
  const uint8_t* p = b.data() + static_cast<size_t>(n) * kKeyPageSize;
  node->number = n;
  node->count = p[0];
  node->next = Le32(p + 1);
  node->previous = Le32(p + 5);
  node->parent = Le32(p + 9);
  const size_t entry_size = key_length + 4;
  const size_t fit = kNodeRoom / entry_size;
  // A count too large for the page is clipped for reading, while node->count keeps the stored
  // number. If 60 is stored and 40 fit, entries holds 40 and the difference stays visible.
  const size_t used = node->count < fit ? node->count : fit;
  for (size_t i = 0; i < used; ++i) {
    const uint8_t* e = p + kNodeHeaderSize + i * entry_size;
    node->entries.push_back({Le32(e), std::vector<uint8_t>(e + 4, e + entry_size)});
  }
  const size_t end = kNodeHeaderSize + used * entry_size;
  node->tail_zero = AllZero(p + end, kKeyPageSize - end);
  node->zero_page = AllZero(p, kKeyPageSize);
  return true;
}

// Joins the components into bytes whose unsigned order matches the order of the field values.
// *is_null stays true only if each component is blank or zero. After an error message, value may
// hold a partial key.
std::string BuildKeyValue(const KeyDesc& key, std::span<const uint8_t> record,
                          std::vector<uint8_t>* value, bool* is_null) {
  value->clear();
  *is_null = true;
  for (const KeyComponent& c : key.components) {
    // Added as size_t, so offset plus width cannot wrap at 16 bits; the reads below rely on this
    // test.
    if (static_cast<size_t>(c.offset) + c.width > record.size())
      return "component at offset " + std::to_string(c.offset) + " lies outside the record";
    const uint8_t* src = record.data() + c.offset;
    auto need_width = [&](int w) { return c.width == w; };
    size_t start = value->size();
    switch (c.type) {
      case kTypeString:
      case kTypeGroup:
        for (size_t i = 0; i < c.width; ++i) {
          uint8_t ch = src[i];
          if (ch != ' ') *is_null = false;
          if ((key.flags & kFlagNoCase) && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
          value->push_back(ch);
        }
        break;
      case kTypeByte:
        if (!need_width(1)) return "BYTE component of width " + std::to_string(c.width);
        if (src[0] != 0) *is_null = false;
        value->push_back(src[0]);
        break;
      case kTypeShort:
      case kTypeLong: {
        const int w = c.type == kTypeShort ? 2 : 4;
        if (!need_width(w)) return "integer component of width " + std::to_string(c.width);
        // Most significant byte first, then the sign bit is flipped so that negatives sort below
        // positives: 5 becomes 80 00 00 05 and -1 becomes 7F FF FF FF.
        for (int i = w - 1; i >= 0; --i) value->push_back(src[i]);
        if (!AllZero(src, static_cast<size_t>(w))) *is_null = false;
        (*value)[start] ^= 0x80;
        break;
      }
      case kTypeReal: {
        if (!need_width(8)) return "REAL component of width " + std::to_string(c.width);
        for (int i = 7; i >= 0; --i) value->push_back(src[i]);
        double d;
        std::memcpy(&d, src, 8);
        if (d != 0.0) *is_null = false;
        // A negative number has all its bytes inverted, so a larger magnitude sorts lower;
        // otherwise just the sign bit is set. 1.0 starts with BF F0 and -1.0 with 40 0F.
        if ((*value)[start] & 0x80) {
          for (size_t i = start; i < value->size(); ++i) (*value)[i] = static_cast<uint8_t>(~(*value)[i]);
        } else {
          (*value)[start] |= 0x80;
        }
        break;
      }
      case kTypeDecimal: {
        if (c.width == 0) return "DECIMAL component of width 0";
        // Zero whatever the sign nibble says: every digit nibble is 0.
        if ((src[0] & 0x0F) != 0 || !AllZero(src + 1, c.width - 1u)) *is_null = false;
        // The bytes are copied in stored order, then treated as for REAL: 00 12 50 becomes 80 12
        // 50, and F0 12 50 becomes 0F ED AF.
        value->insert(value->end(), src, src + c.width);
        if ((*value)[start] & 0x80) {
          for (size_t i = start; i < value->size(); ++i) (*value)[i] = static_cast<uint8_t>(~(*value)[i]);
        } else {
          (*value)[start] |= 0x80;
        }
        break;
      }
      default:
        return "component of unknown type " + std::to_string(c.type);
    }
  }
  return "";
}

// Replaces the extension by ".K" and two base-36 digits: key 1 gives ".K01", key 37 gives ".K11".
// Numbers wrap at 1296, and key_no must not be negative, since the remainder indexes kDigits.
std::string KeyFileName(const std::string& data_name, int key_no) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  size_t dot = data_name.rfind('.');
  size_t slash = data_name.find_last_of("/\\");
  // A dot in front of the last slash belongs to a directory, so such a name is kept whole.
  std::string base = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                         ? data_name
                         : data_name.substr(0, dot);
  const int n = key_no % (36 * 36);
  return base + ".K" + kDigits[n / 36] + kDigits[n % 36];
}

std::string PrintableKey(std::span<const uint8_t> value) {
  std::string out;
  for (uint8_t ch : value) {
    // The backslash is escaped as well, so an escape in the output cannot be confused with key
    // text. The bytes 80 41 print as \x80A.
    if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
      out.push_back(static_cast<char>(ch));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", ch);
      out += buf;
    }
  }
  return out;
}

// Changes a to z only, whatever the locale; bytes of 80 and above pass through unchanged.
std::string UpperAscii(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

}  // namespace bramble::dbtools
