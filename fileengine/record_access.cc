// Record access: reading and writing slots, GET, ADD, PUT, DELETE and the
// queries. The sequences (SET, NEXT, PREVIOUS, SKIP) are in sequences.cc.

#include <algorithm>
#include <cstring>

#include "fileengine/file_engine.h"
#include "fileengine/key_value.h"

namespace bramble {
namespace {

// Scratch bytes for one slot: on the stack for the usual slot lengths
// (every read and write of a record passes through one), on the heap
// beyond them.
class SlotBuffer {
 public:
  explicit SlotBuffer(size_t n) : n_(n) {
    // Up to 512 bytes stay in local_ and heap_ remains empty; a slot of 513 bytes goes to the
    // heap. data() makes the same test on n_, so the two conditions must stay in step.
    if (n > sizeof local_) heap_.resize(n);
  }
  uint8_t* data() { return n_ > sizeof local_ ? heap_.data() : local_; }
  size_t size() const { return n_; }

 private:
  uint8_t local_[512];
  std::vector<uint8_t> heap_;
  size_t n_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Slots

void FileEngine::ReadSlot(DataFile& file, uint32_t n, uint8_t* prefix, uint8_t* record, const char* op) {
  // Both cached windows are tried before the disk. A window holds whole slots back to back from
  // its first record, so record 12 in a window that starts at 10 lies at byte 2 * slot. A null
  // record asks for the prefix alone; otherwise record needs room for slot_length -
  // kSlotPrefixSize bytes.
  const size_t slot = file.header.slot_length;
  const uint8_t* held = nullptr;
  if (file.cache.Holds(n)) held = &file.cache.slots[(n - file.cache.first) * slot];
  else if (file.cache.ahead.Holds(n)) held = &file.cache.ahead.slots[(n - file.cache.ahead.first) * slot];
  if (held) {
    std::memcpy(prefix, held, kSlotPrefixSize);
    if (record) std::memcpy(record, held + kSlotPrefixSize, slot - kSlotPrefixSize);
    return;
  }
  SlotBuffer buf(record ? slot : kSlotPrefixSize);
  size_t got = 0;
  if (ReadRaw(*file.handle, SlotOffset(file, n), buf.data(), buf.size(), &got) != 0) {
    errors_.NoteDos(fs_.LastError());
    Fatal(file, fs_.LastError().dos, op);
  }
  // The read itself succeeded but came up short: the file does not hold the whole slot, which is
  // reported as an invalid data file and not as an I/O error.
  if (got != buf.size()) Fatal(file, err::kInvalidDataFile, op);
  std::memcpy(prefix, buf.data(), kSlotPrefixSize);
  if (record) std::memcpy(record, buf.data() + kSlotPrefixSize, slot - kSlotPrefixSize);
}

uint8_t FileEngine::SlotStatus(DataFile& file, uint32_t n, const char* op) {
  uint8_t prefix[kSlotPrefixSize];
  ReadSlot(file, n, prefix, nullptr, op);
  return prefix[0];
}

// With a null record just the prefix is written and the record bytes on disk stay as they were,
// which is how DELETE marks a slot.
void FileEngine::WriteSlot(DataFile& file, uint32_t n, const uint8_t* prefix, const uint8_t* record) {
  const size_t slot = file.header.slot_length;
  SlotBuffer buf(record ? slot : kSlotPrefixSize);
  std::memcpy(buf.data(), prefix, kSlotPrefixSize);
  if (record) std::memcpy(buf.data() + kSlotPrefixSize, record, slot - kSlotPrefixSize);
  LoggedWrite(file, 0, *file.handle, SlotOffset(file, n), buf.data(), buf.size());
  // Both windows can hold the slot at once, so each copy is updated. ReadSlot looks there first
  // and would otherwise return the old bytes. Copying buf.size() bytes keeps a prefix-only write
  // away from the cached record.
  if (file.cache.Holds(n))
    std::memcpy(&file.cache.slots[(n - file.cache.first) * slot], buf.data(), buf.size());
  if (file.cache.ahead.Holds(n))
    std::memcpy(&file.cache.ahead.slots[(n - file.cache.ahead.first) * slot], buf.data(), buf.size());
}

// Fills the ahead window with as many slots as fit in kCopyBlock, at least one, and stops at the
// last record: with 10 records and n = 8, at most 3 slots are read. PhysicalStep calls it on
// forward steps, so that the ReadSlot after it finds the slot in memory.
void FileEngine::ReadAhead(DataFile& file, uint32_t n) {
  RecordWindow::Ahead& a = file.cache.ahead;
  if (file.cache.Holds(n) || a.Holds(n) || n == 0 || n > file.header.record_count) return;
  const size_t slot = file.header.slot_length;
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(std::max<size_t>(1, kCopyBlock / slot)),
                                            file.header.record_count - n + 1);
  // The range is withdrawn before the slots are overwritten and set again once the whole block has
  // arrived, so that a failed read does not leave the old range standing over other bytes.
  a.first = 0;
  a.slots.resize(size_t{count} * slot);
  size_t got = 0;
  if (ReadRaw(*file.handle, SlotOffset(file, n), a.slots.data(), a.slots.size(), &got) != 0) {
    errors_.NoteDos(fs_.LastError());
    Fatal(file, fs_.LastError().dos, "ERROR IN NEXT");
  }
  if (got != a.slots.size()) Fatal(file, err::kInvalidDataFile, "ERROR IN NEXT");
  a.first = n;
  a.last = n + count - 1;
}

// The saved values describe the current record as its keys have it. PUT and DELETE find the old
// entries by them, so this has to run once file.record() is filled and before the program changes
// a field.
void FileEngine::RebuildSavedValues(DataFile& file) {
  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    BuildKeyValueInto(file.decl(), key.decl(), file.record(), &key.saved_value);
    // A key that does not store nulls has no entry for such a record; saved_null keeps PUT and
    // DELETE from trying to remove one.
    key.saved_null = !key.stores_nulls() && IsNullKey(file.decl(), key.decl(), file.record());
  }
}

// Runs after an insert into or a removal from the key's tree. With auto_flush the key header is
// written at once, and the key file is committed too unless a transaction is active; without it
// the header is just marked dirty.
void FileEngine::KeyChanged(Key& key) {
  DataFile& file = key.file();
  if (file.auto_flush) {
    WriteKeyHeader(key);
    if (!transaction_active() && key.handle->Commit() != 0) {
      errors_.NoteDos(fs_.LastError());
      Fatal(file, fs_.LastError().dos, "ERROR IN PUT");
    }
  } else {
    key.header_dirty = true;
  }
  // The key's leaves may have moved: the next step finds its place again.
  if (file.sequence_kind == 2 && file.sequence_key == &key) file.flags.reseek = true;
}

// ---------------------------------------------------------------------------
// GET

void FileEngine::GET(DataFile& file, Key& key) {
  errors_.Clear();
  CheckKeyOwner(file, key);
  file.last_op = LastOp::kGet;
  file.flags.current_valid = false;
  EnsureOpen(file, "ERROR FROM GET");
  if (file.live_records() == 0) {
    errors_.Set(err::kRecordNotFound);
    return;
  }
  KeyValue& value = key.work_value;
  // The search value comes from the fields now in the record buffer, so the program sets those
  // before the call.
  BuildKeyValueInto(file.decl(), key.decl(), file.record(), &value);
  KeyTree tree(key, *this);
  EntryPos pos;
  // The search may stop on an entry with another value, so the entry is compared over the full key
  // length before its record is read.
  if (!tree.PositionSearch(value.data(), 0, false, &pos) ||
      CompareKeys(pos.value(key), value.data(), key.length()) != 0) {
    errors_.Set(err::kRecordNotFound);
    return;
  }
  GET(file, static_cast<int32_t>(pos.record(key)));
}

void FileEngine::GET(DataFile& file, int32_t n) {
  errors_.Clear();
  file.last_op = LastOp::kGet;
  file.flags.current_valid = false;
  EnsureOpen(file, "ERROR FROM GET");
  if (file.live_records() == 0 || n < 1 || static_cast<uint32_t>(n) > file.header.record_count) {
    errors_.Set(err::kRecordNotFound);
    return;
  }
  auto rec = static_cast<uint32_t>(n);
  std::array<uint8_t, kSlotPrefixSize> prefix;
  // The slot is read into a separate buffer, so that meeting a deleted one leaves the program's
  // record and the current prefix untouched.
  SlotBuffer record(file.record_length());
  ReadSlot(file, rec, prefix.data(), record.data(), "ERROR FROM GET");
  if (prefix[0] & slot_status::kDeleted) {
    errors_.Set(err::kRecordNotFound);
    return;
  }
  file.current_prefix = prefix;
  std::memcpy(file.record(), record.data(), record.size());
  file.current = rec;
  file.flags.current_valid = true;
  RebuildSavedValues(file);
}

// Here n is a place in key order, not a record number: if the key lists records 7, 2 and 5 in that
// order, n = 1 reads record 7.
void FileEngine::GET(Key& key, int32_t n) {
  DataFile& file = key.file();
  errors_.Clear();
  file.last_op = LastOp::kGet;
  file.flags.current_valid = false;
  EnsureOpen(file, "ERROR FROM GET");
  if (n < 1 || static_cast<uint32_t>(n) > key.header.entries) {
    errors_.Set(err::kRecordNotFound);
    return;
  }
  KeyTree tree(key, *this);
  EntryPos pos;
  if (!tree.Nth(static_cast<uint32_t>(n), &pos)) {
    errors_.Set(err::kRecordNotFound);
    return;
  }
  GET(file, static_cast<int32_t>(pos.record(key)));
}

// ---------------------------------------------------------------------------
// ADD, PUT, DELETE

void FileEngine::UpdateSequenceEnds(DataFile& file, Key& key) {
  // Recomputes eof and bof after ADD has put an entry into the key that drives the sequence. If
  // the sequence stood on the last entry and the new one sorts after it, eof drops, and a loop
  // that tests Eof goes on to the new record.
  if (file.sequence_kind != 2 || file.sequence_key != &key) return;
  SequenceFlags& f = file.flags;
  if (f.at_start) {
    f.eof = f.bof = false;
    return;
  }
  // While positioned_next is set, the entry at the position has still to be returned by NEXT, so
  // the sequence is not at its end even on the last entry. The same holds for positioned_prev and
  // the start.
  f.eof = key.pos_record != 0 && key.pos_record == key.header.last_record && !f.positioned_next;
  f.bof = key.pos_record != 0 && key.pos_record == key.header.first_record && !f.positioned_prev;
}

void FileEngine::ADD(DataFile& file) {
  errors_.Clear();
  file.last_op = LastOp::kAdd;
  EnsureOpen(file, "ERROR IN ADD");
  if (file.read_only()) Fatal(file, dos::kAccessDenied, "ERROR IN ADD");
  const FileDecl& decl = file.decl();
  // Every key value is built and each unique key checked before anything is written, so a
  // duplicate leaves the data file and the keys as they were.
  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    BuildKeyValueInto(decl, key.decl(), file.record(), &key.work_value);
    key.work_null = !key.stores_nulls() && IsNullKey(decl, key.decl(), file.record());
    if (key.unique() && !key.work_null && KeyTree(key, *this).ExactSearch(key.work_value.data())) {
      errors_.Set(err::kDuplicateKey);
      return;
    }
  }
  DataFileHeader& h = file.header;
  uint32_t n = 0;
  // Deleted slots form a chain: free_head names the newest, and the number after the status byte
  // in its prefix names the next. After deleting 3 and then 5, ADD takes 5 and free_head returns
  // to 3. If the head's status does not say deleted, the record is appended instead.
  if ((decl.attributes & file_attr::kReuse) && h.free_head != 0 && h.free_head <= h.record_count) {
    uint8_t prefix[kSlotPrefixSize];
    ReadSlot(file, h.free_head, prefix, nullptr, "ERROR IN ADD");
    if (prefix[0] & slot_status::kDeleted) {
      n = h.free_head;
      h.free_head = GetU32(prefix + 1);
      --h.deleted_count;
    }
  }
  if (n == 0) n = ++h.record_count;
  uint8_t prefix[kSlotPrefixSize];
  std::memcpy(prefix, file.current_prefix.data(), kSlotPrefixSize);
  prefix[0] = slot_status::kAdded;
  WriteSlot(file, n, prefix, file.record());
  file.current_prefix[0] = prefix[0];
  // A reused slot can lie outside the live range at either end, so both bounds are checked. A
  // first_live of 0 means there was no live record.
  if (n > h.last_live) h.last_live = n;
  if (h.first_live == 0 || n < h.first_live) h.first_live = n;
  file.current = n;
  WriteHeader(file);
  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    if (!key.work_null) {
      KeyTree(key, *this).Insert(key.work_value.data(), n);
      KeyChanged(key);
      UpdateSequenceEnds(file, key);
    }
    // The swap makes the new value the saved one without a copy, so a PUT or DELETE straight after
    // ADD can find the entries.
    key.saved_value.swap(key.work_value);
    key.saved_null = key.work_null;
  }
  file.flags.current_valid = true;
  if (file.auto_flush) Commit(file);
}

