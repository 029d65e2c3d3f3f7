#ifndef BRAMBLE_APP_TABLE_ROWS_H_
#define BRAMBLE_APP_TABLE_ROWS_H_

// The transactions of a selection as rows of a list, held in an
// in-memory table (runtime/memory_table.h) and sorted: one payee's
// transactions of one bank account, one bank account's outstanding
// checks ... A TableLayout declares what differs: the key the table is
// loaded from, the transaction fields that select the rows (the key's
// first components), the entry's layout, which transaction fields the
// entry copies, and the sort order.
//
// An entry holds the transaction's record number and the fields it is
// sorted by, each the transaction field's text in upper case converted
// back to the entry field's type; the rows read each transaction again by
// its record number. The total is the sum of the signed amounts of the
// selected transactions (withdrawals negative), in cents: an entry the
// table has no memory for is missing from the rows (the message line
// says why, with a beep) but counted in the total.
//
// Positions and the count are 32-bit: a table holds as many entries as
// memory allows.

#include <cstdint>
#include <utility>
#include <vector>

#include "app/paging_view.h"
#include "app/program.h"
#include "runtime/memory_table.h"

namespace bramble {

struct TableLayout {
  Key& key;                                      // the transaction key the table is loaded from
  std::vector<Field> selection;                  // transaction fields that select the rows
  const TableDecl& decl;                         // the entries
  size_t record_field;                           // entry field of the record number
  std::vector<std::pair<size_t, Field>> copies;  // entry field from transaction field
  std::vector<size_t> sorts;                     // the stable sorts in the order made: the last decides first
};

class TableRows final : public RowSource {
 public:
  TableRows(Program& p, const TableLayout& layout);

  // Empties the table and fills it from the key with every transaction
  // whose selection fields hold `values` (in the layout's order; letter
  // case does not count), then sorts it. Leaves the transaction's buffer
  // blank.
  void Load(std::vector<Value> values);
  // Whether the transaction in the buffer belongs to the selection.
  bool Belongs();
  // The transaction in the buffer (the file's current record): when it
  // belongs, its entry added and its amount counted. False when it does
  // not belong or the table had no memory for its entry.
  bool Add();
  // The entry at position i removed, and `signed_cents` (its amount as
  // shown) taken off the total.
  void Remove(int32_t i, int64_t signed_cents);
  void Sort();
  MemoryTable& table() { return table_; }
  int64_t total_cents() const { return total_; }

  int32_t count() override { return table_.RECORDS(); }
  bool Read(int32_t i) override;
  int32_t PositionOf(int32_t record) override;

 private:
  Program& p_;
  const TableLayout& l_;
  MemoryTable table_;
  std::vector<Value> selected_;
  int64_t total_ = 0;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_TABLE_ROWS_H_
