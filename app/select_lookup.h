#ifndef BRAMBLE_APP_SELECT_LOOKUP_H_
#define BRAMBLE_APP_SELECT_LOOKUP_H_

// A lookup through a list in select mode, as a form's field (or a
// register's account field) does it: the wanted key value is read from
// the lookup file; when there is no such record the file's list opens in
// select mode at the nearest one for the user to choose from.
//
// The caller puts the wanted value into the lookup file's buffer first
// (usually its field edits that buffer's field). Found or chosen, `take`
// copies what the caller needs from the lookup record into its own (the
// record's number, say), and after a choice the caller's field shows the
// chosen value again. Cancelled (Esc in the list), the lookup file's
// buffer holds what it held before the list, and the caller's field is
// selected for the next entry. Either way ACTION is what it was, and the
// caller's own records come back whole: the list and the forms it may
// run can read other records of those files (a delete check reads the
// transactions), so each kept record is made the current record of its
// file again and its buffer restored.

#include <functional>
#include <vector>

#include "app/list_engine.h"
#include "app/program.h"

namespace bramble {

struct KeptRecord {
  DataFile* file;
  int32_t record;  // the file's current record to make current again; 0: only the buffer
};

struct Lookup {
  DataFile& file;  // the lookup file
  Key& key;        // the key the wanted value is read by
  Procedure list;  // the list of the lookup file
  int field;       // the caller's field
  std::function<void()> take;
  std::vector<KeptRecord> keep = {};
};

enum class LookupResult : uint8_t { kFound, kChosen, kCancelled };

LookupResult SelectLookup(Program& p, const Lookup& lookup);

}  // namespace bramble

#endif  // BRAMBLE_APP_SELECT_LOOKUP_H_
