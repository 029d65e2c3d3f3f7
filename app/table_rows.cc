/*
 * Collects the transactions that match a set of values by walking a key from its lowest matching
 * position, and serves them as list rows. Load stores the values that Belongs and Add compare
 * with, so it comes first. Rows keep record numbers, and Read fetches the transaction itself into
 * the shared buffer.
 */
#include "app/table_rows.h"

#include <climits>

#include "data/string_functions.h"

namespace bramble {
namespace {

std::string Upper(const Value& v) { return UPPER(ToText(v)); }

}  // namespace

TableRows::TableRows(Program& p, const TableLayout& layout) : p_(p), l_(layout), table_(p.errors, layout.decl) {}

void TableRows::Load(std::vector<Value> values) {
  Checkbook& cb = p_.cb;
  FileEngine& e = p_.engine;
  selected_ = std::move(values);
  table_.FREE();
  total_ = 0;
  // From the lowest key value of the selection: any date, any check number.
  e.CLEAR(cb.TRA_FILE);
  for (size_t i = 0; i < l_.selection.size(); ++i) l_.selection[i] = selected_[i];
  // The lowest date and zero bytes for the check number place SET ahead of the selection's first
  // transaction.
  cb.TRA.DATE = INT32_MIN;
  cb.TRA.CHECK_NO = Value::Text(std::string(4, '\0'));
  e.SET(l_.key, l_.key);
  while (!e.Eof(cb.TRA_FILE)) {
    e.NEXT(cb.TRA_FILE);
    // The selected fields lead the key, so matches are adjacent and the first other transaction
    // ends the walk.
    if (e.ERRORCODE() != 0 || !Belongs()) break;
    Add();
  }
  Sort();
  e.CLEAR(cb.TRA_FILE);
}

bool TableRows::Belongs() {
  if (selected_.size() != l_.selection.size()) return false;
  for (size_t i = 0; i < l_.selection.size(); ++i) {
    if (Upper(l_.selection[i].Get()) != Upper(selected_[i])) return false;
  }
  return true;
}

bool TableRows::Add() {
  if (!Belongs()) return false;
  Checkbook& cb = p_.cb;
  for (const auto& [entry_field, field] : l_.copies) table_.field(entry_field) = Value::Text(Upper(field.Get()));
  table_.field(l_.record_field) = p_.engine.POINTER(cb.TRA_FILE);
  table_.ADD();
  const bool added = p_.errors.ERRORCODE() == 0;
  if (!added) {
    cb.MESSAGE = p_.errors.ERROR();
    p_.fields.BEEP();
  }
  total_ += SignedCents(cb.TRA);
  return added;
}

void TableRows::Remove(int32_t i, int64_t signed_cents) {
  // The total drops even when the table has no entry at i, so the caller must pass an amount that
  // was counted.
  total_ -= signed_cents;
  table_.GET(i);
  if (p_.errors.ERRORCODE() == 0) table_.DELETE();
}

void TableRows::Sort() {
  for (size_t f : l_.sorts) table_.SORT(table_.field(f));
}

bool TableRows::Read(int32_t i) {
  table_.GET(i);
  if (p_.errors.ERRORCODE() != 0) return false;
  p_.engine.GET(p_.cb.TRA_FILE, table_.field(l_.record_field).Long());
  return p_.engine.ERRORCODE() == 0;
}

// Searches linearly from position 1, moving the table's current entry as it goes; 0 means not
// found.
int32_t TableRows::PositionOf(int32_t record) {
  for (int32_t i = 1; i <= table_.RECORDS(); ++i) {
    table_.GET(i);
    if (table_.field(l_.record_field).Long() == record) return i;
  }
  return 0;
}

}  // namespace bramble
