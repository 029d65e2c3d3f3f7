/*
 * Resolves a typed key value by a direct read, or else through the file's list, with buffers saved
 * around the list.
 */
#include "app/select_lookup.h"

namespace bramble {
namespace {

std::vector<uint8_t> Bytes(DataFile& f) { return {f.record(), f.record() + f.record_length()}; }

}  // namespace

LookupResult SelectLookup(Program& p, const Lookup& l) {
  FileEngine& e = p.engine;
  e.GET(l.file, l.key);
  if (e.ERRORCODE() == 0) {
    if (l.take) l.take();
    return LookupResult::kFound;
  }
  const std::vector<uint8_t> wanted = Bytes(l.file);
  std::vector<std::vector<uint8_t>> kept;
  for (const KeptRecord& k : l.keep) kept.push_back(Bytes(*k.file));
  const int32_t saved_action = p.cb.ACTION.Long();
  p.cb.ACTION = 4;
  l.list(p);
  // A choice is reported by ACTION being 0; the 4 set above, if still there, counts as cancelled.
  const bool chosen = p.cb.ACTION.Long() == 0;
  for (size_t i = 0; i < l.keep.size(); ++i) {
    DataFile& f = *l.keep[i].file;
    // The read overwrites the buffer, so the saved bytes, which may hold unsaved edits, are copied
    // in after it.
    if (l.keep[i].record != 0) e.GET(f, l.keep[i].record);
    std::copy(kept[i].begin(), kept[i].end(), f.record());
  }
  if (chosen) {
    if (l.take) l.take();
    p.fields.DISPLAY(l.field);
  } else {
    std::copy(wanted.begin(), wanted.end(), l.file.record());
    p.fields.SELECT(l.field);
  }
  p.cb.ACTION = saved_action;
  return chosen ? LookupResult::kChosen : LookupResult::kCancelled;
}

}  // namespace bramble