void FileEngine::PUT(DataFile& file) {
  errors_.Clear();
  file.last_op = LastOp::kPut;
  if (!file.is_open() || !file.flags.current_valid || file.current == 0) {
    errors_.Set(err::kRecordNotAvailable);
    return;
  }
  if (file.read_only()) Fatal(file, dos::kAccessDenied, "ERROR IN PUT");
  EnsureKeys(file, "ERROR IN PUT");
  const FileDecl& decl = file.decl();
  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    BuildKeyValueInto(decl, key.decl(), file.record(), &key.work_value);
    key.work_null = !key.stores_nulls() && IsNullKey(decl, key.decl(), file.record());
    // Keys whose value and null state are unchanged are neither checked nor updated. Searching an
    // unchanged unique key would find this record's own entry and report it as a duplicate.
    key.work_changed = key.work_value != key.saved_value || key.work_null != key.saved_null;
    if (key.work_changed && key.unique() && !key.work_null && KeyTree(key, *this).ExactSearch(key.work_value.data())) {
      errors_.Set(err::kDuplicateKey);
      return;
    }
  }
  uint8_t prefix[kSlotPrefixSize];
  std::memcpy(prefix, file.current_prefix.data(), kSlotPrefixSize);
  prefix[0] = static_cast<uint8_t>(prefix[0] | slot_status::kChanged);
  WriteSlot(file, file.current, prefix, file.record());
  file.current_prefix[0] = prefix[0];
  WriteHeader(file);
  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    if (!key.work_changed) continue;
    KeyTree tree(key, *this);
    // The record buffer already holds the new fields, so the old entry is looked up by the value
    // saved when the record became current or was last written.
    if (!key.saved_null) tree.Remove(key.saved_value.data(), file.current);
    if (!key.work_null) tree.Insert(key.work_value.data(), file.current);
    KeyChanged(key);
    if (file.sequence_kind == 2 && file.sequence_key == &key) {
      SequenceFlags& f = file.flags;
      f.eof = file.current == key.header.last_record && !f.positioned_next;
      f.bof = file.current == key.header.first_record && !f.positioned_prev;
    }
    key.saved_value.swap(key.work_value);
    key.saved_null = key.work_null;
  }
  if (file.auto_flush) Commit(file);
}

