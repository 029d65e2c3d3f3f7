/*
 * Finds a help file, reads its topic index and decodes single topics into cells and links. SetName
 * must come before Load, because without a name nothing is located. Load finds and opens the file
 * on each call but reads the index only once per name; it then looks the topic up, reads the
 * record header, works out the full length with RecordSize and hands the whole record to
 * ParseHelpTopic. The last link of a topic is kept in its index entry, so SetName discards it too.
 */
#include "screen/help_file.h"

#include <algorithm>

namespace bramble {
namespace {

// Low byte first: 0x34 0x12 gives 0x1234. The casts to uint8_t stop bytes from 0x80 up from being
// sign-extended.
uint16_t Word(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint32_t Long(std::string_view b, size_t at) {
  return static_cast<uint32_t>(Word(b, at)) | static_cast<uint32_t>(Word(b, at + 2)) << 16;
}

uint8_t Byte(std::string_view b, size_t at) { return static_cast<uint8_t>(b[at]); }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Appends a run of `count` copies of `unit`, refusing to grow past `limit`.
bool AppendRun(std::string_view unit, int count, size_t limit, std::string* out) {
  if (out->size() + unit.size() * static_cast<size_t>(count) > limit) return false;
  for (int i = 0; i < count; ++i) out->append(unit);
  return true;
}

// Cell format: units of two bytes, 0xFF u1 u2 count for a run.
bool DecodeCellBlock(std::string_view block, size_t expect, std::string* out) {
  out->clear();
  size_t p = 0;
  while (p < block.size()) {
    if (Byte(block, p) == 0xFF) {
      if (p + 4 > block.size()) return false;
      // FF 41 07 03 yields the unit 41 07 three times. A unit that itself begins with FF can
      // therefore only be stored as a run, if need be with count 1.
      if (!AppendRun(block.substr(p + 1, 2), Byte(block, p + 3), expect, out)) return false;
      p += 4;
    } else {
      if (p + 2 > block.size()) return false;
      if (!AppendRun(block.substr(p, 2), 1, expect, out)) return false;
      p += 2;
    }
  }
  return out->size() == expect;
}

// Plane format: a switch byte, then bytes; with the switch set, 0x00 u count
// is a run.
bool DecodePlaneBlock(std::string_view block, size_t expect, std::string* out) {
  out->clear();
  // An empty block lacks even the switch byte and is accepted only when no output is expected.
  if (block.empty()) return expect == 0;
  const bool runs = Byte(block, 0) != 0;
  size_t p = 1;
  while (p < block.size()) {
    // With runs on, 00 20 05 yields five bytes of 0x20, and a single zero byte has to be stored as
    // 00 00 01. With runs off, zeros are plain data.
    if (runs && Byte(block, p) == 0x00) {
      if (p + 3 > block.size()) return false;
      if (!AppendRun(block.substr(p + 1, 1), Byte(block, p + 2), expect, out)) return false;
      p += 3;
    } else {
      if (!AppendRun(block.substr(p, 1), 1, expect, out)) return false;
      p += 1;
    }
  }
  return out->size() == expect;
}

// A placeless link lacks the four leading bytes for place and highlight, so reading starts at the
// normal attribute. The caller must have checked that the whole link lies inside b.
HelpLink ReadLink(std::string_view b, size_t at, bool placeless) {
  HelpLink link;
  if (!placeless) {
    link.row = Byte(b, at);
    link.col = Byte(b, at + 1);
    link.length = Byte(b, at + 2);
    link.highlight = Byte(b, at + 3);
    at += 4;
  }
  link.normal = Byte(b, at);
  link.hot_key = UpperAscii(static_cast<char>(b[at + 1]));
  link.target = std::string(b.substr(at + 2, kHelpTopicNameSize));
  return link;
}

// Reads exactly n bytes at offset; false on an error or a short read.
bool ReadExact(File& file, uint64_t offset, size_t n, std::string* out) {
  out->assign(n, '\0');
  size_t done = 0;
  while (done < n) {
    size_t got = 0;
    // Zero bytes without an error means the file ended early; treating it as a failure also keeps
    // the loop from spinning forever.
    if (file.ReadAt(offset + done, out->data() + done, n - done, &got) != dos::kOk || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

// The size of the topic record whose first bytes are `head`.
size_t RecordSize(std::string_view head) {
  const int n = Byte(head, 10);
  // The stored number is one more than the count of placed links: 0 means none, 1 a single short
  // link without a place, and 4 three full links.
  const size_t links = n == 0 ? 0 : n == 1 ? kHelpShortLinkSize : static_cast<size_t>(n - 1) * kHelpLinkSize;
  return kHelpTopicHeaderSize + links + Word(head, 0) + Word(head, 2);
}

}  // namespace

// Returns null for the outcomes that have no message, so callers must test for it before using the
// text.
const char* HelpMessageText(HelpOutcome outcome) {
  switch (outcome) {
    case HelpOutcome::kFileNotFound: return "Help file cannot be found";
    case HelpOutcome::kNoHelp: return "No help is available";
    case HelpOutcome::kNoTopic: return "No help for this topic can be found";
    case HelpOutcome::kShow:
    case HelpOutcome::kNothing: break;
  }
  return nullptr;
}

// Cutting or padding to a fixed size lets names be compared by plain equality. An empty topic
// becomes all blanks.
std::string HelpTopicName(std::string_view topic) {
  std::string name(topic.substr(0, kHelpTopicNameSize));
  for (char& c : name) c = UpperAscii(c);
  name.resize(kHelpTopicNameSize, ' ');
  return name;
}

std::string HelpFileName(std::string_view name) {
  std::string full(name.substr(0, 78));
  const size_t slash = full.rfind('/');
  // Only the part after the last slash is raised to capitals and searched for a dot, so
  // "docs/my.dir/main" becomes "docs/my.dir/MAIN.HLP".
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  for (size_t i = base; i < full.size(); ++i) full[i] = UpperAscii(full[i]);
  if (full.find('.', base) == std::string::npos) full += ".HLP";
  return full;
}

// Keeps the foreground colour without intensity and drops background and blink: 0x1E becomes 0x06.
uint8_t HelpShadowAttribute(uint8_t under) { return under & 0x07; }

// The result is built in a local topic and moved out at the end, so a rejected record leaves
// *topic unchanged.
bool ParseHelpTopic(std::string_view record, HelpFormat format, HelpTopic* topic) {
  if (record.size() < static_cast<size_t>(kHelpTopicHeaderSize)) return false;
  const size_t total = RecordSize(record);
  if (record.size() < total) return false;
  HelpTopic t;
  t.format = format;
  t.height = Byte(record, 6);
  t.width = Byte(record, 7);
  if (t.height == 0 || t.width == 0) return false;
  // One byte holds both values: 0x85 means fixed, at row 5.
  t.fixed = (Byte(record, 8) & 0x80) != 0;
  t.row = Byte(record, 8) & 0x7F;
  t.col = Byte(record, 9);
  const int n = Byte(record, 10);
  size_t p = kHelpTopicHeaderSize;
  if (n == 1) {
    t.placeless_link = true;
    t.links.push_back(ReadLink(record, p, true));
    p += kHelpShortLinkSize;
  } else {
    for (int i = 1; i < n; ++i, p += kHelpLinkSize) {
      HelpLink link = ReadLink(record, p, false);
      if (link.row < 1 || link.row > t.height || link.col < 1 || link.col > t.width) return false;
      // A link that starts inside the window but runs past its edge is shortened instead of
      // refused: width 40, column 38 and length 10 leave 3.
      link.length = std::min(link.length, t.width - link.col + 1);
      t.links.push_back(std::move(link));
    }
  }
  // By now p has advanced by the same link sizes that RecordSize added up, so both blocks lie
  // within the length checked above.
  const std::string_view first = record.substr(p, Word(record, 0));
  const std::string_view second = record.substr(p + first.size(), Word(record, 2));
  const size_t cells = static_cast<size_t>(t.height) * static_cast<size_t>(t.width);
  std::string image, options;
  if (format == HelpFormat::kCell) {
    if (!DecodeCellBlock(first, 2 * cells, &image)) return false;
    // This format decodes in two-byte units, so an odd cell count is rounded up: 15 cells expect
    // 16 option bytes, and the last is ignored.
    if (!DecodeCellBlock(second, cells + cells % 2, &options)) return false;
  } else {
    if (!DecodePlaneBlock(first, 2 * cells, &image)) return false;
    if (!DecodePlaneBlock(second, cells, &options)) return false;
  }
  t.cells.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    HelpCell& c = t.cells[i];
    c.options = Byte(options, i);
    // The cell format interleaves character and attribute, whereas the plane format stores all
    // characters first and then all attributes. The option bits differ as well.
    if (format == HelpFormat::kCell) {
      c.ch = Byte(image, 2 * i);
      c.attr = Byte(image, 2 * i + 1);
      c.reverse = (c.options & 0x40) != 0;
    } else {
      c.ch = Byte(image, i);
      c.attr = Byte(image, cells + i);
      c.reverse = (c.options & 0x02) != 0;
      c.show_through = (c.options & 0x20) != 0 && c.ch == ' ';
      c.shadow = (c.options & 0x20) != 0 && (c.options & 0x40) == 0;
    }
  }
  *topic = std::move(t);
  return true;
}

HelpFile::HelpFile(FileSystem* fs, std::string path_list, std::string installed_dir)
    : fs_(fs), path_list_(std::move(path_list)), installed_dir_(std::move(installed_dir)) {}

void HelpFile::SetName(std::string_view name) {
  name_ = HelpFileName(name);
  loaded_ = false;
  index_.clear();
}

std::string HelpFile::Locate() {
  if (name_.empty()) return "";
  if (fs_->Exists(name_)) return fs_->Resolve(name_);
  // A name with a directory in it is tried only as given, never joined to the search directories.
  if (name_.find('/') != std::string::npos) return "";
  size_t start = 0;
  // Using <= allows for an empty last element after a trailing colon. The loop ends because start
  // moves one past the size after the final element.
  while (start <= path_list_.size()) {
    size_t end = path_list_.find(':', start);
    if (end == std::string::npos) end = path_list_.size();
    std::string dir = path_list_.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;  // the current directory, already tried
    if (dir.back() != '/') dir += '/';
    const std::string path = dir + name_;
    if (fs_->Exists(path)) return fs_->Resolve(path);
  }
  if (!installed_dir_.empty()) {
    const std::string path = installed_dir_ + (installed_dir_.back() == '/' ? "" : "/") + name_;
    if (fs_->Exists(path)) return fs_->Resolve(path);
  }
  return "";
}

HelpOutcome HelpFile::LoadIndex(File& file, uint64_t size) {
  std::string head;
  if (size < static_cast<uint64_t>(kHelpHeaderSize) || !ReadExact(file, 0, kHelpHeaderSize, &head)) {
    return HelpOutcome::kNoHelp;
  }
  const uint16_t signature = Word(head, 0);
  if (signature != kHelpCellSignature && signature != kHelpPlaneSignature) return HelpOutcome::kNoHelp;
  const uint32_t offset = Long(head, 2);
  // Requiring the offset to lie before the end of the file keeps the subtraction below from
  // wrapping. The index runs from there to the end, and a partial last entry is ignored.
  if (offset <= static_cast<uint32_t>(kHelpHeaderSize) || offset >= size) return HelpOutcome::kNoHelp;
  const size_t count = static_cast<size_t>((size - offset) / kHelpIndexEntrySize);
  std::string bytes;
  if (count == 0 || !ReadExact(file, offset, count * kHelpIndexEntrySize, &bytes)) {
    return HelpOutcome::kNoHelp;
  }
  // The old index is replaced only once all reads have succeeded.
  index_.clear();
  index_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = i * kHelpIndexEntrySize;
    index_.push_back({HelpTopicName(std::string_view(bytes).substr(at, kHelpTopicNameSize)),
                      Long(bytes, at + kHelpTopicNameSize), 0});
  }
  format_ = signature == kHelpCellSignature ? HelpFormat::kCell : HelpFormat::kPlane;
  loaded_ = true;
  return HelpOutcome::kShow;
}

// Searches in file order, so the first of two equal names is found. The name is folded and padded
// here, so callers may pass it in either case.
int HelpFile::Find(std::string_view name) const {
  const std::string key = HelpTopicName(name);
  for (size_t i = 0; i < index_.size(); ++i) {
    if (index_[i].name == key) return static_cast<int>(i);
  }
  return -1;
}

HelpOutcome HelpFile::Load(std::string_view topic, HelpTopic* out) {
  const std::string path = Locate();
  if (path.empty()) return HelpOutcome::kFileNotFound;
  std::unique_ptr<File> file;
  if (fs_->Open(path, Access::kRead, Share::kDenyNone, &file) != dos::kOk) {
    return HelpOutcome::kFileNotFound;
  }
  uint64_t size = 0;
  if (file->Size(&size) != dos::kOk) return HelpOutcome::kNoHelp;
  if (!loaded_) {
    const HelpOutcome indexed = LoadIndex(*file, size);
    if (indexed != HelpOutcome::kShow) return indexed;
  }
  const std::string name = HelpTopicName(topic);
  // A blank topic is tested only after the index has loaded, so a missing or unusable file is
  // reported first.
  if (name == std::string(kHelpTopicNameSize, ' ')) return HelpOutcome::kNothing;
  const int found = Find(name);
  if (found < 0) return HelpOutcome::kNoTopic;
  const Entry* entry = &index_[found];
  // Read the fixed part first, then exactly the record it describes, so a
  // damaged length never reads past the end of the file.
  std::string record;
  // The sum is taken in 64 bits, so an offset near the top of the 32-bit range cannot wrap round
  // and pass the test.
  if (entry->offset + static_cast<uint64_t>(kHelpTopicHeaderSize) > size ||
      !ReadExact(*file, entry->offset, kHelpTopicHeaderSize, &record)) {
    return HelpOutcome::kNoTopic;
  }
  const size_t total = RecordSize(record);
  if (entry->offset + static_cast<uint64_t>(total) > size ||
      !ReadExact(*file, entry->offset, total, &record)) {
    return HelpOutcome::kNoTopic;
  }
  HelpTopic t;
  // A record that does not decode is reported like a topic that was not found, and *out stays as
  // it was.
  if (!ParseHelpTopic(record, format_, &t)) return HelpOutcome::kNoTopic;
  t.name = name;
  *out = std::move(t);
  return HelpOutcome::kShow;
}

std::vector<std::string> HelpFile::TopicNames() const {
  // The list is empty until a Load has read the index, and again after SetName.
  std::vector<std::string> names;
  for (const Entry& e : index_) names.push_back(e.name);
  return names;
}

// 0 stands both for a topic without a remembered link and for a name not in the index.
int HelpFile::LastLink(std::string_view topic) const {
  const int i = Find(topic);
  return i < 0 ? 0 : index_[i].last_link;
}

void HelpFile::RememberLink(std::string_view topic, int link) {
  const int i = Find(topic);
  // An unknown topic is silently ignored, so nothing can be remembered before the index is loaded.
  if (i >= 0) index_[i].last_link = link;
}

}  // namespace bramble
