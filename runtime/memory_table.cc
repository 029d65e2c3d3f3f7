/*
 * Keeps records in memory as a doubly linked ring, with head_ standing both before the first entry
 * and after the last. The caller works on one record buffer: ADD and PUT copy it into entries
 * without its trailing blanks, and GET fills it again. current_ and current_index_ remember the
 * last entry reached, as the target of PUT and DELETE and as a starting point for walks by
 * position, while last_op_ decides whether PUT and DELETE are allowed. ADD and GET by a field of
 * the record use binary search, so the chain must already ascend by that field.
 */
#include "runtime/memory_table.h"

#include <cstring>
#include <new>

#include "data/decimal.h"

namespace bramble {

// An entry: the links, the sort's scratch sequence number, the stored
// length, then the stored bytes of the value in the same allocation.
struct MemoryTable::Entry : MemoryTable::Link {
  uint32_t sequence;
  uint16_t length;
  // The value begins right behind the struct, which is why Allocate asks for sizeof(Entry) +
  // length bytes in one piece.
  uint8_t* value() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* value() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

namespace {

// Fields up to this width are compared without taking memory.
constexpr size_t kMaxScratch = 256;

// A field may start at any byte of the record, so it is copied out rather than read through a cast
// pointer.
template <typename T>
T LoadLE(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);  // the program runs on little-endian machines only
  return v;
}

// Compares instead of subtracting, which could overflow for values far apart.
template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Compares two stored values of one field by the field's type.
int CompareStored(const VarRef& f, const uint8_t* a, const uint8_t* b) {
  switch (f.type) {
    case Type::kByte: return Sign(a[0], b[0]);
    case Type::kShort: return Sign(LoadLE<int16_t>(a), LoadLE<int16_t>(b));
    case Type::kLong: return Sign(LoadLE<int32_t>(a), LoadLE<int32_t>(b));
    case Type::kReal: return Sign(LoadLE<double>(a), LoadLE<double>(b));
    case Type::kDecimal:
      return Sign(LoadDecimal(a, f.digits, f.decimals), LoadDecimal(b, f.digits, f.decimals));
    case Type::kString: break;
  }
  // Strings compare as unsigned bytes over the full width, so FieldBytes must have supplied the
  // blank tail first.
  const int c = std::memcmp(a, b, f.width);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The bytes of a field of an entry: in place when the entry stores them
// all, else copied into scratch with the missing tail as blanks.
const uint8_t* FieldBytes(const uint8_t* stored, size_t stored_length, size_t offset, size_t width,
                          uint8_t* scratch) {
  // With 12 bytes stored, a field at offset 10 of width 5 gets 2 stored bytes and 3 blanks. The
  // scratch area must hold width bytes.
  if (offset + width <= stored_length) return stored + offset;
  const size_t have = offset < stored_length ? stored_length - offset : 0;
  if (have > 0) std::memcpy(scratch, stored + offset, have);
  std::memset(scratch + have, ' ', width - have);
  return scratch;
}

}  // namespace

MemoryTable::MemoryTable(Errors& errors, const TableDecl& decl)
    : errors_(errors), decl_(decl), record_(decl.record_length, ' ') {
  // An empty ring is the header linked to itself, so linking and unlinking need no null checks.
  // The header is a plain Link without a value and must not be read as an Entry.
  head_.next = head_.prev = &head_;
}

MemoryTable::~MemoryTable() { FREE(); }

Field MemoryTable::field(size_t i) { return Field(decl_.fields.at(i).Bind(record_.data())); }

Field MemoryTable::Group(size_t first, size_t last) {
  const FieldDecl& a = decl_.fields.at(first);
  const FieldDecl& b = decl_.fields.at(last);
  // The group runs from the start of the first field to the end of the last, with whatever lies
  // between: offsets 4 and 10 with a last width of 3 give 9 bytes.
  return Field(VarRef::String(record_.data() + a.offset, static_cast<uint16_t>(b.offset + b.width - a.offset)));
}

// Tells the two meanings of a field operand apart: inside the record buffer it is a key to search
// or sort by, elsewhere ADD and GET take its value as a position.
bool MemoryTable::InRecord(const Field& operand) const {
  const uint8_t* p = operand.ref().data;
  const uint8_t* begin = record_.data();
  return p != nullptr && p >= begin && p + operand.ref().width <= begin + record_.size();
}

// An all-blank record has length 0. A binary field may lose a final 0x20 byte here too, but Read
// and FieldBytes put the same byte back.
size_t MemoryTable::StoredLength() const {
  size_t n = record_.size();
  while (n > 0 && record_[n - 1] == ' ') --n;
  return n;
}

size_t MemoryTable::current_stored_length() const { return current_ ? current_->length : 0; }

// Returns an entry filled from the record but not yet linked or counted; the caller sets its
// links. Null means that the limit or the memory ran out, and a negative limit_ means no limit.
MemoryTable::Entry* MemoryTable::Allocate(size_t length) {
  const auto bytes = static_cast<int64_t>(sizeof(Entry) + length);
  if (limit_ >= 0 && in_use_ + bytes > limit_) return nullptr;
  void* p = ::operator new(static_cast<size_t>(bytes), std::nothrow);
  if (p == nullptr) return nullptr;
  in_use_ += bytes;
  Entry* e = new (p) Entry;
  e->length = static_cast<uint16_t>(length);
  e->sequence = 0;
  std::memcpy(e->value(), record_.data(), length);
  return e;
}

// Gives back exactly what Allocate charged, so length must not change during an entry's life. The
// links are not touched: the caller takes the entry out of the chain.
void MemoryTable::Release(Entry* e) {
  in_use_ -= static_cast<int64_t>(sizeof(Entry) + e->length);
  e->~Entry();
  ::operator delete(e);
}

// The caller passes the position the new entry will have; passing the header as the link appends.
// On failure the chain and current_ stay as they were, but kAddFailed makes PUT and DELETE refuse.
void MemoryTable::InsertBefore(Link* at, int32_t index) {
  Entry* e = Allocate(StoredLength());
  if (e == nullptr) {
    errors_.Set(err::kInsufficientMemory);
    last_op_ = TableOp::kAddFailed;
    return;
  }
  e->next = at;
  e->prev = at->prev;
  at->prev->next = e;
  at->prev = e;
  ++count_;
  current_ = e;
  current_index_ = index;
  last_op_ = TableOp::kAdd;
}

void MemoryTable::Read(Entry* e, int32_t index) {
  std::memcpy(record_.data(), e->value(), e->length);
  std::memset(record_.data() + e->length, ' ', record_.size() - e->length);
  current_ = e;
  current_index_ = index;
  last_op_ = TableOp::kGet;
}

// Needs 1 <= t <= count_. With 100 entries and the current one at 60, entry 70 is 69 steps from
// the first, 30 from the last and 10 from the current one, so the walk starts there.
MemoryTable::Entry* MemoryTable::At(int32_t t) {
  // Start from whichever known place is nearest: the first entry, the
  // last, or the current one.
  Link* from = head_.next;
  int32_t index = 1;
  int32_t best = t - 1;
  if (count_ - t < best) {
    from = head_.prev;
    index = count_;
    best = count_ - t;
  }
  if (current_ != nullptr) {
    const int32_t d = current_index_ > t ? current_index_ - t : t - current_index_;
    if (d < best) {
      from = current_;
      index = current_index_;
    }
  }
  for (; index < t; ++index) from = from->next;
  for (; index > t; --index) from = from->prev;
  return static_cast<Entry*>(from);
}

int MemoryTable::CompareRecordWith(const VarRef& key, const Entry* e) const {
  // The key points into the record buffer, and its distance from the start finds the same field in
  // the entry.
  const size_t offset = static_cast<size_t>(key.data - record_.data());
  uint8_t scratch[kMaxScratch];
  std::vector<uint8_t> big;
  uint8_t* s = scratch;
  if (key.width > kMaxScratch) {
    big.resize(key.width);
    s = big.data();
  }
  return CompareStored(key, key.data, FieldBytes(e->value(), e->length, offset, key.width, s));
}

// Finds the first entry not below the record's key, or the last entry if all are below, which
// leaves comparison positive. The table must not be empty. For 10, 20, 20, 30 and key 20 it probes
// 2, then 1, and returns 2.
int32_t MemoryTable::Search(const VarRef& key, int* comparison) {
  // Probes walk from one to the next through a cursor of their own, so
  // that a search that finds nothing leaves the position cache alone.
  Entry* saved = current_;
  const int32_t saved_index = current_index_;
  int32_t low = 1, high = count_;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    // Making the probe current lets the next At start from it; both members are put back before
    // returning.
    current_ = At(middle);
    current_index_ = middle;
    if (CompareRecordWith(key, current_) <= 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  Entry* e = At(low);
  *comparison = CompareRecordWith(key, e);
  current_ = saved;
  current_index_ = saved_index;
  return low;
}

void MemoryTable::FREE() {
  errors_.Clear();
  Link* p = head_.next;
  while (p != &head_) {
    // The link is read before Release frees the entry that holds it.
    Link* next = p->next;
    Release(static_cast<Entry*>(p));
    p = next;
  }
  head_.next = head_.prev = &head_;
  count_ = 0;
  current_ = nullptr;
  current_index_ = 0;
  last_op_ = TableOp::kFree;
}

void MemoryTable::ADD() {
  errors_.Clear();
  InsertBefore(&head_, count_ + 1);
}

void MemoryTable::ADD(int32_t position) {
  errors_.Clear();
  // Any position outside 1..count_ appends. Otherwise the new entry takes the position and the old
  // holder moves up one.
  if (position <= 0 || position > count_) {
    InsertBefore(&head_, count_ + 1);
  } else {
    InsertBefore(At(position), position);
  }
}

void MemoryTable::ADD(const Value& position) { ADD(ToLong(position)); }

void MemoryTable::ADD(const Field& operand) {
  if (!InRecord(operand)) {
    ADD(operand.Long());
    return;
  }
  errors_.Clear();
  if (count_ == 0) {
    InsertBefore(&head_, 1);
    return;
  }
  int cmp = 0;
  int32_t at = Search(operand.ref(), &cmp);
  if (cmp > 0) {
    InsertBefore(&head_, count_ + 1);
    return;
  }
  Link* before = At(at);
  // Equal keys thus keep their order of arrival: in 10, 20, 20, 30 a new 20 goes in before the 30,
  // as entry 4.
  if (cmp == 0) {
    // After the last entry of the same value.
    while (before != &head_ && CompareRecordWith(operand.ref(), static_cast<Entry*>(before)) == 0) {
      before = before->next;
      ++at;
    }
  }
  InsertBefore(before, at);
}

void MemoryTable::GET(int32_t position) {
  errors_.Clear();
  if (position <= 0 || position > count_) {
    errors_.Set(err::kEntryNotFound);
    last_op_ = TableOp::kGetFailed;
    return;
  }
  Read(At(position), position);
}

void MemoryTable::GET(const Value& position) { GET(ToLong(position)); }

void MemoryTable::GET(const Field& operand) {
  if (!InRecord(operand)) {
    GET(operand.Long());
    return;
  }
  errors_.Clear();
  // An empty table keeps cmp at 1 and so reports the same error as a key above the last entry.
  int cmp = 1;
  const int32_t at = count_ == 0 ? 0 : Search(operand.ref(), &cmp);
  if (cmp != 0) {
    // With 10, 20, 30 stored, key 25 stops at 30 and gives kEntryNotFound, while key 40 lies past
    // the end and gives kEntryNotAvailable.
    errors_.Set(cmp > 0 ? err::kEntryNotAvailable : err::kEntryNotFound);
    last_op_ = TableOp::kGetFailed;
    return;
  }
  Read(At(at), at);
}

void MemoryTable::PUT() {
  errors_.Clear();
  if (current_ == nullptr ||
      (last_op_ != TableOp::kGet && last_op_ != TableOp::kAdd && last_op_ != TableOp::kPut)) {
    errors_.Set(err::kEntryNotAvailable);
    return;
  }
  const size_t length = StoredLength();
  if (length != current_->length) {
    // The replacement is allocated before the old entry is released, so a failure leaves the table
    // unchanged; for that moment both count against the limit.
    Entry* e = Allocate(length);
    if (e == nullptr) {
      errors_.Set(err::kInsufficientMemory);
      return;
    }
    e->next = current_->next;
    e->prev = current_->prev;
    e->prev->next = e;
    e->next->prev = e;
    Release(current_);
    current_ = e;
  } else {
    std::memcpy(current_->value(), record_.data(), length);
  }
  last_op_ = TableOp::kPut;
}

void MemoryTable::DELETE() {
  errors_.Clear();
  // A PUT or an earlier DELETE does not qualify: another GET or ADD must come first.
  if (current_ == nullptr || (last_op_ != TableOp::kGet && last_op_ != TableOp::kAdd)) {
    errors_.Set(err::kEntryNotAvailable);
    return;
  }
  current_->prev->next = current_->next;
  current_->next->prev = current_->prev;
  Release(current_);
  --count_;
  current_ = nullptr;  // the index stays: POINTER tells where the entry was
  last_op_ = TableOp::kDelete;
}

void MemoryTable::SORT(const Field& field) {
  errors_.Clear();
  // Positions change meaning in a sort, so the current entry is dropped, even when the early
  // return below leaves the order alone.
  current_ = nullptr;
  current_index_ = 0;
  last_op_ = TableOp::kSort;
  if (count_ < 2 || !InRecord(field)) return;
  const VarRef key = field.ref();
  const size_t offset = static_cast<size_t>(key.data - record_.data());
  // Two halves, since both entries in a comparison may need a blank-filled copy at once.
  std::vector<uint8_t> scratch(2u * key.width);
  auto less = [&](const Entry* a, const Entry* b) {
    const int c = CompareStored(key, FieldBytes(a->value(), a->length, offset, key.width, scratch.data()),
                                FieldBytes(b->value(), b->length, offset, key.width, scratch.data() + key.width));
    return c != 0 ? c < 0 : a->sequence < b->sequence;
  };

  uint32_t n = 0;
  // Numbering the entries in their present order lets less settle equal keys by it, which makes
  // the sort stable.
  for (Link* p = head_.next; p != &head_; p = p->next) static_cast<Entry*>(p)->sequence = n++;

  // Bottom-up merge sort of the chain of next links: runs of 1, 2, 4 ...
  // merged pairwise; no memory is taken.
  Link* list = head_.next;
  // Opens the ring into a null-ended list; the prev links are stale until they are rebuilt at the
  // end.
  head_.prev->next = nullptr;
  for (size_t run = 1;; run *= 2) {
    Link* p = list;
    Link* tail = nullptr;
    list = nullptr;
    size_t merges = 0;
    while (p != nullptr) {
      ++merges;
      Link* q = p;
      size_t psize = 0;
      while (psize < run && q != nullptr) {
        ++psize;
        q = q->next;
      }
      size_t qsize = run;
      while (psize > 0 || (qsize > 0 && q != nullptr)) {
        Link* e;
        if (psize == 0) {
          e = q, q = q->next, --qsize;
        } else if (qsize == 0 || q == nullptr || !less(static_cast<Entry*>(q), static_cast<Entry*>(p))) {
          e = p, p = p->next, --psize;
        } else {
          e = q, q = q->next, --qsize;
        }
        (tail ? tail->next : list) = e;
        tail = e;
      }
      p = q;
    }
    tail->next = nullptr;
    // A pass with a single merge has left one sorted run. Five entries take passes of 3, 2 and 1
    // merges.
    if (merges <= 1) break;
  }

  // Put back the previous links and close the ring through the header.
  Link* prev = &head_;
  for (Link* p = list; p != nullptr; p = p->next) {
    p->prev = prev;
    prev->next = p;
    prev = p;
  }
  prev->next = &head_;
  head_.prev = prev;
}

// Gives 0 after FREE or SORT, and the old position after DELETE.
int32_t MemoryTable::POINTER() {
  errors_.Clear();
  return current_index_;
}

int32_t MemoryTable::RECORDS() {
  errors_.Clear();
  return count_;
}

}  // namespace bramble