void FileEngine::DELETE(DataFile& file) {
  errors_.Clear();
  file.last_op = LastOp::kDelete;
  if (!file.is_open() || !file.flags.current_valid || file.current == 0) {
    errors_.Set(err::kRecordNotAvailable);
    return;
  }
  if (file.read_only()) Fatal(file, dos::kAccessDenied, "ERROR IN DELETE");
  EnsureKeys(file, "ERROR IN DELETE");
  DataFileHeader& h = file.header;
  const uint32_t n = file.current;
  uint8_t prefix[kSlotPrefixSize];
  // The status is read from the slot again instead of being taken from current_prefix, so that a
  // record already deleted is refused before the chain and the counts change.
  ReadSlot(file, n, prefix, nullptr, "ERROR IN DELETE");
  if (prefix[0] & slot_status::kDeleted) {
    errors_.Set(err::kRecordNotAvailable);
    return;
  }
  prefix[0] = static_cast<uint8_t>(prefix[0] | slot_status::kDeleted);
  // The slot first points at the old head and then becomes the head itself, which keeps the rest
  // of the chain reachable.
  PutU32(prefix + 1, h.free_head);
  WriteSlot(file, n, prefix, nullptr);
  h.free_head = n;
  ++h.deleted_count;
  // The slot is already marked, so the walk looks for the nearest live one below it. With slots 1
  // to 5, 4 deleted earlier and 5 deleted now, last_live becomes 3; it becomes 0 when no live slot
  // is left.
  if (n == h.last_live) {
    uint32_t p = n;
    do {
      --p;
    } while (p > 0 && (SlotStatus(file, p, "ERROR IN DELETE") & slot_status::kDeleted));
    h.last_live = p;
  }
  if (n == h.first_live) {
    uint32_t p = n;
    do {
      ++p;
    } while (p <= h.record_count && (SlotStatus(file, p, "ERROR IN DELETE") & slot_status::kDeleted));
    // Running past record_count means that no live record remains, which is kept as 0, the value
    // ADD tests for.
    h.first_live = p > h.record_count ? 0 : p;
  }
  WriteHeader(file);
  for (int k = 1; k <= file.key_count(); ++k) {
    Key& key = file.key(k);
    if (key.saved_null) continue;
    KeyTree(key, *this).Remove(key.saved_value.data(), n);
    KeyChanged(key);
    if (file.sequence_kind == 2 && file.sequence_key == &key) {
      // The ends are compared after the removal: if the sequence stands just before the deleted
      // last entry, its own entry is now the last and eof is raised. The flags are not lowered
      // here.
      if (key.pos_record != 0 && key.pos_record == key.header.last_record) file.flags.eof = true;
      if (key.pos_record != 0 && key.pos_record == key.header.first_record) file.flags.bof = true;
    }
  }
  file.current = 0;
  file.flags.current_valid = false;
  if (file.auto_flush) Commit(file);
}

