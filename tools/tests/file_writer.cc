/*
 * Builds data files and key files byte by byte in memory, so tests can have exact, even unusual,
 * layouts without running the engine. A test lists its records, writes the data file from them,
 * derives a key description and its sorted entries, and turns those into a tree of pages. Record
 * numbers, node numbers and field numbers start at 1, and 0 means none. Numbers are stored with
 * the low byte first.
 */
#include "tools/tests/file_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace bramble::dbtools::fixture {

// Overwrites bytes that exist already: the vector must reach at least to at + 1, as nothing here
// makes it grow.
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Page 0 is the file header, so node n starts n pages in. The pointer is good only until the
// vector is resized.
uint8_t* NodeAt(std::vector<uint8_t>& key_file, uint32_t n) { return key_file.data() + n * kKeyPageSize; }

// An entry is a four-byte pointer followed by the key value, hence length + 4. Index i counts from
// 0.
uint8_t* EntryAt(std::vector<uint8_t>& key_file, uint32_t n, size_t i, const KeyDesc& key) {
  return NodeAt(key_file, n) + kNodeHeaderSize + i * (key.length + 4u);
}

namespace {

void PutText(std::vector<uint8_t>& b, std::string_view text, size_t width) {
  // Longer text is cut at width and shorter text is filled with blanks, so the bytes after it keep
  // their place.
  for (size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

void Append16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// Writes the header, the field descriptors, the key descriptors and then one slot for each record.
// The chain lists the deleted record numbers in the order they are linked; it must agree with the
// deleted flags, which are not checked against it.
std::vector<uint8_t> WriteDataFile(const FileDecl& decl, const std::vector<FixtureRecord>& records,
                                   const std::vector<uint32_t>& chain) {
  // The descriptors are built apart from the header because the header stores where the records
  // begin, which depends on their total size.
  std::vector<uint8_t> desc;
  for (const FieldDecl& f : decl.fields) {
    desc.push_back(f.type);
    PutText(desc, f.name, 16);
    Append16(desc, f.offset);
    Append16(desc, f.width);
    desc.push_back(f.digits);
    desc.push_back(f.decimals);
    Append16(desc, 0);
    Append16(desc, 0);
  }
  for (const KeyDecl& k : decl.keys) {
    desc.push_back(static_cast<uint8_t>(k.components.size()));
    PutText(desc, k.name, 16);
    desc.push_back(k.flags);
    desc.push_back(static_cast<uint8_t>(KeyLength(decl, k)));
    for (uint16_t field_no : k.components) {
      // Components name fields by number from 1, so the index is one less.
      const FieldDecl& f = decl.fields[field_no - 1u];
      desc.push_back(f.type);
      Append16(desc, field_no);
      Append16(desc, f.offset);
      desc.push_back(static_cast<uint8_t>(f.width));
    }
  }
  // First and last live record; both stay 0 when there are no records or all are deleted.
  uint32_t first = 0, last = 0;
  for (uint32_t n = 1; n <= records.size(); ++n) {
    if (records[n - 1].deleted) continue;
    if (first == 0) first = n;
    last = n;
  }
  std::vector<uint8_t> b(kDataHeaderSize, 0);
  PutLe16(b, 0, kDataSignature);
  PutLe16(b, 2, decl.attributes);
  b[4] = static_cast<uint8_t>(decl.keys.size());
  PutLe32(b, 5, static_cast<uint32_t>(records.size()));
  PutLe32(b, 9, static_cast<uint32_t>(chain.size()));
  PutLe16(b, 13, static_cast<uint16_t>(decl.fields.size()));
  PutLe16(b, 19, static_cast<uint16_t>(decl.slot_length()));
  PutLe32(b, 21, static_cast<uint32_t>(kDataHeaderSize + desc.size()));
  PutLe32(b, 25, last);
  PutLe32(b, 29, first);
  PutLe32(b, 33, chain.empty() ? 0 : chain[0]);
  std::memcpy(&b[37], "RECORD      ", 12);
  std::memset(&b[49], ' ', 12);
  std::memcpy(&b[61], decl.prefix.data(), 3);
  std::memset(&b[64], ' ', 3);
  PutLe32(b, 75, 4000001);
  PutLe32(b, 79, 72747);
  b.insert(b.end(), desc.begin(), desc.end());
  for (uint32_t n = 1; n <= records.size(); ++n) {
    const FixtureRecord& r = records[n - 1];
    // With the chain {4, 2} the header points to 4, slot 4 holds 2, and slot 2 holds 0 as the end.
    // Slots that are not on the chain hold 0 too.
    uint32_t link = 0;
    auto it = std::find(chain.begin(), chain.end(), n);
    if (it != chain.end() && it + 1 != chain.end()) link = *(it + 1);
    b.push_back(r.deleted ? slot_status::kDeleted : slot_status::kAdded);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(link >> (8 * i)));
    std::vector<uint8_t> bytes = r.bytes;
    // Every slot must have the same length, so a short record is filled with blanks and a long one
    // is cut.
    bytes.resize(decl.record_length, ' ');
    b.insert(b.end(), bytes.begin(), bytes.end());
  }
  return b;
}

KeyDesc KeyOf(const FileDecl& decl, size_t k) {
  const KeyDecl& kd = decl.keys[k];
  KeyDesc key{std::string(kd.name), kd.flags, static_cast<uint8_t>(KeyLength(decl, kd)), {}};
  for (uint16_t field_no : kd.components) {
    const FieldDecl& f = decl.fields[field_no - 1u];
    key.components.push_back({f.type, field_no, f.offset, static_cast<uint8_t>(f.width)});
  }
  return key;
}

std::vector<KeyPair> EntriesOf(const KeyDesc& key, const std::vector<FixtureRecord>& records) {
  std::vector<KeyPair> pairs;
  for (uint32_t n = 1; n <= records.size(); ++n) {
    if (records[n - 1].deleted) continue;
    KeyPair p{{}, n};
    bool is_null = false;
    // A record whose key value cannot be built is left out without a message.
    if (!BuildKeyValue(key, records[n - 1].bytes, &p.value, &is_null).empty()) continue;
    // A null key value gets an entry only when the key has the kNulls flag.
    if (!is_null || (key.flags & key_flag::kNulls)) pairs.push_back(std::move(p));
  }
  // WriteKeyFile takes the entries as they come and does not sort them.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Builds the tree from the leaves up: each level is written in full, then the greatest value of
// each node becomes an entry of the level above, until one node is left. The header is filled in
// last, when root, depth and page count are known.
KeyImage WriteKeyFile(const KeyDesc& key, const std::vector<KeyPair>& entries, TreeShape shape) {
  const size_t entry_size = key.length + 4u;
  const size_t capacity = kNodeRoom / entry_size;
  // A fill of 0 packs the nodes full. Other values must not exceed the capacity, since entries
  // would run into the next page, and must be at least 2 when there are several entries, so that
  // each level gets smaller.
  const size_t fill = shape.fill ? shape.fill : capacity;
  KeyImage image;
  std::vector<uint8_t>& b = image.bytes;
  b.assign(2 * kKeyPageSize, 0);
  uint32_t next = 1;
  size_t made = 0;
  auto allocate = [&] {
    // With gap_every 2 the nodes get the numbers 1, 2, 4, 5, 7; pages 3 and 6 stay zero.
    if (shape.gap_every && made > 0 && made % shape.gap_every == 0) ++next;  // a zero page
    ++made;
    b.resize((next + 1) * kKeyPageSize, 0);
    return next++;
  };

  struct Built {
    uint32_t node;
    std::vector<uint8_t> greatest;
  };
  // One level: entries (pointer, value) cut into nodes of `fill`.
  auto write_level = [&](const std::vector<KeyPair>& items) {
    std::vector<Built> nodes;
    for (size_t at = 0; at < items.size(); at += fill) {
      const size_t count = std::min(fill, items.size() - at);
      // Allocating can move the buffer, so the node pointer is fetched after it.
      const uint32_t n = allocate();
      uint8_t* p = NodeAt(b, n);
      p[0] = static_cast<uint8_t>(count);
      for (size_t i = 0; i < count; ++i) {
        uint8_t* e = p + kNodeHeaderSize + i * entry_size;
        const KeyPair& item = items[at + i];
        for (int k = 0; k < 4; ++k) e[k] = static_cast<uint8_t>(item.record >> (8 * k));
        std::memcpy(e + 4, item.value.data(), key.length);
      }
      nodes.push_back({n, items[at + count - 1].value});
    }
    // Links need a second pass, because a node's successor has no number until it is allocated,
    // and gaps keep it from being simply n + 1.
    for (size_t i = 0; i < nodes.size(); ++i) {
      uint8_t* p = NodeAt(b, nodes[i].node);
      const uint32_t nxt = i + 1 < nodes.size() ? nodes[i + 1].node : 0;
      const uint32_t prv = i > 0 ? nodes[i - 1].node : 0;
      for (int k = 0; k < 4; ++k) {
        p[1 + k] = static_cast<uint8_t>(nxt >> (8 * k));
        p[5 + k] = static_cast<uint8_t>(prv >> (8 * k));
      }
    }
    return nodes;
  };

  uint32_t root = 1, last_leaf = 1;
  uint16_t depth = 1;
  // Page 1 is already there and all zero, which serves as an empty leaf that is also the root.
  if (entries.empty()) {
    image.levels = {{1}};
    next = 2;
  } else {
    std::vector<Built> level = write_level(entries);
    // Has to be taken now, as level is replaced by the upper levels in the loop.
    last_leaf = level.back().node;
    std::vector<std::vector<uint32_t>> levels;
    for (;;) {
      std::vector<uint32_t> numbers;
      for (const Built& n : level) numbers.push_back(n.node);
      // Inserting at the front puts the root level first and the leaves last.
      levels.insert(levels.begin(), numbers);
      if (level.size() == 1) break;
      std::vector<KeyPair> items;
      for (const Built& n : level) items.push_back({n.greatest, n.node});
      // With five entries and a fill of 2 there are leaves 1, 2, 3, then nodes 4 and 5, then root
      // 6, giving depth 3. The parent fields of the lower level can be set only now, when the
      // upper nodes have numbers.
      std::vector<Built> upper = write_level(items);
      // Parent fields: node i of the lower level belongs to upper node i / fill.
      for (size_t i = 0; i < level.size(); ++i)
        PutLe32(b, level[i].node * kKeyPageSize + 9, upper[i / fill].node);
      level = std::move(upper);
      ++depth;
    }
    root = level[0].node;
    image.levels = std::move(levels);
  }
  PutLe32(b, 0, root);
  PutLe32(b, 4, static_cast<uint32_t>(entries.size()));
  // The highest page number in use, which counts pages skipped as gaps.
  PutLe32(b, 8, next - 1);
  PutLe32(b, 12, last_leaf);
  // Record numbers of the greatest and, in the next field, the smallest key value; this relies on
  // the entries being sorted.
  PutLe32(b, 16, entries.empty() ? 0 : entries.back().record);
  PutLe32(b, 20, entries.empty() ? 0 : entries.front().record);
  b[28] = key.flags;
  b[29] = static_cast<uint8_t>(capacity);
  b[30] = static_cast<uint8_t>(key.components.size());
  PutLe16(b, 31, static_cast<uint16_t>(entry_size));
  PutLe16(b, 33, depth);
  return image;
}

}  // namespace bramble::dbtools::fixture
