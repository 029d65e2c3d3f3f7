#ifndef BRAMBLE_RUNTIME_MEMORY_TABLE_H_
#define BRAMBLE_RUNTIME_MEMORY_TABLE_H_

// In-memory tables: an ordered list of records that a procedure builds
// while it runs (the transactions of one payee, the outstanding checks),
// sorts, searches and pages through by position.
//
// The table record is the table's working buffer, laid out like a file
// record (a TableDecl of typed fields): ADD and PUT take the entry's value
// from it, GET puts an entry's value into it. Each entry stores the
// record's bytes up to its last non-blank byte only; reading an entry back
// fills the rest of the record with blanks.
//
// Entries form a circular doubly linked list through a header that is its
// own sentinel. The table remembers the entry last read, added or changed
// and its position, so that paging forward or backward by position costs
// one link step per entry passed. Positions, the count and the sort's
// sequence numbers are 32-bit: a table holds as many entries as memory
// allows.
//
// Operand of ADD and GET: a Field that lies inside the table record (a
// field, or a group of consecutive fields made by Group()) selects the
// field forms; any other value is a position, converted to LONG.
//
// Value comparison (SORT, ADD and GET by field) by the field's type: LONG,
// SHORT, BYTE, REAL and DECIMAL numerically; STRING and groups byte by
// byte as unsigned characters over the field's width (no case folding).
//
// Every operation clears ERRORCODE first and reports a failure through it:
//   8  "INSUFFICIENT MEMORY"  ADD or PUT found no memory for the entry
//   30 "ENTRY NOT FOUND"      GET: no entry at that position; by field:
//                             the first entry not smaller has another value
//   31 "ENTRY NOT AVAILABLE"  GET by field: every entry is smaller; PUT not
//                             after a successful GET, ADD or PUT; DELETE not
//                             after a successful GET or ADD
// No table operation halts. Allocation can be given a budget
// (set_memory_limit) so that running out of memory can be tested.

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/dictionary.h"
#include "data/field.h"
#include "errorstate/errors.h"

namespace bramble {

// The layout of a table record.
struct TableDecl {
  std::string_view name;
  uint16_t record_length;
  std::vector<FieldDecl> fields;
};

// What the table did last (the position rules of PUT and DELETE use it).
enum class TableOp : uint8_t {
  kNone = 0,
  kGet = 2,
  kAdd = 5,
  kPut = 6,
  kDelete = 7,
  kAddFailed = 96,
  kGetFailed = 97,
  kFree = 98,
  kSort = 99,
};

class MemoryTable {
 public:
  // errors and decl must outlive the table.
  MemoryTable(Errors& errors, const TableDecl& decl);
  ~MemoryTable();
  MemoryTable(const MemoryTable&) = delete;
  MemoryTable& operator=(const MemoryTable&) = delete;

  // The table record (record_length bytes, blank at the start).
  uint8_t* record() { return record_.data(); }
  size_t record_length() const { return record_.size(); }
  // Field i of the declaration, bound to the table record.
  Field field(size_t i);
  // Fields first..last (declaration indices, first <= last) as one group,
  // compared as their bytes.
  Field Group(size_t first, size_t last);

  // Removes every entry; no current entry.
  void FREE();
  // Appends the table record as the last entry; it becomes current.
  void ADD();
  // Inserts before the entry at the 1-based position; a position of 0,
  // below 0 or above the count appends.
  void ADD(int32_t position);
  void ADD(const Value& position);
  // A field of the record: inserts after the last entry whose value of the
  // field equals the record's, else before the first greater, else at the
  // end (the entries must be in ascending order of the field). Any other
  // field: its value is a position.
  void ADD(const Field& operand);
  // Reads the entry at the 1-based position into the record.
  void GET(int32_t position);
  void GET(const Value& position);
  // A field of the record: reads the first entry whose value of the field
  // equals the record's (the entries must be in ascending order of it).
  // Any other field: its value is a position.
  void GET(const Field& operand);
  // Replaces the current entry's value with the record.
  void PUT();
  // Removes the current entry; the position it had stays POINTER.
  void DELETE();
  // Orders the entries by ascending value of the field, equal values in
  // their present order; no entry is current afterwards.
  void SORT(const Field& field);
  // The current position (0 when none was set since FREE or SORT).
  int32_t POINTER();
  // The number of entries.
  int32_t RECORDS();

  // A budget for the entries' memory in bytes (-1: none). An ADD or PUT
  // that would go over it fails with error 8, as when the heap is empty.
  void set_memory_limit(int64_t bytes) { limit_ = bytes; }
  // Bytes the entries take (headers and stored values).
  int64_t memory_in_use() const { return in_use_; }
  TableOp last_operation() const { return last_op_; }
  // The number of value bytes the current entry stores (0 when none).
  size_t current_stored_length() const;

 private:
  struct Link {
    Link* next;
    Link* prev;
  };
  struct Entry;

  // True when the operand is a field (or group) of the table record.
  bool InRecord(const Field& operand) const;
  size_t StoredLength() const;
  Entry* Allocate(size_t length);
  void Release(Entry* e);
  void InsertBefore(Link* at, int32_t index);
  void Read(Entry* e, int32_t index);
  // The entry at a 1-based position 1..count, walking from the nearest of
  // the first, the last and the current entry.
  Entry* At(int32_t position);
  // Binary search for the record's value of the field: the position of
  // the first entry not smaller (count when none), and the comparison of
  // the record's value with that entry's (0 equal, <0 the entry is
  // greater, >0 every entry is smaller).
  int32_t Search(const VarRef& key, int* comparison);
  int CompareRecordWith(const VarRef& key, const Entry* e) const;

  Errors& errors_;
  const TableDecl& decl_;
  std::vector<uint8_t> record_;
  Link head_;
  int32_t count_ = 0;
  Entry* current_ = nullptr;
  int32_t current_index_ = 0;
  TableOp last_op_ = TableOp::kNone;
  int64_t in_use_ = 0;
  int64_t limit_ = -1;
};

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_MEMORY_TABLE_H_