// ---------------------------------------------------------------------------
// Queries

int FileEngine::Eof(DataFile& file) {
  // A closed file, or one without live records, is at both ends at once, so a loop that tests Eof
  // before its first NEXT does not start.
  if (!file.is_open() || file.live_records() == 0) return 1;
  return file.flags.eof ? 1 : 0;
}

int FileEngine::Bof(DataFile& file) {
  if (!file.is_open() || file.live_records() == 0) return 1;
  return file.flags.bof ? 1 : 0;
}

int32_t FileEngine::POINTER(DataFile& file) {
  if (!file.is_open()) return 0;
  // This is the last current record even if current_valid is false: after a GET that found nothing
  // it still gives the former number. DELETE sets it to 0.
  return static_cast<int32_t>(file.current);
}

int32_t FileEngine::POINTER(Key& key) {
  if (!key.file().is_open() || !key.handle || key.header.entries == 0 || key.file().current == 0) return 0;
  KeyTree tree(key, *this);
  // The saved value of the current record leads straight to its entry.
  if (!key.saved_null && key.saved_value.size() == key.length())
    return static_cast<int32_t>(tree.RankOf(key.saved_value.data(), key.file().current));
  // Without a usable saved value, the record number is all there is to search by.
  return static_cast<int32_t>(tree.Rank(key.file().current));
}

int32_t FileEngine::RECORDS(DataFile& file) {
  EnsureOpen(file, "ERROR IN RECORDS");
  return static_cast<int32_t>(file.live_records());
}

int32_t FileEngine::RECORDS(Key& key) {
  EnsureOpen(key.file(), "ERROR IN RECORDS");
  return static_cast<int32_t>(key.header.entries);
}

void FileEngine::CLEAR(DataFile& file) {
  for (const FieldDecl& f : file.decl().fields) {
    // Text is filled with spaces, the other types with zero bytes. Fields are cleared in
    // declaration order, so where two cover the same bytes the later one decides. Just the buffer
    // changes; the slot and file.current stay.
    bool text = f.type == type_code::kString || f.type == type_code::kGroup;
    std::memset(file.record() + f.offset, text ? ' ' : 0, f.width);
  }
}

}  // namespace bramble
