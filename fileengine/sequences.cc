// Sequences: SET in its six forms, NEXT, PREVIOUS and SKIP, in physical
// order or in the order of a key.

#include "fileengine/file_engine.h"
#include "fileengine/key_value.h"

namespace bramble {

// ---------------------------------------------------------------------------
// SET

bool FileEngine::BeginSequence(DataFile& file, Key* key) {
  // Common start of the SET forms: picks physical order (kind 1) or key order (kind 2) and forgets
  // the former position. False means there is nothing to walk; both end flags are then up and the
  // caller must not look for a position.
  errors_.Clear();
  EnsureOpen(file, "ERROR IN SET");
  file.last_op = LastOp::kSet;
  file.sequence_kind = key ? 2 : 1;
  file.sequence_key = key;
  SequenceFlags& f = file.flags;
  f.bof = f.eof = f.at_start = f.positioned_next = f.positioned_prev = f.reseek = false;
  if (key) key->pos_record = 0;
  if (key ? key->header.entries == 0 : file.live_records() == 0) {
    if (!key) file.sequence_pointer = 0;
    f.bof = f.eof = true;
    return false;
  }
  return true;
}

// Cuts n to 1..count and raises the flag of the end it overshot: with count 10, 15 becomes 10 with
// eof and -3 becomes 1 with bof. Callers reach it after BeginSequence has found something to walk.
uint32_t FileEngine::CutPosition(DataFile& file, int32_t n, uint32_t count) {
  uint32_t p = n < 0 ? 0 : static_cast<uint32_t>(n);
  if (p > count) {
    file.flags.eof = true;
    p = count;
  }
  if (p == 0) {
    file.flags.bof = true;
    p = 1;
  }
  return p;
}

void FileEngine::SET(DataFile& file) {
  if (!BeginSequence(file, nullptr)) return;
  // at_start leaves the end open: the next step decides by its direction whether to begin at the
  // first record or the last.
  file.flags.at_start = file.flags.positioned_next = file.flags.positioned_prev = true;
}

void FileEngine::SET(DataFile& file, int32_t n) {
  if (!BeginSequence(file, nullptr)) return;
  file.sequence_pointer = CutPosition(file, n, file.header.record_count);
  // With both flags set, the first step in either direction reads record n itself rather than its
  // neighbour. If that slot is deleted, PhysicalStep goes on in its direction.
  file.flags.positioned_next = file.flags.positioned_prev = true;
}

void FileEngine::SET(DataFile& file, Key& key) {
  CheckKeyOwner(file, key);
  // The null key is deliberate: the key serves to find the starting record, and the steps after it
  // follow record numbers.
  if (!BeginSequence(file, nullptr)) return;
  KeyValue& value = key.work_value;
  BuildKeyValueInto(file.decl(), key.decl(), file.record(), &value);
  KeyTree tree(key, *this);
  EntryPos pos;
  if (!tree.PositionSearch(value.data(), 0, false, &pos)) {
    // No entry at or after the value: the pointer goes to the record of the key's last entry, or
    // to the last live record if the key has none. PREVIOUS then begins with that record.
    EntryPos last;
    file.sequence_pointer = tree.Last(&last) ? last.record(key) : file.header.last_live;
    file.flags.eof = file.flags.positioned_prev = true;
    return;
  }
  file.sequence_pointer = pos.record(key);
  file.flags.positioned_next = true;
  file.flags.positioned_prev = CompareKeys(pos.value(key), value.data(), key.length()) == 0;
}

// Keeps the position twice: leaf and index for a quick next step, value and record number for
// Reseek, which needs them once the tree has changed and the leaf may no longer hold the entry.
void FileEngine::SetKeyPosition(DataFile& file, Key& key, const EntryPos& pos) {
  file.leaf = pos.leaf;
  file.leaf_index = pos.index;
  key.pos_value.assign(pos.value(key), pos.value(key) + key.length());
  key.pos_record = pos.record(key);
  file.flags.reseek = false;
}

void FileEngine::SET(Key& key) {
  DataFile& file = key.file();
  if (!BeginSequence(file, &key)) return;
  file.flags.at_start = file.flags.positioned_next = file.flags.positioned_prev = true;
}

void FileEngine::SET(Key& key, Key& same_key) {
  DataFile& file = key.file();
  // Both arguments have to be the same key object; the second just selects this form, which starts
  // at the value in the record buffer.
  if (&same_key != &key) Fatal(file, err::kKeyFileMismatch, "ERROR IN SET");
  if (!BeginSequence(file, &key)) return;
  KeyValue& value = key.work_value;
  BuildKeyValueInto(file.decl(), key.decl(), file.record(), &value);
  KeyTree tree(key, *this);
  EntryPos pos;
  if (!tree.PositionSearch(value.data(), 0, false, &pos)) {
    tree.Last(&pos);
    SetKeyPosition(file, key, pos);
    file.flags.eof = file.flags.positioned_prev = true;
    return;
  }
  SetKeyPosition(file, key, pos);
  file.flags.positioned_next = true;
  // On an inexact match the position lies before the entry found. With values 10, 20, 30 and 15
  // sought, it is on 20: NEXT returns 20, PREVIOUS steps to 10. With 20 sought, both return 20.
  file.flags.positioned_prev = CompareKeys(pos.value(key), value.data(), key.length()) == 0;
}

void FileEngine::SET(Key& key, int32_t n) {
  DataFile& file = key.file();
  if (!BeginSequence(file, &key)) return;
  const uint32_t p = CutPosition(file, n, key.header.entries);
  KeyTree tree(key, *this);
  EntryPos pos;
  if (!tree.Nth(p, &pos)) tree.Last(&pos);
  SetKeyPosition(file, key, pos);
  file.flags.positioned_next = file.flags.positioned_prev = true;
}

// ---------------------------------------------------------------------------
// NEXT, PREVIOUS

// Finds the sequence entry again after the key changed. An entry that is
// gone leaves the position between its neighbours.
bool FileEngine::Reseek(DataFile& file, Key& key, EntryPos* pos) {
  KeyTree tree(key, *this);
  file.flags.reseek = false;
  if (tree.PositionSearch(key.pos_value.data(), key.pos_record, true, pos)) {
    // The old entry is gone and the search stopped on the one after it, which has not been
    // returned yet. Standing on 20 of 10, 20, 30 when 20 is removed, the position moves to 30 and
    // NEXT returns 30 instead of stepping over it.
    if (pos->record(key) != key.pos_record ||
        CompareKeys(pos->value(key), key.pos_value.data(), key.length()) != 0) {
      file.flags.positioned_next = true;
      file.flags.positioned_prev = false;
    }
    SetKeyPosition(file, key, *pos);
    return true;
  }
  // Nothing follows the old place, so the position goes to the last entry, with PREVIOUS to return
  // it and NEXT to find the end. False means the key is empty.
  if (!tree.Last(pos)) return false;
  file.flags.positioned_next = false;
  file.flags.positioned_prev = true;
  SetKeyPosition(file, key, *pos);
  return true;
}

void FileEngine::KeyOrderStep(DataFile& file, bool forward) {
  Key& key = *file.sequence_key;
  KeyTree tree(key, *this);
  EntryPos pos;
  bool have;
  SequenceFlags& f = file.flags;
  if (f.at_start) {
    f.at_start = f.positioned_next = f.positioned_prev = false;
    have = forward ? tree.First(&pos) : tree.Last(&pos);
  } else {
    bool placed = true;
    if (f.reseek || key.pos_record == 0) {
      placed = key.pos_record != 0 && Reseek(file, key, &pos);
    } else {
      pos.leaf = file.leaf;
      pos.index = file.leaf_index;
    }
    // A reference, so that the test below sees what Reseek has just set. A raised flag means that
    // the entry at the position is itself the answer, once; it is cleared as it is used.
    bool& at_position = forward ? f.positioned_next : f.positioned_prev;
    if (!placed) {
      have = false;
    } else if (at_position) {
      at_position = false;
      have = true;
    } else {
      have = forward ? tree.Next(&pos) : tree.Previous(&pos);
    }
  }
  if (!have) {
    // Running off the end keeps the position and turns it round: after a NEXT that fails past the
    // last entry, PREVIOUS returns that last entry.
    if (forward) f.eof = f.positioned_prev = true;
    else f.bof = f.positioned_next = true;
    errors_.Set(err::kRecordNotAvailable);
    return;
  }
  SetKeyPosition(file, key, pos);
  uint32_t n = pos.record(key);
  // DELETE takes a record out of its keys, so an entry that names a number outside the file or a
  // deleted slot means that key and data no longer agree.
  if (n < 1 || n > file.header.record_count) Fatal(file, err::kInvalidKeyFile, forward ? "ERROR IN NEXT" : "ERROR IN PREVIOUS");
  ReadSlot(file, n, file.current_prefix.data(), file.record(), forward ? "ERROR IN NEXT" : "ERROR IN PREVIOUS");
  if (file.current_prefix[0] & slot_status::kDeleted)
    Fatal(file, err::kInvalidKeyFile, forward ? "ERROR IN NEXT" : "ERROR IN PREVIOUS");
  file.current = n;
  file.flags.current_valid = true;
  RebuildSavedValues(file);
  // eof goes up together with the last record, not on the step after it, so a loop can test Eof
  // before each NEXT.
  if (forward) f.eof = n == key.header.last_record;
  else f.bof = n == key.header.first_record;
}

void FileEngine::PhysicalStep(DataFile& file, bool forward) {
  SequenceFlags& f = file.flags;
  const char* op = forward ? "ERROR IN NEXT" : "ERROR IN PREVIOUS";
  uint32_t p = file.sequence_pointer;
  bool first_move = true;
  for (;;) {
    uint32_t next;
    if (first_move && f.at_start) {
      f.at_start = f.positioned_next = f.positioned_prev = false;
      next = forward ? 1 : file.header.record_count;
    } else if (first_move && (forward ? f.positioned_next : f.positioned_prev)) {
      (forward ? f.positioned_next : f.positioned_prev) = false;
      next = p;
    } else {
      // Backward from 1 gives 0, and from 0 the unsigned value wraps to a huge number; the range
      // check below takes both as the end.
      next = forward ? p + 1 : p - 1;
    }
    first_move = false;
    if (next == 0 || next > file.header.record_count) {
      // p may be a deleted slot passed on the way. With slot 5 of 5 deleted and the pointer on 4,
      // NEXT fails and leaves the pointer on 5; PREVIOUS then tries 5, passes over it and returns
      // 4.
      file.sequence_pointer = p;
      if (forward) f.eof = f.positioned_prev = true;
      else f.bof = f.positioned_next = true;
      errors_.Set(err::kRecordNotAvailable);
      return;
    }
    p = next;
    if (forward) ReadAhead(file, p);
    ReadSlot(file, p, file.current_prefix.data(), file.record(), op);
    if (!(file.current_prefix[0] & slot_status::kDeleted)) break;
  }
  file.sequence_pointer = p;
  file.current = p;
  f.current_valid = true;
  RebuildSavedValues(file);
  // Compared with last_live and not record_count, so that eof is up even when deleted slots
  // follow.
  if (forward) f.eof = p == file.header.last_live;
  else f.bof = p == file.header.first_live;
}

void FileEngine::NEXT(DataFile& file) {
  errors_.Clear();
  file.last_op = LastOp::kNext;
  if (!file.is_open() || file.header.record_count == 0 || file.sequence_kind == 0) {
    file.flags.eof = true;
    errors_.Set(err::kRecordNotAvailable);
    return;
  }
  // The flag for the other direction lapses with a step. After SET to record 5, NEXT returns 5,
  // and a PREVIOUS after that gives 4, not 5 again.
  file.flags.bof = file.flags.eof = file.flags.current_valid = file.flags.positioned_prev = false;
  EnsureKeys(file, "ERROR IN NEXT");
  if (file.sequence_kind == 2) KeyOrderStep(file, true);
  else PhysicalStep(file, true);
}

void FileEngine::PREVIOUS(DataFile& file) {
  errors_.Clear();
  file.last_op = LastOp::kPrevious;
  if (!file.is_open() || file.header.record_count == 0 || file.sequence_kind == 0) {
    file.flags.bof = true;
    errors_.Set(err::kRecordNotAvailable);
    return;
  }
  file.flags.bof = file.flags.eof = file.flags.current_valid = file.flags.positioned_next = false;
  EnsureKeys(file, "ERROR IN PREVIOUS");
  if (file.sequence_kind == 2) KeyOrderStep(file, false);
  else PhysicalStep(file, false);
}

// ---------------------------------------------------------------------------
// SKIP

void FileEngine::SkipPhysical(DataFile& file, int32_t count) {
  SequenceFlags& f = file.flags;
  const bool forward = count > 0;
  // Negated in 64 bits, because the lowest int32_t has no positive counterpart in 32.
  uint32_t steps = forward ? static_cast<uint32_t>(count) : static_cast<uint32_t>(-static_cast<int64_t>(count));
  const uint32_t end = forward ? file.header.last_live : file.header.first_live;
  uint32_t p = file.sequence_pointer;
  if (f.at_start) {
    f.at_start = false;
    p = forward ? file.header.first_live : file.header.last_live;  // counted as the first step
    --steps;
  }
  while (steps > 0) {
    if (p == end) {
      // Past the end: the pointer stays on the end and the sequence starts over.
      f.at_start = true;
      break;
    }
    p = forward ? p + 1 : p - 1;
    // Deleted slots are passed without being counted: from slot 2 with 4 deleted, a skip of 3 goes
    // over 3 and 5 and stops on 6. Just the status is read, so the program's record and
    // file.current stay as they are.
    if (!(SlotStatus(file, p, "ERROR IN SKIP") & slot_status::kDeleted)) --steps;
  }
  file.sequence_pointer = p;
  if (forward) f.eof = p == end;
  else f.bof = p == end;
}

void FileEngine::SkipKeyOrder(DataFile& file, int32_t count) {
  Key& key = *file.sequence_key;
  KeyTree tree(key, *this);
  SequenceFlags& f = file.flags;
  const bool forward = count > 0;
  uint32_t steps = forward ? static_cast<uint32_t>(count) : static_cast<uint32_t>(-static_cast<int64_t>(count));
  EntryPos pos;
  if (f.at_start || key.pos_record == 0) {
    f.at_start = false;
    // Arriving on the first entry, or on the last when going backward, uses up one step.
    if (!(forward ? tree.First(&pos) : tree.Last(&pos))) return;
    --steps;
  } else if (f.reseek) {
    if (!Reseek(file, key, &pos)) return;
    f.positioned_next = f.positioned_prev = false;
  } else {
    pos.leaf = file.leaf;
    pos.index = file.leaf_index;
  }
  while (steps > 0 && (forward ? tree.Next(&pos) : tree.Previous(&pos))) --steps;
  SetKeyPosition(file, key, pos);
  if (forward) f.eof = pos.record(key) == key.header.last_record;
  else f.bof = pos.record(key) == key.header.first_record;
}

void FileEngine::SKIP(DataFile& file, int32_t count) {
  file.last_op = LastOp::kSkip;
  if (count == 0 || !file.is_open() || file.sequence_kind == 0) return;
  SequenceFlags& f = file.flags;
  if (file.live_records() == 0) {
    f.bof = f.eof = true;
    return;
  }
  // Dropping the positioned flags means that the record set counts as passed: after SET to 5 and
  // SKIP by 1 the pointer is on 6, and NEXT reads 7 if it is live.
  f.bof = f.eof = f.positioned_next = f.positioned_prev = false;
  EnsureKeys(file, "ERROR IN SKIP");
  if (file.sequence_kind == 2) SkipKeyOrder(file, count);
  else SkipPhysical(file, count);
}

}  // namespace bramble
