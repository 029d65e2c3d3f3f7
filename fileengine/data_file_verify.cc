// The soundness of a data file as PACK and BUILD need it: a header that
// agrees with the file's descriptors, its size and its slots. PACK copies
// slots 1 to the record count from the data offset on, and BUILD makes one
// entry per live slot of that range; a header that lies about any of them
// would make either throw away records or rewrite misaligned ones.

#include <algorithm>
#include <string>
#include <vector>

#include "fileengine/file_engine.h"
#include "fileengine/transaction_log.h"

namespace bramble {
namespace {

using std::to_string;

// Two digits come out even for small values, and the upper two only when something is set there:
// 0x20 gives "0x20", 0x120 gives "0x120". Bits above the low sixteen are dropped, which is enough
// for the 16-bit attributes passed in.
std::string Hex(unsigned v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 12; shift >= 0; shift -= 4)
    if (shift < 8 || (v >> shift) != 0) s += kDigits[(v >> shift) & 0xF];
  return s;
}

}  // namespace

// The checks run from the header outwards and stop at the first fault, because later ones compute
// with fields that earlier ones have compared: the slot scan relies on the slot length, the data
// offset and the file size.
int FileEngine::VerifyDataFile(DataFile& file, std::string* problem) {
  problem->clear();
  // Holds the handle only when the file was closed on entry, so it is let go on every return. The
  // DataFile itself stays closed: neither its handle nor the list of open files is touched.
  std::unique_ptr<File> own;
  File* f = file.handle.get();
  if (!f) {
    std::string path;
    if (int rc = FormPath(file, &path); rc != 0) {
      *problem = std::string(ErrorText(rc));
      return rc;
    }
    if (int rc = fs_.Open(path, Access::kRead, Share::kDenyNone, &own); rc != 0) {
      errors_.NoteDos(fs_.LastError());
      *problem = "cannot be opened (" + std::string(ErrorText(rc)) + ")";
      return rc;
    }
    f = own.get();
  }
  auto fault = [&](int code, std::string text) {
    *problem = std::move(text);
    return code;
  };
  // A short read is not an error here. It returns 0 with the smaller length in *got, so callers
  // that need every byte must compare it themselves.
  auto read = [&](uint64_t at, uint8_t* p, size_t n, size_t* got) {
    if (int rc = ReadRaw(*f, at, p, n, got); rc != 0) {
      errors_.NoteDos(fs_.LastError());
      *problem = "cannot be read (" + std::string(ErrorText(rc)) + ")";
      return rc;
    }
    return 0;
  };
  uint64_t size = 0;
  // During a transaction the log is asked for the size, to match ReadRaw, which then also goes
  // through the log.
  if (int rc = log_->active() ? log_->Size(*f, &size) : f->Size(&size); rc != 0) {
    errors_.NoteDos(fs_.LastError());
    return fault(rc, "cannot be read (" + std::string(ErrorText(rc)) + ")");
  }

  uint8_t bytes[kDataHeaderSize];
  size_t got = 0;
  if (int rc = read(0, bytes, sizeof bytes, &got); rc != 0) return rc;
  // Must come before Decode, since a short read leaves the tail of the buffer unset.
  if (got < kDataHeaderSize) return fault(err::kInvalidDataFile, "shorter than a data-file header");
  const DataFileHeader h = DataFileHeader::Decode(bytes);
  if (h.signature != kDataSignature) return fault(err::kInvalidDataFile, "not a data file (wrong signature)");
  if (h.attributes & file_attr::kRefused)
    return fault(err::kDataFileMismatch, "attributes " + Hex(h.attributes) + " mark the file as refused");

  // The declaration: what OPEN holds the file to.
  const FileDecl& decl = file.decl();
  // Only these two bits have to agree with the declaration; a difference in the create or locked
  // bit passes.
  constexpr uint16_t kCompared = file_attr::kMemo | file_attr::kReuse;
  if (h.slot_length != decl.slot_length())
    return fault(err::kInvalidRecordDeclaration,
                 "slot length " + to_string(h.slot_length) + ", the program declares " + to_string(decl.slot_length()));
  if (h.key_count != decl.keys.size())
    return fault(err::kInvalidRecordDeclaration,
                 "key count " + to_string(h.key_count) + ", the program declares " + to_string(decl.keys.size()));
  if ((h.attributes & kCompared) != (decl.attributes & kCompared))
    return fault(err::kInvalidRecordDeclaration,
                 "attributes " + Hex(h.attributes) + " do not match the declared " + Hex(decl.attributes));

  // The descriptors: the data offset is where they end.
  if (h.picture_count != 0 || h.array_count != 0)
    return fault(err::kInvalidDataFile, "picture count " + to_string(h.picture_count) + " and array count " +
                                            to_string(h.array_count) + ": the program's files have none");
  if (decl.declares_fields && h.field_count != decl.fields.size())
    return fault(err::kInvalidDataFile,
                 "field count " + to_string(h.field_count) + ", the program declares " + to_string(decl.fields.size()));
  // Field descriptors have a fixed size, but each key descriptor grows with its component count,
  // held in its first byte. The end can therefore only be found by walking the keys one by one.
  uint64_t descriptors_end = kDataHeaderSize + uint64_t{h.field_count} * kFieldDescriptorSize;
  for (int k = 0; k < h.key_count; ++k) {
    uint8_t components = 0;
    if (descriptors_end < size) {
      if (int rc = read(descriptors_end, &components, 1, &got); rc != 0) return rc;
    }
    // The offset is tested again because got still holds the result of an earlier read when this
    // one was skipped.
    if (descriptors_end >= size || got != 1)
      return fault(err::kInvalidDataFile, "the key descriptors run past the end of the file");
    descriptors_end += kKeyDescriptorBase + uint64_t{components} * kKeyComponentSize;
  }
  if (decl.declares_fields) {
    // Compares lengths only, not the descriptors' contents.
    const uint64_t declared = kDataHeaderSize + DescriptorArea(decl).size();
    if (descriptors_end != declared)
      return fault(err::kInvalidDataFile, "the descriptors end at offset " + to_string(descriptors_end) +
                                              ", the program's at " + to_string(declared));
  }
  if (h.data_offset != descriptors_end)
    return fault(err::kInvalidDataFile, "data offset " + to_string(h.data_offset) +
                                            ", but the descriptors end at offset " + to_string(descriptors_end));

  // The size: every slot counted, and nothing after the last.
  const uint64_t expected = uint64_t{h.data_offset} + uint64_t{h.record_count} * h.slot_length;
  // For example, data offset 200 and 3 records of 50 bytes require exactly 350. This also catches
  // a last key descriptor that is cut short, as its computed end would lie beyond the file.
  if (size != expected)
    return fault(err::kInvalidDataFile, "file size " + to_string(size) + ", but data offset " +
                                            to_string(h.data_offset) + " + " + to_string(h.record_count) +
                                            " records x " + to_string(h.slot_length) + " bytes make " +
                                            to_string(expected));

  // The slots: the deleted count and the first and last live record.
  const size_t slot = h.slot_length;
  // Whole slots only: 100-byte slots give 655 to a block. A slot longer than kCopyBlock would give
  // 0 and the loop would never advance, hence the minimum of 1.
  const uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, kCopyBlock / slot));
  std::vector<uint8_t> block;
  uint32_t deleted = 0, first = 0, last = 0;
  for (uint32_t from = 1; from <= h.record_count; from += per_block) {
    const uint32_t count = std::min(per_block, h.record_count - from + 1);
    block.resize(size_t{count} * slot);
    if (int rc = read(h.data_offset + uint64_t{from - 1} * slot, block.data(), block.size(), &got); rc != 0) return rc;
    if (got != block.size()) return fault(err::kInvalidDataFile, "the file ends inside record " + to_string(from));
    for (uint32_t i = 0; i < count; ++i) {
      // The status is the slot's first byte, and the deleted bit alone decides; a held record
      // counts as live.
      if (block[size_t{i} * slot] & slot_status::kDeleted) {
        ++deleted;
        continue;
      }
      // Records are numbered from 1, so 0 can mean none found yet. With slots 1 and 4 of 4
      // deleted, the scan ends with deleted 2, first 2 and last 3; an empty file leaves all three
      // at 0.
      if (first == 0) first = from + i;
      last = from + i;
    }
  }
  if (h.deleted_count != deleted)
    return fault(err::kInvalidDataFile,
                 "deleted count " + to_string(h.deleted_count) + ", but " + to_string(deleted) + " slots are deleted");
  if (h.first_live != first)
    return fault(err::kInvalidDataFile,
                 "first live record " + to_string(h.first_live) + ", but the first live slot is " + to_string(first));
  if (h.last_live != last)
    return fault(err::kInvalidDataFile,
                 "last live record " + to_string(h.last_live) + ", but the last live slot is " + to_string(last));
  return 0;
}

}  // namespace bramble
